#include "store/DataFolderGuard.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QFile>

#include "store/umgrIni.h"

namespace {
// The kernel's view of a folder path; empty when it does not resolve.
QByteArray RealFolder(const QByteArray& path) {
  char buffer[PATH_MAX];
  if (!realpath(path.constData(), buffer)) return {};
  QByteArray real(buffer);
  if (!real.endsWith('/')) real += '/';
  return real;
}
}  // namespace

TFolderGuard::TFolderGuard(const QString& folder) : FFolder(folder) {
  if (!FFolder.isEmpty() && !FFolder.endsWith(QLatin1Char('/'))) FFolder += QLatin1Char('/');
  if (!FFolder.isEmpty()) FReal = RealFolder(QFile::encodeName(FFolder));
}

bool TFolderGuard::Contains(const QString& path, bool* present) const {
  if (present) *present = false;
  if (FReal.isEmpty()) return false;
  const QByteArray file = QFile::encodeName(path);
  if (!file.startsWith('/') || file.contains('\0')) return false;
  const int slash = file.lastIndexOf('/');
  const QByteArray leaf = file.mid(slash + 1);
  if (leaf.isEmpty() || leaf == "." || leaf == "..") return false;

  // A name directly in the folder as given resolves as the folder did; any
  // other parent is resolved afresh.
  const QByteArray given = QFile::encodeName(FFolder);
  const bool direct = slash + 1 == given.size() && file.startsWith(given);
  if (!direct) {
    const QByteArray parent = RealFolder(slash == 0 ? QByteArrayLiteral("/") : file.left(slash));
    if (parent.isEmpty() || !parent.startsWith(FReal)) return false;
  }

  struct stat st {};
  if (lstat(file.constData(), &st) == 0) {
    if (present) *present = S_ISREG(st.st_mode);
    return S_ISREG(st.st_mode);
  }
  return errno == ENOENT;  // not there yet: a capture may create it
}

bool IsInsideFolder(const QString& path, const QString& folder) { return TFolderGuard(folder).Contains(path); }

bool IsInsideDataFolder(const QString& path) { return IsInsideFolder(path, TINIManager::GetDataFolder()); }
