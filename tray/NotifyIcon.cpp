/*
 * Keeps one icon in the system tray, turns the tray's event codes into the component's handlers
 * and menus, and can move the application window to the tray and back. Setters store their value
 * and go through ModifyIcon, which sends it only while FAdded says the tray holds the icon;
 * AddIcon sends what was stored before. Events come back through the callback given to CreateIcon,
 * run inside Guarded and reach WMTrayCallback, which passes button events to HandleButton. Until
 * Loaded has run, a visible icon is only a wish kept in FVisible.
 */
#include "tray/NotifyIcon.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include "platform/IMessageBox.h"
#include "platform/ISystemInfo.h"
#include "platform/Platform.h"
#include "platform/toolkit/ApplicationTitle.h"
#include "tray/ProgramIcon.h"

// Qt's tray has no version to ask for; it does what the newest shell did.
uint32_t ShellVersion = ShellVersionQt;

// The steps lie at the same versions at which AddIcon and ModifyIcon start to send state and
// balloon (0x50000) and the GUID (0x60000), so they have to change together.
uint32_t IconDataSize(uint32_t shellVersion) {
  if (shellVersion < 0x50000) return 88;
  if (shellVersion < 0x60000) return 488;
  return 504;
}

int TipLimit(uint32_t shellVersion) { return shellVersion < 0x50000 ? 63 : 127; }

// The limit counts UTF-16 units. With a limit of 63 and a surrogate pair at positions 62 and 63, n
// drops to 62 and the whole character goes.
QString CutText(const QString& text, int limit) {
  if (text.size() <= limit) return text;
  int n = limit;
  if (n > 0 && text.at(n - 1).isHighSurrogate()) --n;  // keep the pair whole
  return text.left(n);
}

namespace {
// The words complete the sentence "Failed to ... notify icon" in SendIconMessage.
const char* OperationWord(uint32_t operation) {
  switch (operation) {
    case NIM_ADD: return "add";
    case NIM_MODIFY: return "modify";
    case NIM_DELETE: return "delete";
    case NIM_SETFOCUS: return "set focus to";
    case NIM_SETVERSION: return "set version of";
  }
  return "change";
}

constexpr uint32_t TrayCallbackMessage = 0x0400;
constexpr uint32_t NotifyIconVersion = 3;
const char* const AutoPopupProperty = "AutoPopup";
const char* const PopupComponentProperty = "PopupComponent";

// What an unhandled failure in a message handler comes to: a box with its text.
void HandleException(const QString& message) {
  GetPlatform().MessageBox->Show(ApplicationTitle(), message, IMessageBox::TIcon::Error);
}
}  // namespace

// A menu without the property, and a null menu, count as automatic; only a stored value that
// converts to false turns it off.
bool MenuAutoPopup(const QMenu* menu) {
  const QVariant v = menu ? menu->property(AutoPopupProperty) : QVariant();
  return !v.isValid() || v.toBool();
}

void SetMenuAutoPopup(QMenu* menu, bool on) {
  if (menu) menu->setProperty(AutoPopupProperty, on);
}

// --- TImageList ------------------------------------------------------------

int TImageList::Add(const QIcon& icon) {
  FIcons.append(icon);
  emit Changed();
  return Count() - 1;
}

void TImageList::Replace(int index, const QIcon& icon) {
  if (index < 0 || index >= Count()) return;
  FIcons[index] = icon;
  emit Changed();
}

// A tray icon using the list keeps its last picture, because LoadImageIcon returns early when its
// index is past the end.
void TImageList::Clear() {
  FIcons.clear();
  emit Changed();
}

// --- TInfoBalloon ----------------------------------------------------------

void TInfoBalloon::SetText(const QString& text) {
  // Only a change of text sends the balloon. Title, timeout, icon and sound are just stored and
  // travel with the next text, so set them first. Setting the same text again shows nothing.
  if (text == FText) return;
  FText = text;
  Changed(true);
}

void TInfoBalloon::SetTimeout(int seconds) {
  if (seconds == FTimeout) return;
  FTimeout = seconds;
  Changed(false);
}

void TInfoBalloon::SetTitle(const QString& title) {
  if (title == FTitle) return;
  FTitle = title;
  Changed(false);
}

void TInfoBalloon::SetIcon(TBalloonIconType icon) {
  if (icon == FIcon) return;
  FIcon = icon;
  Changed(false);
}

void TInfoBalloon::SetSound(bool sound) {
  if (sound == FSound) return;
  FSound = sound;
  Changed(false);
}

// Copies all fields before the single notification, so the target sends one complete balloon, even
// when its text was the same already. The target keeps its own owner.
void TInfoBalloon::AssignTo(TInfoBalloon& target) const {
  if (&target == this) return;
  target.FText = FText;
  target.FTimeout = FTimeout;
  target.FTitle = FTitle;
  target.FIcon = FIcon;
  target.FSound = FSound;
  target.Changed(true);
}

void TInfoBalloon::Changed(bool textChanged) {
  if (FOwner) FOwner->BalloonChanged(textChanged);
}

// --- TNotifyIcon: construction ---------------------------------------------

TNotifyIcon::TNotifyIcon(QObject* owner) : QObject(owner) {
  // The program's picture stands for the application until it names another,
  // as an executable's own icon does elsewhere.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::windowIcon().isNull())
    QGuiApplication::setWindowIcon(ProgramIcon());
  // The callback may be called after this object is gone; the weak pointer then turns the event
  // into nothing.
  QPointer<TNotifyIcon> self(this);
  FTray = GetPlatform().Tray;
  FTrayIcon = FTray->CreateIcon([self](uint32_t event) {
    if (self) self->Guarded([&] { self->WMTrayCallback(event); });
  });
}

TNotifyIcon::~TNotifyIcon() {
  RemoveMinimizeHandler();
  // The timers are children that only the QObject destructor deletes, so they are stopped while
  // the members their handlers use still exist.
  for (auto& [id, timer] : FTimers) timer->stop();
  if (FAdded) {
    try {
      // SendIconMessage throws when the tray refuses, and an exception leaving a destructor would
      // end the program.
      SendIconMessage(NIM_DELETE, 0);
    } catch (...) {
      // nothing left to tell anyone: the icon goes with its tray object
    }
    FAdded = false;
  }
}

// For calls that come from the event loop, where no caller could catch an exception. Code that
// calls the setters directly gets the exception itself.
void TNotifyIcon::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    HandleException(QString::fromUtf8(e.what()));
  } catch (...) {
    HandleException(QStringLiteral("Unknown failure in the tray icon"));
  }
}

// --- properties --------------------------------------------------------------

void TNotifyIcon::SetVisible(bool visible) {
  // Goes first, so that FVisible keeps its old value if the tray refuses. During loading this does
  // nothing and only the wish is recorded.
  SetShown(visible);
  FVisible = visible;
}

void TNotifyIcon::SetDesignPreview(bool preview) {
  // Only a form designer shows the icon for this flag; there is none here.
  FDesignPreview = preview;
}

void TNotifyIcon::SetTitle(const QString& title) {
  if (title == FTitle) return;
  FTitle = title;
  ModifyIcon(NIF_TIP);
}

void TNotifyIcon::SetIcon(const QIcon& icon) {
  FIcon = icon;
  IconChanged();
}

void TNotifyIcon::IconChanged() {
  // A picture set directly no longer belongs to the image list, so the index is dropped.
  // FLoadingImage marks the calls that come from the list itself, which must keep it.
  if (!FLoadingImage) FImageIndex = -1;
  ModifyIcon(NIF_ICON);
}

void TNotifyIcon::SetImageIndex(int index) {
  if (index == FImageIndex) return;
  FImageIndex = index;
  LoadImageIcon();
}

void TNotifyIcon::SetImages(TImageList* images) {
  // Without this, a list no longer in use would still reload the icon whenever it changed.
  if (FImagesLink) disconnect(FImagesLink);
  FImagesLink = {};
  FImages = images;
  if (images) FImagesLink = connect(images, &TImageList::Changed, this, [this] { Guarded([this] { LoadImageIcon(); }); });
  LoadImageIcon();
}

void TNotifyIcon::LoadImageIcon() {
  if (!FImages || FImageIndex < 0 || FImageIndex >= FImages->Count()) return;
  FLoadingImage = true;
  try {
    SetIcon(FImages->GetIcon(FImageIndex));
  } catch (...) {
    // Left set, the flag would make the next direct SetIcon keep a stale index.
    FLoadingImage = false;
    throw;
  }
  FLoadingImage = false;
}

QString TNotifyIcon::GUID() const {
  return FGUID ? FGUID->toString(QUuid::WithBraces).toUpper() : QString();
}

void TNotifyIcon::SetGUID(const QString& text) {
  // Checked before parsing because QUuid accepts other spellings and answers bad text with a null
  // value instead of an error.
  static const QRegularExpression braced(QStringLiteral("^\\{[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}\\}$"));
  if (!braced.match(text).hasMatch())
    throw EGuidConversionError(QStringLiteral("'%1' is not a valid GUID value").arg(text).toStdString());
  if (!FGUID) FGUID = std::make_unique<QUuid>();
  *FGUID = QUuid::fromString(text);
  ModifyIcon(NIF_GUID);
}

void TNotifyIcon::SetMinimizeTo(bool value) {
  if (value == FMinimizeTo) return;
  if (value) InstallMinimizeHandler();
  FMinimizeTo = value;  // the handler stays; it looks at the flag itself
}

// A window named explicitly wins, then the top-level window of the owner. The result is null when
// the owner is no widget.
QWidget* TNotifyIcon::ApplicationWindow() const {
  if (FAppWindow) return FAppWindow;
  auto* owner = qobject_cast<QWidget*>(parent());
  return owner ? owner->window() : nullptr;
}

void TNotifyIcon::BalloonChanged(bool textChanged) {
  if (textChanged) ModifyIcon(NIF_INFO);
}

void TNotifyIcon::Loaded() {
  FLoading = false;
  // FVisible ends up as what really happened. If the add succeeds but setting the version fails,
  // FAdded is true, so the icon counts as visible although the exception goes on to the caller.
  try {
    if (FVisible) AddIcon();
  } catch (...) {
    FVisible = FAdded;
    throw;
  }
  FVisible = FAdded;
}

// --- talking to the tray -----------------------------------------------------

void TNotifyIcon::SendIconMessage(uint32_t operation, uint32_t flags) {
  TNotifyIconData d;
  d.Size = IconDataSize(ShellVersion);
  d.Id = 0;
  if (operation == NIM_ADD || operation == NIM_MODIFY) {
    d.Flags = flags;
    d.CallbackMessage = TrayCallbackMessage;
    // The flags say which fields count, so only those are filled. Delete and set-version records
    // carry no flags.
    if (flags & NIF_ICON) d.Icon = FIcon;
    if (flags & NIF_TIP) d.Tip = CutText(FTitle, TipLimit(ShellVersion));
    d.State = FStates;
    d.StateMask = FStateMask;
    if (flags & NIF_INFO) {
      d.Info = CutText(FInfoBalloon.Text(), BalloonTextLimit);
      // Seconds become milliseconds: 10 is sent as 10000.
      d.TimeoutOrVersion = static_cast<uint32_t>(FInfoBalloon.Timeout() * 1000);
      d.InfoTitle = CutText(FInfoBalloon.Title(), BalloonTitleLimit);
      d.InfoFlags = (FInfoBalloon.Sound() ? 0 : NIIF_NOSOUND) + static_cast<uint32_t>(FInfoBalloon.Icon());
    }
    if ((flags & NIF_GUID) && FGUID) d.Guid = *FGUID;
  } else if (operation == NIM_SETVERSION) {
    d.TimeoutOrVersion = NotifyIconVersion;
  }
  if (!FTrayIcon->Notify(operation, d))
    throw ENotifyIconError(QStringLiteral("Failed to %1 notify icon").arg(QLatin1String(OperationWord(operation))).toStdString());
}

void TNotifyIcon::AddIcon() {
  uint32_t flags = NIF_MESSAGE;
  if (!FIcon.isNull()) flags |= NIF_ICON;
  if (!FTitle.isEmpty()) flags |= NIF_TIP;
  if (ShellVersion >= 0x50000) {
    // A new icon starts with all states off, so only the bits that are on need to be named.
    FStateMask = FStates;
    if (FStateMask) flags |= NIF_STATE;
    if (!FInfoBalloon.Text().isEmpty()) flags |= NIF_INFO;
    if (ShellVersion >= 0x60000 && FGUID) flags |= NIF_GUID;
  }
  SendIconMessage(NIM_ADD, flags);
  // The icon is there from here on, even if setting the version fails: it
  // must still be removed later.
  FAdded = true;
  // Must follow the add, since a version can be set only for an icon the tray already has.
  if (ShellVersion >= 0x50000) SendIconMessage(NIM_SETVERSION, 0);
}

void TNotifyIcon::DeleteIcon() {
  // If this throws, FAdded stays true and the removal can be tried again.
  SendIconMessage(NIM_DELETE, 0);
  FAdded = false;
}

void TNotifyIcon::SetShown(bool shown) {
  if (FLoading || shown == FAdded) return;
  if (shown)
    AddIcon();
  else
    DeleteIcon();
}

void TNotifyIcon::ModifyIcon(uint32_t flags) {
  if (!FAdded) return;
  // Parts an older shell does not know are taken out; when nothing is left, no message is sent.
  if (ShellVersion < 0x50000) flags &= ~(NIF_STATE | NIF_INFO);
  if (ShellVersion < 0x60000) flags &= ~NIF_GUID;
  if (flags == 0) return;
  SendIconMessage(NIM_MODIFY, flags);
}

void TNotifyIcon::SetStateBit(int bit, bool value) {
  const uint32_t mask = 1u << bit;
  if (((FStates & mask) != 0) == value) return;
  if (value)
    FStates |= mask;
  else
    FStates &= ~mask;
  // Only the changed bit is named. Clearing bit 0 sends mask 1 with that state bit off, and the
  // other bits keep their value in the tray.
  FStateMask = mask;
  ModifyIcon(NIF_STATE);
}

// --- timers ------------------------------------------------------------------

void TNotifyIcon::SetIconTimer(uint32_t id, int interval) {
  auto it = FTimers.find(id);
  // A negative interval stops the timer but keeps it for later use. Zero is a real interval that
  // fires on the next turn of the event loop.
  if (interval < 0) {
    if (it != FTimers.end()) it->second->stop();
    return;
  }
  if (it == FTimers.end()) {
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, id] { Guarded([this, id] { WMTimer(id); }); });
    it = FTimers.emplace(id, timer).first;
  }
  it->second->start(interval);
}

bool TNotifyIcon::IconTimerActive(uint32_t id) const {
  auto it = FTimers.find(id);
  return it != FTimers.end() && it->second->isActive();
}

int TNotifyIcon::IconTimerInterval(uint32_t id) const {
  return IconTimerActive(id) ? FTimers.at(id)->interval() : -1;
}

bool TNotifyIcon::WMTimer(uint32_t timerId) {
  if (timerId == PopupTimerID) {
    // QTimer repeats, but the menu must open only once. This id is reserved for the menu and does
    // not reach OnTimer.
    SetIconTimer(PopupTimerID, -1);
    if (FEnabled && FPendingMenu) PopupMenuNow(FPendingMenu);
    return true;
  }
  if (OnTimer) {
    OnTimer(this, timerId);
    return true;
  }
  return false;
}

// --- callback notifications -------------------------------------------------

TShiftState TNotifyIcon::GetShiftState() const {
  const TTrayInputState in = FTray->InputState();
  TShiftState s = 0;
  if (in.Shift) s |= 0x01;
  if (in.Alt) s |= 0x02;
  if (in.Ctrl) s |= 0x04;
  // Reports logical buttons: with swapped buttons, the physical right one sets ssLeft.
  const bool primary = in.SwapButtons ? in.RightButton : in.LeftButton;
  const bool secondary = in.SwapButtons ? in.LeftButton : in.RightButton;
  if (primary) s |= ssLeft;
  if (secondary) s |= ssRight;
  if (in.MiddleButton) s |= ssMiddle;
  return s;
}

void TNotifyIcon::WMTrayCallback(uint32_t event) {
  const QPoint cursor = FTray->CursorPos();
  // A disabled icon ignores mouse and selection events. The balloon codes lie above NIN_KEYSELECT
  // and still get through.
  if (!FEnabled && event <= NIN_KEYSELECT) return;
  TShiftState shift = 0;
  if (event >= TRAY_MOUSEMOVE && event <= TRAY_MOUSEWHEEL) shift = GetShiftState();

  switch (event) {
    case TRAY_CONTEXTMENU: {
      FPopupPoint = cursor;
      bool handled = false;
      DoContextPopup(cursor, handled);
      // Without a handler, or when it leaves handled false, the right-button menu opens here.
      if (!handled) PopupForButton(mbRight);
      break;
    }
    case TRAY_MOUSEMOVE: DoMouseMove(shift, cursor.x(), cursor.y()); break;
    case NIN_SELECT: DoSelect(); break;
    case NIN_KEYSELECT:
      DoKeySelect();
      if (FMinimizeTo) RestoreFromTray();
      break;
    case NIN_BALLOONSHOW: DoBalloonShow(); break;
    case NIN_BALLOONHIDE: DoBalloonHide(); break;
    case NIN_BALLOONTIMEOUT: DoBalloonDismiss(); break;
    case NIN_BALLOONUSERCLICK: DoBalloonClick(); break;
    default:
      if (event >= TRAY_LBUTTONDOWN && event <= TRAY_MBUTTONDBLCLK) HandleButton(event, shift, cursor);
      break;
  }
}

void TNotifyIcon::HandleButton(uint32_t event, TShiftState shift, const QPoint& cursor) {
  // The codes run in threes: down, up and double click for left, right, then middle.
  // TRAY_RBUTTONUP is 4 above the start, so 4 / 3 = 1 is the right button and 4 % 3 = 1 is up.
  const int k = static_cast<int>(event - TRAY_LBUTTONDOWN);
  const auto button = static_cast<TMouseButton>(k / 3);
  const int kind = k % 3;  // 0 down, 1 up, 2 double click
  const TMouseButtons bit = ButtonBit(button);
  // PopupMenuDelayed measures the double-click time from here.
  if (kind == 0) FLastPress = GetPlatform().System->TickCount();
  if (kind == 2) shift |= ssDouble;
  FPopupPoint = cursor;

  if (kind != 1) {
    SetIconTimer(PopupTimerID, -1);  // a second press cancels a single click's menu
    bool restore = false;
    // A button that answers double clicks does not set FPressed here, so the release that follows
    // gives no second click and no menu. For other buttons the second press counts as an ordinary
    // one.
    if (kind == 2 && (FDblClicks & bit)) {
      if (button == mbLeft) {
        // The left menu's default item comes first; the right menu's is tried only if there was
        // none to trigger.
        if (!ActivateDefaultItem(FLPopupMenu)) ActivateDefaultItem(FPopupMenu);
        DoDblClick();
        restore = true;
      }
    } else {
      FPressed |= bit;
    }
    DoMouseDown(button, shift, cursor.x(), cursor.y());
    if (FMinimizeTo && FDblToRestore && restore) RestoreFromTray();
    return;
  }

  const bool wasPressed = (FPressed & bit) != 0;
  FPressed &= static_cast<TMouseButtons>(~bit);
  if (wasPressed && button == mbLeft) DoClick();
  DoMouseUp(button, shift, cursor.x(), cursor.y());
  if (!wasPressed) return;
  // A single click restores the window only if a double click is not meant to and no left menu is
  // waiting for the same click.
  if (FMinimizeTo && button == mbLeft && !FDblToRestore && !FLPopupMenu) RestoreFromTray();
  // Newer trays open the right-button menu on their context-menu notification.
  if (!(button == mbRight && ShellVersion >= 0x50000)) PopupForButton(button);
}

// --- menus -------------------------------------------------------------------

bool TNotifyIcon::ActivateDefaultItem(QMenu* menu) {
  if (!menu || !MenuAutoPopup(menu)) return false;
  QAction* item = menu->defaultAction();
  if (!item) return false;
  item->trigger();
  return true;
}

void TNotifyIcon::PopupForButton(TMouseButton button) {
  QMenu* menu = button == mbLeft ? FLPopupMenu.data() : button == mbRight ? FPopupMenu.data() : nullptr;
  if (!menu || !MenuAutoPopup(menu)) return;
  // A button that also answers double clicks must wait, or the menu would open before the second
  // press could arrive.
  if (FDblClicks & ButtonBit(button))
    PopupMenuDelayed(menu);
  else
    PopupMenuNow(menu);
}

void TNotifyIcon::PopupMenuDelayed(QMenu* menu) {
  // Unsigned subtraction stays right across the wrap: pressed at 0xFFFFFFF0 and now at 0x10 gives
  // 32. With a double-click time of 500, 468 ms remain. The signed 64-bit type below lets a late
  // release come out negative and open the menu at once.
  const uint32_t elapsed = GetPlatform().System->TickCount() - FLastPress;  // wraps like the tick
  const int64_t remaining = static_cast<int64_t>(FTray->DoubleClickTime()) - elapsed;
  if (remaining <= 0) {
    PopupMenuNow(menu);
    return;
  }
  SetIconTimer(PopupTimerID, static_cast<int>(remaining));
  FPendingMenu = menu;
}

void TNotifyIcon::PopupMenuNow(QMenu* menu) {
  if (!menu) return;
  // Held weakly: the menu may outlive the icon that opened it.
  menu->setProperty(PopupComponentProperty, QVariant::fromValue(QPointer<QObject>(this)));
  // Opens where the click was, even if the pointer has moved during the delay.
  FTray->PopupMenu(menu, FPopupPoint);
}

// --- minimising to the tray --------------------------------------------------

void TNotifyIcon::InstallMinimizeHandler() {
  QWidget* window = ApplicationWindow();
  if (window == FMinimizeWatched) return;
  // Takes the filter off the old window first, so that only one window is watched at a time.
  RemoveMinimizeHandler();
  FMinimizeWatched = window;
  if (window) window->installEventFilter(this);
}

void TNotifyIcon::RemoveMinimizeHandler() {
  if (FMinimizeWatched) FMinimizeWatched->removeEventFilter(this);
  FMinimizeWatched = nullptr;
}

bool TNotifyIcon::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FMinimizeWatched && event->type() == QEvent::WindowStateChange && FMinimizeWatched->isMinimized()) {
    // Hide after the state change has run its course.
    QPointer<TNotifyIcon> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self) self->Guarded([&] { self->MinimizeToTray(); });
    });
  }
  // The event is only observed; the base class lets it go on to the window.
  return QObject::eventFilter(watched, event);
}

void TNotifyIcon::MinimizeToTray() {
  // Looked at again because the flag may have been cleared since the window was minimised.
  if (!FMinimizeTo) return;
  if (QWidget* window = ApplicationWindow()) window->hide();
  // Picture and title are filled in before the icon is shown, so that the add already carries
  // them.
  if (FIcon.isNull()) SetIcon(QGuiApplication::windowIcon());
  if (FTitle.isEmpty()) SetTitle(ApplicationTitle());
  SetVisible(true);
  if (OnMinimizeTo) OnMinimizeTo(this);
}

void TNotifyIcon::RestoreFromTray() {
  if (!FMinimizeTo || !FAdded) return;
  QWidget* window = ApplicationWindow();
  if (!window || window->isVisible()) return;
  // Clears only the minimised bit, so a window that was maximised comes back maximised.
  window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
  SetVisible(false);
}

// --- events --------------------------------------------------------------------

void TNotifyIcon::DoBalloonClick() {
  if (OnBalloonClick) OnBalloonClick(this);
}
void TNotifyIcon::DoBalloonDismiss() {
  if (OnBalloonDismiss) OnBalloonDismiss(this);
}
void TNotifyIcon::DoBalloonHide() {
  if (OnBalloonHide) OnBalloonHide(this);
}
void TNotifyIcon::DoBalloonShow() {
  if (OnBalloonShow) OnBalloonShow(this);
}
void TNotifyIcon::DoClick() {
  if (OnClick) OnClick(this);
}
// Passes handled by reference, so the handler's answer reaches WMTrayCallback.
void TNotifyIcon::DoContextPopup(const QPoint& mousePos, bool& handled) {
  if (OnContextPopup) OnContextPopup(this, mousePos, handled);
}
void TNotifyIcon::DoDblClick() {
  if (OnDblClick) OnDblClick(this);
}
void TNotifyIcon::DoKeySelect() {
  if (OnKeySelect) OnKeySelect(this);
}
void TNotifyIcon::DoMouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}
void TNotifyIcon::DoMouseMove(TShiftState shift, int x, int y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}
void TNotifyIcon::DoMouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}
void TNotifyIcon::DoSelect() {
  if (OnSelect) OnSelect(this);
}
