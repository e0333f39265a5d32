#include "app/VMApplicationSizeLocation.h"

#include <QEvent>
#include <QFileInfo>
#include <QWidget>

TVMApplicationSizeLocation::TVMApplicationSizeLocation(QWidget* form)
    : QObject(form), FInfo(new TVMApplicationInfo(this)), FForm(form) {
  // A maximise reaches Qt as a move, a resize and a state change in an order
  // that depends on the window manager; looking at the form once they have all
  // arrived tells the normal-state placement apart from the maximised one.
  FFollow.setSingleShot(true);
  FFollow.setInterval(0);
  connect(&FFollow, &QTimer::timeout, this, &TVMApplicationSizeLocation::Follow);
  if (form) form->installEventFilter(this);
}

TVMApplicationSizeLocation::~TVMApplicationSizeLocation() {
  if (FFollow.isActive()) {
    FFollow.stop();
    Follow();
  }
  if (!FSaved) {
    try {
      SavePlacement();
    } catch (...) {
      // Reported by SavePlacement to a caller that calls it first.
    }
  }
  if (FForm) FForm->removeEventFilter(this);
}

void TVMApplicationSizeLocation::Restore() {
  FInfo->DataFileName = DataFileName;
  QWidget* form = FForm;
  if (!form) return;
  if (!QFileInfo::exists(DataFileName)) {
    FUpdating = true;
    FInfo->Left = form->x();
    FInfo->Top = form->y();
    FInfo->Width = form->width();
    FInfo->Height = form->height();
    const Qt::WindowStates state = form->windowState();
    FInfo->WindowState = (state & Qt::WindowMaximized)   ? TVMApplicationInfo::wsMaximized
                         : (state & Qt::WindowMinimized) ? TVMApplicationInfo::wsMinimized
                                                         : TVMApplicationInfo::wsNormal;
    FPrevLeft = FInfo->Left;
    FPrevTop = FInfo->Top;
    FUpdating = false;
    return;
  }
  FInfo->LoadFromFile();
  if (FInfo->Width == 0 && FInfo->Height == 0) return;

  FUpdating = true;
  form->move(FInfo->Left, FInfo->Top);
  form->resize(FInfo->Width, FInfo->Height);
  switch (FInfo->WindowState) {
    case TVMApplicationInfo::wsMaximized: form->setWindowState(Qt::WindowMaximized); break;
    case TVMApplicationInfo::wsMinimized: form->setWindowState(Qt::WindowMinimized); break;
    default: form->setWindowState(Qt::WindowNoState); break;
  }
  // The stored normal-state position is what an exit while still maximised
  // writes back, also when the window is never shown in the run.
  FPrevLeft = FInfo->Left;
  FPrevTop = FInfo->Top;
  FUpdating = false;
}

void TVMApplicationSizeLocation::SavePlacement() {
  if (FFollow.isActive()) {
    FFollow.stop();
    Follow();
  }
  if (FInfo->DataFileName.isEmpty()) return;
  if (FInfo->WindowState == TVMApplicationInfo::wsMaximized) {
    FInfo->Left = FPrevLeft;
    FInfo->Top = FPrevTop;
  }
  FInfo->SaveToFile();
  FSaved = true;
}

bool TVMApplicationSizeLocation::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FForm && !FUpdating) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::WindowStateChange: FFollow.start(); break;
      default: break;
    }
  }
  return false;  // the form handles every event as before
}

void TVMApplicationSizeLocation::DoMove() {
  if (FUpdating || !FForm) return;
  FPrevLeft = FInfo->Left;
  FPrevTop = FInfo->Top;
  FInfo->Left = FForm->x();
  FInfo->Top = FForm->y();
}

void TVMApplicationSizeLocation::DoSize(int sizeType) {
  if (FUpdating || !FForm) return;
  switch (sizeType) {
    case SIZE_RESTORED:
      FPrevLeft = FInfo->Left;
      FPrevTop = FInfo->Top;
      FInfo->Width = FForm->width();
      FInfo->Height = FForm->height();
      FInfo->WindowState = TVMApplicationInfo::wsNormal;
      break;
    case SIZE_MAXIMIZED:
      FInfo->WindowState = TVMApplicationInfo::wsMaximized;
      FInfo->Left = FPrevLeft;
      FInfo->Top = FPrevTop;
      break;
    default: break;
  }
}

void TVMApplicationSizeLocation::Follow() {
  if (FUpdating || !FForm) return;
  const Qt::WindowStates state = FForm->windowState();
  if (state & (Qt::WindowMinimized | Qt::WindowFullScreen)) {
    DoSize(SIZE_MINIMIZED);
  } else if (state & Qt::WindowMaximized) {
    // The move to the maximised place, then the maximise, which puts the
    // normal-state position back. Moves of a window that is already
    // maximised leave the normal-state values alone.
    if (FInfo->WindowState != TVMApplicationInfo::wsMaximized) {
      DoMove();
      DoSize(SIZE_MAXIMIZED);
    }
  } else {
    if (FForm->x() != FInfo->Left || FForm->y() != FInfo->Top) DoMove();
    if (FForm->width() != FInfo->Width || FForm->height() != FInfo->Height ||
        FInfo->WindowState != TVMApplicationInfo::wsNormal)
      DoSize(SIZE_RESTORED);
  }
}
