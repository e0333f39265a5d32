/*
 * Tests how the main window's place is stored and restored, in three layers: the text form of
 * form.dat read and written by TVMApplicationInfo, the arithmetic of FitToScreens on plain
 * rectangles, and TVMApplicationSizeLocation, which joins both to a real QWidget. In the widget
 * tests Restore() reads the file and places the form, later moves and resizes show up in Info(),
 * and deleting the object writes the file. FormDat builds the expected bytes for writer and reader
 * alike, so a change of the format has to be made there too. Geometry changes arrive as events, so
 * the widget tests pump the event loop before they look.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <climits>
#include <functional>

#include "app/VMApplicationSizeLocation.h"
#include "app/WindowFit.h"
#include "store/vmFileReadWrite.h"
#include "tests/unit/store/StoreTestUtil.h"

namespace {

// Handling one event can post another, so several passes are made. It does not wait: what the
// window system has yet to send is missed, which is what WaitFor is for.
void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Lets the window system catch up until cond holds (at most a second).
bool WaitFor(const std::function<bool()>& cond) {
  QElapsedTimer t;
  t.start();
  while (!cond() && t.elapsed() < 1000) Settle();
  // One more round after cond holds, so that events following the awaited one are handled before
  // the test goes on.
  Settle();
  // Asked again rather than remembered: the answer describes the state after settling, and a
  // timeout gives false.
  return cond();
}

// Numbers are written in decimal and the state without quotes; the line ends are CRLF, the last
// line included. The comparison in the writer tests is byte for byte, so spaces and order count.
QByteArray FormDat(int left, int top, int width, int height, const char* state) {
  return QByteArray("object TVMApplicationInfo\r\n  Left = ") + QByteArray::number(left) + "\r\n  Top = " +
         QByteArray::number(top) + "\r\n  Width = " + QByteArray::number(width) + "\r\n  Height = " +
         QByteArray::number(height) + "\r\n  WindowState = " + state + "\r\nend\r\n";
}

TEST(FormDat, IsExactlyTheSevenLines) {
  QTemporaryDir dir;
  TVMApplicationInfo info;
  info.DataFileName = dir.path() + QStringLiteral("/form.dat");
  info.Left = 355;
  info.Top = 360;
  info.Width = 810;
  info.Height = 480;
  // WindowState has not been set, so the expected text also fixes wsNormal as its start value.
  info.SaveToFile();
  EXPECT_EQ(ReadBytes(info.DataFileName), FormDat(355, 360, 810, 480, "wsNormal"));
  // Octal: the owner may read and write, group and others get nothing.
  EXPECT_EQ(FileMode(info.DataFileName), 0600);

  // Negative positions are ordinary values: a screen left of the primary one has negative x
  // coordinates. The second save goes to a file that exists, and its text must replace the old
  // one.
  info.Left = -1920;
  info.Top = -4;
  info.WindowState = TVMApplicationInfo::wsMaximized;
  info.SaveToFile();
  EXPECT_EQ(ReadBytes(info.DataFileName), FormDat(-1920, -4, 810, 480, "wsMaximized"));
  info.WindowState = TVMApplicationInfo::wsMinimized;
  // ToText gives the text without writing it, so no file is read back here.
  EXPECT_TRUE(info.ToText().contains("  WindowState = wsMinimized\r\n"));
}

// Properties are assigned line by line, so a failing read keeps what came before the bad line. In
// "unknown property" Left 10 and Top 20 are taken, Color throws, and Width stays 3 although the
// text has a value for it further down.
TEST(FormDat, ReaderTakesTheGeneralFormAndStopsAtTheFirstError) {
  struct Case {
    const char* Name;
    QByteArray Text;
    bool Fails;
    // The values expected after the read, also after one that throws.
    int Left, Top, Width, Height;
    TVMApplicationInfo::TWindowState State;
  };
  // Start values of every read: 1, 2, 3, 4, wsNormal.
  const std::vector<Case> cases = {
      {"as written", FormDat(355, 360, 810, 480, "wsMaximized"), false, 355, 360, 810, 480, TVMApplicationInfo::wsMaximized},
      {"name, colon, any order, subset, hex, LF ends",
       "object Info: TWhatever\n  Height = $1E0\n WindowState=wsminimized\nLeft = -7\nend\n", false, -7, 2, 3, 480,
       TVMApplicationInfo::wsMinimized},
      {"nothing but the frame", "object TVMApplicationInfo\r\nend\r\n", false, 1, 2, 3, 4, TVMApplicationInfo::wsNormal},
      {"unknown property", "object TVMApplicationInfo\r\n  Left = 10\r\n  Top = 20\r\n  Color = 5\r\n  Width = 30\r\nend\r\n",
       true, 10, 20, 3, 4, TVMApplicationInfo::wsNormal},
      {"garbage integer", "object TVMApplicationInfo\r\n  Left = 10\r\n  Top = 2x0\r\n  Width = 30\r\nend\r\n", true, 10, 2, 3, 4,
       TVMApplicationInfo::wsNormal},
      {"integer too large", "object T\r\n  Left = 4294967296\r\nend\r\n", true, 1, 2, 3, 4, TVMApplicationInfo::wsNormal},
      {"unknown state", "object T\r\n  Width = 9\r\n  WindowState = wsHuge\r\nend\r\n", true, 1, 2, 9, 4, TVMApplicationInfo::wsNormal},
      {"no end", "object T\r\n  Left = 5\r\n", true, 5, 2, 3, 4, TVMApplicationInfo::wsNormal},
      {"no equals sign", "object T\r\n  Left 5\r\nend\r\n", true, 1, 2, 3, 4, TVMApplicationInfo::wsNormal},
      {"not a stream", "Left=5\r\n", true, 1, 2, 3, 4, TVMApplicationInfo::wsNormal},
      {"empty", "", true, 1, 2, 3, 4, TVMApplicationInfo::wsNormal},
      {"text after end", "object T\r\nend\r\nobject T\r\n", true, 1, 2, 3, 4, TVMApplicationInfo::wsNormal},
      {"a child object", "object T\r\n  object C: TX\r\n  end\r\nend\r\n", true, 1, 2, 3, 4, TVMApplicationInfo::wsNormal},
      {"inherited name", "object T\r\n  Name = 5\r\nend\r\n", true, 1, 2, 3, 4, TVMApplicationInfo::wsNormal},
      {"hex without digits", "object T\r\n  Top = $\r\nend\r\n", true, 1, 2, 3, 4, TVMApplicationInfo::wsNormal},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    TVMApplicationInfo info;
    // Four different numbers, so a property that was skipped or mixed up with another is
    // recognised by its value. The table's expectations rely on them.
    info.Left = 1, info.Top = 2, info.Width = 3, info.Height = 4;
    info.DataFileName = dir.path() + QStringLiteral("/form.dat");
    WriteBytes(info.DataFileName, c.Text);
    if (c.Fails) {
      // The exception does not end the case: the fields are compared below either way. For
      // "integer too large", 4294967296 is 2 to the 32nd, which would wrap to 0 in 32 bits; it has
      // to throw and leave Left at 1.
      EXPECT_THROW(info.LoadFromFile(), EReadError) << c.Name;
    } else {
      EXPECT_NO_THROW(info.LoadFromFile()) << c.Name;
    }
    EXPECT_EQ(info.Left, c.Left) << c.Name;
    EXPECT_EQ(info.Top, c.Top) << c.Name;
    EXPECT_EQ(info.Width, c.Width) << c.Name;
    EXPECT_EQ(info.Height, c.Height) << c.Name;
    EXPECT_EQ(info.WindowState, c.State) << c.Name;
  }
  // A file that does not exist is no error, unlike the empty one in the table, which throws.
  TVMApplicationInfo none;
  none.DataFileName = dir.path() + QStringLiteral("/absent.dat");
  EXPECT_NO_THROW(none.LoadFromFile());
}

// Positions are those of the frame, sizes those of the client area, so the margins have to be
// added before anything is compared with a screen. With this frame 810 x 480 takes 812 x 505;
// placed at y 360 it would end at 865 on a screen 800 high, so it moves up to 800 - 505 = 295.
TEST(WindowFit, AFrameIsMovedAndShrunkIntoTheWorkAreaItLandsOn) {
  const QMargins frame(1, 24, 1, 1);  // a title bar and thin borders
  const QSize minimum(640, 480);
  const QRect laptop(0, 0, 1280, 800), laptopUnderPanel(0, 24, 1280, 776);
  // Below y 720 the right part of the bounding box belongs to no screen. A fit against the
  // bounding box alone would leave a window there, out of sight.
  const QRect left(0, 0, 1920, 1080), right(1920, 0, 1280, 720);  // an L: the right one is lower
  struct Case {
    const char* Name;
    std::vector<QRect> Areas;
    TWindowPlace Wanted, Expected;
  };
  // The frame counts in the shrunken sizes: 1280 - 2 = 1278 and 800 - 25 = 775. The minimum wins
  // over the area: on 640 x 480 the client stays 640 x 480, the frame sticks out right and below,
  // and the top left corner is kept at 0, 0. For the window across two screens the centre is 1800
  // + 812 / 2 = 2206, past 1920, so the right screen takes it.
  const Case cases[] = {
      {"the first window on 1280 x 800: up until the status bar shows", {laptop},
       {{355, 360}, {810, 480}}, {{355, 800 - 505}, {810, 480}}},
      {"a panel on top takes its strip", {laptopUnderPanel}, {{355, 0}, {810, 480}}, {{355, 24}, {810, 480}}},
      {"fitting already: unchanged", {left}, {{355, 360}, {810, 480}}, {{355, 360}, {810, 480}}},
      {"32767 x 32767 shrinks to the area", {laptop}, {{0, 0}, {32767, 32767}}, {{0, 0}, {1278, 775}}},
      {"off to the top left", {laptop}, {{-5000, -5000}, {700, 500}}, {{0, 0}, {700, 500}}},
      {"off to the bottom right", {laptop}, {{5000, 5000}, {700, 500}}, {{1280 - 702, 800 - 525}, {700, 500}}},
      {"never below the minimum; the title bar stays on the screen", {QRect(0, 0, 640, 480)},
       {{100, 100}, {810, 480}}, {{0, 0}, {640, 480}}},
      {"a zero width becomes the minimum", {laptop}, {{100, 100}, {0, 600}}, {{100, 100}, {640, 600}}},
      {"on the second screen it stays there", {left, right}, {{2000, 100}, {810, 480}}, {{2000, 100}, {810, 480}}},
      {"across two screens: onto the one holding its centre", {left, right},
       {{1800, 100}, {810, 480}}, {{1920, 100}, {810, 480}}},
      {"below the lower screen, in no screen: onto the nearest", {left, right},
       {{2400, 900}, {700, 500}}, {{2400, 720 - 525}, {700, 500}}},
      {"no screen at all: as it was", {}, {{355, 360}, {810, 480}}, {{355, 360}, {810, 480}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TWindowPlace got = FitToScreens(c.Wanted, frame, minimum, c.Areas);
    EXPECT_EQ(got.FramePos, c.Expected.FramePos);
    EXPECT_EQ(got.ClientSize, c.Expected.ClientSize);
  }
  // Values from a file can be anything: no overflow, and the result fits.
  const TWindowPlace extreme =
      FitToScreens({{INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX}}, frame, minimum, {laptop});
  // Left plus width is 4294967294 here, more than an int holds, so sums in plain 32-bit arithmetic
  // would go wrong. The whole frame is checked, not the client area alone.
  EXPECT_TRUE(laptop.contains(QRect(extreme.FramePos, extreme.ClientSize.grownBy(frame))));
}

// Gives each test its own folder, file name and hidden form. Members are destroyed in reverse
// order, so the form goes before the folder.
class Placement : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works with an invalid
    // folder.
    ASSERT_TRUE(Dir.isValid());
    Path = Dir.path() + QStringLiteral("/form.dat");
    Form = std::make_unique<QWidget>();
    Form->setGeometry(100, 120, 640, 400);  // the design-time placement
  }
  // Sets the file name before the caller can call Restore(), so reading and writing both stay in
  // the temporary folder. The pointer is raw because the tests choose the moment of the delete,
  // which is when the file is written.
  TVMApplicationSizeLocation* Attach() {
    auto* p = new TVMApplicationSizeLocation(Form.get());
    p->DataFileName = Path;
    return p;
  }
  QTemporaryDir Dir;
  QString Path;
  std::unique_ptr<QWidget> Form;
};

TEST_F(Placement, WithoutAFileTheDesignPlacementAndTheRunsMovesAreWritten) {
  auto* p = Attach();
  // With no file to read, Restore() takes the form's own geometry as the placement and does not
  // throw.
  p->Restore();
  EXPECT_EQ(Form->geometry(), QRect(100, 120, 640, 400));
  Form->show();
  Settle();
  // x() includes the window frame while geometry() does not, so the value is read after the show
  // instead of assuming 100.
  const int shownLeft = Form->x();  // the frame's edge, once the window has one
  Form->move(300, 200);
  // The move has to reach Info() before the resize follows; otherwise the check of PrevLeft below
  // could run too early.
  ASSERT_TRUE(WaitFor([&] { return p->Info().Left == 300; }));
  EXPECT_EQ(p->PrevLeft(), shownLeft);
  Form->resize(500, 350);
  ASSERT_TRUE(WaitFor([&] { return p->Info().Width == 500; }));
  delete p;
  EXPECT_EQ(ReadBytes(Path), FormDat(300, 200, 500, 350, "wsNormal"));
}

TEST_F(Placement, AStoredPlacementIsApplied) {
  struct Case {
    const char* Name;
    QByteArray File;
    QRect Geometry;  // of the form afterwards
  };
  const std::vector<Case> cases = {
      {"normal", FormDat(55, 60, 710, 480, "wsNormal"), QRect(55, 60, 710, 480)},  // inside the 800 x 600 test screen
      {"width and height 0: read, not applied", FormDat(5, 6, 0, 0, "wsNormal"), QRect(100, 120, 640, 400)},
      {"only the width 0: applied", FormDat(5, 6, 0, 300, "wsNormal"), QRect(5, 6, 0, 300)},
  };
  for (const Case& c : cases) {
    // One form serves all cases. Without the reset, the second case would start from the first
    // one's 55, 60 and could not show that nothing was applied.
    Form->setGeometry(100, 120, 640, 400);
    WriteBytes(Path, c.File);
    auto* p = Attach();
    p->Restore();
    EXPECT_EQ(Form->pos(), c.Geometry.topLeft()) << c.Name;
    EXPECT_EQ(Form->height(), c.Geometry.height()) << c.Name;
    // A stored width of 0 is not a width the form has to end up with, so for that case just
    // position and height are compared.
    if (c.Geometry.width() > 0) {
      EXPECT_EQ(Form->width(), c.Geometry.width()) << c.Name;
    }
    // Info() holds what was read even if it was not applied: with width and height 0 the form
    // stays at 100, 120 while Left is 5. The name is wrapped in a QByteArray to compare the text,
    // not the pointers.
    EXPECT_EQ(p->Info().Left, QByteArray(c.Name) == "normal" ? 55 : 5) << c.Name;
    delete p;
    EXPECT_EQ(ReadBytes(Path), c.File) << c.Name;  // nothing moved: the same file again
  }
}

// Whatever form.dat says, the window lands inside the screen's work area,
// never below its minimum size; form.dat keeps the stored values until the
// user moves the window.
TEST_F(Placement, StoredValuesAreFittedToTheScreenButKeptInTheFile) {
  // The available geometry leaves out panels and docks, and is asked at run time, so the test does
  // not depend on one screen size.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    const char* Name;
    QByteArray File;
  };
  const Case cases[] = {
      {"32767 x 32767", FormDat(0, 0, 32767, 32767, "wsNormal")},
      {"far off to the bottom right", FormDat(30000, 20000, 700, 500, "wsNormal")},
      {"far off to the top left", FormDat(-30000, -20000, 700, 500, "wsNormal")},
      {"the largest values a file can hold", FormDat(2147483647, -2147483647, 2147483647, 2147483647, "wsNormal")},
      {"a negative size", FormDat(10, 10, -500, -500, "wsNormal")},
      {"maximised with an absurd normal size", FormDat(0, 0, 32767, 32767, "wsMaximized")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case needs an untouched form, because the last one was shown and perhaps maximised. The
    // location object of the previous case is already deleted at this point.
    Form = std::make_unique<QWidget>();
    // The lower bound of the fit: a stored size of -500 x -500 has to come out as at least 200 x
    // 150.
    Form->setMinimumSize(200, 150);
    Form->setGeometry(100, 120, 640, 400);
    WriteBytes(Path, c.File);
    auto* p = Attach();
    p->Restore();
    const QRect placed(Form->pos(), Form->size());
    EXPECT_TRUE(area.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    EXPECT_GE(Form->width(), 200);
    EXPECT_GE(Form->height(), 150);
    // Showing the form brings move and resize events of its own. They must not count as a move by
    // the user, or the fitted values would replace the stored ones in the file.
    Form->show();
    Settle();
    delete p;
    EXPECT_EQ(ReadBytes(Path), c.File) << "our own placement is not the user's";
  }
}

TEST_F(Placement, TheDesignPlacementIsFittedToo) {
  // The form's own place lies partly below the screen.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  Form->setMinimumSize(200, 150);
  // right() and bottom() are the last column and row inside the area, so 101 columns and 101 rows
  // of the form are on the screen; 539 columns and 299 rows lie outside.
  Form->setGeometry(area.right() - 100, area.bottom() - 100, 640, 400);
  auto* p = Attach();
  p->Restore();
  EXPECT_TRUE(area.contains(QRect(Form->pos(), Form->size())));
  EXPECT_EQ(Form->size(), QSize(640, 400)) << "moved, not shrunk: it fits";
  delete p;
  // The file gets the design position, not the fitted one, by the same rule as for stored values.
  EXPECT_EQ(ReadBytes(Path), FormDat(area.right() - 100, area.bottom() - 100, 640, 400, "wsNormal"));
}

TEST_F(Placement, AUserMoveAfterAFitIsTheNewPlacement) {
  WriteBytes(Path, FormDat(0, 0, 32767, 32767, "wsNormal"));
  auto* p = Attach();
  p->Restore();
  Form->show();
  Settle();
  // From here on the form's real geometry counts. The move changes only the position, yet the
  // fitted size goes to the file with it and the stored 32767 x 32767 is gone.
  Form->move(20, 30);
  ASSERT_TRUE(WaitFor([&] { return p->Info().Left == 20; }));
  const QSize fitted = Form->size();
  delete p;
  EXPECT_EQ(ReadBytes(Path), FormDat(20, 30, fitted.width(), fitted.height(), "wsNormal"));
}

TEST_F(Placement, MaximisedWindowsKeepTheirNormalPlacement) {
  // Stored maximised: the hidden form opens maximised; an exit without any
  // move writes the stored normal-state values back.
  WriteBytes(Path, FormDat(355, 360, 810, 480, "wsMaximized"));
  auto* p = Attach();
  p->Restore();
  // windowState() is a set of flags, so the bit is tested instead of comparing the whole value.
  // The form has not been shown: the state is set in advance.
  EXPECT_TRUE(Form->windowState() & Qt::WindowMaximized);
  delete p;
  EXPECT_EQ(ReadBytes(Path), FormDat(355, 360, 810, 480, "wsMaximized"));

  // Maximised in the run after a move: the position before the maximise is written.
  Form = std::make_unique<QWidget>();
  Form->setGeometry(100, 120, 640, 400);
  // Without the file the second half starts from the design geometry and not from the maximised
  // placement written above.
  QFile::remove(Path);
  p = Attach();
  p->Restore();
  Form->show();
  Settle();
  Form->move(250, 260);
  // The normal position has to be recorded before the maximise, since it is the one expected in
  // the file afterwards.
  ASSERT_TRUE(WaitFor([&] { return p->Info().Left == 250; }));
  Form->showMaximized();
  ASSERT_TRUE(WaitFor([&] { return p->Info().WindowState == TVMApplicationInfo::wsMaximized; }));
  // Left and Width still describe the normal state; only WindowState follows the maximise.
  EXPECT_EQ(p->Info().Left, 250);
  EXPECT_EQ(p->Info().Width, 640);
  delete p;
  EXPECT_EQ(ReadBytes(Path), FormDat(250, 260, 640, 400, "wsMaximized"));
}

TEST_F(Placement, AFailedSaveIsReportedBySavePlacementAndNeverEscapesTheDestructor) {
  WriteBytes(Path, "object TVMApplicationInfo\r\n  Left = 10\r\n  Bogus = 1\r\nend\r\n");
  auto* p = Attach();
  // Reading comes before placing: Left = 10 is already in Info() when the unknown property throws,
  // but the form is not touched.
  EXPECT_THROW(p->Restore(), EReadError);
  EXPECT_EQ(p->Info().Left, 10);
  EXPECT_EQ(Form->pos(), QPoint(100, 120));  // nothing applied

  // One name serves both sides: with no such folder the read finds no file, which is allowed, and
  // the write cannot create one.
  p->DataFileName = Dir.path() + QStringLiteral("/no/such/folder/form.dat");
  p->Restore();  // no file there: takes the form's placement
  EXPECT_THROW(p->SavePlacement(), EWriteError);
  // The destructor saves too, and here that save fails. An exception leaving a destructor would
  // end the program, so it has to be held back inside; callers that want to know call
  // SavePlacement().
  EXPECT_NO_THROW(delete p);
  EXPECT_EQ(ReadBytes(Path), QByteArray("object TVMApplicationInfo\r\n  Left = 10\r\n  Bogus = 1\r\nend\r\n"));
}

}  // namespace
