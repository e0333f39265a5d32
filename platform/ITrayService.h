#pragma once
// The notification area in the shape of the shell's icon calls: an icon gets
// records saying what to add, change or remove, and reports what happened to
// it as callback event codes (mouse, context menu, balloon notifications).
#include <QIcon>
#include <QPoint>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <memory>

class QMenu;

// Operations on an icon.
constexpr uint32_t NIM_ADD = 0;
constexpr uint32_t NIM_MODIFY = 1;
constexpr uint32_t NIM_DELETE = 2;
constexpr uint32_t NIM_SETFOCUS = 3;
constexpr uint32_t NIM_SETVERSION = 4;

// Parts of the record that an add or modify carries.
constexpr uint32_t NIF_MESSAGE = 0x01;
constexpr uint32_t NIF_ICON = 0x02;
constexpr uint32_t NIF_TIP = 0x04;
constexpr uint32_t NIF_STATE = 0x08;
constexpr uint32_t NIF_INFO = 0x10;
constexpr uint32_t NIF_GUID = 0x20;

constexpr uint32_t NIS_HIDDEN = 0x01;

// Balloon flags: the low bits are the icon (0 none, 1 information,
// 2 warning, 3 error, 4 the tray icon's own picture); 0x10 asks for silence.
constexpr uint32_t NIIF_NONE = 0, NIIF_INFO = 1, NIIF_WARNING = 2, NIIF_ERROR = 3, NIIF_USER = 4;
constexpr uint32_t NIIF_ICON_MASK = 0x0F;
constexpr uint32_t NIIF_NOSOUND = 0x10;

// Callback event codes.
constexpr uint32_t TRAY_CONTEXTMENU = 0x007B;
constexpr uint32_t TRAY_MOUSEMOVE = 0x0200;
constexpr uint32_t TRAY_LBUTTONDOWN = 0x0201;
constexpr uint32_t TRAY_LBUTTONUP = 0x0202;
constexpr uint32_t TRAY_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t TRAY_RBUTTONDOWN = 0x0204;
constexpr uint32_t TRAY_RBUTTONUP = 0x0205;
constexpr uint32_t TRAY_RBUTTONDBLCLK = 0x0206;
constexpr uint32_t TRAY_MBUTTONDOWN = 0x0207;
constexpr uint32_t TRAY_MBUTTONUP = 0x0208;
constexpr uint32_t TRAY_MBUTTONDBLCLK = 0x0209;
constexpr uint32_t TRAY_MOUSEWHEEL = 0x020A;
constexpr uint32_t NIN_SELECT = 0x0400;
constexpr uint32_t NIN_KEYSELECT = 0x0401;
constexpr uint32_t NIN_BALLOONSHOW = 0x0402;
constexpr uint32_t NIN_BALLOONHIDE = 0x0403;
constexpr uint32_t NIN_BALLOONTIMEOUT = 0x0404;
constexpr uint32_t NIN_BALLOONUSERCLICK = 0x0405;

// What one add or modify says about the icon. Only the parts named in Flags
// count.
struct TNotifyIconData {
  uint32_t Size = 0;  // the record size the shell version asks for; informative here
  uint32_t Id = 0;
  uint32_t Flags = 0;
  uint32_t CallbackMessage = 0;
  QIcon Icon;
  QString Tip;
  uint32_t State = 0;
  uint32_t StateMask = 0;
  QString Info;               // balloon text; an empty one takes a shown balloon away
  uint32_t TimeoutOrVersion = 0;  // balloon milliseconds, or the version for NIM_SETVERSION
  QString InfoTitle;
  uint32_t InfoFlags = 0;
  QUuid Guid;
};

// Keys and mouse buttons held right now.
struct TTrayInputState {
  bool Shift = false, Alt = false, Ctrl = false;
  bool LeftButton = false, RightButton = false, MiddleButton = false;
  bool SwapButtons = false;  // the primary button is the right one
};

// One icon in the notification area.
class ITrayIcon {
public:
  virtual ~ITrayIcon() = default;
  // False when the notification area refused the operation.
  virtual bool Notify(uint32_t operation, const TNotifyIconData& data) = 0;
};

class ITrayService {
public:
  using TEventHandler = std::function<void(uint32_t event)>;
  virtual ~ITrayService() = default;
  // A new icon, not yet shown; handler gets its callback events on the GUI
  // thread, never from inside Notify.
  virtual std::unique_ptr<ITrayIcon> CreateIcon(TEventHandler handler) = 0;
  // True while a tray host is there to show icons.
  virtual bool IsAvailable() = 0;
  virtual QPoint CursorPos() = 0;
  virtual TTrayInputState InputState() = 0;
  virtual int DoubleClickTime() = 0;  // milliseconds
  // Opens menu at the screen point (returns at once; the menu runs itself).
  virtual void PopupMenu(QMenu* menu, const QPoint& at) = 0;
};

// Accepts everything and shows nothing: a program without a tray still runs.
class TNullTrayIcon : public ITrayIcon {
public:
  bool Notify(uint32_t, const TNotifyIconData&) override { return true; }
};

class TNullTrayService : public ITrayService {
public:
  std::unique_ptr<ITrayIcon> CreateIcon(TEventHandler) override { return std::make_unique<TNullTrayIcon>(); }
  bool IsAvailable() override { return false; }
  QPoint CursorPos() override { return {}; }
  TTrayInputState InputState() override { return {}; }
  int DoubleClickTime() override { return 500; }
  void PopupMenu(QMenu*, const QPoint&) override {}
};
