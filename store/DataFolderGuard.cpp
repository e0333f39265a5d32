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

bool IsInsideFolder(const QString& path, const QString& folder) {
  const QByteArray file = QFile::encodeName(path);
  if (!file.startsWith('/') || file.contains('\0') || folder.isEmpty()) return false;
  const int slash = file.lastIndexOf('/');
  const QByteArray leaf = file.mid(slash + 1);
  if (leaf.isEmpty() || leaf == "." || leaf == "..") return false;

  const QByteArray root = RealFolder(QFile::encodeName(folder));
  const QByteArray parent = RealFolder(slash == 0 ? QByteArrayLiteral("/") : file.left(slash));
  if (root.isEmpty() || parent.isEmpty() || !parent.startsWith(root)) return false;

  struct stat st {};
  if (lstat(file.constData(), &st) == 0) return S_ISREG(st.st_mode);
  return errno == ENOENT;  // not there yet: a capture may create it
}

bool IsInsideDataFolder(const QString& path) { return IsInsideFolder(path, TINIManager::GetDataFolder()); }
