#pragma once
#include <QString>
#include <functional>

class QIcon;
class QMenu;
class QPoint;

// The notification area: one icon with a tip, balloons and mouse events.
class ITrayService {
public:
  enum class TEvent { ContextMenu, LeftDown, LeftUp, LeftDblClick, MiddleUp, BalloonClick, BalloonTimeout };
  virtual ~ITrayService() = default;
  virtual void SetEventHandler(std::function<void(TEvent)> handler) = 0;
  virtual bool IsAvailable() = 0;
  virtual bool Add(const QIcon& icon, const QString& tip) = 0;
  virtual bool Modify(const QIcon& icon, const QString& tip) = 0;
  virtual bool Remove() = 0;
  // icon: 0 none, 1 information, 2 warning, 3 error.
  virtual bool ShowBalloon(const QString& title, const QString& text, int icon, int timeoutMs) = 0;
  virtual void PopupMenu(QMenu* menu, const QPoint& at) = 0;
};

class TNullTrayService : public ITrayService {
public:
  void SetEventHandler(std::function<void(TEvent)>) override {}
  bool IsAvailable() override { return false; }
  bool Add(const QIcon&, const QString&) override { return false; }
  bool Modify(const QIcon&, const QString&) override { return false; }
  bool Remove() override { return false; }
  bool ShowBalloon(const QString&, const QString&, int, int) override { return false; }
  void PopupMenu(QMenu*, const QPoint&) override {}
};
