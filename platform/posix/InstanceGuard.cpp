/*
 * Tells a first instance from a later one by holding an exclusive lock on a file in a per-user
 * folder. Acquire opens the file in the folder RuntimeFolder picks and keeps the descriptor in fd_
 * as long as the lock is wanted. Closing that descriptor, in Release or the destructor, gives the
 * lock up.
 */
#include "platform/posix/InstanceGuard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

QString RuntimeFolder() {
  const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
  if (!xdg.isEmpty() && QDir(QString::fromLocal8Bit(xdg)).exists()) return QString::fromLocal8Bit(xdg);
  const QString fallback = QStringLiteral("/tmp/pavlon-%1").arg(getuid());
  const QByteArray path = QFile::encodeName(fallback);
  // The result is not looked at: an existing folder makes this fail too, and lstat judges whatever
  // is there.
  mkdir(path.constData(), 0700);
  struct stat st {};
  // Only a folder of our own, closed to others, will do.
  if (lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) {
    if ((st.st_mode & 077) != 0) chmod(path.constData(), 0700);
    return fallback;
  }
  return {};
}

namespace {
class TPosixInstanceGuard : public IInstanceGuard {
public:
  ~TPosixInstanceGuard() override { Release(); }
  TResult Acquire(const QString& name) override {
    Release();
    const QString folder = RuntimeFolder();
    if (folder.isEmpty()) return TResult::NoGuard;
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
    fd_ = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return TResult::NoGuard;
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return TResult::Acquired;
    // Read errno before close, which may change it.
    const bool held = errno == EWOULDBLOCK;
    close(fd_);
    fd_ = -1;
    return held ? TResult::AlreadyRunning : TResult::NoGuard;
  }
  void Release() override {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

private:
  int fd_ = -1;
};
}  // namespace

std::shared_ptr<IInstanceGuard> CreatePosixInstanceGuard() { return std::make_shared<TPosixInstanceGuard>(); }
