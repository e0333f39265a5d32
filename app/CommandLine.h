#pragma once
// The program's command line: read before anything else, so that --help,
// --version and a mistyped option are answered without a display and
// without touching a running instance. The clip commands (--list, --paste N,
// --copy N, --cut N, --show) make this process a short-lived client of the
// running instance over the session D-Bus; it never becomes an instance.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// What a command line asks for. Start is the normal start (words that are no
// options, such as the autostart entry's "Tray", are ignored).
// Plain is no command of its own: it makes a Paste paste the clip as text only.
enum class TCommand { Start, Help, Version, List, Paste, Copy, Cut, Show, Plain };

// The running instance's D-Bus name, object and interface.
inline constexpr char kPavlonService[] = "org.example.Pavlon";
inline constexpr char kPavlonObject[] = "/Pavlon";
inline constexpr char kPavlonInterface[] = "org.example.Pavlon";

// True for the commands sent to the running instance.
bool IsRemoteCommand(TCommand command);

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
  int ClipNumber = 0;  // Paste, Copy, Cut: the number the list shows, from 1
  bool Plain = false;  // Paste: the clip's text only (--plain)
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

// argv (in the locale's encoding) as a command line.
TCommandLine ReadCommandLine(int argc, char** argv);

// Reads argv and answers it when it neither starts the program nor goes to
// the running instance; call first thing in main.
std::optional<int> HandleCommandLine(int argc, char** argv);

// One line of --list: "N<TAB>type<TAB>text", the text on one line (line
// breaks, tabs and other control characters become spaces) and cut at 200
// characters, never inside a surrogate pair.
QString FormatListLine(int number, const QString& type, const QString& text);
inline constexpr int kListTextLength = 200;
