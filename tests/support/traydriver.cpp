// A tray icon under remote control for the end-to-end tests: a TNotifyIcon
// on the real Qt tray service, driven by commands on stdin, reporting its
// events on stdout, one line each.
//
// Commands:  title TEXT | balloon-title TEXT | text TEXT | timeout SECONDS |
//            icon N (balloon icon 0..4) | visible 0|1 | hidden 0|1 |
//            query-balloon | query-tooltip | quit
// Output:    ready | event NAME | menu ITEM | balloon 0|1 TITLE<TAB>TEXT |
//            tooltip 0|1 TEXT | error MESSAGE

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QToolTip>
#include <cstdio>
#include <string>

#include "platform/Platform.h"
#include "platform/posix/SystemInfo.h"
#include "platform/qt/MessageBox.h"
#include "platform/qt/TrayService.h"
#include "platform/toolkit/ApplicationTitle.h"
#include "tests/support/DriverInput.h"
#include "tray/NotifyIcon.h"

namespace {
void Say(const QString& line) {
  std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
  std::fflush(stdout);
}

// Qt's own balloon is a top-level widget of class QBalloonTip; its labels
// hold the title and the text.
QString BalloonState() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qstrcmp(w->metaObject()->className(), "QBalloonTip") != 0) continue;
    QStringList texts;
    for (QLabel* label : w->findChildren<QLabel*>())
      if (!label->text().isEmpty()) texts << label->text();
    return QStringLiteral("balloon %1 %2").arg(w->isVisible() ? 1 : 0).arg(texts.join(QLatin1Char('\t')));
  }
  return QStringLiteral("balloon 0 ");
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName(QStringLiteral("traydriver"));
  SetApplicationTitle(QStringLiteral("traydriver"));
  TPlatform platform;
  platform.Tray = CreateQtTrayService();
  platform.System = CreatePosixSystemInfo();
  platform.MessageBox = CreateQtMessageBox();
  SetPlatform(std::move(platform));

  QMenu menu;
  for (const QString& item : {QStringLiteral("보이기"), QStringLiteral("종료")})
    QObject::connect(menu.addAction(item), &QAction::triggered, [item] { Say(QStringLiteral("menu ") + item); });

  TNotifyIcon icon(nullptr);
  icon.SetPopupMenu(&menu);
  icon.SetTitle(QStringLiteral("traydriver"));
  icon.InfoBalloon()->SetIcon(biInfo);
  icon.InfoBalloon()->SetTimeout(10);
  auto say = [](const char* name) { return [name](QObject*) { Say(QStringLiteral("event ") + QLatin1String(name)); }; };
  icon.OnClick = say("Click");
  icon.OnDblClick = say("DblClick");
  icon.OnSelect = say("Select");
  icon.OnBalloonShow = say("BalloonShow");
  icon.OnBalloonHide = say("BalloonHide");
  icon.OnBalloonDismiss = say("BalloonDismiss");
  icon.OnBalloonClick = say("BalloonClick");
  icon.OnMouseDown = [](QObject*, TMouseButton b, TShiftState, int, int) {
    Say(QStringLiteral("event MouseDown %1").arg(int(b)));
  };
  icon.OnContextPopup = [](QObject*, const QPoint&, bool&) { Say(QStringLiteral("event ContextPopup")); };

  auto run = [&](const QString& line) {
    const QString cmd = line.section(QLatin1Char(' '), 0, 0);
    const QString arg = line.section(QLatin1Char(' '), 1);
    try {
      if (cmd == QLatin1String("title")) icon.SetTitle(arg);
      else if (cmd == QLatin1String("balloon-title")) icon.InfoBalloon()->SetTitle(arg);
      else if (cmd == QLatin1String("text")) icon.InfoBalloon()->SetText(arg);
      else if (cmd == QLatin1String("timeout")) icon.InfoBalloon()->SetTimeout(arg.toInt());
      else if (cmd == QLatin1String("icon")) icon.InfoBalloon()->SetIcon(static_cast<TBalloonIconType>(arg.toInt()));
      else if (cmd == QLatin1String("visible")) icon.SetVisible(arg == QLatin1String("1"));
      else if (cmd == QLatin1String("hidden")) icon.SetHidden(arg == QLatin1String("1"));
      else if (cmd == QLatin1String("query-balloon")) Say(BalloonState());
      else if (cmd == QLatin1String("query-tooltip"))
        Say(QStringLiteral("tooltip %1 %2").arg(QToolTip::isVisible() ? 1 : 0).arg(QToolTip::text()));
      else if (cmd == QLatin1String("quit")) QApplication::quit();
      else Say(QStringLiteral("error unknown command ") + cmd);
    } catch (const std::exception& e) {
      Say(QStringLiteral("error ") + QString::fromUtf8(e.what()));
    }
  };

  ReadStdinLines([&](const QByteArray& line) { run(QString::fromUtf8(line)); });

  icon.SetVisible(true);
  Say(QStringLiteral("ready"));
  return app.exec();
}
