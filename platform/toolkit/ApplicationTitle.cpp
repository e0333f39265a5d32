/*
 * Keeps one title per process, empty until set, in a function-local static.
 */
#include "platform/toolkit/ApplicationTitle.h"

namespace {
QString& Title() {
  static QString title;
  return title;
}
}  // namespace

QString ApplicationTitle() { return Title(); }
void SetApplicationTitle(const QString& title) { Title() = title; }
