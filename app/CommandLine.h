#pragma once
// The program's command line: read before anything else, so that --help,
// --version and a mistyped option are answered without a display and
// without touching a running instance.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// What a command line asks for. Start is the normal start (words that are no
// options, such as the autostart entry's "Tray", are ignored).
enum class TCommand { Start, Help, Version };

struct TOptionSpec {
  QString Name;       // long name without the dashes: "help"
  QChar Short;        // one-letter form, or a null QChar
  QString ValueName;  // empty: the option takes no value
  TCommand Command;
  QString Help;       // one line for --help
};

struct TCommandLine {
  TCommand Command = TCommand::Start;
  QString Value;  // the value of an option that takes one
  QString Error;  // a usage error (unknown option, missing value): exit status 2
};

// Every option, in the order --help lists them.
const std::vector<TOptionSpec>& CommandLineOptions();

// arguments: without the program name.
TCommandLine ParseCommandLine(const QStringList& arguments);

QString HelpText();
QString VersionText();

// The answer to a command line that does not start the program: the text
// written to stdout or stderr and the exit status. Nothing for a start.
std::optional<int> AnswerCommandLine(const TCommandLine& commandLine);

// Reads argv (in the locale's encoding) and answers it when it does not
// start the program; call first thing in main.
std::optional<int> HandleCommandLine(int argc, char** argv);
