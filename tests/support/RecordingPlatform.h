#pragma once
// Recording doubles of the platform services for unit tests, and a fixture
// that installs them with a private data folder.
#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <ostream>
#include <vector>

#include "platform/IFocusedWindow.h"
#include "platform/IHotKeyService.h"
#include "platform/IKeyInjector.h"
#include "platform/IMessageBox.h"
#include "platform/ISystemInfo.h"
#include "platform/Platform.h"

struct TRecordedBox {
  QString Caption;
  QString Text;
  IMessageBox::TIcon Icon;
};

class TRecordingMessageBox : public IMessageBox {
public:
  void Show(const QString& caption, const QString& text, TIcon icon) override { Boxes.push_back({caption, text, icon}); }
  // Recorded as a Question box; answered with Answer.
  bool Ask(const QString& caption, const QString& text) override {
    Boxes.push_back({caption, text, TIcon::Question});
    return Answer;
  }
  std::vector<TRecordedBox> Boxes;
  bool Answer = true;
};

// System facts under the test's control: the data home, the executable, the tick.
class TFakeSystemInfo : public ISystemInfo {
public:
  QString SpecialFolderPath(int folder) override { return folder == 0x1A ? AppData : QString(); }
  QUuid NewGuid() override { return QUuid::createUuid(); }
  uint32_t TickCount() override { return Tick; }
  QString ExecutablePath() override { return Executable; }
  bool ReadFileVersion(const QString&, uint32_t& ms, uint32_t& ls) override {
    ms = VersionMS;
    ls = VersionLS;
    return HasVersion;
  }
  void TrimWorkingSet() override { ++Trims; }

  QString AppData;
  QString Executable = QStringLiteral("/usr/bin/pavlon");
  uint32_t Tick = 1234567;
  bool HasVersion = false;
  uint32_t VersionMS = 0, VersionLS = 0;
  int Trims = 0;
};

struct THotKeyCall {
  enum { Register, Unregister } What;
  int Id;
  uint32_t Modifiers;
  uint32_t Key;
};

class TRecordingHotKeys : public IHotKeyService {
public:
  void SetHandler(std::function<void(int)> handler) override { Handler = std::move(handler); }
  uint32_t EventTime() const override { return Time; }
  uint32_t Time = 0;  // the server time a hotkey reports (0: none)
  bool Register(int id, uint32_t modifiers, uint32_t key) override {
    Calls.push_back({THotKeyCall::Register, id, modifiers, key});
    return RegisterResult;
  }
  bool Unregister(int id) override {
    Calls.push_back({THotKeyCall::Unregister, id, 0, 0});
    return true;
  }
  void SetSuspended(bool suspended) override { Suspensions.push_back(suspended); }
  void SetRefusedHandler(std::function<void(int)> handler) override { RefusedHandler = std::move(handler); }
  bool Suspended() const { return !Suspensions.empty() && Suspensions.back(); }
  void PassThrough(uint32_t modifiers, uint32_t key, const std::function<void()>& send) override {
    PassedThrough.push_back({modifiers, key});
    send();
  }
  // Registered identifiers now, after replaying the calls.
  std::vector<int> Active() const;
  void Press(int id) {
    if (Handler) Handler(id);
  }

  std::function<void(int)> Handler;
  std::function<void(int)> RefusedHandler;
  std::vector<THotKeyCall> Calls;
  std::vector<bool> Suspensions;  // every SetSuspended, in order
  std::vector<std::pair<uint32_t, uint32_t>> PassedThrough;  // (modifiers, key) of every stroke
  bool RegisterResult = true;
};

struct TKeyEventRecord {
  uint8_t Key;
  uint8_t Scan;
  uint32_t Flags;
  bool operator==(const TKeyEventRecord&) const = default;
};
inline void PrintTo(const TKeyEventRecord& e, std::ostream* os) {
  *os << "{0x" << std::hex << int(e.Key) << (e.Flags & IKeyInjector::KeyUp ? " up" : " down")
      << (e.Flags & IKeyInjector::ExtendedKey ? " ext" : "") << std::dec << "}";
}

class TRecordingKeyInjector : public IKeyInjector {
public:
  uint32_t MapVirtualKey(uint32_t key) override { return key + 100; }
  void KeyEvent(uint8_t key, uint8_t scan, uint32_t flags) override {
    Events.push_back({key, scan, flags});
    SentHolding.push_back(Holding);
  }
  void HoldOthersInput(bool hold) override {
    if (hold != Holding) ++HoldChanges;
    Holding = hold;
  }
  bool AnyKeyHeld() override {
    if (HeldPolls <= 0) return false;
    --HeldPolls;
    return true;
  }
  bool CanType() const override { return Types; }
  bool Types = true;  // false: a session that takes no synthetic keys
  std::vector<TKeyEventRecord> Events;
  std::vector<bool> SentHolding;  // per event: whether others' input was held off
  bool Holding = false;
  int HoldChanges = 0;
  int HeldPolls = 0;  // the next this many questions find a key held
};

// The focused program as the test sets it.
class TFakeFocusedWindow : public IFocusedWindow {
public:
  TWindowClass FocusedWindowClass() override { return Window; }
  TWindowClass Window;
};

// Installs the doubles above over a private, empty data home; restores the
// do-nothing platform and frees the program's single objects afterwards.
class TPlatformTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // The data folder the program will use (ends in "/").
  QString DataFolder() const;

  QTemporaryDir Home;
  std::shared_ptr<TRecordingMessageBox> Boxes = std::make_shared<TRecordingMessageBox>();
  std::shared_ptr<TFakeSystemInfo> System = std::make_shared<TFakeSystemInfo>();
  std::shared_ptr<TRecordingHotKeys> HotKeys = std::make_shared<TRecordingHotKeys>();
  std::shared_ptr<TRecordingKeyInjector> Keys = std::make_shared<TRecordingKeyInjector>();
  std::shared_ptr<TFakeFocusedWindow> Focus = std::make_shared<TFakeFocusedWindow>();
  // Subclasses may fill more services before calling TPlatformTest::SetUp.
  TPlatform Extra;
};
