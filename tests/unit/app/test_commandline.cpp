#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace {
QStringList Args(std::initializer_list<const char*> list) {
  QStringList out;
  for (const char* a : list) out << QString::fromUtf8(a);
  return out;
}
}  // namespace

TEST(CommandLine, RequestsAndIgnoredWords) {
  struct Case {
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
    SCOPED_TRACE(args.join(QLatin1Char('|')).toStdString());
    const TCommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.Command, c.Command);
    EXPECT_TRUE(line.Error.isEmpty()) << line.Error.toStdString();
  }
}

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
    EXPECT_TRUE(line.Error.startsWith(QStringLiteral("pavlon: ") + QString::fromUtf8(c.Message))) << line.Error.toStdString();
    EXPECT_TRUE(line.Error.contains(QStringLiteral("pavlon --help")));
  }
}

TEST(CommandLine, HelpListsEveryOptionAndTheAnswersAreStatuses) {
  const QString help = HelpText();
  for (const TOptionSpec& o : CommandLineOptions()) {
    EXPECT_TRUE(help.contains(QStringLiteral("--") + o.Name)) << o.Name.toStdString();
    EXPECT_TRUE(help.contains(o.Help)) << o.Name.toStdString();
  }
  EXPECT_TRUE(VersionText().startsWith(QStringLiteral("Pavlon ")));

  EXPECT_EQ(AnswerCommandLine(ParseCommandLine({})), std::nullopt);
  EXPECT_EQ(AnswerCommandLine(ParseCommandLine(Args({"--help"}))), 0);
  EXPECT_EQ(AnswerCommandLine(ParseCommandLine(Args({"--nope"}))), 2);
}
