#include "store/VMApplicationSizeLocation.h"

#include <QWidget>

// Placeholder until the placement store lands.
TVMApplicationSizeLocation::TVMApplicationSizeLocation(QWidget* form) : QObject(form) {}
TVMApplicationSizeLocation::~TVMApplicationSizeLocation() = default;
void TVMApplicationSizeLocation::Restore() {}
