// The About box on the offscreen platform: layout, the title line, the
// movement set on show and what the credit lines open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include "about/About.h"
#include "about/mtVisualization.h"
#include "platform/IUrlOpener.h"
#include "platform/Platform.h"
#include "platform/toolkit/ApplicationTitle.h"

namespace {
// Checks the About box by sending mouse events straight to its animation widget and reading back
// its labels, the shared animation state and the recorded addresses. Each test starts with a
// seeded random source and a platform whose address opener only records. The platform and the
// animation state are global, so TearDown resets both. A dialog is laid out on creation, but its
// full title line and its drawn parameters arrive only with show(), which is why several checks
// depend on what was called before.
class TRecordingUrlOpener : public IUrlOpener {
public:
  bool Open(const QString& url) override {
    Urls.push_back(url);
    return true;
  }
  std::vector<QString> Urls;
};

class AboutTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fixed seed makes each run draw the same parameters.
    ResetVisualizationShared(std::make_shared<TMersenneRandom>(7u));
    TPlatform p;
    // The fixture keeps its own pointer to the recorder, so a test can read what was opened.
    p.Urls = urls;
    SetPlatform(p);
    SetApplicationTitle(QStringLiteral("Pavlon 1.2.3.4 Beta"));
  }
  void TearDown() override {
    SetPlatform(NullPlatform());
    ResetVisualizationShared(nullptr);
  }
  // sendEvent delivers at once, so the result can be checked right after the call. The release
  // carries NoButton as its held state, because the left button is up by then.
  void ClickAt(QWidget* w, QPoint p) {
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  }
  std::shared_ptr<TRecordingUrlOpener> urls = std::make_shared<TRecordingUrlOpener>();
};

TEST_F(AboutTest, LayoutAndTitleLineFromTheFirstShow) {
  TfrmAbout about;
  EXPECT_EQ(about.windowTitle(), QStringLiteral("대하여..."));
  EXPECT_EQ(about.size(), QSize(235, 163));
  EXPECT_EQ(about.minimumSize(), about.maximumSize()) << "no resizing";
  EXPECT_TRUE(about.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(about.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(about.mtVisualization->geometry(), QRect(0, 0, 235, 163));
  EXPECT_EQ(about.mtVisualization->MovementType(), elMovement1);
  EXPECT_TRUE(about.mtVisualization->EnabledVisualization());
  EXPECT_TRUE(about.mtVisualization->EnabledCaptionMove());
  EXPECT_FALSE(about.mtVisualization->EnabledMouseEvent);
  EXPECT_EQ(VisualizationShared().TrailThreshold, 0.0) << "parameters are drawn when shown, not before";
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Half of an odd size is rounded, so the centres may differ by one pixel.
  EXPECT_LE(std::abs(about.frameGeometry().center().x() - screen.center().x()), 1);

  auto& labels = about.mtVisualization->LabelCollection();
  // ASSERT rather than EXPECT, because the loop below indexes four items.
  ASSERT_EQ(labels.Count(), 4);
  struct TLine {
    int Top;
    TmtVisualizationAlign Align;
    QString Starts;
    int FontPixels;
  } lines[] = {{50, mtAlCenter, QStringLiteral("Pavlon"), 20},
               {100, mtALLeft, QStringLiteral("만든이 : "), 11},
               {120, mtALLeft, QStringLiteral("홈페이지 : "), 11},
               {140, mtALLeft, QStringLiteral("Special TankYou : "), 11}};
  // Before the first show the title line is only checked for how it begins; the full title is
  // compared after show().
  for (int i = 0; i < 4; ++i) {
    const TmtVisualizationLabelItem* item = labels.Items(i);
    EXPECT_EQ(QRect(item->Left(), item->Top(), item->Width(), item->Height()), QRect(0, lines[i].Top, 235, 20)) << i;
    EXPECT_EQ(item->Align, lines[i].Align) << i;
    EXPECT_TRUE(item->Caption().startsWith(lines[i].Starts)) << i;
    EXPECT_EQ(item->Font().pixelSize(), lines[i].FontPixels) << i;
    EXPECT_EQ(item->VAlign(), mtVAMiddle);
    EXPECT_EQ(item->HAlign(), mtHACenter);
    EXPECT_EQ(item->FontColor(), QColor(Qt::white));
    EXPECT_FALSE(item->InBox());
  }
  EXPECT_EQ(labels.Items(1)->Caption(), QStringLiteral("만든이 : %1 (%2)").arg(TfrmAbout::AuthorName(), TfrmAbout::AuthorMail()));
  EXPECT_EQ(labels.Items(2)->Caption(), QStringLiteral("홈페이지 : ") + TfrmAbout::HomePage());

  about.show();
  EXPECT_EQ(labels.Items(0)->Caption(), QStringLiteral("Pavlon 1.2.3.4 Beta"));
  EXPECT_EQ(about.mtVisualization->MovementType(), elMovement8);
  // Both thresholds are 0 until the parameters are drawn and sum to about 1 afterwards, whichever
  // number came up.
  EXPECT_GT(VisualizationShared().TrailThreshold + VisualizationShared().BurstThreshold, 0.99);
  about.close();
}

TEST_F(AboutTest, CreditLinesOpenTheirAddressesAndTheOthersNothing) {
  TfrmAbout about;
  about.show();
  // The lines cover y from 50 to 70, 100 to 120, 120 to 140 and 140 to 160. So 110 and 130 hit the
  // two that open something, 150 and 60 hit lines that open nothing, and 120 is a shared edge that
  // belongs to neither.
  struct TCase {
    QPoint At;
    std::vector<QString> Opened;
  } cases[] = {
      {{117, 110}, {QStringLiteral("mailto:") + TfrmAbout::AuthorMail()}},
      {{117, 130}, {TfrmAbout::HomePage()}},
      {{117, 150}, {}},
      {{117, 60}, {}},
      {{117, 120}, {}},  // between two lines
  };
  // The press at y = 120 counts as background and may ask for a window move; the empty handler
  // lets that request end here.
  about.mtVisualization->OnCaptionMove = [] {};
  for (const TCase& c : cases) {
    urls->Urls.clear();
    ClickAt(about.mtVisualization, c.At);
    EXPECT_EQ(urls->Urls, c.Opened) << c.At.x() << "," << c.At.y();
  }
  EXPECT_TRUE(TfrmAbout::HomePage().startsWith(QStringLiteral("https://")));
}

TEST_F(AboutTest, DraggingTheBackgroundAsksToMoveTheWindow) {
  TfrmAbout about;
  about.show();
  int moves = 0;
  about.mtVisualization->OnCaptionMove = [&] { ++moves; };
  QWidget* w = about.mtVisualization;
  auto drag = [&](QPoint from) {
    QMouseEvent press(QEvent::MouseButtonPress, from, w->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    const QPoint to = from + QPoint(6, 4);
    // A move has no button of its own: NoButton as the cause, the left button as the one held.
    QMouseEvent move(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, w->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  };
  drag({117, 20});
  drag({117, 150});  // the thanks line: hit, no drag
  drag({117, 140});  // its edge: background
  // y = 20 lies above the first line, which starts at 50, and y = 140 is an edge, so both count. y
  // = 150 is inside a line and does not, though that line opens nothing.
  EXPECT_EQ(moves, 2);
  ClickAt(w, {117, 20});  // a click without a drag moves nothing
  EXPECT_EQ(moves, 2);
}

TEST_F(AboutTest, OpeningTwiceGivesAFreshBoxWithTheSameLayout) {
  // The shared animation state outlives the first dialog, so the second pass would show any lines
  // or captions carried over.
  for (int i = 0; i < 2; ++i) {
    TfrmAbout about;
    about.show();
    EXPECT_EQ(about.mtVisualization->LabelCollection().Count(), 4);
    EXPECT_EQ(about.mtVisualization->LabelCollection().Items(0)->Caption(), QStringLiteral("Pavlon 1.2.3.4 Beta"));
    about.close();
    EXPECT_FALSE(about.testAttribute(Qt::WA_DeleteOnClose)) << "the opener frees it";
  }
}

// The window system maps the box again after it was iconified: that is no
// new showing, and the movement's parameters stay as they were drawn.
TEST_F(AboutTest, MappedAgainByTheWindowSystemIsNoNewShow) {
  TfrmAbout about;
  about.show();
  const double trail = VisualizationShared().TrailThreshold;
  // Movement changes draw parameters only every other time, so an unchanged threshold alone would
  // not rule out a change. The flag is compared as well.
  const bool flag = about.mtVisualization->Engine().RebuildFlag();
  // A marker: a new showing would put the title back over it.
  about.mtVisualization->LabelCollection().Items(0)->SetCaption(QStringLiteral("changed"));
  about.showMinimized();
  about.showNormal();
  // Lets queued window state and show events arrive before the checks.
  QApplication::processEvents();
  EXPECT_EQ(about.mtVisualization->LabelCollection().Items(0)->Caption(), QStringLiteral("changed"));
  EXPECT_EQ(about.mtVisualization->Engine().RebuildFlag(), flag);
  EXPECT_EQ(VisualizationShared().TrailThreshold, trail);
  about.hide();
  about.show();  // shown anew by its owner: the title line again
  EXPECT_EQ(about.mtVisualization->LabelCollection().Items(0)->Caption(), QStringLiteral("Pavlon 1.2.3.4 Beta"));
}
}  // namespace
