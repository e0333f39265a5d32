#pragma once
// The events a machine publishes into the sync folder and the append-only log
// that carries them, one log per device. A record is
//   "PvSy"  u32 length  body[length]  first 8 bytes of SHA-256(body)
// (little-endian), so a reader finds a torn or damaged record, skips it and
// finds the next one by its marker. Everything read is untrusted: every
// length is checked before anything is allocated, values out of range make
// the record damaged, unknown event kinds are passed over (a newer machine's
// events), and fields after the known ones are ignored (a newer machine may
// add some).
#include <QByteArray>
#include <QString>
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

#include "store/SyncClock.h"

// A machine's name in the folder: 16 random bytes, made once per data folder.
struct TSyncDeviceId {
  std::array<uint8_t, 16> Bytes{};
  auto operator<=>(const TSyncDeviceId&) const = default;
  // 32 lowercase hexadecimal digits: the device's folder name.
  QString Hex() const;
  // nullopt unless text is exactly such a name.
  static std::optional<TSyncDeviceId> FromHex(const QString& text);
  // From the system's random source.
  static TSyncDeviceId Random();
};

// A clip's name on every machine: the device that made it and its number there.
struct TSyncClipKey {
  TSyncDeviceId Device;
  uint64_t Number = 0;
  auto operator<=>(const TSyncClipKey&) const = default;
};

// A file of the clip's bytes in its maker's folder, named by its SHA-256.
struct TSyncPayload {
  QByteArray Hash;  // 32 bytes
  uint64_t Size = 0;
  bool operator==(const TSyncPayload&) const = default;
  QString FileName() const { return QString::fromLatin1(Hash.toHex()); }
};

enum class TSyncEventKind : uint8_t {
  Add = 1,        // a new clip, at the end of the list
  Content = 2,    // a clip's bytes replaced (a Copy shortcut into it)
  Delete = 3,     // for good; later events of the clip change nothing
  Move = 4,       // a new position in the list
  ShortCuts = 5,  // some of the three shortcuts changed
  Name = 6,       // the device's name for people (a tooltip line)
};

inline constexpr int kSyncMaxPayloads = 16;
inline constexpr int kSyncMaxTextBytes = 16 * 1024;
inline constexpr int kSyncMaxPositionBytes = 512;
inline constexpr int kSyncMaxNameBytes = 256;
inline constexpr uint32_t kSyncMaxRecordBody = 64 * 1024;
inline constexpr uint64_t kSyncMaxPayloadSize = 1ull << 30;

struct TSyncEvent {
  TSyncEventKind Kind = TSyncEventKind::Add;
  TSyncStamp Stamp;
  TSyncClipKey Clip;  // all but Name
  // Add, Content:
  uint8_t ClipType = 0;  // 0 text or files, 1 picture
  QString Text;          // the display text
  std::vector<TSyncPayload> Payloads;
  // Add (all three), ShortCuts (those in the mask):
  std::array<int32_t, 3> ShortCuts{};
  uint8_t ShortCutMask = 0;  // bit i: ShortCuts[i] is set by this event
  // Move:
  QByteArray Position;
  // Name:
  QString Name;
  bool operator==(const TSyncEvent&) const = default;
};

// One framed record.
QByteArray EncodeSyncRecord(const TSyncEvent& event);

struct TSyncLogRead {
  std::vector<TSyncEvent> Events;
  // Bytes up to the end of the last whole record (or of damage passed
  // over): where the next read starts. A torn record at the end is left
  // for later, when the rest of it may have arrived.
  qsizetype End = 0;
  int Damaged = 0;  // records (or stretches of bytes) skipped as damaged
};
TSyncLogRead ParseSyncLog(const QByteArray& bytes);

// A position in the list: byte strings compared as they are; none ends in a
// zero byte, so there is always another one between two of them.
// The position of an event made at stamp: after every earlier one.
QByteArray SyncPositionOfStamp(const TSyncStamp& stamp);
// A position strictly between before and after (before < after); an empty
// before means the front of the list, an empty after the end.
QByteArray SyncPositionBetween(const QByteArray& before, const QByteArray& after);
