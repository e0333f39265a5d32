/*
 * Finds a folder that belongs to this user and lets one process at a time hold a name by locking a
 * file in it. Acquire takes the folder from RuntimeFolder, opens the file through OpenOwnFile and
 * tries the lock without waiting. The open descriptor in fd_ carries the lock, so closing it in
 * Release or the destructor gives the name up. The fallback folder works only if
 * SetPrivateRuntimeFolder ran before.
 */
#include "platform/posix/InstanceGuard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "platform/posix/OwnFile.h"

namespace {
QString g_privateRuntimeFolder;
}

void SetPrivateRuntimeFolder(const QString& folder) { g_privateRuntimeFolder = folder; }

QString RuntimeFolder(QString* problem) {
  if (problem) problem->clear();
  const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
  if (!xdg.isEmpty() && QDir(QString::fromLocal8Bit(xdg)).exists()) {
    const QString folder = QString::fromLocal8Bit(xdg);
    const QString wrong = OwnFolderProblem(folder, TOpenToOthers::Refuse);
    if (wrong.isEmpty()) return folder;
    if (problem) *problem = QStringLiteral("$XDG_RUNTIME_DIR (%1) %2").arg(folder, wrong);
    // A folder that exists but fails the check ends the search; the private folder is not tried in
    // its place.
    return {};
  }
  if (g_privateRuntimeFolder.isEmpty()) {
    if (problem) *problem = QStringLiteral("$XDG_RUNTIME_DIR is not set");
    return {};
  }
  const QByteArray path = QFile::encodeName(g_privateRuntimeFolder);
  // The result is ignored because the folder usually exists already; a real failure shows up in
  // the check that follows.
  mkdir(path.constData(), 0700);
  const QString wrong = OwnFolderProblem(g_privateRuntimeFolder, TOpenToOthers::Close);
  if (wrong.isEmpty()) return g_privateRuntimeFolder;
  if (problem) *problem = QStringLiteral("$XDG_RUNTIME_DIR is not set and %1 %2").arg(g_privateRuntimeFolder, wrong);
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
    fd_ = OpenOwnFile(QFile::decodeName(path), O_RDWR | O_CREAT);
    if (fd_ < 0) return TResult::NoGuard;
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return TResult::Acquired;
    // Read before close, which may change errno. Only EWOULDBLOCK means that someone else holds
    // the lock.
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
