#pragma once
// The notification-area icon with its menus, events and balloon tips.
//
// The rules (which parts of the icon are sent when, how mouse notifications
// become clicks, double clicks and menus) live here; the tray service only
// carries records out and callback event codes in.
#include <QIcon>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

#include "platform/ITrayService.h"

class QTimer;
class TNotifyIcon;

// Version of the notification area as major * 65536 + minor. It picks the
// record size, the tip length, whether states, balloons and identifiers are
// sent, and which notification opens the right-button menu. Qt's tray takes
// long tips, balloons and states and reports the context-menu request
// separately, as the newest shell did, so it stands at ShellVersionQt.
extern uint32_t ShellVersion;
constexpr uint32_t ShellVersionQt = 0x60000;

// Icon data record sizes by shell version.
uint32_t IconDataSize(uint32_t shellVersion);
// Longest tip in characters by shell version.
int TipLimit(uint32_t shellVersion);
constexpr int BalloonTextLimit = 255;
constexpr int BalloonTitleLimit = 63;
// text cut to at most limit UTF-16 units, never inside a surrogate pair.
QString CutText(const QString& text, int limit);

// The notification area refused an operation.
class ENotifyIconError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// GUID text that is not a braced GUID.
class EGuidConversionError : public std::invalid_argument {
public:
  using std::invalid_argument::invalid_argument;
};

enum TBalloonIconType { biNone, biInfo, biWarning, biError, biUser };

enum TMouseButton { mbLeft, mbRight, mbMiddle };
using TMouseButtons = uint8_t;  // bit (1 << TMouseButton)
constexpr TMouseButtons ButtonBit(TMouseButton b) { return static_cast<TMouseButtons>(1u << b); }

// Shift state: bit 0 Shift, bit 1 Alt, bit 2 Ctrl (ssShift, ssAlt, ssCtrl of
// the hotkey unit), and for mouse events the buttons held and the double click.
using TShiftState = uint8_t;
inline constexpr TShiftState ssLeft = 0x08, ssRight = 0x10, ssMiddle = 0x20, ssDouble = 0x40;

constexpr uint32_t PopupTimerID = 0x2000;

// A menu's automatic popup (on by default): a menu with it off is neither
// opened by the icon nor asked for its default item.
bool MenuAutoPopup(const QMenu* menu);
void SetMenuAutoPopup(QMenu* menu, bool on);

// An ordered list of icons, telling its users when it changes.
class TImageList : public QObject {
  Q_OBJECT
public:
  explicit TImageList(QObject* owner = nullptr) : QObject(owner) {}
  int Count() const { return static_cast<int>(FIcons.size()); }
  QIcon GetIcon(int index) const { return FIcons.value(index); }
  int Add(const QIcon& icon);
  void Replace(int index, const QIcon& icon);
  void Clear();
signals:
  void Changed();

private:
  QList<QIcon> FIcons;
};

class TInfoBalloon {
public:
  explicit TInfoBalloon(TNotifyIcon* owner) : FOwner(owner) {}
  virtual ~TInfoBalloon() = default;
  TInfoBalloon(const TInfoBalloon&) = delete;
  TInfoBalloon& operator=(const TInfoBalloon&) = delete;

  QString Text() const { return FText; }
  void SetText(const QString& text);
  // Seconds; 10 to 30 is what the tray honours, other values pass unchanged.
  int Timeout() const { return FTimeout; }
  void SetTimeout(int seconds);
  QString Title() const { return FTitle; }
  void SetTitle(const QString& title);
  TBalloonIconType Icon() const { return FIcon; }
  void SetIcon(TBalloonIconType icon);
  bool Sound() const { return FSound; }
  void SetSound(bool sound);

  // Copies this balloon's settings onto target, which then counts them as a
  // new text.
  void AssignTo(TInfoBalloon& target) const;

protected:
  virtual void Changed(bool textChanged);

private:
  TNotifyIcon* FOwner;
  QString FText;
  int FTimeout = 20;
  QString FTitle;
  TBalloonIconType FIcon = biNone;
  bool FSound = true;
};

class TNotifyIcon : public QObject {
  Q_OBJECT
public:
  explicit TNotifyIcon(QObject* owner);
  ~TNotifyIcon() override;

  // Adds or removes the icon; raises ENotifyIconError when the tray refuses.
  // The Qt tray refuses only without a QApplication: with no tray host yet
  // it keeps the icon and shows it as soon as a host starts.
  bool Visible() const { return FVisible; }
  void SetVisible(bool visible);
  bool DesignPreview() const { return FDesignPreview; }
  void SetDesignPreview(bool preview);
  bool Hidden() const { return (FStates & NIS_HIDDEN) != 0; }
  void SetHidden(bool hidden) { SetStateBit(0, hidden); }
  QString Title() const { return FTitle; }
  void SetTitle(const QString& title);
  QIcon Icon() const { return FIcon; }
  void SetIcon(const QIcon& icon);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int index);
  TImageList* Images() const { return FImages; }
  void SetImages(TImageList* images);
  QMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }
  QMenu* LPopupMenu() const { return FLPopupMenu; }
  void SetLPopupMenu(QMenu* menu) { FLPopupMenu = menu; }
  TInfoBalloon* InfoBalloon() { return &FInfoBalloon; }
  void SetInfoBalloon(const TInfoBalloon& balloon) { balloon.AssignTo(FInfoBalloon); }
  // Braced text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; empty while none is set.
  QString GUID() const;
  void SetGUID(const QString& text);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled) { FEnabled = enabled; }
  TMouseButtons DblClicks() const { return FDblClicks; }
  void SetDblClicks(TMouseButtons buttons) { FDblClicks = buttons; }
  bool DblToRestore() const { return FDblToRestore; }
  void SetDblToRestore(bool value) { FDblToRestore = value; }
  bool MinimizeTo() const { return FMinimizeTo; }
  void SetMinimizeTo(bool value);
  // The window that minimising to the tray hides and restoring shows; by
  // default the top-level window of the owner, when the owner is a widget.
  QWidget* ApplicationWindow() const;
  void SetApplicationWindow(QWidget* window) { FAppWindow = window; }

  // True while the icon is in the notification area.
  bool Added() const { return FAdded; }

  // Streaming-style set-up: between BeginLoading and Loaded, Visible is only
  // stored; Loaded adds the icon when it is set and leaves it as the add went.
  void BeginLoading() { FLoading = true; }
  void Loaded();

  // The callback notification (event code as the shell sends it) and the
  // timer message; both are what the tray service and the timers call.
  void WMTrayCallback(uint32_t event);
  // True when the timer was handled (the popup timer, or OnTimer is set).
  bool WMTimer(uint32_t timerId);

  // interval >= 0 starts (or restarts) timer id with that many
  // milliseconds; interval < 0 stops it.
  void SetIconTimer(uint32_t id, int interval);
  bool IconTimerActive(uint32_t id) const;
  int IconTimerInterval(uint32_t id) const;  // -1 when not running

  void RestoreFromTray();
  void MinimizeToTray();
  // Clicks the menu's default action; false when there is none or the
  // menu does not pop up by itself.
  bool ActivateDefaultItem(QMenu* menu);
  void PopupForButton(TMouseButton button);
  void PopupMenuDelayed(QMenu* menu);
  void PopupMenuNow(QMenu* menu);
  QPoint PopupPoint() const { return FPopupPoint; }
  QMenu* PendingMenu() const { return FPendingMenu; }

  std::function<void(QObject* sender)> OnClick;
  std::function<void(QObject* sender)> OnDblClick;
  std::function<void(QObject* sender, TMouseButton button, TShiftState shift, int x, int y)> OnMouseDown;
  std::function<void(QObject* sender, TShiftState shift, int x, int y)> OnMouseMove;
  std::function<void(QObject* sender, TMouseButton button, TShiftState shift, int x, int y)> OnMouseUp;
  std::function<void(QObject* sender, const QPoint& mousePos, bool& handled)> OnContextPopup;
  std::function<void(QObject* sender)> OnSelect;
  std::function<void(QObject* sender)> OnKeySelect;
  std::function<void(QObject* sender)> OnBalloonHide;
  std::function<void(QObject* sender)> OnBalloonDismiss;
  std::function<void(QObject* sender)> OnBalloonClick;
  std::function<void(QObject* sender)> OnBalloonShow;
  std::function<void(QObject* sender)> OnMinimizeTo;
  std::function<void(QObject* sender, uint32_t timerId)> OnTimer;

protected:
  virtual void DoBalloonClick();
  virtual void DoBalloonDismiss();
  virtual void DoBalloonHide();
  virtual void DoBalloonShow();
  virtual void DoClick();
  virtual void DoContextPopup(const QPoint& mousePos, bool& handled);
  virtual void DoDblClick();
  virtual void DoKeySelect();
  virtual void DoMouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void DoMouseMove(TShiftState shift, int x, int y);
  virtual void DoMouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void DoSelect();

  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  friend class TInfoBalloon;
  void BalloonChanged(bool textChanged);
  void SetShown(bool shown);
  void AddIcon();
  void DeleteIcon();
  void ModifyIcon(uint32_t flags);
  void SendIconMessage(uint32_t operation, uint32_t flags);
  void SetStateBit(int bit, bool value);
  void IconChanged();
  void LoadImageIcon();
  TShiftState GetShiftState() const;
  void HandleButton(uint32_t event, TShiftState shift, const QPoint& cursor);
  // Runs a handler the way the icon's own messages run: a failure goes to
  // the application's exception handler instead of up into Qt.
  void Guarded(const std::function<void()>& handler);
  void InstallMinimizeHandler();
  void RemoveMinimizeHandler();

  std::shared_ptr<ITrayService> FTray;  // the service the icon was made by
  std::unique_ptr<ITrayIcon> FTrayIcon;
  QIcon FIcon;
  QString FTitle;
  uint32_t FStates = 0;
  uint32_t FStateMask = 0;
  TInfoBalloon FInfoBalloon{this};
  std::unique_ptr<QUuid> FGUID;
  bool FAdded = false;
  bool FVisible = false;
  bool FDesignPreview = false;
  bool FLoading = false;
  QPointer<TImageList> FImages;
  QMetaObject::Connection FImagesLink;
  int FImageIndex = -1;
  bool FLoadingImage = false;
  bool FEnabled = true;
  TMouseButtons FDblClicks = ButtonBit(mbLeft);
  TMouseButtons FPressed = 0;
  uint32_t FLastPress = 0;
  QPointer<QMenu> FPopupMenu;
  QPointer<QMenu> FLPopupMenu;
  QPoint FPopupPoint;
  QPointer<QMenu> FPendingMenu;
  bool FMinimizeTo = false;
  bool FDblToRestore = false;
  QPointer<QWidget> FAppWindow;
  QPointer<QWidget> FMinimizeWatched;
  std::map<uint32_t, QTimer*> FTimers;
};
