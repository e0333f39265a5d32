#include "platform/posix/AtomicFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <QDir>
#include <QFile>

namespace {
// A large write goes out in pieces, and the disk is asked to start on each
// piece at once: the writing to disk runs alongside the copying of the rest
// into the page cache, and the final flush waits only for the tail.
constexpr size_t kWritebackPiece = size_t(4) << 20;

void StartWriteback(int fd, off_t offset, size_t size) {
#ifdef __linux__
  // Only a hint: where it is refused, the flush at the end does it all.
  sync_file_range(fd, offset, off_t(size), SYNC_FILE_RANGE_WRITE);
#else
  (void)fd, (void)offset, (void)size;
#endif
}

QByteArray FolderOf(const QByteArray& path) {
  const int slash = path.lastIndexOf('/');
  if (slash < 0) return QByteArrayLiteral(".");
  if (slash == 0) return QByteArrayLiteral("/");
  return path.left(slash);
}
}  // namespace

TAtomicFile::~TAtomicFile() { Abort(); }

bool TAtomicFile::Fail(const char* what) {
  const int err = errno;
  FError = QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(what), QFile::decodeName(FTarget), QString::fromLocal8Bit(strerror(err)));
  Abort();
  errno = err;
  return false;
}

bool TAtomicFile::Open(const QString& target) {
  Abort();
  FError.clear();
  FTarget = QFile::encodeName(target);
  if (FTarget.isEmpty() || FTarget.endsWith('/')) {
    errno = EINVAL;
    return Fail("cannot write");
  }
  // mkstemp creates the file with mode 0600, which every file in the data folder keeps.
  FTemp = FTarget + ".tmp-XXXXXX";
  FFd = mkostemp(FTemp.data(), O_CLOEXEC);
  FWritten = 0;
  if (FFd < 0) {
    FTemp.clear();
    return Fail("cannot create a temporary file for");
  }
  return true;
}

bool TAtomicFile::Write(const void* data, size_t size) {
  if (FFd < 0) {
    errno = EBADF;
    return Fail("not open:");
  }
  const char* p = static_cast<const char*>(data);
  const bool large = size >= kWritebackPiece;
  while (size > 0) {
    const ssize_t n = ::write(FFd, p, large ? std::min(size, kWritebackPiece) : size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail("cannot write");
    }
    if (n == 0) {
      errno = ENOSPC;
      return Fail("cannot write");
    }
    if (large) StartWriteback(FFd, FWritten, size_t(n));
    FWritten += n;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool TAtomicFile::Commit() {
  if (FFd < 0) {
    errno = EBADF;
    return Fail("not open:");
  }
  if (fsync(FFd) != 0) return Fail("cannot flush");
  const int fd = FFd;
  FFd = -1;
  if (::close(fd) != 0) return Fail("cannot close");
  if (::rename(FTemp.constData(), FTarget.constData()) != 0) return Fail("cannot replace");
  FTemp.clear();
  // The rename itself lives in the folder; flush it so that it survives a power cut.
  const int dir = ::open(FolderOf(FTarget).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    ::close(dir);
  }
  return true;
}

void TAtomicFile::Abort() {
  if (FFd >= 0) {
    ::close(FFd);
    FFd = -1;
  }
  if (!FTemp.isEmpty()) {
    ::unlink(FTemp.constData());
    FTemp.clear();
  }
}

bool WriteFileAtomic(const QString& target, const QByteArray& data, QString* error) {
  TAtomicFile file;
  const bool ok = file.Open(target) && file.Write(data) && file.Commit();
  if (error) *error = file.ErrorText();
  return ok;
}

bool MakePrivateFolder(const QString& folder) {
  if (QDir(folder).exists()) return true;
  if (!QDir().mkpath(folder)) return false;
  chmod(QFile::encodeName(folder).constData(), 0700);
  return true;
}
