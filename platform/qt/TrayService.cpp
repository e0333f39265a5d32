#include "platform/qt/TrayService.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTimer>
#include <climits>

namespace {

// One QSystemTrayIcon. Its activations become the callback events a shell
// would send for the same gesture:
//   Trigger (left press)     -> left down, left up, select
//   DoubleClick              -> left double click, left up
//   MiddleClick              -> middle down, middle up
//   Context (right press)    -> right down, right up, context menu
//   messageClicked           -> balloon click (not when a press on the icon
//                               closed the balloon: that is a balloon hide)
// Qt opens no menu by itself (no setContextMenu): the component decides
// which menu the right button opens, and the service pops it up.
class TQtTrayIcon : public QObject, public ITrayIcon {
public:
  explicit TQtTrayIcon(ITrayService::TEventHandler handler) : FHandler(std::move(handler)) {
    FBalloonTimer.setSingleShot(true);
    connect(&FBalloonTimer, &QTimer::timeout, this, [this] {
      FBalloonUp = false;
      Emit({NIN_BALLOONTIMEOUT});
    });
  }

  bool Notify(uint32_t operation, const TNotifyIconData& d) override {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    switch (operation) {
      case NIM_ADD:
        if (FAdded) return false;
        if (!FTray) Create();
        Apply(d);
        FAdded = true;
        UpdateShown();
        if (d.Flags & NIF_INFO) Balloon(d);
        return true;
      case NIM_MODIFY:
        if (!FAdded) return false;
        Apply(d);
        UpdateShown();
        if (d.Flags & NIF_INFO) Balloon(d);
        return true;
      case NIM_DELETE:
        if (!FAdded) return false;
        DropBalloon();
        FAdded = false;
        UpdateShown();
        return true;
      case NIM_SETFOCUS:
      case NIM_SETVERSION:
        return FAdded;
    }
    return false;
  }

private:
  void Create() {
    FTray = new QSystemTrayIcon(this);
    connect(FTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (FClickPending) {
        // The click was on the icon, not on the balloon; Qt closed the balloon.
        FClickPending = false;
        FBalloonUp = false;
        FBalloonTimer.stop();
        Post(NIN_BALLOONHIDE);
      }
      switch (reason) {
        case QSystemTrayIcon::Trigger: Emit({TRAY_LBUTTONDOWN, TRAY_LBUTTONUP, NIN_SELECT}); break;
        case QSystemTrayIcon::DoubleClick: Emit({TRAY_LBUTTONDBLCLK, TRAY_LBUTTONUP}); break;
        case QSystemTrayIcon::MiddleClick: Emit({TRAY_MBUTTONDOWN, TRAY_MBUTTONUP}); break;
        case QSystemTrayIcon::Context: Emit({TRAY_RBUTTONDOWN, TRAY_RBUTTONUP, TRAY_CONTEXTMENU}); break;
        default: break;
      }
    });
    // Qt also reports a press on the icon as a message click while a balloon
    // is up, right before the activation. Only a click that no activation
    // follows is a click on the balloon.
    connect(FTray, &QSystemTrayIcon::messageClicked, this, [this] {
      FClickPending = true;
      QMetaObject::invokeMethod(this, [this] {
        if (!FClickPending) return;
        FClickPending = false;
        FBalloonTimer.stop();
        FBalloonUp = false;
        Emit({NIN_BALLOONUSERCLICK});
      }, Qt::QueuedConnection);
    });
  }

  void Apply(const TNotifyIconData& d) {
    if (d.Flags & NIF_ICON) FIcon = d.Icon;
    // Qt shows no entry without a picture; the application's icon stands in.
    FTray->setIcon(FIcon.isNull() ? QGuiApplication::windowIcon() : FIcon);
    if (d.Flags & NIF_TIP) FTray->setToolTip(d.Tip);
    if ((d.Flags & NIF_STATE) && (d.StateMask & NIS_HIDDEN)) FHidden = (d.State & NIS_HIDDEN) != 0;
  }

  void UpdateShown() {
    const bool shown = FAdded && !FHidden;
    if (!shown) DropBalloon();
    if (FTray->isVisible() != shown) FTray->setVisible(shown);
  }

  // An empty text shows nothing new. Qt cannot take back a balloon it shows,
  // so one that is up stays until it times out or is clicked.
  void Balloon(const TNotifyIconData& d) {
    DropBalloon();
    if (d.Info.isEmpty() || !FTray->isVisible() || !QSystemTrayIcon::isSystemTrayAvailable()) return;
    const int ms = static_cast<int>(std::min<uint32_t>(d.TimeoutOrVersion, INT_MAX));
    switch (d.InfoFlags & NIIF_ICON_MASK) {
      case NIIF_INFO: FTray->showMessage(d.InfoTitle, d.Info, QSystemTrayIcon::Information, ms); break;
      case NIIF_WARNING: FTray->showMessage(d.InfoTitle, d.Info, QSystemTrayIcon::Warning, ms); break;
      case NIIF_ERROR: FTray->showMessage(d.InfoTitle, d.Info, QSystemTrayIcon::Critical, ms); break;
      case NIIF_USER: FTray->showMessage(d.InfoTitle, d.Info, FTray->icon(), ms); break;
      default: FTray->showMessage(d.InfoTitle, d.Info, QSystemTrayIcon::NoIcon, ms); break;
    }
    FBalloonUp = true;
    if (ms > 0) FBalloonTimer.start(ms);
    Post(NIN_BALLOONSHOW);
  }

  // The pending balloon no longer counts: it was replaced or its icon went.
  void DropBalloon() {
    if (!FBalloonUp) return;
    FBalloonUp = false;
    FBalloonTimer.stop();
    Post(NIN_BALLOONHIDE);
  }

  void Post(uint32_t event) {
    QMetaObject::invokeMethod(this, [this, event] { Emit({event}); }, Qt::QueuedConnection);
  }

  // A handler may delete the component, and this icon with it.
  void Emit(std::initializer_list<uint32_t> events) {
    QPointer<TQtTrayIcon> self(this);
    for (uint32_t e : events) {
      if (!self) return;
      if (FHandler) FHandler(e);
    }
  }

  ITrayService::TEventHandler FHandler;
  QSystemTrayIcon* FTray = nullptr;
  QIcon FIcon;
  bool FAdded = false;
  bool FHidden = false;
  bool FBalloonUp = false;
  bool FClickPending = false;
  QTimer FBalloonTimer;
};

class TQtTrayService : public ITrayService {
public:
  std::unique_ptr<ITrayIcon> CreateIcon(TEventHandler handler) override {
    return std::make_unique<TQtTrayIcon>(std::move(handler));
  }
  bool IsAvailable() override {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && QSystemTrayIcon::isSystemTrayAvailable();
  }
  QPoint CursorPos() override { return QCursor::pos(); }
  TTrayInputState InputState() override {
    TTrayInputState s;
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    s.Shift = mods & Qt::ShiftModifier;
    s.Alt = mods & Qt::AltModifier;
    s.Ctrl = mods & Qt::ControlModifier;
    // X applies the pointer mapping before Qt: its left button is the primary one.
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    s.LeftButton = buttons & Qt::LeftButton;
    s.RightButton = buttons & Qt::RightButton;
    s.MiddleButton = buttons & Qt::MiddleButton;
    return s;
  }
  int DoubleClickTime() override { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }
  void PopupMenu(QMenu* menu, const QPoint& at) override {
    if (menu) menu->popup(at);
  }
};

}  // namespace

std::shared_ptr<ITrayService> CreateQtTrayService() { return std::make_shared<TQtTrayService>(); }
