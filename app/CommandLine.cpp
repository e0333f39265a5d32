/*
 * Turns argv into one request and answers what needs no running program. ReadCommandLine decodes
 * the arguments, ParseCommandLine checks them against the table in CommandLineOptions, and
 * AnswerCommandLine prints help, version or a usage error and gives an exit status. An empty
 * optional tells the caller to go on, with a normal start or, where IsRemoteCommand says so, a
 * request to the running instance. HelpText reads the same table, so a new row reaches both
 * parsing and help. FormatListLine stands apart and shapes clip text for --list.
 */
#include "app/CommandLine.h"

#include <cstdio>

#ifndef PAVLON_VERSION
#define PAVLON_VERSION "0"
#endif

namespace {
const QString kProgram = QStringLiteral("pavlon");

// Names match whole and in exact case: "--ver" is not taken for "--version". The pointer stays
// valid because the table is static.
const TOptionSpec* FindLong(const QString& name) {
  for (const TOptionSpec& o : CommandLineOptions())
    if (o.Name == name) return &o;
  return nullptr;
}

const TOptionSpec* FindShort(QChar c) {
  for (const TOptionSpec& o : CommandLineOptions())
    if (!o.Short.isNull() && o.Short == c) return &o;
  return nullptr;
}

// A clip number: decimal digits only, from 1, no sign, no overflow.
bool ParseClipNumber(const QString& text, int& number) {
  // Nine digits reach at most 999999999, which fits an int; ten could pass 2147483647. Leading
  // zeros count towards the limit: "007" is 7, but "0000000001" is refused.
  if (text.isEmpty() || text.size() > 9) return false;
  for (QChar c : text)
    if (c < u'0' || c > u'9') return false;
  number = text.toInt();
  return number >= 1;
}

QString TryHelp() { return QStringLiteral("\nTry '%1 --help' for more information.").arg(kProgram); }

void Write(FILE* stream, const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
  fflush(stream);
}
}  // namespace

const std::vector<TOptionSpec>& CommandLineOptions() {
  static const std::vector<TOptionSpec> options = {
      {QStringLiteral("help"), QLatin1Char('h'), {}, TCommand::Help, QStringLiteral("show this help and exit")},
      {QStringLiteral("version"), QChar(), {}, TCommand::Version, QStringLiteral("show the version and exit")},
      {QStringLiteral("list"), QChar(), {}, TCommand::List,
       QStringLiteral("print the running Pavlon's clips, one \"N<TAB>type<TAB>text\" line each")},
      {QStringLiteral("paste"), QChar(), QStringLiteral("N"), TCommand::Paste,
       QStringLiteral("paste clip N into the focused program, as its Paste shortcut does")},
      {QStringLiteral("plain"), QChar(), {}, TCommand::Plain,
       QStringLiteral("with --paste: paste the clip's text only, in the charset the program asks for")},
      {QStringLiteral("copy"), QChar(), QStringLiteral("N"), TCommand::Copy,
       QStringLiteral("copy the focused program's selection into clip N, as its Copy shortcut does")},
      {QStringLiteral("cut"), QChar(), QStringLiteral("N"), TCommand::Cut,
       QStringLiteral("cut the focused program's selection into clip N, as its Cut shortcut does")},
      {QStringLiteral("show"), QChar(), {}, TCommand::Show, QStringLiteral("show the running Pavlon's window")},
  };
  return options;
}

TCommandLine ParseCommandLine(const QStringList& arguments) {
  // Help outranks every other request, then the version; a usage error
  // outranks both, so a mistyped line never does something else quietly.
  TCommandLine result;
  bool help = false, version = false, plain = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& arg = arguments[i];
    // Must come before the "--" prefix test below, which would read it as an option with an empty
    // name.
    if (arg == QLatin1String("--")) break;  // the rest are words, not options
    if (arg.size() < 2 || arg[0] != QLatin1Char('-')) continue;  // "Tray", " Tray", "-"

    const TOptionSpec* option = nullptr;
    QString value;
    bool hasValue = false;
    QString shown = arg;
    if (arg.startsWith(QLatin1String("--"))) {
      const qsizetype eq = arg.indexOf(QLatin1Char('='));
      // For "--paste=3" eq is 7, so five characters from index 2 give "paste", and what follows
      // the sign is "3". Without a sign, -1 takes everything to the end.
      const QString name = arg.mid(2, eq < 0 ? -1 : eq - 2);
      shown = QStringLiteral("--") + name;
      option = FindLong(name);
      if (eq >= 0) {
        hasValue = true;
        value = arg.mid(eq + 1);
      }
    } else {
      if (arg.size() != 2) {
        // Short options are not bundled: "-hv" is one unknown option.
        result.Error = QStringLiteral("%1: unrecognized option '%2'").arg(kProgram, arg) + TryHelp();
        return result;
      }
      option = FindShort(arg[1]);
    }
    if (!option) {
      result.Error = QStringLiteral("%1: unrecognized option '%2'").arg(kProgram, shown) + TryHelp();
      return result;
    }
    // hasValue is tested instead of the text, so "--help=" is refused although its value is empty.
    if (option->ValueName.isEmpty() && hasValue) {
      result.Error = QStringLiteral("%1: option '%2' doesn't allow an argument").arg(kProgram, shown) + TryHelp();
      return result;
    }
    if (!option->ValueName.isEmpty() && !hasValue) {
      if (i + 1 >= arguments.size()) {
        result.Error = QStringLiteral("%1: option '%2' requires an argument").arg(kProgram, shown) + TryHelp();
        return result;
      }
      // Takes the next argument whatever it looks like and steps over it: in "--paste --plain" the
      // value is "--plain", which later fails as a clip number.
      value = arguments[++i];
    }
    switch (option->Command) {
      case TCommand::Help: help = true; break;
      case TCommand::Version: version = true; break;
      case TCommand::Plain: plain = true; break;
      default:
        // Start means no command yet, as no row of the table carries it. Repeating the same
        // request is accepted: "--copy 2 --copy 2" passes, while "--copy 2 --copy 3" is an error.
        // Values are compared as text, so "2" and "02" differ.
        if (result.Command == TCommand::Start) {
          result.Command = option->Command;
          result.Value = value;
        } else if (result.Command != option->Command || result.Value != value) {
          result.Error = QStringLiteral("%1: only one of these options at a time").arg(kProgram) + TryHelp();
          return result;
        }
    }
  }
  // Checked after the loop so that --plain may stand before or after --paste.
  if (plain && result.Command != TCommand::Paste) {
    result.Error = QStringLiteral("%1: option '--plain' goes with --paste N").arg(kProgram) + TryHelp();
    return result;
  }
  result.Plain = plain;
  if (help) return TCommandLine{TCommand::Help, {}, {}};
  if (version) return TCommandLine{TCommand::Version, {}, {}};
  if (result.Command == TCommand::Paste || result.Command == TCommand::Copy || result.Command == TCommand::Cut) {
    if (!ParseClipNumber(result.Value, result.ClipNumber)) {
      result.Error = QStringLiteral("%1: invalid clip number '%2' (the number the list shows, from 1)")
                         .arg(kProgram, result.Value) +
                     TryHelp();
      result.ClipNumber = 0;
    }
  }
  return result;
}

bool IsRemoteCommand(TCommand command) {
  // Plain falls to the default too: the parser turns it into a flag and never stores it as the
  // Command.
  switch (command) {
    case TCommand::List:
    case TCommand::Paste:
    case TCommand::Copy:
    case TCommand::Cut:
    case TCommand::Show: return true;
    default: return false;
  }
}

QString HelpText() {
  QString options;
  for (const TOptionSpec& o : CommandLineOptions()) {
    // Four blanks are as wide as "-h, ", which keeps the long names in one column.
    QString left = o.Short.isNull() ? QStringLiteral("    ") : QStringLiteral("-%1, ").arg(o.Short);
    left += QStringLiteral("--") + o.Name;
    if (!o.ValueName.isEmpty()) left += QLatin1Char(' ') + o.ValueName;
    // A width of -18 pads on the right: "-h, --help" has 10 characters and gets 8 blanks. A longer
    // entry would not be cut but would push its help text out of line.
    options += QStringLiteral("  %1  %2\n").arg(left, -18).arg(o.Help);
  }
  // arg runs on the first literal alone, before the pieces are joined, so a percent sign in an
  // option's help is not taken for a placeholder.
  return QStringLiteral(
             "Usage: %1 [OPTION]...\n"
             "Keeps a numbered history of clipboard snapshots (clips) in the tray of an X11 desktop.\n"
             "Each clip can carry its own global Copy, Cut and Paste shortcuts.\n"
             "\n"
             "Without an option Pavlon starts in the tray with its window hidden; a second\n"
             "start in the same session does nothing. Other words (such as \"Tray\") are ignored.\n"
             "--list, --paste (with --plain: text only), --copy, --cut and --show ask the running\n"
             "Pavlon over the session D-Bus (org.example.Pavlon, object /Pavlon) and never start\n"
             "one; they end with status 1 when none runs or clip N does not exist. N is the\n"
             "number the list shows.\n"
             "\n"
             "Options:\n")
             .arg(kProgram) +
         options +
         QStringLiteral(
             "\n"
             "Global shortcuts (changeable in Option > Preferences):\n"
             "  Ctrl+Shift+C  copy the focused program's selection into a new clip\n"
             "  Ctrl+Shift+X  cut the focused program's selection into a new clip\n"
             "  Ctrl+Shift+V  bring the main window to the front\n"
             "\n"
             "Clips and settings are kept in $XDG_DATA_HOME/pavlon/ (~/.local/share/pavlon/).\n"
             "See pavlon(1) for more.\n");
}

QString VersionText() {
  return QStringLiteral("Pavlon %1\n"
                        "Copyright (c) 2026 Pavlon authors. MIT License.\n")
      .arg(QStringLiteral(PAVLON_VERSION));
}

std::optional<int> AnswerCommandLine(const TCommandLine& commandLine) {
  // Tested before the command, because an unknown option can leave Command at Start, and the
  // program would then start on a mistyped line.
  if (!commandLine.Error.isEmpty()) {
    Write(stderr, commandLine.Error + QLatin1Char('\n'));
    return 2;
  }
  switch (commandLine.Command) {
    case TCommand::Help: Write(stdout, HelpText()); return 0;
    case TCommand::Version: Write(stdout, VersionText()); return 0;
    default: break;  // the program starts, or the running instance answers
  }
  return std::nullopt;
}

TCommandLine ReadCommandLine(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return ParseCommandLine(arguments);
}

std::optional<int> HandleCommandLine(int argc, char** argv) { return AnswerCommandLine(ReadCommandLine(argc, argv)); }

QString FormatListLine(int number, const QString& type, const QString& text) {
  QString line;
  line.reserve(kListTextLength);
  qsizetype kept = 0;
  for (qsizetype i = 0; i < text.size() && kept < kListTextLength; ++i) {
    // When a CR stands before an LF, the CR is skipped and the LF becomes the space in the next
    // round: "a\r\nb" gives "a b".
    const QChar c = text[i];
    // A CR LF pair is one line break, one space.
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
    if (c.isHighSurrogate()) {
      // kept counts UTF-16 units. With 199 kept a pair would make 201, so the line ends at 199
      // instead of splitting the pair.
      if (kept + 2 > kListTextLength) break;
      line += c;
      if (i + 1 < text.size() && text[i + 1].isLowSurrogate()) line += text[++i];
      kept += 2;
      continue;
    }
    const char16_t u = c.unicode();
    const bool control = u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0x2028 || u == 0x2029;
    line += control ? QChar(u' ') : c;
    ++kept;
  }
  // Tabs separate the columns. type is not cleaned as text is, so the caller must pass one without
  // tabs or line breaks.
  return QString::number(number) + u'\t' + type + u'\t' + line;
}
