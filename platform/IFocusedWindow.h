#pragma once
#include <QString>

// How the top-level window that has the keyboard focus names its program:
// on X11 the two strings of WM_CLASS, instance then class.
struct TWindowClass {
  QString Instance;
  QString Class;
  bool IsEmpty() const { return Instance.isEmpty() && Class.isEmpty(); }
};

// The program that has the keyboard focus, asked at the moment keys are sent
// to it.
class IFocusedWindow {
public:
  virtual ~IFocusedWindow() = default;
  // Empty names when nothing has the focus or its window gives none.
  virtual TWindowClass FocusedWindowClass() = 0;
};

class TNullFocusedWindow : public IFocusedWindow {
public:
  TWindowClass FocusedWindowClass() override { return {}; }
};
