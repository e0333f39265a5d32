/*
 * Opens files and folders only when they belong to the effective user, and puts the reason for a
 * refusal into words. Both OpenOwnFile forms end in one open whose result is checked through its
 * descriptor, and they report the cause in errno. OwnFolderProblem and OwnFileProblem pass such a
 * cause to Problem, which makes the end of a sentence from it.
 */
#include "platform/posix/OwnFile.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Without its trailing slashes: a slash at the end makes the kernel follow a
// link that O_NOFOLLOW would refuse.
QByteArray NoTrailingSlash(const QString& path) {
  // The loop below stops at one byte, so "/" stays "/" and does not become an empty path.
  QByteArray bytes = QFile::encodeName(path);
  while (bytes.size() > 1 && bytes.endsWith('/')) bytes.chop(1);
  return bytes;
}

// EPERM, EISDIR and EINVAL are also codes that OpenOwnFile sets itself after looking at the opened
// file.
QString Problem(int error, bool folder) {
  switch (error) {
    case ELOOP: return QStringLiteral("is a symbolic link");
    case EPERM: return QStringLiteral("belongs to another user");
    case ENOENT: return QStringLiteral("does not exist");
    case ENOTDIR: return folder ? QStringLiteral("is not a folder") : QStringLiteral("lies in something that is not a folder");
    case EISDIR: return QStringLiteral("is a folder");
    case EINVAL: return QStringLiteral("is not a regular file");
    default: return QStringLiteral("cannot be opened (%1)").arg(QString::fromLocal8Bit(strerror(error)));
  }
}
}  // namespace

int OpenOwnFile(const QString& path, int flags) {
  const QByteArray name = QFile::encodeName(path);
  // Never blocks on a pipe someone put there, and never becomes a terminal.
  const int fd = ::open(name.constData(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  int error = 0;
  if (fstat(fd, &st) != 0) error = errno;
  else if (S_ISDIR(st.st_mode)) error = EISDIR;
  else if (!S_ISREG(st.st_mode)) error = EINVAL;
  else if (st.st_uid != geteuid()) error = EPERM;
  if (error == 0) {
    // Reads of a regular file never block; later ones wait as usual.
    const int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
  }
  ::close(fd);
  // Set after close, which could overwrite errno; callers tell a missing file from a refused one
  // by it.
  errno = error;
  return -1;
}

bool OpenOwnFile(QFile& file, QIODevice::OpenMode mode) {
  // Neither O_CREAT nor O_TRUNC is passed to the open, so a missing file fails with ENOENT in the
  // write modes too.
  int flags = O_RDONLY;
  if (mode & QIODevice::WriteOnly) flags = (mode & QIODevice::ReadOnly) ? O_RDWR : O_WRONLY;
  const int fd = OpenOwnFile(file.fileName(), flags);
  if (fd < 0) return false;
  if (file.open(fd, mode, QFileDevice::AutoCloseHandle)) return true;
  ::close(fd);
  return false;
}

QString OwnFolderProblem(const QString& folder, TOpenToOthers open) {
  const QByteArray name = NoTrailingSlash(folder);
  const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Kept because the lstat below may change errno.
    const int error = errno;
    // O_DIRECTORY with O_NOFOLLOW says ENOTDIR for a link on some systems.
    struct stat st {};
    if (lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode)) return Problem(ELOOP, true);
    return Problem(error, true);
  }
  struct stat st {};
  QString problem;
  // Refuse looks at the write bits of others: 0755 & 022 is 0 and passes, 0775 & 022 is 020 and
  // fails. Close removes all their bits but leaves the owner's: 0755 becomes 0700. Leave checks
  // the owner only.
  if (fstat(fd, &st) != 0) problem = Problem(errno, true);
  else if (st.st_uid != geteuid()) problem = Problem(EPERM, true);
  else if (open == TOpenToOthers::Refuse && (st.st_mode & 022) != 0) problem = QStringLiteral("can be written by other users");
  else if (open == TOpenToOthers::Close && (st.st_mode & 077) != 0 && fchmod(fd, st.st_mode & 0700) != 0)
    problem = QStringLiteral("cannot be closed to other users");
  ::close(fd);
  return problem;
}

QString OwnFileProblem(const QString& path) {
  const int fd = OpenOwnFile(path, O_RDONLY);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  if (errno == ENOENT) return {};
  return Problem(errno, false);
}
