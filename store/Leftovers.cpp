#include "store/Leftovers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

bool IsOwnLeftoverName(const QString& name) {
  // A unique name; a thumbnail adds ".bmp"; the atomic writer's temporary
  // file adds ".tmp-" and six characters, QSaveFile's (older runs) "." and six.
  static const QRegularExpression own(QStringLiteral(
      "^(?:[0-9A-F]{32}[0-9]{1,10}(?:\\.bmp)?(?:\\.tmp-[A-Za-z0-9]{6}|\\.[A-Za-z0-9]{6})?"
      "|(?:clipdata\\.xml|config\\.ini|form\\.dat)\\.tmp-[A-Za-z0-9]{6})$"));
  return own.match(name).hasMatch();
}

int RemoveLeftoverFiles(const QString& folder, const QSet<QString>& listed) {
  QString base = folder;
  if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
  int removed = 0;
  const QStringList names = QDir(base).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    if (!IsOwnLeftoverName(name)) continue;
    const QString path = base + name;
    if (listed.contains(path)) continue;
    if (name.endsWith(QLatin1String(".bmp")) && listed.contains(path.chopped(4))) continue;
    // Regular files only: never a link, whatever it points at.
    struct stat st {};
    const QByteArray bytes = QFile::encodeName(path);
    if (lstat(bytes.constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(bytes.constData()) == 0) ++removed;
  }
  return removed;
}
