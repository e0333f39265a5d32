#pragma once
// Keeps the main window's size, place and state in form.dat.
#include <QObject>
#include <QString>

class QWidget;

class TVMApplicationSizeLocation : public QObject {
  Q_OBJECT
public:
  explicit TVMApplicationSizeLocation(QWidget* form);
  ~TVMApplicationSizeLocation() override;  // saves the placement
  void Restore();
  QString DataFileName;
};
