/*
 * Checks the system helpers for paths, GUID text, balanced double-byte text, truncation, unique
 * names and file versions. The pure string functions run through tables of input and expected
 * output. The rest run on TPlatformTest, where a test sets fields of the fake behind System and
 * then calls the free function that reads them. The call-order test swaps in its own fake through
 * SetPlatform, which must happen before CreateUniqueName is called.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <vector>

#include "sys/uVMSystem.h"
#include "tests/support/RecordingPlatform.h"

namespace {

// Only '/' counts as the separator: a text ending in a backslash still gains a '/', and an empty
// text becomes "/", the root folder.
TEST(AddTrailingBackslash, AppendsTheSeparatorOnlyWhenMissing) {
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {{"", "/"}, {"/", "/"}, {"/home/u/.local/share", "/home/u/.local/share/"}, {"/home/u/", "/home/u/"},
               {"C:\\x\\", "C:\\x\\/"}, {"relative", "relative/"}};
  for (const auto& c : cases) EXPECT_EQ(AddTrailingBackslash(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
}

// Each field keeps its leading zeros, so the result has 32 digits: 00000001 stays eight digits
// long and the zero GUID gives 32 zeros.
TEST(GUIDToHex, FieldsThenFinalBytesInUpperCase) {
  const struct {
    const char* Guid;
    const char* Hex;
  } cases[] = {
      {"{6ba7b810-9dad-11d1-80b4-00c04fd430c8}", "6BA7B8109DAD11D180B400C04FD430C8"},
      {"{00000001-0002-0003-0405-060708090a0b}", "00000001000200030405060708090A0B"},
      {"{00000000-0000-0000-0000-000000000000}", "00000000000000000000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(GUIDToHex(QUuid::fromString(QLatin1String(c.Guid))), QLatin1String(c.Hex)) << c.Guid;
}

// The text is balanced when the count of bytes from 0x80 up is even, wherever they stand; "한" has
// three and fails, "한글" has six and passes. Plain ASCII passes with a count of zero, but the empty
// text is false.
TEST(IsDoubleByteBalanced, CountsTheBytesFrom0x80) {
  const struct {
    QByteArray Text;
    bool Balanced;
  } cases[] = {
      {QByteArray(), false},
      {QByteArray("plain ascii"), true},
      {QByteArray("\xB0\xA1\xB3\xAA"), true},         // two EUC-KR characters
      {QByteArray("a\xB0\xA1z"), true},
      {QByteArray("\xB0\xA1\xB3"), false},             // one byte left unpaired
      {QByteArray("\x80"), false},
      {QString::fromUtf8("한").toUtf8(), false},       // three bytes in UTF-8
      {QString::fromUtf8("한글").toUtf8(), true},
      {QByteArray("\xC3\xA9"), true},                  // é in UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(IsDoubleByteBalanced(c.Text), c.Balanced) << c.Text.toHex().constData();
}

QString Repeat(const QString& unit, int times) { return unit.repeated(times); }

// A text longer than Length is cut at n = Length - Adjustment UTF-16 units: 200 + 2 = 202, 10 - 3
// = 7, and 5 - 20 is negative, which leaves just the dots. One unit fewer is kept when the UTF-8
// form of the cut has an odd number of high bytes: "a" and 201 Korean characters make 603, so 201
// units stay. A cut that would split a surrogate pair moves back before the pair.
TEST(TruncateText, CutsLongTextsAndMarksTheCut) {
  const QString a = QStringLiteral("a");
  const QString han = QStringLiteral("한");
  const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
  const struct {
    const char* Name;
    QString Text;
    int Length, Adjustment;
    QString Expected;
  } cases[] = {
      {"200 unchanged", Repeat(a, 200), 200, -2, Repeat(a, 200)},
      {"short unchanged", QStringLiteral("abc"), 200, -2, QStringLiteral("abc")},
      {"201 keeps all", Repeat(a, 201), 200, -2, Repeat(a, 201) + "..."},
      {"300 ascii keeps 202", Repeat(a, 300), 200, -2, Repeat(a, 202) + "..."},
      {"korean even bytes keeps 202", Repeat(han, 300), 200, -2, Repeat(han, 202) + "..."},
      {"odd high bytes keeps 201", a + Repeat(han, 299), 200, -2, a + Repeat(han, 200) + "..."},
      {"positive adjustment", Repeat(a, 50), 10, 3, Repeat(a, 7) + "..."},
      {"adjustment beyond the text", Repeat(a, 10), 5, 20, QStringLiteral("...")},
      {"emoji whole at the cut", Repeat(a, 200) + smile + Repeat(a, 10), 200, -2, Repeat(a, 200) + smile + "..."},
      // The literal cut would keep the first half of the emoji.
      {"emoji split at n", han + Repeat(a, 200) + smile + Repeat(a, 10), 200, -2, han + Repeat(a, 200) + "..."},
      {"emoji split at n - 1", han + Repeat(a, 199) + smile + Repeat(a, 10), 200, -2, han + Repeat(a, 199) + "..."},
      {"uncut text keeps a lone surrogate", QString(QChar(0xD83D)), 200, -2, QString(QChar(0xD83D))},
  };
  for (const auto& c : cases) {
    const QString got = TruncateText(c.Text, c.Length, c.Adjustment);
    EXPECT_EQ(got, c.Expected) << c.Name << ": got " << got.size() << " units";
    // Half a surrogate pair turns into U+FFFD when it passes through UTF-8, so this character
    // would betray a split emoji.
    EXPECT_FALSE(got.contains(QChar(QChar::ReplacementCharacter))) << c.Name;
  }
}

class SystemTest : public TPlatformTest {};

TEST_F(SystemTest, SpecialFolderEndsWithTheSeparator) {
  System->AppData = QStringLiteral("/data/home");
  EXPECT_EQ(GetSpecialFolder(CSIDL_APPDATA), QStringLiteral("/data/home/"));
  System->AppData = QStringLiteral("/data/home/");
  EXPECT_EQ(GetSpecialFolder(CSIDL_APPDATA), QStringLiteral("/data/home/"));
  // The name ends at an embedded NUL, as a C string does, and the separator is added after that
  // shorter name.
  System->AppData = QStringLiteral("/data/ho") + QChar(0) + QStringLiteral("me");
  EXPECT_EQ(GetSpecialFolder(CSIDL_APPDATA), QStringLiteral("/data/ho/"));
  // A folder the system cannot name still gives a usable, absolute folder.
  System->AppData.clear();
  const QString fallback = GetSpecialFolder(CSIDL_APPDATA);
  EXPECT_TRUE(fallback.endsWith(QLatin1Char('/')));
  // "/" is what an empty name plus the separator would give, so this tells a real fallback from an
  // unhandled empty name.
  EXPECT_NE(fallback, QStringLiteral("/"));
  EXPECT_TRUE(QDir::isAbsolutePath(fallback));
}

// Records whether the tick was read before the GUID was made.
class TOrderSystem : public TFakeSystemInfo {
public:
  QUuid NewGuid() override {
    Calls.push_back("guid");
    return Guid;
  }
  uint32_t TickCount() override {
    Calls.push_back("tick");
    return Tick;
  }
  std::vector<std::string> Calls;
  QUuid Guid = QUuid::createUuid();
};

TEST_F(SystemTest, UniqueNameIsGuidHexThenTickReadFirst) {
  auto order = std::make_shared<TOrderSystem>();
  // The largest 32-bit tick must print as ten unsigned digits; read as signed it would give -1.
  order->Tick = 4294967295u;
  order->Guid = QUuid::fromString(QLatin1String("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"));
  // Changes a copy of the current platform, so that its other services stay as the fixture set
  // them.
  TPlatform p = GetPlatform();
  p.System = order;
  SetPlatform(p);
  EXPECT_EQ(CreateUniqueName(), QStringLiteral("6BA7B8109DAD11D180B400C04FD430C84294967295"));
  EXPECT_EQ(order->Calls, (std::vector<std::string>{"tick", "guid"}));

  order->Tick = 7;
  // A null GUID must not become 32 zeros, or both names below would be equal. The tick is written
  // without padding, hence the single 7 at the end.
  order->Guid = QUuid();  // the system gave no GUID
  const QString first = CreateUniqueName(), second = CreateUniqueName();
  EXPECT_NE(first, second) << "names within one tick must still differ";
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}7$")).match(first).hasMatch()) << first.toStdString();
}

TEST_F(SystemTest, NamesMadeWithinOneTickDiffer) {
  const QString first = CreateUniqueName(), second = CreateUniqueName();
  EXPECT_NE(first, second);
  for (const QString& name : {first, second})
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}1234567$")).match(name).hasMatch()) << name.toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(NewGUIDHex()).hasMatch());
}

TEST_F(SystemTest, VersionTextJoinsTheFourParts) {
  System->HasVersion = true;
  // Each half holds two 16-bit parts, high word first: 0x00010000 gives 1 and 0, 0x0003001B gives
  // 3 and 27.
  System->VersionMS = 0x00010000;
  System->VersionLS = 0x0003001B;
  EXPECT_EQ(GetFileVersionText(QStringLiteral("/x")), QStringLiteral("1.0.3.27"));
  System->VersionMS = 0xFFFFFFFF;
  System->VersionLS = 0;
  EXPECT_EQ(GetFileVersionText(QStringLiteral("/x")), QStringLiteral("65535.65535.0.0"));
  System->HasVersion = false;
  EXPECT_EQ(GetFileVersionText(QStringLiteral("/x")), QString());
}
}  // namespace
