#include "about/About.h"

// Placeholder until the About box lands.
TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) { setWindowTitle(QStringLiteral("대하여...")); }
TfrmAbout::~TfrmAbout() = default;
