// The command line: which arguments make a client command, which are refused,
// and the one-line form --list prints.
#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace {
using TAction = TCommandLine::TAction;
}

TEST(CommandLine, ArgumentsGiveTheirCommand) {
  struct Case {
    QStringList Args;
    TAction Action;
    int Number;
  } cases[] = {
      {{}, TAction::Run, 0},
      {{"Tray"}, TAction::Run, 0},  // the autostart entry's word changes nothing
      {{"--list"}, TAction::List, 0},
      {{"--show"}, TAction::Show, 0},
      {{"--paste", "3"}, TAction::Paste, 3},
      {{"--paste=12"}, TAction::Paste, 12},
      {{"--copy", "1"}, TAction::Copy, 1},
      {{"--cut", "007"}, TAction::Cut, 7},
      {{"Tray", "--paste", "2"}, TAction::Paste, 2},
      {{"--paste", "999999999"}, TAction::Paste, 999999999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args.join(' ').toStdString());
    const TCommandLine cmd = ParseCommandLine(c.Args);
    EXPECT_EQ(cmd.Action, c.Action);
    EXPECT_EQ(cmd.ClipNumber, c.Number);
    EXPECT_TRUE(cmd.Error.isEmpty());
  }
}

TEST(CommandLine, UnusableArgumentsAreRefusedWithAMessage) {
  const QStringList cases[] = {
      {"--paste"},                 // no number
      {"--paste", "0"},            // numbers start at 1
      {"--paste", "-1"},
      {"--paste", "+1"},
      {"--paste", "1.5"},
      {"--paste", "３"},           // a full-width digit is not a number here
      {"--paste", "1234567890"},  // would overflow
      {"--paste="},
      {"--copy", "two"},
      {"--list=1"},
      {"--list", "--show"},       // one command at a time
      {"--paste", "1", "--cut", "2"},
  };
  for (const QStringList& args : cases) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const TCommandLine cmd = ParseCommandLine(args);
    EXPECT_EQ(cmd.Action, TAction::Error);
    EXPECT_FALSE(cmd.Error.isEmpty());
    EXPECT_FALSE(cmd.IsRemote());
  }
}

TEST(CommandLine, UnknownOptionsAreCollectedNotTakenForCommands) {
  const TCommandLine cmd = ParseCommandLine({"--frobnicate", "Tray", "-x"});
  EXPECT_EQ(cmd.Action, TAction::Run);
  EXPECT_EQ(cmd.Unknown, (QStringList{"--frobnicate", "-x"}));
}

TEST(CommandLine, ListLinesAreOneLineCutAt200Characters) {
  const QString emoji = QString::fromUtf8("😀");  // two UTF-16 units
  struct Case {
    const char* Name;
    int Number;
    QString Type, Text, Expected;
  } cases[] = {
      {"plain", 1, "text", "hello", "1\ttext\thello"},
      {"bitmap", 7, "bitmap", "", "7\tbitmap\t"},
      {"line breaks and tabs", 2, "text", "a\r\nb\nc\rd\te", "2\ttext\ta b c d e"},
      {"other controls", 3, "text", QString("x") + QChar(0x1B) + QChar(0x85) + QChar(0x2028) + "y", "3\ttext\tx   y"},
      {"Korean kept", 4, "text", QString::fromUtf8("안녕 하세요"), QString::fromUtf8("4\ttext\t안녕 하세요")},
      {"cut at 200", 5, "text", QString(250, 'a'), "5\ttext\t" + QString(200, 'a')},
      {"a pair at the cut is left out whole", 6, "text", QString(199, 'a') + emoji + "b", "6\ttext\t" + QString(199, 'a')},
      {"a pair before the cut is kept", 8, "text", QString(198, 'a') + emoji + "b", "8\ttext\t" + QString(198, 'a') + emoji},
      {"CR LF counts once", 9, "text", QString(199, 'a') + "\r\nb", "9\ttext\t" + QString(199, 'a') + " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(FormatListLine(c.Number, c.Type, c.Text), c.Expected);
  }
}
