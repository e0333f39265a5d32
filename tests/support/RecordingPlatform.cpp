#include "tests/support/RecordingPlatform.h"

#include <algorithm>

#include "diag/OperationLog.h"

// The program's single objects above the log. A test program links only the
// library it tests, so some of these are not in it: weak references resolve
// to null then, and an object whose code is not linked cannot exist anyway.
void FreeMainManager() __attribute__((weak));
void FreeXMLManager() __attribute__((weak));
void FreeINIManager() __attribute__((weak));
void FreeClipboardManager() __attribute__((weak));
void ResetHotKeyRefusals() __attribute__((weak));

std::vector<int> TRecordingHotKeys::Active() const {
  std::vector<int> active;
  for (const auto& c : Calls) {
    if (c.What == THotKeyCall::Register) {
      if (std::find(active.begin(), active.end(), c.Id) == active.end()) active.push_back(c.Id);
    } else {
      active.erase(std::remove(active.begin(), active.end(), c.Id), active.end());
    }
  }
  return active;
}

void TPlatformTest::SetUp() {
  ASSERT_TRUE(Home.isValid());
  System->AppData = Home.path() + QStringLiteral("/share");
  TPlatform p = Extra;
  p.MessageBox = Boxes;
  p.System = System;
  p.HotKeys = HotKeys;
  p.Keyboard = Keys;
  p.FocusedWindow = Focus;
  SetPlatform(std::move(p));
  FreeOperationLog();
}

void TPlatformTest::TearDown() {
  if (ResetHotKeyRefusals) ResetHotKeyRefusals();
  for (void (*free)() : {FreeMainManager, FreeXMLManager, FreeINIManager, FreeClipboardManager})
    if (free) free();
  FreeOperationLog();
  SetPlatform(NullPlatform());
}

QString TPlatformTest::DataFolder() const { return System->AppData + QStringLiteral("/pavlon/"); }
