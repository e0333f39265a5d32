// The Qt tray service: QSystemTrayIcon activations become the event codes a
// shell sends for the same gesture, and icon records drive the Qt icon. The
// real embedding in a tray host is covered end to end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "platform/qt/TrayService.h"

namespace {

struct TServiceFixture : ::testing::Test {
  void SetUp() override {
    Service = CreateQtTrayService();
    Icon = Service->CreateIcon([this](uint32_t e) { Events.push_back(e); });
  }
  QSystemTrayIcon* Qt() { return dynamic_cast<QObject*>(Icon.get())->findChild<QSystemTrayIcon*>(); }
  std::shared_ptr<ITrayService> Service;
  std::unique_ptr<ITrayIcon> Icon;
  std::vector<uint32_t> Events;
};

TNotifyIconData Record(uint32_t flags) {
  TNotifyIconData d;
  d.Flags = NIF_MESSAGE | flags;
  d.CallbackMessage = 0x0400;
  return d;
}

TEST_F(TServiceFixture, ActivationsBecomeTheShellsEventSequences) {
  ASSERT_TRUE(Icon->Notify(NIM_ADD, Record(0)));
  QSystemTrayIcon* tray = Qt();
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray->contextMenu(), nullptr) << "the component opens the menu, not Qt";
  struct TCase {
    QSystemTrayIcon::ActivationReason Reason;
    std::vector<uint32_t> Events;
  } cases[] = {
      {QSystemTrayIcon::Trigger, {TRAY_LBUTTONDOWN, TRAY_LBUTTONUP, NIN_SELECT}},
      {QSystemTrayIcon::DoubleClick, {TRAY_LBUTTONDBLCLK, TRAY_LBUTTONUP}},
      {QSystemTrayIcon::MiddleClick, {TRAY_MBUTTONDOWN, TRAY_MBUTTONUP}},
      {QSystemTrayIcon::Context, {TRAY_RBUTTONDOWN, TRAY_RBUTTONUP, TRAY_CONTEXTMENU}},
      {QSystemTrayIcon::Unknown, {}},
  };
  for (const auto& c : cases) {
    Events.clear();
    emit tray->activated(c.Reason);
    EXPECT_EQ(Events, c.Events) << c.Reason;
  }

  // A click on the balloon itself.
  Events.clear();
  emit tray->messageClicked();
  QCoreApplication::processEvents();
  EXPECT_EQ(Events, std::vector<uint32_t>{NIN_BALLOONUSERCLICK});

  // A press on the icon while a balloon is up: Qt reports a message click
  // first, then the activation. The balloon only went away.
  Events.clear();
  emit tray->messageClicked();
  emit tray->activated(QSystemTrayIcon::Context);
  QCoreApplication::processEvents();
  EXPECT_EQ(Events, (std::vector<uint32_t>{TRAY_RBUTTONDOWN, TRAY_RBUTTONUP, TRAY_CONTEXTMENU, NIN_BALLOONHIDE}));
}

TEST_F(TServiceFixture, RecordsDriveTheQtIcon) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::magenta);
  QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));

  EXPECT_FALSE(Icon->Notify(NIM_MODIFY, Record(NIF_TIP))) << "nothing to change before the add";
  EXPECT_FALSE(Icon->Notify(NIM_DELETE, Record(0)));
  EXPECT_FALSE(Icon->Notify(NIM_SETVERSION, Record(0)));

  TNotifyIconData add = Record(NIF_TIP);
  add.Tip = QStringLiteral("Pavlon 0.9 Beta");
  ASSERT_TRUE(Icon->Notify(NIM_ADD, add));
  EXPECT_FALSE(Icon->Notify(NIM_ADD, add)) << "one add per icon";
  EXPECT_TRUE(Icon->Notify(NIM_SETVERSION, Record(0)));
  QSystemTrayIcon* tray = Qt();
  EXPECT_TRUE(tray->isVisible());
  EXPECT_EQ(tray->toolTip(), QStringLiteral("Pavlon 0.9 Beta"));
  // No picture of its own: the application's icon stands in.
  EXPECT_EQ(tray->icon().pixmap(16, 16).toImage().pixelColor(4, 4), QColor(Qt::magenta));

  TNotifyIconData hide = Record(NIF_STATE);
  hide.State = NIS_HIDDEN;
  hide.StateMask = NIS_HIDDEN;
  ASSERT_TRUE(Icon->Notify(NIM_MODIFY, hide));
  EXPECT_FALSE(tray->isVisible());
  hide.State = 0;
  ASSERT_TRUE(Icon->Notify(NIM_MODIFY, hide));
  EXPECT_TRUE(tray->isVisible());

  ASSERT_TRUE(Icon->Notify(NIM_DELETE, Record(0)));
  EXPECT_FALSE(tray->isVisible());
  EXPECT_TRUE(Icon->Notify(NIM_ADD, add)) << "a removed icon can come back";
  QGuiApplication::setWindowIcon(QIcon());
}

}  // namespace
