#include "app/CommandLine.h"

#include <array>

namespace {

struct TNumbered {
  const char* Name;
  TCommandLine::TAction Action;
};

constexpr std::array<TNumbered, 3> kNumbered{{
    {"--paste", TCommandLine::TAction::Paste},
    {"--copy", TCommandLine::TAction::Copy},
    {"--cut", TCommandLine::TAction::Cut},
}};

// A clip number: decimal digits only, 1 or more, no sign, no overflow.
bool ParseClipNumber(const QString& text, int& number) {
  if (text.isEmpty() || text.size() > 9) return false;
  for (QChar c : text)
    if (c < u'0' || c > u'9') return false;
  number = text.toInt();
  return number >= 1;
}

TCommandLine Failed(const QString& message) {
  TCommandLine c;
  c.Action = TCommandLine::TAction::Error;
  c.Error = message;
  return c;
}

}  // namespace

TCommandLine ParseCommandLine(const QStringList& arguments) {
  TCommandLine result;
  QString command;  // the option that set the action, for the messages
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& arg = arguments[i];
    QString name = arg;
    QString value;
    bool hasValue = false;
    if (arg.startsWith(QLatin1String("--"))) {
      const qsizetype eq = arg.indexOf(u'=');
      if (eq > 0) {
        name = arg.left(eq);
        value = arg.mid(eq + 1);
        hasValue = true;
      }
    }

    TCommandLine::TAction action = TCommandLine::TAction::Run;
    bool numbered = false;
    for (const TNumbered& n : kNumbered)
      if (name == QLatin1String(n.Name)) {
        action = n.Action;
        numbered = true;
      }
    if (name == QLatin1String("--list")) action = TCommandLine::TAction::List;
    if (name == QLatin1String("--show")) action = TCommandLine::TAction::Show;

    if (action == TCommandLine::TAction::Run) {
      // "Tray" from the autostart entry and other plain words change nothing.
      if (arg.startsWith(u'-') && arg != QLatin1String("-")) result.Unknown << arg;
      continue;
    }
    if (!command.isEmpty())
      return Failed(QStringLiteral("%1 와(과) %2 는 함께 쓸 수 없습니다.").arg(command, name));
    command = name;
    result.Action = action;

    if (!numbered) {
      if (hasValue) return Failed(QStringLiteral("%1 에는 값을 줄 수 없습니다.").arg(name));
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= arguments.size())
        return Failed(QStringLiteral("%1 뒤에 클립 번호가 필요합니다.").arg(name));
      value = arguments[++i];
    }
    if (!ParseClipNumber(value, result.ClipNumber))
      return Failed(QStringLiteral("클립 번호가 올바르지 않습니다: \"%1\" (1 이상의 정수)").arg(value));
  }
  return result;
}

QString FormatListLine(int number, const QString& type, const QString& text) {
  QString line;
  line.reserve(kListTextLength);
  qsizetype kept = 0;
  for (qsizetype i = 0; i < text.size() && kept < kListTextLength; ++i) {
    const QChar c = text[i];
    // A CR LF pair is one line break, one space.
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
    if (c.isHighSurrogate()) {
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
  return QString::number(number) + u'\t' + type + u'\t' + line;
}
