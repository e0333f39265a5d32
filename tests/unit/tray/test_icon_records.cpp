// What the icon tells the tray: which parts an add or modify carries on each
// tray version, how long texts are cut, when a balloon goes out, and how a
// refused operation is reported.
#include <QImage>
#include <QPixmap>

#include "tests/unit/tray/TrayTest.h"

namespace {

// Changes properties of an icon and checks the records that reach the recording tray. Values set
// before the icon is shown are kept and travel with NIM_ADD; afterwards a change goes out as its
// own NIM_MODIFY holding just the changed part. ShellVersion is a global that decides which parts
// are sent, so tests set it before the step it should affect, and the fixture puts it back.
// Tray->Clear() separates the phases, so later checks see only the calls of the step under test.
// The last tests cover refused operations, loading, destruction and pictures from an image list.
QIcon SolidIcon(QColor color) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(color);
  return QIcon(QPixmap::fromImage(image));
}

// Samples one pixel near the middle, which is enough because SolidIcon fills the whole picture
// with one colour.
QColor IconColor(const QIcon& icon) { return icon.pixmap(16, 16).toImage().pixelColor(8, 8); }

using TIconRecordsTest = TTrayTest;

// One row: the tray version, what was set beforehand, and the operations, flags and record size
// expected from the add.
struct TAddCase {
  uint32_t Version;
  bool Everything;  // icon, title, balloon text, hidden state and GUID all set
  std::vector<uint32_t> Operations;
  uint32_t Flags;
  uint32_t Size;
};

// Version 0x50000 adds the hidden state, the balloon and the NIM_SETVERSION call, and 0x60000 adds
// the GUID. The record size follows the version and not the content: at 0x60000 it is 504 with
// everything set and with nothing set. NIF_MESSAGE is there in every row, as the icon needs its
// callback even when it has nothing to show.
TEST_F(TIconRecordsTest, AddCarriesWhatIsSetAndWhatTheVersionTakes) {
  const TAddCase cases[] = {
      {0, true, {NIM_ADD}, NIF_MESSAGE | NIF_ICON | NIF_TIP, 88},
      {0x40000, true, {NIM_ADD}, NIF_MESSAGE | NIF_ICON | NIF_TIP, 88},
      {0x50000, true, {NIM_ADD, NIM_SETVERSION}, NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_STATE | NIF_INFO, 488},
      {0x60000, true, {NIM_ADD, NIM_SETVERSION}, NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_STATE | NIF_INFO | NIF_GUID, 504},
      {0x60000, false, {NIM_ADD, NIM_SETVERSION}, NIF_MESSAGE, 504},
      {0, false, {NIM_ADD}, NIF_MESSAGE, 88},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << std::hex << c.Version << " everything " << c.Everything);
    ShellVersion = c.Version;
    // Drops the previous row's calls, including the delete sent when its icon was destroyed. An
    // old NIM_SETVERSION left here would be found by Last below.
    Tray->Clear();
    TNotifyIcon icon(nullptr);
    if (c.Everything) {
      icon.SetIcon(SolidIcon(Qt::red));
      icon.SetTitle(QStringLiteral("Pavlon"));
      icon.InfoBalloon()->SetText(QStringLiteral("clip"));
      icon.SetHidden(true);
      icon.SetGUID(QStringLiteral("{6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8}"));
    }
    EXPECT_TRUE(Tray->Calls.empty()) << "nothing goes out before the icon is added";
    icon.SetVisible(true);
    EXPECT_EQ(Tray->Operations(), c.Operations);
    const TTrayCall* add = Tray->Last(NIM_ADD);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->Data.Flags, c.Flags);
    EXPECT_EQ(add->Data.Size, c.Size);
    EXPECT_EQ(add->Data.CallbackMessage, 0x0400u);
    // StateMask says which bits the tray should look at and State gives their values, so hiding
    // needs the bit in both.
    if (c.Everything && c.Version >= 0x50000) {
      EXPECT_EQ(add->Data.StateMask, NIS_HIDDEN);
      EXPECT_EQ(add->Data.State, NIS_HIDDEN);
    }
    if (const TTrayCall* v = Tray->Last(NIM_SETVERSION)) {
      // The field is shared: here it holds the version asked for, while in balloon records it
      // holds the timeout in milliseconds.
      EXPECT_EQ(v->Data.TimeoutOrVersion, 3u);
    }
    EXPECT_TRUE(icon.Visible());
    EXPECT_TRUE(Tray->Shown());
  }
}

// Each text has its own limit. The 200-character title is cut to 63 as a tip on version 0 and to
// 127 later, but to 63 as a balloon title on every version that has balloons, and the balloon text
// is cut to 255.
TEST_F(TIconRecordsTest, TextsAreCutToTheTrayLimits) {
  struct TCase {
    uint32_t Version;
    int Tip;
  } cases[] = {{0, 63}, {0x50000, 127}, {0x60000, 127}};
  const QString longTitle(200, QLatin1Char('t'));
  const QString longText(300, QLatin1Char('x'));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Version);
    ShellVersion = c.Version;
    Tray->Clear();
    TNotifyIcon icon(nullptr);
    icon.SetVisible(true);
    icon.SetTitle(longTitle);
    EXPECT_EQ(Tray->Last(NIM_MODIFY)->Data.Tip, longTitle.left(c.Tip));
    // Older trays get no balloon, and Balloons().back() needs at least one.
    if (c.Version >= 0x50000) {
      // The title comes first because only a new text sends a balloon, which then carries both.
      icon.InfoBalloon()->SetTitle(longTitle);
      icon.InfoBalloon()->SetText(longText);
      const TNotifyIconData b = Tray->Balloons().back();
      EXPECT_EQ(b.Info, longText.left(255));
      EXPECT_EQ(b.InfoTitle, longTitle.left(63));
    }
  }
}

// The limit counts UTF-16 units. "ab" plus the clef is four units, so a limit of 3 falls inside
// the pair and the cut steps back to "ab", while 4 keeps everything. Each Hangul syllable here is
// one unit, so a limit of 2 keeps two of them.
TEST(CutTextTest, NeverSplitsASurrogatePair) {
  const QString clef = QString::fromUcs4(U"\U0001D11E");  // two UTF-16 units
  struct TCase {
    QString Text;
    int Limit;
    QString Expected;
  } cases[] = {
      {QStringLiteral("abc"), 5, QStringLiteral("abc")},
      {QStringLiteral("abcdef"), 3, QStringLiteral("abc")},
      {QStringLiteral("ab") + clef, 3, QStringLiteral("ab")},
      {QStringLiteral("ab") + clef, 4, QStringLiteral("ab") + clef},
      {QStringLiteral("가나다라"), 2, QStringLiteral("가나")},
      {QString(), 0, QString()},
  };
  for (const auto& c : cases) EXPECT_EQ(CutText(c.Text, c.Limit), c.Expected) << c.Text.toStdString();
}

TEST_F(TIconRecordsTest, EachNewBalloonTextShowsABalloonWithTheMainWindowsSettings) {
  TNotifyIcon icon(nullptr);
  icon.InfoBalloon()->SetIcon(biInfo);
  icon.InfoBalloon()->SetTimeout(10);
  icon.InfoBalloon()->SetTitle(QStringLiteral("Pavlon 1.0 Beta"));
  icon.SetVisible(true);
  // Drops the add and version calls, so the count below covers only balloons from text changes.
  Tray->Clear();

  // The main window clears the text before each capture, so two equal
  // texts in a row still show two balloons.
  for (const QString& text : {QStringLiteral("첫 번째"), QStringLiteral("첫 번째")}) {
    icon.InfoBalloon()->SetText(QString());
    icon.InfoBalloon()->SetText(text);
  }
  icon.InfoBalloon()->SetText(QStringLiteral("첫 번째"));  // unchanged: nothing
  const auto balloons = Tray->Balloons();
  // Clearing an empty text sends nothing, the first text is balloon 0, the second clearing is
  // balloon 1 and the repeated text is balloon 2. Without the clearing in between, the repeat
  // would count as unchanged and stay silent.
  ASSERT_EQ(balloons.size(), 3u);  // the first clearing changed nothing
  for (int i : {0, 2}) {
    EXPECT_EQ(balloons[i].Info, QStringLiteral("첫 번째"));
    EXPECT_EQ(balloons[i].InfoTitle, QStringLiteral("Pavlon 1.0 Beta"));
    EXPECT_EQ(balloons[i].InfoFlags, NIIF_INFO);
    // The timeout is set in seconds and sent in milliseconds: 10 becomes 10000.
    EXPECT_EQ(balloons[i].TimeoutOrVersion, 10000u);
    EXPECT_EQ(balloons[i].Flags, NIF_INFO);
  }
  // Clearing a shown text is sent too, as a balloon record with empty text.
  EXPECT_TRUE(balloons[1].Info.isEmpty());

  // Title, icon, sound and timeout wait for the next text.
  Tray->Clear();
  icon.InfoBalloon()->SetTitle(QStringLiteral("new"));
  icon.InfoBalloon()->SetIcon(biError);
  icon.InfoBalloon()->SetSound(false);
  icon.InfoBalloon()->SetTimeout(30);
  EXPECT_TRUE(Tray->Calls.empty());
  icon.InfoBalloon()->SetText(QStringLiteral("next"));
  ASSERT_EQ(Tray->Balloons().size(), 1u);
  EXPECT_EQ(Tray->Balloons()[0].InfoFlags, NIIF_NOSOUND | NIIF_ERROR);
  EXPECT_EQ(Tray->Balloons()[0].TimeoutOrVersion, 30000u);
  EXPECT_EQ(Tray->Balloons()[0].InfoTitle, QStringLiteral("new"));
}

TEST_F(TIconRecordsTest, BalloonsWaitForTheIconAndOldTraysGetNone) {
  TNotifyIcon icon(nullptr);
  icon.InfoBalloon()->SetText(QStringLiteral("early"));
  EXPECT_TRUE(Tray->Calls.empty());

  // Set before the icon is shown, so the text kept from earlier is left out of the add and
  // NIM_SETVERSION is not sent.
  ShellVersion = 0x40000;
  icon.SetVisible(true);
  icon.InfoBalloon()->SetText(QStringLiteral("later"));
  EXPECT_TRUE(Tray->Balloons().empty());
  EXPECT_EQ(Tray->Operations(), std::vector<uint32_t>{NIM_ADD});

  // Copying a balloon counts as a new text.
  ShellVersion = ShellVersionQt;
  TNotifyIcon other(nullptr);
  other.InfoBalloon()->SetText(QStringLiteral("copied"));
  other.InfoBalloon()->SetTitle(QStringLiteral("t"));
  other.InfoBalloon()->SetIcon(biWarning);
  other.InfoBalloon()->SetSound(false);
  other.InfoBalloon()->SetTimeout(15);
  TNotifyIcon target(nullptr);
  target.SetVisible(true);
  // Copies text and settings into the target's own balloon. The one record checked below already
  // has the copied icon and sound, so these must be in place before the text sends it. The source
  // icon was not shown, so its own setters sent nothing.
  target.SetInfoBalloon(*other.InfoBalloon());
  EXPECT_EQ(target.InfoBalloon()->Text(), QStringLiteral("copied"));
  EXPECT_EQ(target.InfoBalloon()->Timeout(), 15);
  EXPECT_FALSE(target.InfoBalloon()->Sound());
  ASSERT_FALSE(Tray->Balloons().empty());
  EXPECT_EQ(Tray->Balloons().back().Info, QStringLiteral("copied"));
  EXPECT_EQ(Tray->Balloons().back().InfoFlags, NIIF_NOSOUND | NIIF_WARNING);
}

TEST_F(TIconRecordsTest, ModifyOnlySendsWhatChangedAndOnlyWhileAdded) {
  TNotifyIcon icon(nullptr);
  icon.SetTitle(QStringLiteral("a"));
  icon.SetHidden(true);
  EXPECT_TRUE(Tray->Calls.empty());
  icon.SetVisible(true);
  // Showing an icon that is already shown must not add it a second time.
  icon.SetVisible(true);
  EXPECT_EQ(Tray->Operations(), (std::vector<uint32_t>{NIM_ADD, NIM_SETVERSION}));
  Tray->Clear();

  icon.SetTitle(QStringLiteral("a"));  // unchanged
  icon.SetHidden(true);                 // unchanged
  EXPECT_TRUE(Tray->Calls.empty());

  icon.SetTitle(QStringLiteral("b"));
  ASSERT_EQ(Tray->Calls.size(), 1u);
  EXPECT_EQ(Tray->Calls[0].Data.Flags, NIF_TIP);
  EXPECT_EQ(Tray->Calls[0].Data.Tip, QStringLiteral("b"));

  icon.SetHidden(false);
  ASSERT_EQ(Tray->Calls.size(), 2u);
  EXPECT_EQ(Tray->Calls[1].Data.Flags, NIF_STATE);
  EXPECT_EQ(Tray->Calls[1].Data.StateMask, NIS_HIDDEN);
  // Showing the icon again keeps the bit in the mask and clears its value. With an empty mask the
  // tray would ignore the change.
  EXPECT_EQ(Tray->Calls[1].Data.State, 0u);

  // Parts an older tray does not know are dropped; nothing left, nothing sent.
  ShellVersion = 0x40000;
  icon.SetHidden(true);
  // Each GUID in this part is new, so the silence comes from the version and not from an unchanged
  // value. At 0x50000 the hidden state is known but the GUID still is not.
  icon.SetGUID(QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
  EXPECT_EQ(Tray->Calls.size(), 2u);
  ShellVersion = 0x50000;
  icon.SetGUID(QStringLiteral("{00000000-0000-0000-0000-000000000002}"));
  EXPECT_EQ(Tray->Calls.size(), 2u);
  ShellVersion = 0x60000;
  icon.SetGUID(QStringLiteral("{00000000-0000-0000-0000-00000000000A}"));
  ASSERT_EQ(Tray->Calls.size(), 3u);
  EXPECT_EQ(Tray->Calls[2].Data.Flags, NIF_GUID);
  // Compared as QUuid, so the case of the hex letters does not matter.
  EXPECT_EQ(Tray->Calls[2].Data.Guid, QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000a}")));

  icon.SetVisible(false);
  EXPECT_EQ(Tray->Calls.back().Operation, NIM_DELETE);
  EXPECT_FALSE(icon.Visible());
  EXPECT_FALSE(Tray->Shown());
  // With the icon gone, a new title is only kept. The delete therefore stays the last call.
  icon.SetTitle(QStringLiteral("c"));
  EXPECT_EQ(Tray->Calls.back().Operation, NIM_DELETE);
}

// An icon without a GUID reads back as an empty text. Lower-case input is accepted and comes back
// in upper case.
TEST_F(TIconRecordsTest, GuidTextMustBeBracedAndReadsBackBraced) {
  TNotifyIcon icon(nullptr);
  EXPECT_EQ(icon.GUID(), QString());
  icon.SetGUID(QStringLiteral("{6f1c2a3b-4d5e-4f60-8172-93a4b5c6d7e8}"));
  EXPECT_EQ(icon.GUID(), QStringLiteral("{6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8}"));
  // One defect each: empty, no braces, a short last group, a digit that is not hex, a missing
  // dash, a leading blank and a trailing letter.
  for (const char* bad : {"", "6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8", "{6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E}",
                          "{6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7EG}", "{6F1C2A3B4D5E-4F60-8172-93A4B5C6D7E8}",
                          " {6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8}", "{6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8}x"}) {
    EXPECT_THROW(icon.SetGUID(QString::fromLatin1(bad)), EGuidConversionError) << bad;
    // A rejected text must leave the earlier GUID as it was, so parsing has to succeed before
    // anything is stored.
    EXPECT_EQ(icon.GUID(), QStringLiteral("{6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8}")) << bad;
  }
}

// One run of step() reaches all four operations: showing does the add and the version call, the
// title does the modify, and hiding does the delete. Refusing one of them makes the run stop there
// with that operation's own message.
TEST_F(TIconRecordsTest, RefusedOperationsRaiseWithTheirOwnWords) {
  struct TCase {
    uint32_t Refused;
    const char* Message;
  } cases[] = {
      {NIM_ADD, "Failed to add notify icon"},
      {NIM_SETVERSION, "Failed to set version of notify icon"},
      {NIM_MODIFY, "Failed to modify notify icon"},
      {NIM_DELETE, "Failed to delete notify icon"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Message);
    Tray->Refuse = {c.Refused};
    TNotifyIcon icon(nullptr);
    auto step = [&] {
      icon.SetVisible(true);
      icon.SetTitle(QStringLiteral("t"));
      icon.SetVisible(false);
    };
    // Caught by hand rather than with EXPECT_THROW because the message has to be compared as well.
    try {
      step();
      ADD_FAILURE() << "no error raised";
    } catch (const ENotifyIconError& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
    if (c.Refused == NIM_ADD) {
      EXPECT_FALSE(icon.Visible());
      EXPECT_FALSE(icon.Added());
    }
    if (c.Refused == NIM_SETVERSION) {
      // The add itself went through: the icon is there and will be removed.
      EXPECT_TRUE(icon.Added());
      Tray->Refuse.clear();
      // The removal needs Added() to be true although SetVisible(true) threw. Otherwise the icon
      // would stay in the tray.
      icon.SetVisible(false);
      EXPECT_FALSE(Tray->Shown());
    }
    if (c.Refused == NIM_DELETE) {
      // After a refused delete the icon still counts as shown. The refusal also lasts until the
      // icon leaves scope, so its destructor may meet it again and must not let an error out, as
      // that would end the program.
      EXPECT_TRUE(icon.Visible());
    }
  }
}

// Between BeginLoading and Loaded, SetVisible only notes the wish, and Loaded does the add. If the
// tray refuses, Loaded throws and Visible must read false, matching what the tray shows.
TEST_F(TIconRecordsTest, LoadingAddsOnceAndAFailedAddLeavesVisibleFalse) {
  for (bool refuse : {false, true}) {
    SCOPED_TRACE(refuse);
    Tray->Clear();
    Tray->Refuse.clear();
    if (refuse) Tray->Refuse = {NIM_ADD};
    TNotifyIcon icon(nullptr);
    icon.BeginLoading();
    icon.SetVisible(true);
    EXPECT_TRUE(Tray->Calls.empty());
    if (refuse)
      EXPECT_THROW(icon.Loaded(), ENotifyIconError);
    else
      icon.Loaded();
    EXPECT_EQ(icon.Visible(), !refuse);
    EXPECT_EQ(Tray->Shown(), !refuse);
  }
}

TEST_F(TIconRecordsTest, DestroyingAnAddedIconRemovesIt) {
  {
    TNotifyIcon icon(nullptr);
    icon.SetVisible(true);
  }
  EXPECT_EQ(Tray->Calls.back().Operation, NIM_DELETE);
  EXPECT_FALSE(Tray->Shown());
  // Forgets the delete just checked, so the empty list below shows that an icon that was not added
  // sends nothing when destroyed.
  Tray->Clear();
  { TNotifyIcon never(nullptr); }
  EXPECT_TRUE(Tray->Calls.empty());
}

TEST_F(TIconRecordsTest, PicturesComeFromTheIconOrTheImageList) {
  // Kept on the heap so that the test can delete the list while the icon still refers to it.
  auto* images = new TImageList();
  images->Add(SolidIcon(Qt::red));
  images->Add(SolidIcon(Qt::green));
  TNotifyIcon icon(nullptr);
  icon.SetVisible(true);
  icon.SetImages(images);
  // The icon is already shown, so whatever setting the list sent is dropped and the index change
  // below can be counted alone.
  Tray->Clear();

  icon.SetImageIndex(1);
  EXPECT_EQ(icon.ImageIndex(), 1);
  EXPECT_EQ(IconColor(icon.Icon()), QColor(Qt::green));
  ASSERT_EQ(Tray->Calls.size(), 1u);
  EXPECT_EQ(Tray->Calls[0].Data.Flags, NIF_ICON);
  EXPECT_EQ(IconColor(Tray->Calls[0].Data.Icon), QColor(Qt::green));

  // The list holds indexes 0 and 1. An index past the end must neither clear the picture nor send
  // a modify.
  icon.SetImageIndex(2);  // beyond the list: the picture stays
  EXPECT_EQ(IconColor(icon.Icon()), QColor(Qt::green));
  EXPECT_EQ(Tray->Calls.size(), 1u);

  // Back to a valid index, so the replaced entry is the one the icon shows.
  icon.SetImageIndex(1);
  images->Replace(1, SolidIcon(Qt::blue));  // a change of the list reloads
  EXPECT_EQ(IconColor(icon.Icon()), QColor(Qt::blue));

  icon.SetIcon(SolidIcon(Qt::yellow));  // a picture of its own ends the link to the index
  // With -1 the icon no longer takes its picture from an entry of the list.
  EXPECT_EQ(icon.ImageIndex(), -1);
  EXPECT_EQ(IconColor(Tray->Calls.back().Data.Icon), QColor(Qt::yellow));

  // The icon does not own the list, so it has to drop its pointer when the list is destroyed.
  delete images;
  EXPECT_EQ(icon.Images(), nullptr);
}

}  // namespace
