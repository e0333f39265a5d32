#pragma once
// Who owns the clipboard: the program behind each change, and the session's
// clipboard manager, which keeps a program's clipboard when it exits.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

struct TClipboardSnapshot;

// How a program names itself: X11 WM_CLASS (instance, class) or a Wayland
// app id in Names; the kernel's name of its process (at most 15 characters)
// in Process; its process id, 0 when unknown.
struct TProgramIdentity {
  QStringList Names;
  QString Process;
  int64_t Pid = 0;
  bool IsEmpty() const { return Names.isEmpty() && Process.isEmpty() && Pid == 0; }
};

struct TClipboardChangeOwner {
  bool Known = false;  // Program names the owner (false: Wayland's data-control names none)
  bool Gone = false;   // the clipboard has no owner any more (its program ended or cleared it)
  bool Own = false;    // this process owns it
  TProgramIdentity Program;
};

class IClipboardOwners {
public:
  virtual ~IClipboardOwners() = default;
  // Owners are named only while watched (the history is on): unwatched, the
  // platform asks nothing of the server at a change.
  virtual void SetWatching(bool /*on*/) {}
  // The owner that the change with the given server time (the clipboard
  // service's ChangeTime while its handler runs) gave the clipboard; asked in
  // the order the changes are reported.
  virtual TClipboardChangeOwner OwnerOfChange(uint32_t changeTime) = 0;
  // The program whose window has the keyboard focus now.
  virtual TProgramIdentity FocusedProgram() = 0;
  // Becomes the session's clipboard manager: a program that hands its
  // clipboard over before it exits has it read whole (when wanted says so
  // for that program; else it is refused unread), and handedOver gets the
  // reading on the GUI thread before the program hears that it was kept.
  // False when the platform has none or another manager runs.
  virtual bool StartKeeping(std::function<bool(const TProgramIdentity& owner)> wanted,
                            std::function<void(TClipboardSnapshot)> handedOver) = 0;
  virtual void StopKeeping() = 0;
};

class TNullClipboardOwners : public IClipboardOwners {
public:
  TClipboardChangeOwner OwnerOfChange(uint32_t) override { return {}; }
  TProgramIdentity FocusedProgram() override { return {}; }
  bool StartKeeping(std::function<bool(const TProgramIdentity&)>, std::function<void(TClipboardSnapshot)>) override {
    return false;
  }
  void StopKeeping() override {}
};
