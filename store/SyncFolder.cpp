/*
 * Finds the sync folder and this machine's id, reads the logs and payloads of the devices in it,
 * and writes this device's own. A read goes from the root to a handle of the device folder, then
 * to a file opened beside that handle, and the size it goes by comes from fstat on the open file.
 * Both writers pass through MakeOwnFolder before they create anything. No handle stays open
 * between calls; the only state that changes is FTailChecked, which belongs to AppendLog.
 */
#include "store/SyncFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/posix/AtomicFile.h"
#include "platform/posix/ProfileFile.h"

namespace {
const QString kSection = QStringLiteral("Sync");

// A file descriptor closed with its scope.
class TFd {
public:
  explicit TFd(int fd = -1) : FFd(fd) {}
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  // A copy would close the same descriptor a second time, perhaps after its number was given to
  // another file.
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  bool Ok() const { return FFd >= 0; }

private:
  int FFd;
};

// Reads errno when called, so it must come before any other call that could change it.
QString Errno(const char* what) { return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(errno))); }

// The device's folder inside root: never through a symbolic link.
int OpenDeviceFolder(const QString& root, const TSyncDeviceId& device) {
  // The root is opened without O_NOFOLLOW and may itself be a symbolic link; the refusal covers
  // the device folder's name.
  TFd rootFd(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!rootFd.Ok()) return -1;
  return ::openat(rootFd.Get(), device.Hex().toLatin1().constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A plain file in a device folder, opened for reading; -1 with errno.
// O_NONBLOCK: a FIFO put there must not hold the reader.
int OpenPlainFile(int folder, const QString& name, struct stat* st) {
  const int fd = ::openat(folder, name.toLatin1().constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    ::close(fd);
    // Callers take EINVAL to mean that the name is not a plain file. It is set after close, which
    // may change errno itself.
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// size bytes from offset; false when the file ends early or fails.
bool ReadAt(int fd, qint64 offset, QByteArray& out, qint64 size) {
  out.resize(static_cast<qsizetype>(size));
  qint64 done = 0;
  while (done < size) {
    // pread may return less than asked, so the loop goes on at offset + done. A return of 0 means
    // the file ended before size bytes; out is then only partly filled and must not be used.
    const ssize_t n = ::pread(fd, out.data() + done, static_cast<size_t>(size - done), offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

// A write may take only part of the data, so the loop goes on with what is left. After false, some
// of the bytes may already be in the file.
bool WriteAll(int fd, const char* data, qint64 size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= n;
  }
  return true;
}
}  // namespace

QString ReadSyncFolderSetting(const TProfileFile& ini) {
  try {
    const QString folder = ini.ReadString(kSection, QStringLiteral("Folder"), QString()).trimmed();
    // Only a full path: a relative one would depend on where Pavlon started.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) return {};
    // One spelling for one folder: "/a/b/" and "/a//b" both become "/a/b".
    return QDir::cleanPath(folder);
  } catch (const EProfileError&) {
    return {};
  }
}

void WriteSyncFolderSetting(TProfileFile& ini, const QString& folder) {
  try {
    ini.WriteString(kSection, QStringLiteral("Folder"), folder);
  } catch (const EProfileError&) {
  }
}

std::optional<TSyncDeviceId> LoadOrCreateSyncDevice(const QString& dataFolder) {
  const QString path = QDir(dataFolder).filePath(QStringLiteral("sync-device"));
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    // An id is 32 digits, so 64 bytes hold it with its line end. Content that does not parse falls
    // through to a new id, which then replaces the file.
    if (std::optional<TSyncDeviceId> id = TSyncDeviceId::FromHex(QString::fromLatin1(file.read(64)).trimmed()))
      return id;
  }
  const TSyncDeviceId id = TSyncDeviceId::Random();
  // An id that could not be kept is not handed out: the next run would make another one and appear
  // as a new device.
  if (!WriteFileAtomic(path, id.Hex().toLatin1() + '\n')) return std::nullopt;
  return id;
}

TSyncPayload SyncPayloadOf(const QByteArray& bytes) {
  return {QCryptographicHash::hash(bytes, QCryptographicHash::Sha256), static_cast<uint64_t>(bytes.size())};
}

TSyncFolder::TSyncFolder(QString root, TSyncDeviceId self) : FRoot(std::move(root)), FSelf(self) {}

QString TSyncFolder::DeviceFolder(const TSyncDeviceId& device) const { return QDir(FRoot).filePath(device.Hex()); }

std::vector<TSyncDeviceId> TSyncFolder::Devices() const {
  std::vector<TSyncDeviceId> out;
  DIR* dir = ::opendir(QFile::encodeName(FRoot).constData());
  if (!dir) return out;
  while (dirent* d = ::readdir(dir)) {
    const std::optional<TSyncDeviceId> id = TSyncDeviceId::FromHex(QString::fromLatin1(d->d_name));
    if (!id) continue;  // conflict copies, temporary files, anything else
    struct stat st {};
    // Not following links here matches OpenDeviceFolder, which could not open a linked folder
    // anyway.
    if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) out.push_back(*id);
  }
  ::closedir(dir);
  // readdir gives names in no set order.
  std::sort(out.begin(), out.end());
  return out;
}

TSyncLogChunk TSyncFolder::ReadLog(const TSyncDeviceId& device, qint64 offset) const {
  TSyncLogChunk chunk;
  TFd folder(OpenDeviceFolder(FRoot, device));
  if (!folder.Ok()) {
    // A missing folder or log leaves State at its default, Missing; other errors make the chunk
    // Bad.
    if (errno != ENOENT) {
      chunk.State = TSyncFileState::Bad;
      chunk.Problem = Errno("folder");
    }
    return chunk;
  }
  struct stat st {};
  TFd fd(OpenPlainFile(folder.Get(), LogName(), &st));
  if (!fd.Ok()) {
    if (errno != ENOENT) {
      chunk.State = TSyncFileState::Bad;
      chunk.Problem = errno == EINVAL ? QStringLiteral("not a plain file") : Errno("open");
    }
    return chunk;
  }
  chunk.FileSize = st.st_size;
  if (st.st_size > kSyncMaxLogSize) {
    chunk.State = TSyncFileState::Bad;
    chunk.Problem = QStringLiteral("%1 bytes, more than %2").arg(st.st_size).arg(kSyncMaxLogSize);
    return chunk;
  }
  // For a log of 300 bytes, offset 500 reads from 0 again, while offset 300 gives an Ok chunk with
  // no bytes. Callers must go by chunk.Offset, not by the offset they passed.
  chunk.Offset = offset >= 0 && offset <= st.st_size ? offset : 0;
  if (!ReadAt(fd.Get(), chunk.Offset, chunk.Bytes, st.st_size - chunk.Offset)) {
    // Replaced while read: the next scan reads the new one.
    chunk.Bytes.clear();
    chunk.State = TSyncFileState::Missing;
    return chunk;
  }
  chunk.State = TSyncFileState::Ok;
  return chunk;
}

TSyncFileState TSyncFolder::ReadPayload(const TSyncDeviceId& device, const TSyncPayload& payload, QByteArray* bytes,
                                        QString* problem) const {
  auto bad = [&](const QString& what) {
    if (problem) *problem = what;
    return TSyncFileState::Bad;
  };
  // Checked first, because the file name is taken from the payload and the hash is compared at the
  // end.
  if (payload.Hash.size() != 32) return bad(QStringLiteral("no hash"));
  TFd folder(OpenDeviceFolder(FRoot, device));
  if (!folder.Ok()) return errno == ENOENT ? TSyncFileState::Missing : bad(Errno("folder"));
  struct stat st {};
  TFd fd(OpenPlainFile(folder.Get(), payload.FileName(), &st));
  if (!fd.Ok()) {
    if (errno == ENOENT) return TSyncFileState::Missing;
    return bad(errno == EINVAL ? QStringLiteral("not a plain file") : Errno("open"));
  }
  // Checked before anything is allocated.
  if (static_cast<uint64_t>(st.st_size) != payload.Size || payload.Size > kSyncMaxPayloadSize)
    return bad(QStringLiteral("%1 bytes, not %2").arg(st.st_size).arg(payload.Size));
  QByteArray data;
  if (!ReadAt(fd.Get(), 0, data, st.st_size)) return TSyncFileState::Missing;  // replaced while read
  if (QCryptographicHash::hash(data, QCryptographicHash::Sha256) != payload.Hash) return bad(QStringLiteral("wrong hash"));
  // bytes may be null for a caller that only wants the check, as in WritePayload.
  if (bytes) *bytes = std::move(data);
  return TSyncFileState::Ok;
}

bool TSyncFolder::MakeOwnFolder(QString* error) const {
  // The sync folder itself is the user's (or the engine's) to make: a folder
  // on a drive not mounted now must not be made in its place.
  if (!QFileInfo(FRoot).isDir()) {
    if (error) *error = QStringLiteral("the sync folder does not exist");
    return false;
  }
  if (!MakePrivateFolder(DeviceFolder(FSelf))) {
    if (error) *error = Errno("mkdir");
    return false;
  }
  struct stat st {};
  // lstat does not follow links, so a symbolic link under the device's name is refused here, as
  // OpenDeviceFolder would refuse it later.
  if (::lstat(QFile::encodeName(DeviceFolder(FSelf)).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (error) *error = QStringLiteral("not a folder");
    return false;
  }
  return true;
}

std::optional<TSyncPayload> TSyncFolder::WritePayload(const QByteArray& bytes, QString* error) const {
  const TSyncPayload payload = SyncPayloadOf(bytes);
  // This reads and hashes the copy in place, so one with the wrong size or hash is written anew
  // instead of being taken as done.
  if (ReadPayload(FSelf, payload, nullptr) == TSyncFileState::Ok) return payload;  // written once
  if (!MakeOwnFolder(error)) return std::nullopt;
  if (!WriteFileAtomic(QDir(DeviceFolder(FSelf)).filePath(payload.FileName()), bytes, error)) return std::nullopt;
  return payload;
}

void TSyncFolder::RemovePayload(const TSyncPayload& payload) const {
  if (payload.Hash.size() != 32) return;
  TFd folder(OpenDeviceFolder(FRoot, FSelf));
  // The result is not looked at: a payload that is already gone needs no more work.
  if (folder.Ok()) ::unlinkat(folder.Get(), payload.FileName().toLatin1().constData(), 0);
}

bool TSyncFolder::AppendLog(const QByteArray& records, QString* error) const {
  auto fail = [&](const char* what) {
    if (error) *error = Errno(what);
    return false;
  };
  if (!MakeOwnFolder(error)) return false;
  TFd folder(OpenDeviceFolder(FRoot, FSelf));
  if (!folder.Ok()) return fail("folder");
  const QByteArray name = LogName().toLatin1();
  struct stat before {};
  // Has to be asked before the open below, since O_CREAT makes the file and hides whether it was
  // there.
  const bool existed = ::fstatat(folder.Get(), name.constData(), &before, AT_SYMLINK_NOFOLLOW) == 0;
  // O_RDWR because the tail check reads the log through the same descriptor. With O_APPEND the
  // write lands at the end as it is after the cut, with no seek.
  TFd fd(::openat(folder.Get(), name.constData(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.Ok()) return fail("open");
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return fail("stat");
  if (!FTailChecked && st.st_size > 0 && st.st_size <= kSyncMaxLogSize) {
    // Once a run: a crash during an append may have left a torn record at
    // the end; cut it off, or every reader would count it as damage.
    QByteArray all;
    if (!ReadAt(fd.Get(), 0, all, st.st_size)) return fail("read");
    // End is where the parser stopped being sure. In a log of 1000 bytes whose last whole record
    // ends at 960, a torn record after it makes End 960 and the last 40 bytes go. Damage between
    // whole records stays, as End lies beyond it.
    const qint64 end = ParseSyncLog(all).End;
    if (end < st.st_size && ::ftruncate(fd.Get(), end) != 0) return fail("truncate");
  }
  // Set only once the check has passed, so a failed read or cut is tried again by the next append.
  FTailChecked = true;
  if (!WriteAll(fd.Get(), records.constData(), records.size())) return fail("write");
  if (::fdatasync(fd.Get()) != 0) return fail("fdatasync");
  // fdatasync covers the file, not its name in the folder; a newly made log needs the folder
  // synced too, or a crash could lose the entry.
  if (!existed) ::fsync(folder.Get());
  return true;
}
