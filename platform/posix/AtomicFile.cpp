#include "platform/posix/AtomicFile.h"

#include <atomic>
#include <mutex>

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

std::function<bool(TAtomicStep, const QString&)>& Fault() {
  static std::function<bool(TAtomicStep, const QString&)> fault;
  return fault;
}

// False (errno EIO) when a test makes this step fail.
bool Allowed(TAtomicStep step, const QString& target) {
  const auto& fault = Fault();
  if (!fault || fault(step, target)) return true;
  errno = EIO;
  return false;
}
}  // namespace

void SetAtomicFileFault(std::function<bool(TAtomicStep, const QString&)> fault) { Fault() = std::move(fault); }

TAtomicFile::TAtomicFile() = default;

TAtomicFile::~TAtomicFile() { Abort(); }

namespace {
std::atomic<uint64_t> g_failures{0};
std::mutex g_lastErrorLock;
QString g_lastError;
}  // namespace

uint64_t AtomicFileFailures() { return g_failures.load(); }

QString LastAtomicFileError() {
  const std::lock_guard<std::mutex> lock(g_lastErrorLock);
  return g_lastError;
}

bool TAtomicFile::Fail(const char* what) {
  const int err = errno;
  FError = QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(what), QFile::decodeName(FTarget), QString::fromLocal8Bit(strerror(err)));
  {
    const std::lock_guard<std::mutex> lock(g_lastErrorLock);
    g_lastError = FError;
  }
  ++g_failures;
  Abort();
  errno = err;
  return false;
}

bool TAtomicFile::Open(const QString& target) {
  Abort();
  FError.clear();
  FFlushed = false;
  FCommitted = false;
  FTargetName = target;
  FTarget = QFile::encodeName(target);
  if (FTarget.isEmpty() || FTarget.endsWith('/')) {
    errno = EINVAL;
    return Fail("cannot write");
  }
  // mkstemp creates the file with mode 0600, which every file in the data folder keeps.
  FTemp = FTarget + ".tmp-XXXXXX";
  FFd = Allowed(TAtomicStep::Create, FTargetName) ? mkostemp(FTemp.data(), O_CLOEXEC) : -1;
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
  if (!Allowed(TAtomicStep::Write, FTargetName)) return Fail("cannot write");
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

void TAtomicFile::StartWriteOut() {
  if (FFd >= 0 && FWritten > 0) StartWriteback(FFd, 0, size_t(FWritten));
}

bool TAtomicFile::Flush() {
  if (FFlushed) return true;
  if (FFd < 0) {
    errno = EBADF;
    return Fail("not open:");
  }
  // fsync, not fdatasync: the file is new, its size is metadata that must
  // reach the disk as well. (sync_file_range would make nothing durable.)
  if (!Allowed(TAtomicStep::Flush, FTargetName) || fsync(FFd) != 0) return Fail("cannot flush");
  const int fd = FFd;
  FFd = -1;
  if (::close(fd) != 0) return Fail("cannot close");
  FFlushed = true;
  return true;
}

bool TAtomicFile::Rename() {
  if (!FFlushed || FTemp.isEmpty()) {
    errno = EBADF;
    return Fail("not flushed:");
  }
  if (!Allowed(TAtomicStep::Rename, FTargetName) || ::rename(FTemp.constData(), FTarget.constData()) != 0)
    return Fail("cannot replace");
  FTemp.clear();
  return true;
}

void TAtomicFile::FlushFolder() {
  // The rename itself lives in the folder; flush it so that it survives a power cut.
  if (!Allowed(TAtomicStep::FlushFolder, FTargetName)) return;
  const int dir = ::open(FolderOf(FTarget).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    ::close(dir);
  }
}

bool TAtomicFile::Commit() {
  if (FCommitted) return true;
  if ((!FFlushed && !Flush()) || !Rename()) return false;
  FlushFolder();
  FCommitted = true;
  return true;
}

int TAtomicFile::OpenForReading() const {
  const QByteArray& path = FTemp.isEmpty() ? FTarget : FTemp;
  return path.isEmpty() ? -1 : ::open(path.constData(), O_RDONLY | O_CLOEXEC);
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
  FFlushed = false;
}

bool WriteFileAtomic(const QString& target, const QByteArray& data, QString* error) {
  TAtomicFile file;
  const bool ok = file.Open(target) && file.Write(data) && file.Commit();
  if (error) *error = file.ErrorText();
  return ok;
}

// Crash states (first: a clip's content file; then: the clipdata.xml that
// names it):
// - both temporary files written and flushed: the targets hold their old
//   versions (leftover temporaries are removed by the next start);
// - first renamed, its folder not yet flushed: a power cut may undo the
//   rename; then's target still names only what it named before (a new
//   content file nothing lists is removed by the next start);
// - first's folder flushed: first's new version is on disk for good;
// - only now is then renamed, and then its folder flushed.
// Whatever folders the two live in, no state has then's new version on disk
// without first's. (A clip captured again keeps its file name: its old entry
// may meet its new content file, as when the two were saved one by one.)
// Flushing both before renaming either puts both files' data into one
// journal commit on ext4; a flush of one file on a thread alongside the
// other's came out no faster than one after the other.
TOrderedCommit CommitAfter(TAtomicFile& first, TAtomicFile& then) {
  first.StartWriteOut();
  then.StartWriteOut();
  if (!first.Flush()) {
    then.Abort();
    return TOrderedCommit::FirstFailed;
  }
  const bool flushed = then.Flush();
  if (!first.Commit()) {
    then.Abort();
    return TOrderedCommit::FirstFailed;
  }
  return flushed && then.Commit() ? TOrderedCommit::Done : TOrderedCommit::ThenFailed;
}

bool MakePrivateFolder(const QString& folder) {
  if (QDir(folder).exists()) return true;
  if (!QDir().mkpath(folder)) return false;
  chmod(QFile::encodeName(folder).constData(), 0700);
  return true;
}
