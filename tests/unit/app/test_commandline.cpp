#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace {
// Decodes the literals as UTF-8, so a non-ASCII argument such as the full-width digit reaches the
// parser as one character. The program's own name is not part of the list, and an empty list means
// a start without arguments.
QStringList Args(std::initializer_list<const char*> list) {
  QStringList out;
  for (const char* a : list) out << QString::fromUtf8(a);
  return out;
}
}  // namespace

TEST(CommandLine, RequestsAndIgnoredWords) {
  struct Case {
    // The array behind this list lives as long as cases does, because the row is initialised in
    // place from braces. A Case copied out of the function would point at a dead array.
    std::initializer_list<const char*> Arguments;
    TCommand Command;
  } cases[] = {
      {{}, TCommand::Start},
      {{"Tray"}, TCommand::Start},
      {{" Tray"}, TCommand::Start},  // the autostart entry's word, space and all
      {{"-"}, TCommand::Start},
      {{"--", "--nonsense"}, TCommand::Start},  // after "--" nothing is an option
      {{"--help"}, TCommand::Help},
      {{"-h"}, TCommand::Help},
      {{"--version"}, TCommand::Version},
      {{"Tray", "--version"}, TCommand::Version},
      {{"--version", "--help"}, TCommand::Help},  // help outranks the version
  };
  for (const Case& c : cases) {
    const QStringList args = Args(c.Arguments);
    // The bar keeps neighbouring arguments apart in a failure message, where a space would hide
    // the difference between "Tray" and " Tray".
    SCOPED_TRACE(args.join(QLatin1Char('|')).toStdString());
    const TCommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.Command, c.Command);
    EXPECT_TRUE(line.Error.isEmpty()) << line.Error.toStdString();
  }
}

// Options match whole and case-sensitively: "-hv" is not split into -h and -v, and "--Help" is
// unknown. An unknown option is quoted without its value, so "--frob=1" is reported as '--frob'. A
// valid --help earlier on the line does not suppress the error.
TEST(CommandLine, UsageErrorsNameTheOptionAndOutrankHelp) {
  struct Case {
    std::initializer_list<const char*> Arguments;
    const char* Message;
  } cases[] = {
      {{"--frobnicate"}, "unrecognized option '--frobnicate'"},
      {{"--frob=1"}, "unrecognized option '--frob'"},
      {{"-x"}, "unrecognized option '-x'"},
      {{"-hv"}, "unrecognized option '-hv'"},
      {{"--help", "--bogus"}, "unrecognized option '--bogus'"},
      {{"--version=2"}, "option '--version' doesn't allow an argument"},
      {{"--Help"}, "unrecognized option '--Help'"},
  };
  for (const Case& c : cases) {
    const QStringList args = Args(c.Arguments);
    SCOPED_TRACE(args.join(QLatin1Char('|')).toStdString());
    const TCommandLine line = ParseCommandLine(args);
    // Tests the beginning only, because the message goes on with a pointer to "pavlon --help",
    // which the next check looks for.
    EXPECT_TRUE(line.Error.startsWith(QStringLiteral("pavlon: ") + QString::fromUtf8(c.Message))) << line.Error.toStdString();
    EXPECT_TRUE(line.Error.contains(QStringLiteral("pavlon --help")));
  }
}

TEST(CommandLine, HelpListsEveryOptionAndTheAnswersAreStatuses) {
  const QString help = HelpText();
  // Walks the option table itself, so an option added there but left out of HelpText fails here
  // without a change to the test.
  for (const TOptionSpec& o : CommandLineOptions()) {
    EXPECT_TRUE(help.contains(QStringLiteral("--") + o.Name)) << o.Name.toStdString();
    EXPECT_TRUE(help.contains(o.Help)) << o.Name.toStdString();
  }
  EXPECT_TRUE(VersionText().startsWith(QStringLiteral("Pavlon ")));

  EXPECT_EQ(AnswerCommandLine(ParseCommandLine({})), std::nullopt);
  EXPECT_EQ(AnswerCommandLine(ParseCommandLine(Args({"--help"}))), 0);
  EXPECT_EQ(AnswerCommandLine(ParseCommandLine(Args({"--nope"}))), 2);
}

TEST(CommandLine, ClipCommandsAndTheirNumbers) {
  struct Case {
    std::initializer_list<const char*> Arguments;
    TCommand Command;
    int Number;
  } cases[] = {
      {{"--list"}, TCommand::List, 0},
      {{"--show"}, TCommand::Show, 0},
      {{"--paste", "3"}, TCommand::Paste, 3},
      {{"--paste=12"}, TCommand::Paste, 12},
      {{"--copy", "1"}, TCommand::Copy, 1},
      {{"--cut", "007"}, TCommand::Cut, 7},
      {{"Tray", "--paste", "2"}, TCommand::Paste, 2},
      {{"--paste", "999999999"}, TCommand::Paste, 999999999},
      {{"--paste", "3", "--help"}, TCommand::Help, 0},  // help still outranks
      {{"--paste", "4", "--plain"}, TCommand::Paste, 4},
      {{"--plain", "--paste=5"}, TCommand::Paste, 5},
  };
  for (const Case& c : cases) {
    const QStringList args = Args(c.Arguments);
    SCOPED_TRACE(args.join(QLatin1Char('|')).toStdString());
    const TCommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.Command, c.Command);
    EXPECT_EQ(line.ClipNumber, c.Number);
    EXPECT_EQ(line.Plain, args.contains(QStringLiteral("--plain")));
    EXPECT_TRUE(line.Error.isEmpty()) << line.Error.toStdString();
    EXPECT_EQ(IsRemoteCommand(line.Command), c.Command != TCommand::Help);
    if (IsRemoteCommand(line.Command)) {
      EXPECT_EQ(AnswerCommandLine(line), std::nullopt) << "the running instance answers";
    }
  }
}

TEST(CommandLine, UnusableClipCommandsAreUsageErrors) {
  struct Case {
    std::initializer_list<const char*> Arguments;
    const char* Message;
  } cases[] = {
      {{"--paste"}, "option '--paste' requires an argument"},
      {{"--paste", "0"}, "invalid clip number '0'"},  // numbers start at 1
      {{"--paste", "-1"}, "invalid clip number '-1'"},
      {{"--paste", "+1"}, "invalid clip number '+1'"},
      {{"--paste", "1.5"}, "invalid clip number '1.5'"},
      {{"--paste", "３"}, "invalid clip number '３'"},  // a full-width digit
      {{"--paste", "1234567890"}, "invalid clip number '1234567890'"},  // would overflow
      {{"--paste="}, "invalid clip number ''"},
      {{"--copy", "two"}, "invalid clip number 'two'"},
      {{"--list=1"}, "option '--list' doesn't allow an argument"},
      {{"--list", "--show"}, "only one of these options at a time"},
      {{"--paste", "1", "--cut", "2"}, "only one of these options at a time"},
      {{"--plain"}, "option '--plain' goes with --paste N"},
      {{"--copy", "1", "--plain"}, "option '--plain' goes with --paste N"},
      {{"--plain", "--help"}, "option '--plain' goes with --paste N"},  // a usage error outranks help
      {{"--paste", "1", "--plain=yes"}, "option '--plain' doesn't allow an argument"},
  };
  for (const Case& c : cases) {
    const QStringList args = Args(c.Arguments);
    SCOPED_TRACE(args.join(QLatin1Char('|')).toStdString());
    const TCommandLine line = ParseCommandLine(args);
    EXPECT_TRUE(line.Error.startsWith(QStringLiteral("pavlon: ") + QString::fromUtf8(c.Message))) << line.Error.toStdString();
    EXPECT_EQ(AnswerCommandLine(line), 2);
  }
}

// Tabs separate number, type and text, so control characters and line breaks in the text become
// spaces to keep one clip on one line. The limit counts UTF-16 units after that replacement: 199
// letters plus CR LF make 200, and the "b" behind them is dropped. With 199 letters before the
// emoji its pair would end at 201, so both halves go; with 198 it ends at exactly 200 and stays.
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
