#include "app/VMApplicationSizeLocation.h"

#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

TVMApplicationSizeLocation::TVMApplicationSizeLocation(QWidget* form)
    : QObject(form), FInfo(new TVMApplicationInfo(this)), FForm(form) {
  // A maximise reaches Qt as a move, a resize and a state change in an order
  // that depends on the window manager; looking at the form once they have all
  // arrived tells the normal-state placement apart from the maximised one.
  FFollow.setSingleShot(true);
  FFollow.setInterval(0);
  connect(&FFollow, &QTimer::timeout, this, &TVMApplicationSizeLocation::Follow);
  FRefit.setSingleShot(true);
  FRefit.setInterval(0);
  connect(&FRefit, &QTimer::timeout, this, &TVMApplicationSizeLocation::FitToScreens);
  FFrameWait.setInterval(25);
  connect(&FFrameWait, &QTimer::timeout, this, &TVMApplicationSizeLocation::FitOnceFramed);
  if (form) form->installEventFilter(this);
  WatchScreens();
}

void TVMApplicationSizeLocation::WatchScreens() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return;
  const auto watch = [this](QScreen* screen) {
    connect(screen, &QScreen::availableGeometryChanged, &FRefit, qOverload<>(&QTimer::start));
  };
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
  connect(app, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
    watch(screen);
    FRefit.start();
  });
  connect(app, &QGuiApplication::screenRemoved, &FRefit, qOverload<>(&QTimer::start));
}

QMargins TVMApplicationSizeLocation::FrameMargins() const {
  // Known once the window manager has framed the window; none before.
  const QWindow* window = FForm ? FForm->windowHandle() : nullptr;
  return window && FForm->isVisible() ? window->frameMargins() : QMargins();
}

void TVMApplicationSizeLocation::Place(const TWindowPlace& wanted) {
  QWidget* form = FForm;
  if (!form) return;
  std::vector<QRect> areas;
  for (const QScreen* screen : QGuiApplication::screens()) areas.push_back(screen->availableGeometry());
  const TWindowPlace fit = ::FitToScreens(wanted, FrameMargins(), form->minimumSize(), areas);
  const bool wasUpdating = FUpdating;
  FUpdating = true;
  if (form->pos() != fit.FramePos) form->move(fit.FramePos);
  if (form->size() != fit.ClientSize) form->resize(fit.ClientSize);
  FUpdating = wasUpdating;
  FPlaced = {form->pos(), form->size()};
  FPlacedValid = true;
}

void TVMApplicationSizeLocation::FitToScreens() {
  QWidget* form = FForm;
  if (!form || (form->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) return;
  const TWindowPlace now{form->pos(), form->size()};
  std::vector<QRect> areas;
  for (const QScreen* screen : QGuiApplication::screens()) areas.push_back(screen->availableGeometry());
  if (::FitToScreens(now, FrameMargins(), form->minimumSize(), areas) == now) return;
  Place(now);
}

void TVMApplicationSizeLocation::FitOnceFramed() {
  const bool framed = !FrameMargins().isNull();
  if (!framed && ++FFrameTries < 20 && FForm && FForm->isVisible()) return;
  FFrameWait.stop();
  FitToScreens();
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
    FitToScreens();  // the design-time place may lie off a small screen
    return;
  }
  try {
    FInfo->LoadFromFile();
  } catch (...) {
    FitToScreens();  // the window keeps the design-time place, fitted
    throw;
  }
  if (FInfo->Width == 0 && FInfo->Height == 0) {
    FitToScreens();
    return;
  }

  FUpdating = true;
  // Fitted before the window takes the size: a stored 32767 x 32767 would
  // cost gigabytes of window memory first.
  Place({QPoint(FInfo->Left, FInfo->Top), QSize(FInfo->Width, FInfo->Height)});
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
  if (watched == FForm && event->type() == QEvent::Show && !FShownOnce) {
    // Only a framed window shows how much room its frame takes.
    FShownOnce = true;
    FFrameTries = 0;
    FFrameWait.start();
  }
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
  } else if (FPlacedValid && FPlaced == TWindowPlace{FForm->pos(), FForm->size()}) {
    // Where we put it to fit the screen: the user's own placement stays.
    if (FInfo->WindowState != TVMApplicationInfo::wsNormal) FInfo->WindowState = TVMApplicationInfo::wsNormal;
  } else {
    FPlacedValid = false;
    if (FForm->x() != FInfo->Left || FForm->y() != FInfo->Top) DoMove();
    if (FForm->width() != FInfo->Width || FForm->height() != FInfo->Height ||
        FInfo->WindowState != TVMApplicationInfo::wsNormal)
      DoSize(SIZE_RESTORED);
  }
}
