#include "platform/toolkit/HotKey.h"

#include <QKeyEvent>

// Placeholder until the hot-key entry control lands.
THotKey::THotKey(QWidget* parent) : QLineEdit(parent) { setReadOnly(true); }
void THotKey::SetHotKey(TShortCut value) {
  FHotKey = value;
  setText(ShortCutToText(value));
}
void THotKey::keyPressEvent(QKeyEvent* event) { event->accept(); }
