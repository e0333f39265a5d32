#pragma once
// The hot-key entry control: shows a shortcut as text and takes a key
// combination as the user presses it.
#include <QLineEdit>

#include "platform/toolkit/ShortCut.h"

class THotKey : public QLineEdit {
  Q_OBJECT
public:
  // Combinations the control does not accept as typed (the toolkit's
  // InvalidKeys set); an invalid one gets Modifiers added.
  enum THKInvalidKey : unsigned {
    hcNone = 1, hcShift = 2, hcCtrl = 4, hcAlt = 8,
    hcShiftCtrl = 16, hcShiftAlt = 32, hcCtrlAlt = 64, hcShiftCtrlAlt = 128,
  };

  explicit THotKey(QWidget* parent = nullptr);

  TShortCut HotKey() const { return FHotKey; }
  void SetHotKey(TShortCut value);
  // Default: hcNone | hcShift, with Alt added.
  unsigned InvalidKeys = hcNone | hcShift;
  TShortCut Modifiers = scAlt;

signals:
  void HotKeyChanged(TShortCut value);

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  TShortCut FHotKey = 0;
};
