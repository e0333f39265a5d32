#pragma once
// The notification-area icon with its menu, events and balloon tips.
#include <QIcon>
#include <QObject>
#include <QString>
#include <functional>

class QMenu;
class TNotifyIcon;

enum TBalloonIconType { biNone, biInfo, biWarning, biError, biUser };

class TInfoBalloon {
public:
  explicit TInfoBalloon(TNotifyIcon* owner) : FOwner(owner) {}
  QString Text() const { return FText; }
  void SetText(const QString& text);
  QString Title() const { return FTitle; }
  void SetTitle(const QString& title);
  int Timeout() const { return FTimeout; }
  void SetTimeout(int seconds);
  TBalloonIconType Icon() const { return FIcon; }
  void SetIcon(TBalloonIconType icon);

private:
  TNotifyIcon* FOwner;
  QString FText;
  int FTimeout = 20;
  QString FTitle;
  TBalloonIconType FIcon = biNone;
};

class TNotifyIcon : public QObject {
  Q_OBJECT
public:
  explicit TNotifyIcon(QObject* owner);
  ~TNotifyIcon() override;

  bool Visible() const { return FVisible; }
  void SetVisible(bool visible);
  QString Title() const { return FTitle; }
  void SetTitle(const QString& title);
  void SetIcon(const QIcon& icon);
  QMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }
  TInfoBalloon* InfoBalloon() { return &FInfoBalloon; }

  std::function<void(QObject* sender)> OnDblClick;
  std::function<void(QObject* sender)> OnBalloonClick;

private:
  friend class TInfoBalloon;
  void BalloonChanged(bool textChanged);

  bool FVisible = false;
  QString FTitle;
  QIcon FIcon;
  QMenu* FPopupMenu = nullptr;
  TInfoBalloon FInfoBalloon{this};
};
