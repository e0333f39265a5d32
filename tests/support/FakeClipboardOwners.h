#pragma once
// The programs behind the clipboard for unit tests: the next change reports
// the owner the test set, every later one is the program's own (its
// restores), until the test sets another. The clipboard manager records
// whether it runs and hands over what the test gives it.
#include <functional>

#include "platform/IClipboardOwners.h"
#include "platform/IClipboardService.h"

class TFakeClipboardOwners : public IClipboardOwners {
public:
  TClipboardChangeOwner Owner;      // what the next change reports
  TProgramIdentity Focused;         // the focused program
  bool Keeping = false;
  std::function<bool(const TProgramIdentity&)> Wanted;
  std::function<void(TClipboardSnapshot)> HandedOver;

  void OwnedBy(QStringList names, const QString& process = QString(), int64_t pid = 0) {
    Owner = {};
    Owner.Known = true;
    Owner.Program = {std::move(names), process, pid};
  }

  TClipboardChangeOwner OwnerOfChange(uint32_t) override {
    const TClipboardChangeOwner owner = Owner;
    Owner = {};
    Owner.Known = true;
    Owner.Own = true;
    return owner;
  }
  TProgramIdentity FocusedProgram() override { return Focused; }
  bool StartKeeping(std::function<bool(const TProgramIdentity&)> wanted,
                    std::function<void(TClipboardSnapshot)> handedOver) override {
    Keeping = true;
    Wanted = std::move(wanted);
    HandedOver = std::move(handedOver);
    return true;
  }
  void StopKeeping() override {
    Keeping = false;
    Wanted = nullptr;
    HandedOver = nullptr;
  }
};
