#include "platform/posix/XdgAutoStart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "platform/posix/AtomicFile.h"

namespace {

// One argument quoted for an Exec key: inside double quotes, the characters
// " ` $ and backslash take a backslash; "%" is doubled so that it is no field code.
QString QuoteArgument(const QString& argument) {
  QString quoted = QStringLiteral("\"");
  for (QChar c : argument) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
      quoted += QLatin1Char('\\');
    if (c == QLatin1Char('%')) quoted += QLatin1Char('%');
    quoted += c;
  }
  return quoted + QLatin1Char('"');
}

// A plain word needs no quotes; anything with a reserved character gets them.
QString ArgumentText(const QString& argument) {
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`%=");
  for (QChar c : argument)
    if (reserved.contains(c)) return QuoteArgument(argument);
  return argument.isEmpty() ? QStringLiteral("\"\"") : argument;
}

// The escapes of a desktop-entry string value, applied over the quoting above.
QString EscapeValue(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (QChar c : value) {
    switch (c.unicode()) {
      case '\\': out += QStringLiteral("\\\\"); break;
      case '\n': out += QStringLiteral("\\n"); break;
      case '\t': out += QStringLiteral("\\t"); break;
      case '\r': out += QStringLiteral("\\r"); break;
      default: out += c;
    }
  }
  return out;
}

class TXdgAutoStart : public IAutoStart {
public:
  bool IsEnabled() override {
    struct stat st {};
    return lstat(QFile::encodeName(XdgAutoStartEntryPath()).constData(), &st) == 0;
  }

  bool Enable(const QString& executable, const QString& argument) override {
    const QString path = XdgAutoStartEntryPath();
    const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')));
    if (!MakePrivateFolder(folder)) return false;
    // TryExec: once the program is removed, the session skips the entry
    // instead of failing to start a missing file at every logon.
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Pavlon\nExec=") +
                         DesktopExecLine(executable, argument) + QStringLiteral("\nTryExec=") +
                         EscapeValue(executable) + QStringLiteral("\n");
    return WriteFileAtomic(path, text.toUtf8());
  }

  bool Disable() override {
    const QByteArray path = QFile::encodeName(XdgAutoStartEntryPath());
    struct stat st {};
    if (lstat(path.constData(), &st) != 0) return true;
    return unlink(path.constData()) == 0;
  }
};

}  // namespace

QString XdgAutoStartEntryPath() {
  // Qt takes a relative $XDG_CONFIG_HOME as it is; such a one is ignored.
  QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (!QDir::isAbsolutePath(config)) config = QDir::homePath() + QStringLiteral("/.config");
  return config + QStringLiteral("/autostart/pavlon.desktop");
}

QString DesktopExecLine(const QString& executable, const QString& argument) {
  return EscapeValue(QuoteArgument(executable) + QLatin1Char(' ') + ArgumentText(argument));
}

std::shared_ptr<IAutoStart> CreateXdgAutoStart() { return std::make_shared<TXdgAutoStart>(); }
