#include "tests/support/RecordingPlatform.h"

#include <algorithm>

#include "app/umgrMain.h"
#include "clipboard/umgrClipboard.h"
#include "clipboard/umgrGlobalHotKey.h"
#include "diag/ufrmLog.h"
#include "store/umgrIni.h"
#include "store/umgrXML.h"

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
  SetPlatform(std::move(p));
  FreeLogForm();
}

void TPlatformTest::TearDown() {
  ResetHotKeyRefusals();
  FreeMainManager();
  FreeXMLManager();
  FreeINIManager();
  FreeClipboardManager();
  FreeLogForm();
  SetPlatform(NullPlatform());
}

QString TPlatformTest::DataFolder() const { return System->AppData + QStringLiteral("/pavlon/"); }
