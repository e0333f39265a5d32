#pragma once
// The hot-key entry control: shows a shortcut as text and takes a key
// combination as the user presses it.
//
// Keys as pressed: while only modifiers are held the text shows them
// ("Ctrl+") and the value stays; the first other key completes the
// combination. Backspace or Delete with no modifier clears the value: neither
// can be a shortcut alone. Enter and Escape with no modifier are never
// recorded: they end the edit with the value recorded so far (EditEnded).
// Tab and Shift+Tab move the focus as in any other control. Every other key
// is taken as a key of the combination.
//
// While the control has the keyboard focus it records: the program's own
// hotkeys are suspended so the keys pressed reach it.
#include <QLineEdit>

#include "platform/HotKeySuspension.h"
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
  // Sets the value as given (the rules apply to typed keys only).
  void SetHotKey(TShortCut value);
  // Default: hcNone | hcShift, with Alt added.
  unsigned InvalidKeys = hcNone | hcShift;
  TShortCut Modifiers = scAlt;

  // What a pressed key does in the control.
  enum class TKeyRole { Combination, Clear, End, Cancel, Focus };
  static TKeyRole KeyRole(int qtKey, Qt::KeyboardModifiers modifiers);

  // The value a typed combination gets under the rules.
  static TShortCut ApplyRules(TShortCut typed, unsigned invalidKeys, TShortCut modifiers);

  // True while the control holds the hotkeys suspended.
  bool Recording() const { return FSuspension.Holding(); }
  // Gives the hotkeys back before the focus has left (the value is about
  // to be checked and registered); focusing the control again records again.
  void StopRecording() { FSuspension.Release(); }

signals:
  // The user changed the value (not emitted by SetHotKey).
  void HotKeyChanged(TShortCut value);
  // Enter (accepted) or Escape alone ended the edit; the value is what was
  // recorded. When no receiver takes the focus away, the control hands it
  // to the next control, as Tab does.
  void EditEnded(bool accepted);

protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  // Text of the value, or of the modifiers held while a combination is typed.
  void ShowHeld(TShortCut held);
  void Typed(TShortCut value);
  void EndEdit(bool accepted);

  TShortCut FHotKey = 0;
  bool FTyping = false;  // modifiers held, no key yet
  THotKeySuspension FSuspension;  // released by its destructor at the latest
};
