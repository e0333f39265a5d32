/*
 * Checks how settings are stored and read back: the numbers and switches in config.ini, the
 * autostart desktop entry, the history section and the data folder that holds the file. Most tests
 * write raw bytes, ask TINIManager for a value and compare, or write through it and compare the
 * file byte for byte. The Settings fixture points both the data folder and XDG_CONFIG_HOME at
 * temporary places, so the real user's files are not touched. The ProfileFile tests go one layer
 * down and use TProfileFile directly for line ends, re-reading and refused files.
 */
#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

#include "platform/posix/AtomicFile.h"
#include "platform/posix/ProfileFile.h"
#include "platform/posix/XdgAutoStart.h"
#include "store/umgrIni.h"
#include "tests/support/RecordingPlatform.h"
#include "tests/unit/store/StoreTestUtil.h"

namespace {

// Adds a real XDG autostart writer to the platform test base, working below a temporary config
// folder.
class Settings : public TPlatformTest {
protected:
  // The variable and Extra.AutoStart are set before the base SetUp, so the platform it puts in
  // place already has this writer. The environment belongs to the whole process, which is why the
  // old value is kept for TearDown.
  void SetUp() override {
    ConfigHome = Home.path() + QStringLiteral("/config");
    OldConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", ConfigHome.toLocal8Bit());
    Extra.AutoStart = CreateXdgAutoStart();
    TPlatformTest::SetUp();
    // The blank in the path makes the quotes in the Exec line matter.
    System->Executable = QStringLiteral("/opt/My Tools/pavlon");
  }
  void TearDown() override {
    TPlatformTest::TearDown();
    qputenv("XDG_CONFIG_HOME", OldConfigHome);
  }
  // DataFolder() already ends in a slash, so the name is appended without one; ConfigHome below
  // does not.
  QString IniPath() const { return DataFolder() + QStringLiteral("config.ini"); }
  QString EntryPath() const { return ConfigHome + QStringLiteral("/autostart/pavlon.desktop"); }

  QString ConfigHome;
  QByteArray OldConfigHome;
};

// Settings are addressed by index: among shortcuts 0 is ShortCutCopy and 2 is ShortCutPaste, among
// switches 2 is ShowBalloon. An index outside the shortcuts, such as 3 or -1, reads as -1 and is
// ignored on writing.
TEST_F(Settings, MissingFileGivesTheDefaultsAndTheFirstWriteCreatesIt) {
  TINIManager& ini = *GetINIManager();
  EXPECT_EQ(ini.ReadShortCutSetting(0), 24643);
  EXPECT_EQ(ini.ReadShortCutSetting(1), 24664);
  EXPECT_EQ(ini.ReadShortCutSetting(2), 24662);
  EXPECT_EQ(ini.ReadShortCutSetting(3), -1);
  EXPECT_EQ(ini.ReadShortCutSetting(-1), -1);
  EXPECT_TRUE(ini.ReadBoolSetting(2));
  EXPECT_FALSE(ini.ReadBoolSetting(1));
  EXPECT_FALSE(QFileInfo::exists(IniPath()));

  ini.WriteBoolSetting(2, false);
  EXPECT_EQ(ReadBytes(IniPath()), QByteArray("[Pavlon]\r\nShowBalloon=0\r\n"));
  EXPECT_EQ(FileMode(IniPath()), 0600);
  // A value equal to the default is still stored. New keys go to the end of the section, while a
  // key already there is changed in place, so ShowBalloon stays first.
  ini.WriteShortCutSetting(0, 24643);
  ini.WriteShortCutSetting(2, 0);
  ini.WriteShortCutSetting(5, 1);  // no such setting: nothing
  ini.WriteBoolSetting(2, true);
  EXPECT_EQ(ReadBytes(IniPath()), QByteArray("[Pavlon]\r\nShowBalloon=1\r\nShortCutCopy=24643\r\nShortCutPaste=0\r\n"));
  // A stored 0 is a value of its own and must not fall back to the default 24662.
  EXPECT_EQ(ini.ReadShortCutSetting(2), 0);
  // Nothing but the finished file may remain, so a temporary file left by a write would fail here.
  EXPECT_EQ(Entries(DataFolder()), QStringList{QStringLiteral("config.ini")});
}

// The rule takes decimal, or hex after 0x or $, and drops outer blanks and one pair of quotes. For
// example 0x6043 is 6*4096 + 4*16 + 3 = 24643. Text with anything left over, like 12abc or 1.5,
// gives the default instead of a partial number. Eight hex digits wrap to a signed 32-bit value,
// so $FFFFFFFF is -1, yet the decimal 99999999999 is too large and gives the default. A switch is
// on for any number but 0.
TEST_F(Settings, ValuesAreReadByTheIntegerRule) {
  struct Case {
    const char* Text;
    int Copy;           // ShortCutCopy, default 24643
    bool Balloon;       // ShowBalloon, default true
  };
  const std::vector<Case> cases = {
      {"0x6043", 24643, true}, {"0X10", 16, true},     {"$6043", 24643, true},  {"$ff", 255, true},
      {"16451", 16451, true},  {"0", 0, false},        {"2", 2, true},          {"-1", -1, true},
      {"abc", 24643, true},    {"", 24643, true},      {"0x", 24643, true},     {"$", 24643, true},
      {"12abc", 24643, true},  {"0xZZ", 24643, true},  {"1.5", 24643, true},    {"99999999999", 24643, true},
      {" 42 ", 42, true},      {"\"7\"", 7, true},     {"'0'", 0, false},       {"$FFFFFFFF", -1, true},
  };
  for (const Case& c : cases) {
    WriteBytes(IniPath(), QByteArray("[Pavlon]\nShortCutCopy=") + c.Text + "\nShowBalloon=" + c.Text + "\n");
    EXPECT_EQ(GetINIManager()->ReadShortCutSetting(0), c.Copy) << c.Text;
    EXPECT_EQ(GetINIManager()->ReadBoolSetting(2), c.Balloon) << c.Text;
  }
}

// Zero, negative and unreadable values all fall back to 256, so a caller gets a limit of at least
// 1.
TEST_F(Settings, MaxClipMBIsAPositiveNumberOr256) {
  const struct {
    const char* Line;
    int MB;
  } cases[] = {
      {"", 256},           {"MaxClipMB=64", 64},    {"MaxClipMB=1", 1},      {"MaxClipMB=0", 256},
      {"MaxClipMB=-5", 256}, {"MaxClipMB=abc", 256}, {"MaxClipMB=0x200", 512}, {"maxclipmb=100", 100},
  };
  for (const auto& c : cases) {
    WriteBytes(IniPath(), QByteArray("[Pavlon]\n") + c.Line + "\n");
    EXPECT_EQ(GetINIManager()->ReadMaxClipMB(), c.MB) << c.Line;
  }
}

// A write touches one line. The key keeps its indent and spelling and loses the blanks around the
// equals sign. A new key goes after the last filled line of its section, ahead of the blank line
// that parts it from [Later]. The same key under [Other] is left alone, and the file keeps its LF
// ends and its unfinished last line.
TEST_F(Settings, WritesKeepEverythingElseInTheFile) {
  const QByteArray before =
      "; written by hand\n"
      "[Other]\n"
      "ShortCutCopy=1\n"
      "\n"
      "[pavlon]\n"
      "  shortcutcopy = 5\n"
      "Unknown=keep me\n"
      "\n"
      "[Later]\n"
      "x=y";
  WriteBytes(IniPath(), before);
  TINIManager& ini = *GetINIManager();
  EXPECT_EQ(ini.ReadShortCutSetting(0), 5);  // names without regard to case
  ini.WriteShortCutSetting(0, 16451);
  ini.WriteBoolSetting(2, false);
  EXPECT_EQ(ReadBytes(IniPath()), QByteArray("; written by hand\n"
                                             "[Other]\n"
                                             "ShortCutCopy=1\n"
                                             "\n"
                                             "[pavlon]\n"
                                             "  shortcutcopy=16451\n"
                                             "Unknown=keep me\n"
                                             "ShowBalloon=0\n"
                                             "\n"
                                             "[Later]\n"
                                             "x=y"));
  EXPECT_EQ(ini.ReadShortCutSetting(0), 16451);
  EXPECT_FALSE(ini.ReadBoolSetting(2));
}

// An unreadable file is not treated like a missing one: the answers are -1 and false, not the
// defaults 24643 and true. Writes are dropped without an exception, because building a new file
// from unknown content would lose the user's settings.
TEST_F(Settings, AFileThatCannotBeReadIsNeitherReadNorReplaced) {
  if (geteuid() == 0) {
    // root reads any file; a folder in the file's place cannot be read by anyone
    QDir().mkpath(IniPath());
  } else {
    WriteBytes(IniPath(), "[Pavlon]\nShortCutCopy=5\n");
    chmod(QFile::encodeName(IniPath()).constData(), 0);
  }
  TINIManager& ini = *GetINIManager();
  EXPECT_EQ(ini.ReadShortCutSetting(0), -1);
  EXPECT_FALSE(ini.ReadBoolSetting(2));
  ini.WriteShortCutSetting(0, 7);
  ini.WriteBoolSetting(2, true);
  // The folder made for root must still be a folder, and the plain file of other users still a
  // file.
  EXPECT_EQ(QFileInfo(IniPath()).isDir(), geteuid() == 0);
  EXPECT_EQ(Entries(DataFolder()), QStringList{QStringLiteral("config.ini")});
}

// Switch 0 is not kept in config.ini. ReadBoolSetting(0) and IsAutoStart both answer from whether
// the desktop entry exists, whatever it contains, and turning the switch off deletes it.
TEST_F(Settings, AutostartIsTheDesktopEntry) {
  TINIManager& ini = *GetINIManager();
  EXPECT_FALSE(ini.ReadBoolSetting(0));
  ini.WriteBoolSetting(0, true);
  EXPECT_TRUE(ini.IsAutoStart());
  EXPECT_EQ(ReadBytes(EntryPath()), QByteArray("[Desktop Entry]\nType=Application\nName=Pavlon\n"
                                               "Exec=\"/opt/My Tools/pavlon\" Tray\n"
                                               "TryExec=/opt/My Tools/pavlon\n"));

  // On again replaces what the entry held.
  WriteBytes(EntryPath(), "old");
  // The path is taken from the platform at the moment of enabling, so switching on again after the
  // program has moved repairs the entry.
  System->Executable = QStringLiteral("/usr/bin/pavlon");
  ini.SetAutoStart(true);
  EXPECT_TRUE(ReadBytes(EntryPath()).contains("Exec=\"/usr/bin/pavlon\" Tray\nTryExec=/usr/bin/pavlon\n"));

  // Any entry, even an empty one, is on.
  WriteBytes(EntryPath(), "");
  EXPECT_TRUE(ini.ReadBoolSetting(0));

  ini.WriteBoolSetting(0, false);
  EXPECT_FALSE(QFileInfo::exists(EntryPath()));
  EXPECT_FALSE(ini.IsAutoStart());
  ini.SetAutoStart(false);  // already off: nothing changes, nothing raised
  EXPECT_FALSE(ini.IsAutoStart());
}

// Two layers of escaping apply in turn. Quoting for Exec puts a backslash before a double quote,
// backtick, dollar sign or backslash; the string rule of desktop files then doubles each
// backslash. So one backslash in the path becomes two, then four in the file, and a double quote
// gets two in front. A percent sign is doubled because it starts a field code.
TEST(DesktopExec, PathsAreQuotedAndEscapedForTheExecKey) {
  struct Case {
    QString Path;
    QString Exec;
  };
  const std::vector<Case> cases = {
      {QStringLiteral("/usr/bin/pavlon"), QStringLiteral("\"/usr/bin/pavlon\" Tray")},
      {QStringLiteral("/opt/a b/pavlon"), QStringLiteral("\"/opt/a b/pavlon\" Tray")},
      {QStringLiteral("/opt/say \"hi\"/p"), QStringLiteral("\"/opt/say \\\\\"hi\\\\\"/p\" Tray")},
      {QStringLiteral("/opt/$HOME`x`/p"), QStringLiteral("\"/opt/\\\\$HOME\\\\`x\\\\`/p\" Tray")},
      {QStringLiteral("/opt/back\\slash/p"), QStringLiteral("\"/opt/back\\\\\\\\slash/p\" Tray")},
      {QStringLiteral("/opt/100%/p"), QStringLiteral("\"/opt/100%%/p\" Tray")},
      {QStringLiteral("/opt/한글/p"), QStringLiteral("\"/opt/한글/p\" Tray")},
  };
  for (const Case& c : cases) EXPECT_EQ(DesktopExecLine(c.Path, QStringLiteral("Tray")), c.Exec) << c.Path.toStdString();
}

// GLib's own desktop-entry and Exec parsing takes the entry back apart into
// the same program path and argument, and the entry passes desktop-file-validate.
TEST_F(Settings, DesktopParsersSplitTheExecLineBackIntoPathAndArgument) {
  const QStringList paths = {QStringLiteral("/opt/a b/pavlon"), QStringLiteral("/opt/say \"hi\" 'x'/p"),
                             QStringLiteral("/opt/$HOME`id`;|&/p"), QStringLiteral("/opt/back\\slash\\/p"),
                             QStringLiteral("/opt/100%/p"), QStringLiteral("/opt/한글 폴더/p")};
  // KeyFile undoes the string escapes and shell_parse_argv the quoting, but neither knows field
  // codes, so the script turns %% back into % itself. The parts are joined with NUL, which no path
  // can contain, whereas blanks and quotes can occur in them.
  const QString script = QStringLiteral(
      "import sys, gi\n"
      "gi.require_version('GLib', '2.0')\n"
      "from gi.repository import GLib\n"
      "k = GLib.KeyFile()\n"
      "k.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)\n"
      "ok, argv = GLib.shell_parse_argv(k.get_string('Desktop Entry', 'Exec').replace('%%', '%'))\n"
      "argv.append(k.get_string('Desktop Entry', 'TryExec'))\n"
      "sys.stdout.buffer.write('\\0'.join(argv).encode('utf-8'))\n");
  for (const QString& path : paths) {
    ASSERT_TRUE(GetPlatform().AutoStart->Enable(path, QStringLiteral("Tray")));
    const QByteArray argv = RunProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, EntryPath()});
    // TryExec names the same file, so the entry goes quiet once it is removed.
    EXPECT_EQ(QString::fromUtf8(argv), path + QChar(0) + QStringLiteral("Tray") + QChar(0) + path) << path.toStdString();
    // and the desktop's own checker finds nothing wrong with the entry
    EXPECT_EQ(RunProgram(QStringLiteral("/usr/bin/desktop-file-validate"), {EntryPath()}), QByteArray())
        << path.toStdString() << "\n" << ReadBytes(EntryPath()).toStdString();
  }
}

// The last line here has no line end, so one must be added before the new key, or the file would
// read k=1j=2. It is CRLF because the first line uses CRLF.
TEST(ProfileFile, NewSectionsAndKeysFollowTheFilesLineEnds) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/p.ini");
  WriteBytes(path, "[A]\r\nk=1");
  TProfileFile file(path);
  file.WriteString(QStringLiteral("A"), QStringLiteral("j"), QStringLiteral("2"));
  file.WriteString(QStringLiteral("B"), QStringLiteral("k"), QStringLiteral("3"));
  EXPECT_EQ(ReadBytes(path), QByteArray("[A]\r\nk=1\r\nj=2\r\n[B]\r\nk=3\r\n"));
  EXPECT_EQ(file.ReadString(QStringLiteral("b"), QStringLiteral("K"), {}), QStringLiteral("3"));
  EXPECT_EQ(file.ReadString(QStringLiteral("C"), QStringLiteral("k"), QStringLiteral("none")), QStringLiteral("none"));
  // A line feed inside a value would start a new line in the file, so the write throws before
  // anything on disk changes.
  EXPECT_THROW(file.WriteString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("two\nlines")), EProfileError);
  EXPECT_EQ(ReadBytes(path), QByteArray("[A]\r\nk=1\r\nj=2\r\n[B]\r\nk=3\r\n"));
}

// The file is read once, and again only once it changed on disk: by
// another program (in place, at the same size, or replaced), or by a write.
TEST(ProfileFile, IsReadAgainOnlyWhenItChangedOnDisk) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/p.ini");
  WriteBytes(path, "[Pavlon]\r\nShowBalloon=1\r\n[Keys]\r\nxterm=ctrl+shift+c\r\n");
  TProfileFile file(path);
  const QString section = QStringLiteral("Pavlon"), key = QStringLiteral("ShowBalloon");
  // Two hundred lookups, by key and by section, must cost a single read of the file.
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(file.ReadInteger(section, key, -1), 1);
    EXPECT_EQ(file.ReadSection(QStringLiteral("keys")).size(), 1);
  }
  EXPECT_EQ(file.Reads(), 1);

  const struct {
    const char* What;
    std::function<void()> Change;
    int Value;
  } changes[] = {
      {"rewritten in place at the same size",
       [&] {
         // [Pavlon] with its CRLF takes 10 bytes and ShowBalloon= another 12, so offset 22 is the
         // digit. Overwriting it leaves the size as it was, so a check of size alone would miss
         // the change.
         QFile f(path);
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         ASSERT_TRUE(f.seek(22));
         f.write("7");
       },
       7},
      {"replaced by another file", [&] { WriteFileAtomic(path, "[Pavlon]\nShowBalloon=42\n"); }, 42},
      {"written through the same object", [&] { file.WriteInteger(section, key, 5); }, 5},
      {"removed", [&] { QFile::remove(path); }, -1},
      {"made again", [&] { WriteBytes(path, "[pavlon]\nshowballoon=9"); }, 9},
  };
  int reads = file.Reads();
  for (const auto& c : changes) {
    SCOPED_TRACE(c.What);
    c.Change();
    EXPECT_EQ(file.ReadInteger(section, key, -1), c.Value);
    EXPECT_EQ(file.ReadInteger(section, key, -1), c.Value);
    // Of the two lookups above, the first reads the file again and the second answers from memory,
    // so the count rises by exactly one. That holds for the removed file too: its absence is
    // remembered as well.
    EXPECT_EQ(file.Reads(), ++reads);
  }
}

// A refused file throws, so the caller gets neither the 0 it holds nor the default 1 and can tell
// this case from a missing file.
TEST(ProfileFile, ALinkOrAnotherUsersFileIsNotRead) {
  QTemporaryDir dir;
  const QString real = dir.path() + QStringLiteral("/elsewhere.ini"), path = dir.path() + QStringLiteral("/p.ini");
  WriteBytes(real, "[Pavlon]\nShowBalloon=0\n");
  ASSERT_EQ(symlink(QFile::encodeName(real).constData(), QFile::encodeName(path).constData()), 0);
  TProfileFile linked(path);
  EXPECT_THROW(linked.ReadInteger(QStringLiteral("Pavlon"), QStringLiteral("ShowBalloon"), 1), EProfileError);
  // Giving a file to another user takes root rights, so the second half runs for root alone.
  if (geteuid() != 0) return;
  QFile::remove(path);
  WriteBytes(path, "[Pavlon]\nShowBalloon=0\n");
  ASSERT_EQ(chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
  TProfileFile foreign(path);
  EXPECT_THROW(foreign.ReadInteger(QStringLiteral("Pavlon"), QStringLiteral("ShowBalloon"), 1), EProfileError);
}

class DataFolder : public TPlatformTest {};

// The folder name is the program's file name without its last extension, with letter case kept:
// a.exe.exe gives a.exe, and Tool stays Tool. The executable changes between rounds, so the name
// has to be worked out at each call.
TEST_F(DataFolder, IsTheExecutableBaseNameUnderTheDataHome) {
  const struct {
    const char* Executable;
    const char* Folder;
  } cases[] = {{"/opt/p/Pavlon.exe", "Pavlon"},         {"/opt/p/a.exe.exe", "a.exe"},
               {"/opt/p/Tool", "Tool"},                 {"/usr/bin/pavlon", "pavlon"},
               {"/opt/p/x.tar.gz", "x.tar"},            {"/opt/p/Pavlon.EXE.exe", "Pavlon.EXE"},
               // Only the last extension goes, however often it repeats.
               {"/opt/p/pavlon.v2.v2", "pavlon.v2"},    {"/opt/p/clip.0.0", "clip.0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Executable);
    System->Executable = QString::fromUtf8(c.Executable);
    const QString expected = System->AppData + QLatin1Char('/') + QString::fromUtf8(c.Folder) + QLatin1Char('/');
    // The expected names all differ, so each folder is still absent here and the call below must
    // be what creates it.
    ASSERT_FALSE(QDir(expected).exists());
    EXPECT_EQ(TINIManager::GetDataFolder(), expected);
    ASSERT_TRUE(QDir(expected).exists());
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(expected).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(TINIManager::GetDataFolder(), expected) << "a second call finds the same folder";
  }
}
}  // namespace

namespace {

// Enabled follows the integer rule, so yes is no number and leaves history off. Limit is held
// between 1 and 100000: 0 and -7 give 1, 99999999 gives 100000, while abc gives the default 1000.
// An Ignore key with nothing after it means an empty list; just a missing key brings the default
// one. Names are trimmed, blanks dropped, and repeats removed without regard to case, the first
// spelling staying, so Zenity outlives ZENITY.
TEST_F(Settings, HistoryIsOffUnlessTheSectionSaysSo) {
  TINIManager& ini = *GetINIManager();
  EXPECT_EQ(ini.ReadHistorySettings(), THistorySettings());
  EXPECT_FALSE(ini.ReadHistorySettings().Enabled);
  EXPECT_TRUE(ini.ReadHistorySettings().Ignore.contains(QStringLiteral("keepassxc")));
  EXPECT_FALSE(QFileInfo::exists(IniPath()));  // reading writes nothing

  struct Case {
    const char* Section;
    bool Enabled;
    int Limit;
    std::optional<QStringList> Ignore;  // none: the defaults
  };
  const std::vector<Case> cases = {
      {"[History]\r\nEnabled=1\r\n", true, 1000, std::nullopt},
      {"[history]\r\nenabled=1\r\nlimit=3\r\n", true, 3, std::nullopt},
      {"[History]\r\nEnabled=0\r\nLimit=5\r\n", false, 5, std::nullopt},
      {"[History]\r\nEnabled=yes\r\n", false, 1000, std::nullopt},
      {"[History]\r\nEnabled=1\r\nLimit=abc\r\n", true, 1000, std::nullopt},
      {"[History]\r\nEnabled=1\r\nLimit=0\r\n", true, 1, std::nullopt},
      {"[History]\r\nEnabled=1\r\nLimit=-7\r\n", true, 1, std::nullopt},
      {"[History]\r\nEnabled=1\r\nLimit=99999999\r\n", true, 100000, std::nullopt},
      {"[History]\r\nEnabled=1\r\nIgnore=\r\n", true, 1000, QStringList()},
      {"[History]\r\nIgnore= Zenity , ,xclip,ZENITY,\r\n", false, 1000, QStringList{"Zenity", "xclip"}},
      {"[Pavlon]\r\nEnabled=1\r\n", false, 1000, std::nullopt},
  };
  for (const Case& c : cases) {
    WriteBytes(IniPath(), QByteArray(c.Section));
    // The same manager object serves every round, so it must notice that the file was rewritten.
    const THistorySettings read = ini.ReadHistorySettings();
    EXPECT_EQ(read.Enabled, c.Enabled) << c.Section;
    EXPECT_EQ(read.Limit, c.Limit) << c.Section;
    EXPECT_EQ(read.Ignore, c.Ignore.value_or(THistorySettings::DefaultIgnore())) << c.Section;
  }
}

TEST_F(Settings, HistoryIsWrittenInItsOwnSectionBesideTheOthers) {
  WriteBytes(IniPath(), QByteArray("[Pavlon]\r\nShowBalloon=0\r\n; mine\r\n"));
  TINIManager& ini = *GetINIManager();
  THistorySettings settings;
  settings.Enabled = true;
  settings.Limit = 250000;  // out of range: the highest is written
  // Names are trimmed on writing, and the one with a line feed is left out, as it would split the
  // Ignore line in two.
  settings.Ignore = {QStringLiteral(" keepassxc "), QStringLiteral("a\nb"), QStringLiteral("Zenity")};
  ini.WriteHistorySettings(settings);
  EXPECT_EQ(ReadBytes(IniPath()), QByteArray("[Pavlon]\r\nShowBalloon=0\r\n; mine\r\n[History]\r\nEnabled=1\r\n"
                                             "Limit=100000\r\nIgnore=keepassxc,Zenity\r\n"));
  // Reading back gives the stored form, not what was passed in: 100000 and two names.
  const THistorySettings read = ini.ReadHistorySettings();
  EXPECT_TRUE(read.Enabled);
  EXPECT_EQ(read.Limit, 100000);
  EXPECT_EQ(read.Ignore, (QStringList{QStringLiteral("keepassxc"), QStringLiteral("Zenity")}));
  EXPECT_FALSE(ini.ReadBoolSetting(2));
}

}  // namespace
