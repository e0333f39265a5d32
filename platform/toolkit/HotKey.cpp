#include "platform/toolkit/HotKey.h"

#include <QKeyEvent>

namespace {

TShortCut ModifierOfKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Shift: return scShift;
    case Qt::Key_Control: return scCtrl;
    case Qt::Key_Alt: return scAlt;
    default: return 0;
  }
}

// Tab and Shift+Tab stay focus keys.
bool IsFocusKey(const QKeyEvent& e) { return THotKey::KeyRole(e.key(), e.modifiers()) == THotKey::TKeyRole::Focus; }

}  // namespace

THotKey::THotKey(QWidget* parent) : QLineEdit(parent) {
  setReadOnly(true);
  setContextMenuPolicy(Qt::NoContextMenu);
  // Keys go to the control, not to an input method.
  setAttribute(Qt::WA_InputMethodEnabled, false);
}

THotKey::TKeyRole THotKey::KeyRole(int qtKey, Qt::KeyboardModifiers modifiers) {
  if ((qtKey == Qt::Key_Tab || qtKey == Qt::Key_Backtab) && !(modifiers & (Qt::ControlModifier | Qt::AltModifier)))
    return TKeyRole::Focus;
  if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) return TKeyRole::Combination;
  switch (qtKey) {  // the keypad's Enter and Delete count as the main ones
    case Qt::Key_Return:
    case Qt::Key_Enter: return TKeyRole::End;
    case Qt::Key_Escape: return TKeyRole::Cancel;
    case Qt::Key_Backspace:
    case Qt::Key_Delete: return TKeyRole::Clear;
    default: return TKeyRole::Combination;
  }
}

TShortCut THotKey::ApplyRules(TShortCut typed, unsigned invalidKeys, TShortCut modifiers) {
  static constexpr unsigned kCombination[8] = {
      hcNone, hcShift, hcCtrl, hcShiftCtrl, hcAlt, hcShiftAlt, hcCtrlAlt, hcShiftCtrlAlt};
  const unsigned bits = (typed & scShift ? 1u : 0u) | (typed & scCtrl ? 2u : 0u) | (typed & scAlt ? 4u : 0u);
  if (invalidKeys & kCombination[bits]) typed |= modifiers & scModifiers;
  return typed;
}

void THotKey::SetHotKey(TShortCut value) {
  FHotKey = value;
  setText(ShortCutToText(value));
}

void THotKey::ShowHeld(TShortCut held) {
  setText(held ? ShortCutModifiersText(held) : ShortCutToText(FHotKey));
}

void THotKey::Typed(TShortCut value) {
  FTyping = false;
  SetHotKey(value);
  emit HotKeyChanged(value);
}

bool THotKey::event(QEvent* e) {
  // Menu and button shortcuts must not take the keys being entered.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (!IsFocusKey(*k)) {
      k->accept();
      return true;
    }
  }
  return QLineEdit::event(e);
}

void THotKey::keyPressEvent(QKeyEvent* e) {
  if (IsFocusKey(*e)) {
    e->ignore();
    return;
  }
  e->accept();
  if (e->isAutoRepeat()) return;  // a held key is one combination
  const TShortCut held = ShortCutModifiersFromQt(e->modifiers());
  if (IsModifierKey(e->key())) {
    FTyping = true;
    ShowHeld(held | ModifierOfKey(e->key()));
    return;
  }
  switch (KeyRole(e->key(), e->modifiers())) {
    case TKeyRole::Clear: Typed(0); return;
    case TKeyRole::End:
    case TKeyRole::Cancel: EndEdit(e->key() != Qt::Key_Escape); return;
    default: break;
  }
  const TShortCut typed = ShortCutFromKeyEvent(*e);
  if (typed == 0) return;  // a key with no virtual-key code
  Typed(ApplyRules(typed, InvalidKeys, Modifiers));
}

void THotKey::EndEdit(bool accepted) {
  FTyping = false;
  ShowHeld(0);
  emit EditEnded(accepted);
  if (hasFocus()) focusNextChild();
}

void THotKey::keyReleaseEvent(QKeyEvent* e) {
  e->accept();
  // Until a key completes the combination the text shows the modifiers
  // still held, and the value again once none is.
  if (FTyping && IsModifierKey(e->key())) {
    const TShortCut held = ShortCutModifiersFromQt(e->modifiers()) & ~ModifierOfKey(e->key());
    FTyping = held != 0;
    ShowHeld(held);
  }
}

void THotKey::focusInEvent(QFocusEvent* e) {
  FSuspension.Hold();
  QLineEdit::focusInEvent(e);
}

// Every way the focus leaves (another control, another window, a box, the
// window deactivated) ends the recording.
void THotKey::focusOutEvent(QFocusEvent* e) {
  FSuspension.Release();
  FTyping = false;
  ShowHeld(0);
  QLineEdit::focusOutEvent(e);
}

void THotKey::hideEvent(QHideEvent* e) {
  FSuspension.Release();
  QLineEdit::hideEvent(e);
}
