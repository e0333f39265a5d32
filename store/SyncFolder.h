#pragma once
// The sync folder on disk. Each device has a folder of its own, named by its
// id, holding its event log ("events") and its payload files (named by the
// SHA-256 of their bytes, written once, by temporary file and rename). A
// device writes only into its own folder, so the engine that keeps the
// folder in step never has two machines changing one file.
//
// Everything else is passed over: conflict copies ("*.sync-conflict-*"),
// the engine's temporary files (".syncthing.*.tmp", "~syncthing~*"), and
// every name that is not one of the above. Nothing is followed through a
// symbolic link inside the folder, every file is opened beside its device
// folder's handle (no name reaches outside it), sizes are checked before
// anything is read, and a payload is used only when its hash matches.
#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "store/SyncLog.h"

class TProfileFile;

// [Sync] Folder= of config.ini; empty when sync is off.
QString ReadSyncFolderSetting(const TProfileFile& ini);
void WriteSyncFolderSetting(TProfileFile& ini, const QString& folder);

// This machine's id, kept in "sync-device" in the data folder: read, or made
// from the system's random source the first time (never from the host name
// or the machine id, which cloned systems share). nullopt when the file can
// be neither read nor written.
std::optional<TSyncDeviceId> LoadOrCreateSyncDevice(const QString& dataFolder);

inline constexpr qint64 kSyncMaxLogSize = 256ll << 20;

enum class TSyncFileState {
  Ok,
  Missing,   // not there (yet): the engine may still bring it
  Bad,       // not a plain file, too big, wrong size or wrong hash: skipped
};

struct TSyncLogChunk {
  TSyncFileState State = TSyncFileState::Missing;
  QByteArray Bytes;     // from the offset asked for to the end
  qint64 Offset = 0;    // where Bytes start (0 when the log got shorter)
  qint64 FileSize = 0;
  QString Problem;      // for the log line, when Bad
};

class TSyncFolder {
public:
  TSyncFolder(QString root, TSyncDeviceId self);

  const QString& Root() const { return FRoot; }
  const TSyncDeviceId& Self() const { return FSelf; }

  // The devices that have a folder here (this one too), in id order.
  std::vector<TSyncDeviceId> Devices() const;

  // A device's log from offset on. A log shorter than offset (replaced by
  // a shorter one) is read from its start.
  TSyncLogChunk ReadLog(const TSyncDeviceId& device, qint64 offset) const;

  // A payload of a device, checked against its size and hash.
  TSyncFileState ReadPayload(const TSyncDeviceId& device, const TSyncPayload& payload, QByteArray* bytes,
                             QString* problem = nullptr) const;

  // This device's folder, made when missing (the sync folder itself must
  // exist). False when it cannot be.
  bool MakeOwnFolder(QString* error = nullptr) const;
  // Writes bytes as a payload of this device unless the same file is there;
  // durable on return. The payload named, or nullopt on failure.
  std::optional<TSyncPayload> WritePayload(const QByteArray& bytes, QString* error = nullptr) const;
  // Appends records to this device's log and waits until they are on disk.
  // A torn record at the end (a crash during an earlier append) is cut off
  // first, so the log stays readable from start to end.
  bool AppendLog(const QByteArray& records, QString* error = nullptr) const;
  // Removes a payload of this device no event refers to any more.
  void RemovePayload(const TSyncPayload& payload) const;

  static QString LogName() { return QStringLiteral("events"); }

private:
  QString DeviceFolder(const TSyncDeviceId& device) const;
  QString FRoot;
  TSyncDeviceId FSelf;
  mutable bool FTailChecked = false;
};

// SHA-256 of bytes, named as a payload.
TSyncPayload SyncPayloadOf(const QByteArray& bytes);
