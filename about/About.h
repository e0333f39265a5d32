#pragma once
// The About box: the program's title over an animated surface.
#include <QDialog>

class TfrmAbout : public QDialog {
  Q_OBJECT
public:
  explicit TfrmAbout(QWidget* parent = nullptr);
  ~TfrmAbout() override;
};
