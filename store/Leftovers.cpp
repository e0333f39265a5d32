#include "store/Leftovers.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <vector>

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
  // The folder's names as the kernel lists them, with no look at each file:
  // a store of many clips holds as many files, and only the few leftovers
  // are looked at closer.
  DIR* dir = opendir(QFile::encodeName(base).constData());
  if (!dir) return 0;
  std::vector<QString> candidates;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    const QString name = QFile::decodeName(entry->d_name);
    const QString path = base + name;
    if (listed.contains(path)) continue;
    if (name.endsWith(QLatin1String(".bmp")) && listed.contains(path.chopped(4))) continue;
    if (!IsOwnLeftoverName(name)) continue;
    candidates.push_back(path);
  }
  closedir(dir);
  for (const QString& path : candidates) {
    // Regular files only: never a link, whatever it points at.
    struct stat st {};
    const QByteArray bytes = QFile::encodeName(path);
    if (lstat(bytes.constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(bytes.constData()) == 0) ++removed;
  }
  return removed;
}
