// Which keys make the focused program copy, cut and paste.
#include <gtest/gtest.h>

#include <QFile>

#include "clipboard/ProgramKeys.h"
#include "diag/OperationLog.h"
#include "store/umgrIni.h"
#include "tests/support/RecordingPlatform.h"

// Readable failures (found by the test framework beside the types).
void PrintTo(const TKeyChoice& c, std::ostream* os) {
  *os << "{key " << c.Key << (c.FromPrimary ? ", from PRIMARY" : "") << (c.AlsoPrimary ? ", also PRIMARY" : "") << "}";
}
void PrintTo(const TProgramKeys& k, std::ostream* os) {
  *os << "{copy " << k.Copy << ", paste " << k.Paste << ", cut " << k.Cut << (k.Terminal ? ", terminal" : "") << "}";
}

namespace {

// A shortcut is one number: modifier flags combined with a key code, which for a letter is its
// capital.
constexpr TShortCut CtrlC = scCtrl | 'C', CtrlX = scCtrl | 'X', CtrlV = scCtrl | 'V';
constexpr TShortCut CtrlShiftC = scCtrl | scShift | 'C', CtrlShiftV = scCtrl | scShift | 'V';
// 0x2D is what the text "Ins" in a user line reads as; the line ",Shift+Ins" is expected to give
// exactly this value.
constexpr TShortCut ShiftIns = scShift | 0x2D;

// The instance comes first and the class second, as in the two strings of X11's WM_CLASS.
TWindowClass Window(const char* instance, const char* cls) {
  return {QString::fromLatin1(instance), QString::fromLatin1(cls)};
}

TEST(ProgramKeyTable, FindsProgramsByInstanceOrClassWhateverTheCase) {
  const TProgramKeyTable table;
  const TProgramKeys terminal{CtrlShiftC, CtrlShiftV, true};
  const TProgramKeys selecting{0, ShiftIns, true};
  const struct {
    TWindowClass Window;
    std::optional<TProgramKeys> Expected;
  } cases[] = {
      {Window("xfce4-terminal", "Xfce4-terminal"), terminal},
      {Window("gnome-terminal-server", "Gnome-terminal"), terminal},
      {Window("konsole", "konsole"), terminal},
      {Window("Alacritty", "Alacritty"), terminal},
      {Window("st", "st-256color"), terminal},
      {Window("", "ORG.WEZFURLONG.WEZTERM"), terminal},  // by the class alone
      {Window("xterm", "XTerm"), selecting},
      {Window("x-terminal-emulator", "XTerm"), selecting},  // started under another name
      {Window("uxterm", "UXTerm"), selecting},
      {Window("urxvt", "URxvt"), selecting},
      {Window("emacs", "Emacs"), TProgramKeys{scAlt | 'W', scCtrl | 'Y', false, scCtrl | 'W'}},
      {Window("gvim", "Gvim"), TProgramKeys{0, ShiftIns, false}},
      {Window("gedit", "Gedit"), std::nullopt},
      {Window("", ""), std::nullopt},
      {Window("xterm-like", "NotXTerm"), std::nullopt},  // names are whole names
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Window.Instance.toStdString() + "/" + c.Window.Class.toStdString());
    EXPECT_EQ(table.Find(c.Window), c.Expected);
  }
}

// On Wayland the focused program is known by its app id alone, which stands
// for both names.
TEST(ProgramKeyTable, FindsTerminalsByTheirWaylandAppIds) {
  const TProgramKeyTable table;
  const TProgramKeys terminal{CtrlShiftC, CtrlShiftV, true};
  const TProgramKeys selecting{0, ShiftIns, true};
  const struct {
    const char* AppId;
    std::optional<TProgramKeys> Expected;
  } cases[] = {
      {"foot", terminal},
      {"footclient", terminal},
      {"kitty", terminal},
      {"Alacritty", terminal},
      {"xfce4-terminal", terminal},
      {"org.gnome.Terminal", terminal},
      {"org.gnome.Console", terminal},
      {"org.gnome.zbrown.KingsCross", terminal},
      {"org.kde.konsole", terminal},
      {"com.gexperts.Tilix", terminal},
      {"org.wezfurlong.wezterm", terminal},
      {"XTerm", selecting},  // under XWayland: its X11 class
      {"URxvt", selecting},
      {"org.gnome.TextEditor", std::nullopt},
      {"org.gnome", std::nullopt},
      {"org.kde.konsole.extra", std::nullopt},  // names are whole names
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.AppId);
    // The app id is passed as instance and as class, so Wayland needs no lookup of its own.
    EXPECT_EQ(table.Find(Window(c.AppId, c.AppId)), c.Expected);
  }
  EXPECT_EQ(table.Choose(TKeyAction::Copy, Window("org.gnome.Terminal", "org.gnome.Terminal")), TKeyChoice{CtrlShiftC});
  // Key 0 with the first flag set: nothing is pressed and the selection is read from PRIMARY.
  EXPECT_EQ(table.Choose(TKeyAction::Copy, Window("XTerm", "XTerm")), (TKeyChoice{0, true, false}));
}

TEST(ProgramKeyTable, ChoosesTheKeysOfEachAction) {
  TProgramKeyTable table;
  // A line's value is the copy key, a comma and the paste key; the blank after the comma is
  // accepted.
  ASSERT_TRUE(table.AddLine("Emacs", "Alt+W, Ctrl+Y"));
  // The copy key may be left out, which stands for copying by selection. Leaving out the paste key
  // makes a line unusable, as UnusableLinesChangeNothing shows.
  ASSERT_TRUE(table.AddLine("mlterm", ",Shift+Ins"));
  const struct {
    TWindowClass Window;
    TKeyAction Action;
    // The fields are the key, whether to read PRIMARY instead of sending a key, and whether to
    // fill PRIMARY too. xterm needs the last one because its Shift+Ins pastes PRIMARY. A program
    // found in the table has no cut key of its own, so Cut gives the same choice as Copy: Alt+W
    // for Emacs.
    TKeyChoice Expected;
  } cases[] = {
      {Window("gedit", "Gedit"), TKeyAction::Copy, {CtrlC}},
      {Window("gedit", "Gedit"), TKeyAction::Cut, {CtrlX}},
      {Window("gedit", "Gedit"), TKeyAction::Paste, {CtrlV}},
      {Window("", ""), TKeyAction::Paste, {CtrlV}},  // focus unknown
      {Window("xfce4-terminal", "Xfce4-terminal"), TKeyAction::Copy, {CtrlShiftC}},
      {Window("xfce4-terminal", "Xfce4-terminal"), TKeyAction::Cut, {CtrlShiftC}},  // no cut in a terminal
      {Window("xfce4-terminal", "Xfce4-terminal"), TKeyAction::Paste, {CtrlShiftV}},
      {Window("xterm", "XTerm"), TKeyAction::Copy, {0, true, false}},
      {Window("xterm", "XTerm"), TKeyAction::Cut, {0, true, false}},
      {Window("xterm", "XTerm"), TKeyAction::Paste, {ShiftIns, false, true}},
      {Window("emacs", "Emacs"), TKeyAction::Copy, {scAlt | 'W'}},
      {Window("emacs", "Emacs"), TKeyAction::Cut, {scAlt | 'W'}},
      {Window("emacs", "Emacs"), TKeyAction::Paste, {scCtrl | 'Y'}},
      {Window("mlterm", "mlterm"), TKeyAction::Copy, {0, true, false}},
      {Window("mlterm", "mlterm"), TKeyAction::Paste, {ShiftIns, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Window.Instance.toStdString() + " action " + std::to_string(int(c.Action)));
    EXPECT_EQ(table.Choose(c.Action, c.Window), c.Expected);
  }
}

// Editors with keys of their own: emacs copies with M-w, kills with C-w and
// yanks with C-y; gvim's Visual selection is PRIMARY, and Shift+Insert puts
// it in. A [Keys] line still wins, and without a cut key of its own a cut
// copies.
TEST(ProgramKeyTable, EditorsWithKeysOfTheirOwn) {
  const TProgramKeyTable builtIn;
  TProgramKeyTable overridden;
  ASSERT_TRUE(overridden.AddLine("emacs", "Ctrl+Insert,Shift+Insert"));
  ASSERT_TRUE(overridden.AddLine("Gvim", "Ctrl+C,Ctrl+V"));  // mswin.vim's keys
  constexpr TShortCut CtrlIns = scCtrl | 0x2D;
  const struct {
    const TProgramKeyTable& Table;
    TWindowClass Window;
    TKeyAction Action;
    TKeyChoice Expected;
  } cases[] = {
      {builtIn, Window("emacs", "Emacs"), TKeyAction::Copy, {scAlt | 'W'}},
      {builtIn, Window("emacs", "Emacs"), TKeyAction::Cut, {scCtrl | 'W'}},
      {builtIn, Window("emacs", "Emacs"), TKeyAction::Paste, {scCtrl | 'Y'}},
      {builtIn, Window("emacs", "emacs"), TKeyAction::Cut, {scCtrl | 'W'}},  // the Wayland app id
      {builtIn, Window("gvim", "Gvim"), TKeyAction::Copy, {0, true, false}},
      {builtIn, Window("gvim", "Gvim"), TKeyAction::Cut, {0, true, false}},
      {builtIn, Window("gvim", "Gvim"), TKeyAction::Paste, {ShiftIns, false, true}},
      {overridden, Window("emacs", "Emacs"), TKeyAction::Copy, {CtrlIns}},
      {overridden, Window("emacs", "Emacs"), TKeyAction::Cut, {CtrlIns}},
      {overridden, Window("emacs", "Emacs"), TKeyAction::Paste, {ShiftIns}},
      {overridden, Window("gvim", "Gvim"), TKeyAction::Copy, {CtrlC}},
      {overridden, Window("gvim", "Gvim"), TKeyAction::Paste, {CtrlV}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Window.Instance.toStdString() + " action " + std::to_string(int(c.Action)));
    EXPECT_EQ(c.Table.Choose(c.Action, c.Window), c.Expected);
  }
  EXPECT_FALSE(builtIn.IsTerminal(Window("emacs", "Emacs")));
  EXPECT_FALSE(builtIn.IsTerminal(Window("gvim", "Gvim")));
}

TEST(ProgramKeyTable, UserLinesOverrideBuiltInOnesByEitherName) {
  TProgramKeyTable table;
  // xterm set up to copy to the clipboard itself, named by its class.
  ASSERT_TRUE(table.AddLine("XTERM", "Ctrl+Shift+C,Ctrl+Shift+V"));
  // A terminal of its own kind reached by its instance name.
  ASSERT_TRUE(table.AddLine("myterm", "Alt+C,Alt+V"));
  // The built-in entry for xterm would give key 0 from PRIMARY here, so this result can come from
  // the user line alone.
  EXPECT_EQ(table.Choose(TKeyAction::Copy, Window("xterm", "XTerm")), TKeyChoice{CtrlShiftC});
  EXPECT_EQ(table.Choose(TKeyAction::Paste, Window("xterm", "XTerm")), TKeyChoice{CtrlShiftV});
  // A user line found by the instance beats the built-in entry that the class would give.
  EXPECT_EQ(table.Choose(TKeyAction::Paste, Window("myterm", "Xfce4-terminal")), TKeyChoice{scAlt | 'V'});
  // With no user line for either name, the built-in entry is reached through the class.
  EXPECT_EQ(table.Choose(TKeyAction::Paste, Window("other", "Xfce4-terminal")), TKeyChoice{CtrlShiftV});
  // Both names on user lines: the instance is the nearer name.
  ASSERT_TRUE(table.AddLine("classy", "Alt+1,Alt+2"));
  // "myterm" and "classy" each have a line now: the instance's Alt+V wins over the class's Alt+2.
  EXPECT_EQ(table.Choose(TKeyAction::Paste, Window("myterm", "classy")), TKeyChoice{scAlt | 'V'});
  EXPECT_EQ(table.Choose(TKeyAction::Paste, Window("plain", "classy")), TKeyChoice{scAlt | '2'});
}

TEST(ProgramKeyTable, UnusableLinesChangeNothing) {
  // The last three rows are well formed but refused because of the program they name. One control
  // character key, in the copy or the paste place, is enough to lose the whole line: nothing is
  // kept of "Ctrl+C,Ctrl+Shift+V".
  const struct {
    const char* Name;
    const char* Value;
  } lines[] = {
      {"prog", ""},
      {"prog", "Ctrl+Shift+C"},                      // one key only
      {"prog", "Ctrl+Shift+C,Ctrl+Shift+V,Ctrl+Z"},  // three
      {"prog", "Ctrl+Shift+C,"},                     // no paste key
      {"prog", ","},
      {"prog", "Hyper+C,Ctrl+V"},  // not a shortcut text
      {"prog", "Ctrl+Shift+C,Ctrl+Shift+"},
      {"prog", "Ctrl+Shift+C,Ctrl+Shift+Ctrl"},  // a modifier is no key
      {"prog", "C++,V"},
      {"  ", "Ctrl+Shift+C,Ctrl+Shift+V"},  // no name
      // Control characters into a known terminal, by either of its names.
      {"xfce4-terminal", "Ctrl+C,Ctrl+Shift+V"},
      {"XTerm", "Ctrl+Shift+C,Ctrl+V"},
      {"konsole", "Ctrl+Alt+X,Ctrl+Shift+V"},
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(std::string(line.Name) + "=" + line.Value);
    // A new table for each line, so that a line accepted by mistake cannot affect the rows after
    // it.
    TProgramKeyTable table;
    // An untouched table serves as the reference: after a refused line, Find must still answer as
    // it does here.
    const TProgramKeyTable builtIn;
    EXPECT_FALSE(table.AddLine(QString::fromLatin1(line.Name), QString::fromLatin1(line.Value)));
    for (const TWindowClass& w : {Window("prog", "Prog"), Window("xfce4-terminal", "x"), Window("xterm", "XTerm"),
                                  Window("konsole", "konsole")})
      EXPECT_EQ(table.Find(w), builtIn.Find(w));
  }
  // A repeated name: the first line counts.
  TProgramKeyTable table;
  EXPECT_TRUE(table.AddLine("prog", "Alt+C,Alt+V"));
  // Names are compared without regard to case here too, so PROG repeats prog and is refused.
  EXPECT_FALSE(table.AddLine("PROG", "Alt+X,Alt+Y"));
  EXPECT_EQ(table.Choose(TKeyAction::Paste, Window("prog", "")), TKeyChoice{scAlt | 'V'});
}

// Whatever the user lines say, a window the table knows as a terminal never
// gets Ctrl+C, Ctrl+X or Ctrl+V.
TEST(ProgramKeyTable, NoActionSendsAControlCharacterToAKnownTerminal) {
  const TProgramKeyTable builtIn;
  TProgramKeyTable table;
  // Accepted: the names are no terminals the table knows...
  ASSERT_TRUE(table.AddLine("myprog", "Ctrl+C,Ctrl+V"));
  // Adding Alt does not take a key out of the rule: Ctrl+Alt+C still counts as a control character
  // key.
  ASSERT_TRUE(table.AddLine("legacy", "Ctrl+Alt+C,Ctrl+Alt+V"));
  // ...but windows whose other name is one.
  const TWindowClass windows[] = {Window("myprog", "XTerm"), Window("legacy", "Xfce4-terminal"),
                                  Window("myprog", "kitty"), Window("xterm", "myprog")};
  // In each window one name has a user line and the other is a known terminal, in both orders. The
  // line has to give way whichever of the two names it belongs to.
  for (const TWindowClass& w : windows)
    for (TKeyAction action : {TKeyAction::Copy, TKeyAction::Cut, TKeyAction::Paste}) {
      SCOPED_TRACE(w.Instance.toStdString() + "/" + w.Class.toStdString() + " action " + std::to_string(int(action)));
      // Checked first, because the expectations below mean something only for a window the table
      // takes for a terminal.
      ASSERT_TRUE(table.IsTerminal(w));
      const TKeyChoice choice = table.Choose(action, w);
      EXPECT_FALSE(IsControlCharacterKey(choice.Key));
      // For "myprog" with class XTerm, Copy must give key 0 from PRIMARY, just as if the user line
      // were not there.
      EXPECT_EQ(choice, builtIn.Choose(action, w));  // the terminal's own keys
    }
  // Elsewhere the line is taken as written.
  EXPECT_EQ(table.Choose(TKeyAction::Copy, Window("myprog", "Myprog")), TKeyChoice{CtrlC});
}

// The rule covers C, X and V with Ctrl and without Shift, whether or not Alt is held. A terminal
// turns Ctrl+C into an interrupt instead of a copy. Ctrl+Z is outside the rule, and so is 0, the
// value for no key.
TEST(ProgramKeyTable, ControlCharacterKeys) {
  const struct {
    TShortCut Key;
    bool Control;
  } cases[] = {
      {CtrlC, true}, {CtrlX, true}, {CtrlV, true}, {scCtrl | scAlt | 'C', true},
      {CtrlShiftC, false}, {CtrlShiftV, false}, {scCtrl | 'Z', false}, {scAlt | 'C', false}, {'C', false},
      {ShiftIns, false}, {0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsControlCharacterKey(c.Key), c.Control) << c.Key;
}

// The table as config.ini's [Keys] section extends it.
class ProgramKeysConfig : public TPlatformTest {
protected:
  // Replaces the whole file. The file object closes when the function returns, so the bytes are
  // written out before the test asks for any key.
  void WriteConfig(const QByteArray& bytes) {
    QFile f(GetINIManager()->FileName());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  // Picks out the rows with code -23, the code under which an unusable line is logged.
  QStringList LogMessages() {
    QStringList messages;
    for (int i = 0; i < GetOperationLog().RowCount(); ++i)
      if (GetOperationLog().Row(i).Code == -23) messages << GetOperationLog().Row(i).Message;
    return messages;
  }
};

TEST_F(ProgramKeysConfig, ReadsTheKeysSectionAndLogsEachUnusableLineOnce) {
  // The lines mix forms the reader must accept: a comment, an empty copy key, blanks around the
  // equals sign and a value in quotes. "broken" has one key and is the single unusable line.
  WriteConfig("[Pavlon]\r\nShortCutCopy=24643\r\n[Keys]\r\n; a comment\r\nmlterm=,Shift+Ins\r\n"
              "broken=Ctrl+Shift+C\r\nXTerm = \"Ctrl+Shift+C,Ctrl+Shift+V\"\r\n[Other]\r\nfoo=Alt+C,Alt+V\r\n");
  // Starts from an empty log, so that the row count below covers just the lookups of this test.
  FreeOperationLog();
  // The focused window is set by hand; ChooseFocusedKeys takes the program from it.
  Focus->Window = Window("mlterm", "mlterm");
  EXPECT_EQ(ChooseFocusedKeys(TKeyAction::Paste), (TKeyChoice{ShiftIns, false, true}));
  Focus->Window = Window("xterm", "XTerm");
  EXPECT_EQ(ChooseFocusedKeys(TKeyAction::Copy), TKeyChoice{CtrlShiftC});
  Focus->Window = Window("foo", "Foo");  // another section's line is no program
  EXPECT_EQ(ChooseFocusedKeys(TKeyAction::Copy), TKeyChoice{CtrlC});
  // Three lookups have used the table by now, yet the line is reported once. The text says in
  // Korean that a line of [Keys] could not be used and was ignored, then quotes the line.
  EXPECT_EQ(LogMessages(), QStringList{QStringLiteral(
                               "config.ini [Keys] 의 줄을 사용할 수 없어 무시하였습니다 : broken=Ctrl+Shift+C")});
  ASSERT_EQ(GetOperationLog().RowCount(), 1);
  EXPECT_EQ(GetOperationLog().Row(0).Kind, 4);

  // An edited file is read again at the next use, without a restart.
  WriteConfig("[Keys]\nmlterm=Ctrl+Shift+Ins,Shift+Ins\n");
  Focus->Window = Window("mlterm", "mlterm");
  EXPECT_EQ(ChooseFocusedKeys(TKeyAction::Copy), TKeyChoice{scCtrl | scShift | 0x2D});
  // The new file has no unusable line, so reading it again adds no message to the one already
  // there.
  EXPECT_EQ(LogMessages().size(), 1);
}

TEST_F(ProgramKeysConfig, SettingsWritesKeepTheKeysSectionByteForByte) {
  // The section holds what a parse and rewrite would lose: leading blanks, a trailing comment, a
  // line without an equals sign and an empty line.
  const QByteArray keys = "[Keys]\r\n  MLterm = ,Shift+Ins ; mine\r\nbroken\r\n\r\n";
  WriteConfig("[Pavlon]\r\nShortCutCopy=24643\r\n" + keys + "[Tail]\r\nx=1");
  // Two different settings are written, so the file is changed twice around the [Keys] section.
  GetINIManager()->WriteShortCutSetting(0, 0xC031);
  GetINIManager()->WriteBoolSetting(2, false);
  QFile f(GetINIManager()->FileName());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_TRUE(bytes.contains("\r\n" + keys + "[Tail]\r\nx=1")) << bytes.toStdString();
  // Shows that the write did reach the file; otherwise the section could be unchanged simply
  // because nothing was written.
  EXPECT_EQ(GetINIManager()->ReadShortCutSetting(0), 0xC031);
}

TEST_F(ProgramKeysConfig, WithoutAFileTheBuiltInTableServes) {
  Focus->Window = Window("kitty", "kitty");
  EXPECT_EQ(ChooseFocusedKeys(TKeyAction::Paste), TKeyChoice{CtrlShiftV});
  EXPECT_FALSE(QFile::exists(GetINIManager()->FileName()));  // reading creates nothing
}

}  // namespace
