#pragma once
// A recording tray for unit tests: every icon record the program sends is
// kept, the answers and the pointer/keyboard facts are under the test's
// control, and Send delivers callback events to an icon as the tray would.
#include <QIcon>
#include <QPoint>
#include <set>
#include <vector>

#include "platform/ITrayService.h"

struct TTrayCall {
  int Icon;  // index of the icon in creation order
  uint32_t Operation;
  TNotifyIconData Data;
};

struct TTrayPopup {
  QMenu* Menu;
  QPoint At;
};

class TFakeTrayService : public ITrayService {
public:
  std::unique_ptr<ITrayIcon> CreateIcon(TEventHandler handler) override;
  bool IsAvailable() override { return Available; }
  QPoint CursorPos() override { return Cursor; }
  TTrayInputState InputState() override { return Input; }
  int DoubleClickTime() override { return DblClickTime; }
  void PopupMenu(QMenu* menu, const QPoint& at) override { Popups.push_back({menu, at}); }

  // Delivers events to an icon (the newest one when icon < 0); an icon that
  // is gone gets nothing.
  void Send(std::initializer_list<uint32_t> events, int icon = -1);
  void Send(uint32_t event, int icon = -1) { Send({event}, icon); }

  std::vector<uint32_t> Operations() const;
  // The newest record of that operation, or nullptr.
  const TTrayCall* Last(uint32_t operation) const;
  // Records that carried a balloon (NIF_INFO), oldest first.
  std::vector<TNotifyIconData> Balloons() const;
  // Whether the icon is in the tray after the accepted adds and deletes.
  bool Shown(int icon = -1) const;
  int IconCount() const { return static_cast<int>(FHandlers.size()); }
  // Forgets the records and popups so far.
  void Clear() {
    Calls.clear();
    FAccepted.clear();
    Popups.clear();
  }

  std::vector<TTrayCall> Calls;  // accepted and refused alike
  std::vector<TTrayPopup> Popups;
  std::set<uint32_t> Refuse;     // operations answered with a failure
  bool Available = true;
  QPoint Cursor{1200, 10};
  TTrayInputState Input;
  int DblClickTime = 500;

private:
  friend class TFakeTrayIcon;
  std::vector<TEventHandler> FHandlers;
  std::vector<bool> FAlive;
  std::vector<bool> FAccepted;  // parallel to Calls
};
