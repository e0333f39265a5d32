#pragma once
// The program's command line. Without a command Pavlon starts (or, when one
// already runs in the session, ends at once); with a command it becomes a
// short-lived client that asks the running instance over the session D-Bus
// and never starts an instance of its own.
#include <QString>
#include <QStringList>

// The running instance's D-Bus name, object and interface.
inline constexpr char kPavlonService[] = "org.example.Pavlon";
inline constexpr char kPavlonObject[] = "/Pavlon";
inline constexpr char kPavlonInterface[] = "org.example.Pavlon";

struct TCommandLine {
  enum class TAction {
    Run,    // start the program (the autostart entry's "Tray" changes nothing)
    List,   // --list
    Paste,  // --paste N
    Copy,   // --copy N
    Cut,    // --cut N
    Show,   // --show
    Error,  // the arguments cannot be used: Error says why
  };
  TAction Action = TAction::Run;
  int ClipNumber = 0;       // Paste, Copy, Cut: the number the list shows (1-based)
  QString Error;            // Action Error: the message for the user
  QStringList Unknown;      // options nobody here knows, in order

  // True for the commands sent to the running instance.
  bool IsRemote() const {
    return Action == TAction::List || Action == TAction::Paste || Action == TAction::Copy ||
           Action == TAction::Cut || Action == TAction::Show;
  }
};

// The arguments after the program name.
TCommandLine ParseCommandLine(const QStringList& arguments);

// One line of --list: "N<TAB>type<TAB>text", the text on one line (line
// breaks, tabs and other control characters become spaces) and cut at 200
// characters, never inside a surrogate pair.
QString FormatListLine(int number, const QString& type, const QString& text);
inline constexpr int kListTextLength = 200;
