#pragma once
// Keeps the main window's size, place and state in form.dat: follows every
// move and resize of the form (an event filter stands where the window
// procedure hook stood), applies the stored placement at start and writes it
// when the window goes.
//
// Wherever the window is placed (the first run, form.dat's values, a screen
// that changed) it is moved, and shrunk if it must be, into the work area of
// the screen it lands on. Those placements of its own are not taken as the
// user's: form.dat keeps what the user last chose.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "app/WindowFit.h"
#include "store/vmFileReadWrite.h"

class QWidget;

class TVMApplicationSizeLocation : public QObject {
  Q_OBJECT
public:
  explicit TVMApplicationSizeLocation(QWidget* form);
  // Saves the placement unless SavePlacement already has; a failure here is
  // swallowed, since nothing may leave a destructor. Call SavePlacement first
  // from a spot that can report it.
  ~TVMApplicationSizeLocation() override;

  // Loads DataFileName and applies it, or takes the form's placement when
  // there is no file. Throws EReadError; the values read before the error stay.
  void Restore();
  // The destructor's save: writes form.dat (with the normal-state position
  // when the window is maximised). Throws EWriteError; the old file stays whole.
  void SavePlacement();

  QString DataFileName;

  const TVMApplicationInfo& Info() const { return *FInfo; }
  bool Updating() const { return FUpdating; }
  int PrevLeft() const { return FPrevLeft; }
  int PrevTop() const { return FPrevTop; }

  // Fits the window's normal placement to the screens now.
  void FitToScreens();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  static constexpr int SIZE_RESTORED = 0;
  static constexpr int SIZE_MINIMIZED = 1;
  static constexpr int SIZE_MAXIMIZED = 2;

  void DoMove();
  void DoSize(int sizeType);
  // Brings FInfo up to the form once the window system has settled it.
  void Follow();
  // Applies place fitted to the screens, as a placement of our own.
  void Place(const TWindowPlace& place);
  QMargins FrameMargins() const;
  void WatchScreens();
  // After the first show, once the window manager has framed the window.
  void FitOnceFramed();

  TVMApplicationInfo* FInfo;
  QPointer<QWidget> FForm;
  QTimer FFollow;
  bool FUpdating = false;
  bool FSaved = false;
  int32_t FPrevLeft = 0;
  int32_t FPrevTop = 0;
  QTimer FRefit;       // a screen changed
  QTimer FFrameWait;   // the first show waits for the frame
  int FFrameTries = 0;
  bool FShownOnce = false;
  bool FPlacedValid = false;  // the form stands where we put it
  TWindowPlace FPlaced;
};
