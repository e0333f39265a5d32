// The clipboard history's rules: what a change becomes, when a waiting
// shortcut stops waiting, what the limit deletes, and what is a repeat.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <tuple>
#include <string>

#include "clipboard/ContentFile.h"
#include "clipboard/HistoryRules.h"
#include "clipboard/PayloadCodec.h"

namespace {

// A pid of 0 means the process id is not known. The cases for IsSameProgram depend on this: an
// owner with pid 0 is still matched by name against one that has an id.
TProgramIdentity Program(QStringList names, const char* process = "", int64_t pid = 0) {
  return {std::move(names), QString::fromLatin1(process), pid};
}

// What Decide returns is compared through these strings, so a failed case prints two action names
// instead of two numbers. A new action needs its own line here, since two actions that both fall
// through to "?" would compare as equal.
const char* Name(THistoryAction a) {
  switch (a) {
    case THistoryAction::Nothing: return "Nothing";
    case THistoryAction::Add: return "Add";
    case THistoryAction::MoveRepeat: return "MoveRepeat";
    case THistoryAction::ToArmed: return "ToArmed";
    case THistoryAction::OfferLast: return "OfferLast";
    case THistoryAction::SkipOwn: return "SkipOwn";
    case THistoryAction::SkipPaused: return "SkipPaused";
    case THistoryAction::SkipSecretHint: return "SkipSecretHint";
    case THistoryAction::SkipSecretOwner: return "SkipSecretOwner";
  }
  return "?";
}

// The cases fix which rule wins when several apply. With history on, an ignored owner outranks the
// secret hint and a waiting shortcut, the hint outranks the shortcut, and the shortcut outranks
// own and repeat. For example, armed with own gives ToArmed, while own with repeat and no arming
// gives SkipOwn.
TEST(HistoryRules, EachKindOfChangeUnderEachSetting) {
  const TProgramIdentity editor = Program({"gedit", "Gedit"}, "gedit", 100);
  const TProgramIdentity vault = Program({"keepassxc", "KeePassXC"}, "keepassxc", 200);
  // Paused is a state of enabled history, not a separate value of the settings: the loop below
  // sets Enabled for it too and then calls SetPaused.
  enum Setting { Off, On, Paused };
  struct Case {
    const char* What;
    Setting Settings;
    TClipboardChange Change;
    THistoryAction Expected;
  };
  // The five flags are, in order: own, owner gone, armed, secret hint, repeat. The compiler cannot
  // notice two of them swapped, so check a new row against this order.
  const auto change = [](bool own, bool gone, bool armed, bool hint, bool repeat, TProgramIdentity owner) {
    return TClipboardChange{own, gone, armed, hint, repeat, std::move(owner)};
  };
  // Off and Paused part ways on ignored owners: an armed change from vault is ToArmed when off but
  // SkipSecretOwner when paused. An own restore during a pause is SkipOwn, not SkipPaused, so the
  // own check has to come before the pause check.
  const Case cases[] = {
      // History off: only a waiting shortcut captures, and Ignore does not apply.
      {"off, a copy", Off, change(false, false, false, false, false, editor), THistoryAction::Nothing},
      {"off, a repeat", Off, change(false, false, false, false, true, editor), THistoryAction::Nothing},
      {"off, armed", Off, change(false, false, true, false, false, editor), THistoryAction::ToArmed},
      {"off, armed, own restore", Off, change(true, false, true, false, false, {}), THistoryAction::ToArmed},
      {"off, armed, secret hint", Off, change(false, false, true, true, false, editor), THistoryAction::SkipSecretHint},
      {"off, armed, ignored owner", Off, change(false, false, true, false, false, vault), THistoryAction::ToArmed},
      {"off, owner gone", Off, change(false, true, false, false, false, {}), THistoryAction::Nothing},
      // History on.
      {"on, a copy", On, change(false, false, false, false, false, editor), THistoryAction::Add},
      {"on, unknown owner", On, change(false, false, false, false, false, {}), THistoryAction::Add},
      {"on, a repeat", On, change(false, false, false, false, true, editor), THistoryAction::MoveRepeat},
      {"on, own restore", On, change(true, false, false, false, true, {}), THistoryAction::SkipOwn},
      {"on, armed", On, change(false, false, true, false, false, editor), THistoryAction::ToArmed},
      {"on, armed repeat", On, change(false, false, true, false, true, editor), THistoryAction::ToArmed},
      {"on, armed own PRIMARY copy", On, change(true, false, true, false, false, {}), THistoryAction::ToArmed},
      {"on, secret hint", On, change(false, false, false, true, false, editor), THistoryAction::SkipSecretHint},
      {"on, armed, secret hint", On, change(false, false, true, true, false, editor), THistoryAction::SkipSecretHint},
      {"on, ignored owner", On, change(false, false, false, false, false, vault), THistoryAction::SkipSecretOwner},
      {"on, armed, ignored owner", On, change(false, false, true, false, false, vault), THistoryAction::SkipSecretOwner},
      {"on, ignored owner and hint", On, change(false, false, false, true, true, vault), THistoryAction::SkipSecretOwner},
      {"on, owner gone", On, change(false, true, false, false, false, {}), THistoryAction::OfferLast},
      // Paused: nothing of the history runs; a waiting shortcut still captures.
      {"paused, a copy", Paused, change(false, false, false, false, false, editor), THistoryAction::SkipPaused},
      {"paused, owner gone", Paused, change(false, true, false, false, false, {}), THistoryAction::SkipPaused},
      {"paused, own restore", Paused, change(true, false, false, false, false, {}), THistoryAction::SkipOwn},
      {"paused, armed", Paused, change(false, false, true, false, false, editor), THistoryAction::ToArmed},
      {"paused, armed, ignored owner", Paused, change(false, false, true, false, false, vault),
       THistoryAction::SkipSecretOwner},
  };
  for (const Case& c : cases) {
    // Settings and rules are built anew for each case, so a pause cannot leak into the next one.
    // The ignore list stays at its default, and that list is what makes vault an ignored owner.
    THistorySettings settings;
    settings.Enabled = c.Settings != Off;
    THistoryRules rules(settings);
    rules.SetPaused(c.Settings == Paused);
    EXPECT_STREQ(Name(rules.Decide(c.Change)), Name(c.Expected)) << c.What;
  }
}

TEST(HistoryRules, OnlyAddMoveAndArmedReadTheClipboard) {
  // This list and the next one together hold all nine actions that Name knows. A new action
  // belongs in one of them, because IsCapture decides whether the clipboard is read for it.
  for (const auto a : {THistoryAction::Add, THistoryAction::MoveRepeat, THistoryAction::ToArmed})
    EXPECT_TRUE(IsCapture(a)) << Name(a);
  for (const auto a : {THistoryAction::Nothing, THistoryAction::OfferLast, THistoryAction::SkipOwn,
                       THistoryAction::SkipPaused, THistoryAction::SkipSecretHint, THistoryAction::SkipSecretOwner})
    EXPECT_FALSE(IsCapture(a)) << Name(a);
}

TEST(HistoryRules, OwnersAreMatchedByClassInstanceProcessAndAppIdIgnoringCase) {
  // The default list itself is under test here, so removing an entry that a row relies on makes
  // that row fail.
  const QStringList ignore = THistorySettings::DefaultIgnore();
  // Linux keeps at most 15 characters of a process name. A name of exactly 15 may therefore be the
  // head of a longer one and is held against the first 15 characters of an entry; one of 14 cannot
  // have been cut and must match whole. Window names are not cut, so they get no such allowance.
  const struct {
    TProgramIdentity Owner;
    bool Ignored;
  } cases[] = {
      {Program({"keepassxc", "KeePassXC"}), true},               // X11 instance
      {Program({"something", "KEEPASSXC"}), true},              // X11 class, another case
      {Program({"org.keepassxc.KeePassXC"}), true},              // Wayland app id
      {Program({"ORG.KEEPASSXC.KEEPASSXC"}), true},
      {Program({}, "keepassxc"), true},                          // process name only (xclip-like owner)
      {Program({}, "1password", 7), true},
      {Program({"Bitwarden", "Bitwarden"}, "bitwarden"), true},
      {Program({}, "org.gnome.Worl"), false},                    // 14 characters: no prefix match
      {Program({}, "org.gnome.World"), true},                    // 15 characters: the kernel's cut of an entry
      {Program({"keepassxc-proxy"}), false},                     // names match whole, not by prefix
      {Program({"gedit", "Gedit"}, "gedit"), false},
      {Program({}), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsListedProgram(c.Owner, ignore), c.Ignored)
        << c.Owner.Names.join(QLatin1Char('/')).toStdString() << " " << c.Owner.Process.toStdString();
  // With an empty list no program is ignored, not even one that the default list names.
  EXPECT_FALSE(IsListedProgram(Program({"keepassxc"}), {}));
  // Case is ignored on both sides: here the entry is in capitals and the owner's names are not.
  EXPECT_TRUE(IsListedProgram(Program({"Zenity", "zenity"}), {QStringLiteral("ZENITY")}));
}

// Ids decide when both sides have one: 10 and 10 are the same program despite different names, 10
// and 11 are two programs despite equal names. If either id is 0, a shared name or process name is
// enough, with the 15-character cut allowed for: "org.mozilla.firefox" matches the process
// "org.mozilla.fir".
TEST(HistoryRules, SameProgramByProcessIdElseByAName) {
  const struct {
    TProgramIdentity A, B;
    bool Same;
  } cases[] = {
      {Program({"a"}, "a", 10), Program({"b"}, "b", 10), true},     // one process, whatever it calls its windows
      {Program({"gedit"}, "gedit", 10), Program({"gedit"}, "gedit", 11), false},  // two processes
      {Program({"gedit", "Gedit"}), Program({"GEDIT"}, "", 11), true},
      {Program({}, "xclip", 10), Program({}, "xclip"), true},
      {Program({"org.mozilla.firefox"}), Program({}, "org.mozilla.fir"), true},
      {Program({"zenity"}), Program({"xclip"}, "xclip"), false},
      {Program({}), Program({}), false},
      {Program({"zenity"}), Program({}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSameProgram(c.A, c.B), c.Same) << c.A.Names.join(QLatin1Char('/')).toStdString();
    // The answer must not depend on which side is the focused program and which the owner, so each
    // pair is also asked the other way round.
    EXPECT_EQ(IsSameProgram(c.B, c.A), c.Same) << "reversed";
  }
}

// With history on, a change ends the wait if it comes 5000 ms or more after the press, if the
// owner went away, or if a known owner is not the focused program. An unknown owner, or no known
// focus, gives nothing to compare and leaves the wait running. With history off none of these ends
// it.
TEST(HistoryRules, ArmingEndsAfterFiveSecondsOrOnAnotherProgramOnlyWithHistoryOn) {
  const TProgramIdentity focused = Program({"zenity", "Zenity"}, "zenity", 50);
  const TProgramIdentity other = Program({}, "xclip", 60);
  struct Case {
    const char* What;
    bool History;
    int64_t After;  // ms since the press
    TClipboardChange Change;
    TProgramIdentity Focused;
    bool Ends;
  };
  // Armed is set in every change built here, since the question only arises while a shortcut is
  // waiting.
  const auto by = [](TProgramIdentity owner, bool own = false, bool gone = false) {
    TClipboardChange c;
    c.Own = own;
    c.OwnerGone = gone;
    c.Armed = true;
    c.Owner = std::move(owner);
    return c;
  };
  const Case cases[] = {
      {"on, its program at once", true, 10, by(focused), focused, false},
      {"on, its program just before 5 s", true, 4999, by(focused), focused, false},
      {"on, its program at 5 s", true, 5000, by(focused), focused, true},
      {"on, its program 6 s later", true, 6000, by(focused), focused, true},
      {"on, another program at once", true, 10, by(other), focused, true},
      {"on, our own PRIMARY copy", true, 10, by({}, true), focused, false},
      {"on, our own offer 6 s later", true, 6000, by({}, true), focused, true},
      {"on, the owner went away", true, 10, by({}, false, true), focused, true},
      {"on, unknown owner", true, 10, by({}), focused, false},
      {"on, nothing had the focus", true, 10, by(other), {}, false},
      {"off, another program", false, 10, by(other), focused, false},
      {"off, 46 s later", false, 46000, by(other), focused, false},
      {"off, the owner went away", false, 10, by({}, false, true), focused, false},
  };
  for (const Case& c : cases) {
    THistorySettings settings;
    settings.Enabled = c.History;
    const THistoryRules rules(settings);
    // The press is at 1000 rather than 0, so the rule has to use the difference of the two times:
    // a change at 5999 is 4999 ms after the press and keeps the wait, one at 6000 ends it.
    EXPECT_EQ(rules.ChangeEndsArming(c.Focused, 1000, c.Change, 1000 + c.After), c.Ends) << c.What;
  }
  // These checks ask about the timeout alone, without a change arriving. The limit is the same as
  // in ChangeEndsArming: 5000 ms has expired, 4999 has not.
  THistorySettings on;
  on.Enabled = true;
  EXPECT_TRUE(THistoryRules(on).ArmingTimesOut());
  EXPECT_TRUE(THistoryRules(on).ArmingExpired(0, 5000));
  EXPECT_FALSE(THistoryRules(on).ArmingExpired(0, 4999));
  // Off: the wait has no end of its own.
  EXPECT_FALSE(THistoryRules().ArmingTimesOut());
  // Default rules have history off. 2^40 ms is about 35 years, so no finite timeout a user could
  // meet hides behind this answer.
  EXPECT_FALSE(THistoryRules().ArmingExpired(0, int64_t(1) << 40));
}

// OverLimit returns indexes into the list it is given, oldest first. It counts just the clips
// without a shortcut and picks the oldest of those until the rest fit the limit.
TEST(HistoryRules, TheLimitDeletesTheOldestClipsWithoutShortcuts) {
  struct Case {
    int Limit;
    std::vector<bool> HasShortCut;  // oldest first
    std::vector<size_t> Deleted;
  };
  // Fourth row: of six clips, numbers 1, 3, 4 and 5 have no shortcut. That is one more than the
  // limit of 3, so the oldest of them, 1, goes, although clip 0 is older. A limit of 0 acts as 1,
  // so two clips lose one. The row with 1001 clips shows that 1000 is still taken as it stands.
  const Case cases[] = {
      {3, {false, false, false}, {}},
      {3, {false, false, false, false}, {0}},
      {3, {false, false, false, false, false}, {0, 1}},
      {3, {true, false, true, false, false, false}, {1}},        // shortcuts are never deleted and do not count
      {3, {true, true, true, true}, {}},
      {1, {false, true, false}, {0}},
      {0, {false, false}, {0}},                                 // below the range: one clip stays
      {1000, std::vector<bool>(1001, false), {0}},
      {2, {}, {}},
  };
  for (const Case& c : cases) {
    THistorySettings settings;
    settings.Enabled = true;
    settings.Limit = c.Limit;
    EXPECT_EQ(THistoryRules(settings).OverLimit(c.HasShortCut), c.Deleted) << "limit " << c.Limit;
  }
}

// A content file of the given items (format number, name, stored form),
// with a reply types' table at its end.
QByteArray Content(const std::vector<std::tuple<int32_t, QByteArray, TStoredPayload>>& items) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  TContentWriter w(buffer);
  bool kinds = false;
  // One item in any form other than plain bytes changes the start byte of the whole list. A reader
  // of the plain list accepts sizes only and would refuse the tags of the other forms.
  for (const auto& item : items) kinds |= std::get<2>(item).Kind != TPayloadKind::Bytes;
  w.WriteByte(kinds ? kContentListStartKinds : kContentListStart);
  std::vector<TReplyType> types;
  for (const auto& [format, name, payload] : items) {
    w.WriteInteger(format);
    w.WriteString(name);
    w.WritePayload(payload);
    types.push_back({format, name, 8});
  }
  const QByteArray table = EncodeReplyTypes(types);
  // The table of reply types goes in as a last item with format 0 and an empty name, which is how
  // a reader tells it from clipboard data. It has one entry for each item, in the same order.
  w.WriteInteger(0);
  w.WriteString(QByteArray());
  w.WriteInteger(int32_t(table.size()));
  w.WriteBytes(table.constData(), table.size());
  w.WriteByte(kContentListEnd);
  return bytes;
}
// A plain payload makes no use of the last three fields: the size is implied by the bytes, -1
// refers to no item, and there is no encoding.
TStoredPayload Plain(const QByteArray& data) { return {TPayloadKind::Bytes, data, 0, -1, {}}; }

// TARGETS comes first and has no data. Content never writes such an item, so a comparison that did
// not pass over it would find no repeat at all.
TClipboardSnapshot Copied(const std::vector<std::tuple<uint32_t, QByteArray, QByteArray>>& items) {
  TClipboardSnapshot snapshot;
  TClipboardItem targets;
  targets.Format = 400;
  targets.Name = "TARGETS";  // listed, not data
  snapshot.Items.push_back(targets);
  for (const auto& [format, name, data] : items) {
    TClipboardItem item;
    item.Format = format;
    item.Name = name;
    item.Data = data;
    snapshot.Items.push_back(item);
  }
  return snapshot;
}

// A named format is compared by its name, so 300 and 512 are equal under "UTF8_STRING"; a format
// without a name is compared by its number, so 31 and 30 differ. The order of the formats counts
// as well.
TEST(HistoryRules, ARepeatHasTheSameFormatsAndBytesWhateverTheirNumbersAndStoredForms) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  int n = 0;
  // Each call writes to a new path, so no two cases share a file. The QFile closes when the lambda
  // returns, before a finder opens the path.
  const auto file = [&](const QByteArray& bytes) {
    const QString path = dir.filePath(QString::number(++n));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return path;
  };
  // 11 characters repeated 20000 times give 220000 bytes, long and regular enough for
  // CompressPayload to return a frame.
  const QByteArray big = QByteArray("large text ").repeated(20000);
  const std::optional<QByteArray> frame = CompressPayload(big);
  ASSERT_TRUE(frame);
  // The size is that of the unpacked text, 220000, not of the frame.
  const TStoredPayload zstd{TPayloadKind::Zstd, *frame, int32_t(big.size()), -1, {}};
  const TStoredPayload sameAsFirst{TPayloadKind::SameAs, {}, 0, 0, {}};
  const TClipboardSnapshot copied =
      Copied({{300, "UTF8_STRING", "hello"}, {31, "", "hello"}, {301, "text/html", big}, {302, "image/png", "PNG"},
              {303, "image/bmp", "BMP"}});
  // In the PictureAs rows, 3 is the index of the PNG in the list. The bytes "PNG" are no real
  // picture and nothing can be decoded from them, so the match has to come from comparing the
  // PNG's bytes. The first and third rows are used again below by their index; keep their places
  // when adding rows.
  const struct {
    const char* What;
    QByteArray Stored;
    bool Repeat;
  } cases[] = {
      {"the same formats and bytes",
       Content({{300, "UTF8_STRING", Plain("hello")}, {31, "", Plain("hello")}, {301, "text/html", Plain(big)},
                {302, "image/png", Plain("PNG")}, {303, "image/bmp", Plain("BMP")}}),
       true},
      {"names numbered otherwise, equal bytes kept once, large ones compressed, the BMP made from the PNG",
       Content({{512, "UTF8_STRING", Plain("hello")}, {31, "", sameAsFirst}, {777, "text/html", zstd},
                {778, "image/png", Plain("PNG")}, {779, "image/bmp", {TPayloadKind::PictureAs, {}, 0, 3, "bmp"}}}),
       true},
      {"other bytes of the same size",
       Content({{300, "UTF8_STRING", Plain("HELLO")}, {31, "", Plain("hello")}, {301, "text/html", zstd},
                {302, "image/png", Plain("PNG")}, {303, "image/bmp", Plain("BMP")}}),
       false},
      {"another PNG", Content({{300, "UTF8_STRING", Plain("hello")}, {31, "", Plain("hello")}, {301, "text/html", zstd},
                               {302, "image/png", Plain("GIF")}, {303, "image/bmp", {TPayloadKind::PictureAs, {}, 0, 3, "bmp"}}}),
       false},
      {"another predefined format", Content({{300, "UTF8_STRING", Plain("hello")}, {30, "", Plain("hello")}, {301, "text/html", zstd},
                                            {302, "image/png", Plain("PNG")}, {303, "image/bmp", Plain("BMP")}}),
       false},
      {"another order", Content({{31, "", Plain("hello")}, {300, "UTF8_STRING", Plain("hello")}, {301, "text/html", zstd},
                                 {302, "image/png", Plain("PNG")}, {303, "image/bmp", Plain("BMP")}}),
       false},
      {"one format fewer", Content({{300, "UTF8_STRING", Plain("hello")}, {31, "", Plain("hello")}, {301, "text/html", zstd},
                                    {302, "image/png", Plain("PNG")}}),
       false},
      {"a damaged frame", Content({{300, "UTF8_STRING", Plain("hello")}, {31, "", Plain("hello")},
                                   {301, "text/html", {TPayloadKind::Zstd, "not zstd", int32_t(big.size()), -1, {}}},
                                   {302, "image/png", Plain("PNG")}, {303, "image/bmp", Plain("BMP")}}),
       false},
      {"not a content file", QByteArray("\x07 junk"), false},
  };
  for (const auto& c : cases) {
    // A new finder for each case starts with nothing remembered from earlier files.
    TRepeatFinder finder;
    const QString stored = file(c.Stored);
    // Find returns an index into the list of paths. The missing file stands at 0, so a result of 1
    // shows that an unreadable file is passed over without ending the search or shifting the
    // count.
    EXPECT_EQ(finder.Find(copied, {dir.filePath(QStringLiteral("missing")), stored}), c.Repeat ? 1 : -1) << c.What;
  }
  // A reading that was cut off may lack formats or bytes, so it must not count as a repeat even
  // when all it holds agrees with the stored file.
  TClipboardSnapshot cut = copied;
  cut.Complete = false;
  EXPECT_EQ(TRepeatFinder().Find(cut, {file(cases[0].Stored)}), -1) << "an incomplete reading repeats nothing";
  EXPECT_EQ(TRepeatFinder().Find(copied, {}), -1);

  // A file captured anew (same size, a later time) is read again.
  TRepeatFinder finder;
  const QString path = file(cases[0].Stored);
  // This first search lets the finder remember what it read from the path. The same finder is
  // asked again below, and a new one there would prove nothing.
  EXPECT_EQ(finder.Find(copied, {path}), 0);
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(cases[2].Stored);
    // Both writes can fall within one tick of the file system's clock, so a time five seconds
    // ahead is asked for to tell them apart.
    f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
  }
  // The path now holds "HELLO" where the clipboard has "hello"; an answer of 0 would mean the
  // finder still used what it remembered.
  EXPECT_EQ(finder.Find(copied, {path}), -1);
}

}  // namespace
