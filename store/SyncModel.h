#pragma once
// The list of clips that the events of every machine describe. Each clip's
// content, position and each of its shortcuts is the value of the latest
// event that set it (latest by stamp, then by device id), and a deletion is
// for good, so the list depends only on which events were read, never on
// the order they arrived in: every machine that has read the same logs
// shows the same list in the same order.
#include <QHash>
#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "store/SyncLog.h"

// Which event set a value: its stamp, then its device.
struct TSyncVersion {
  TSyncStamp Stamp;
  TSyncDeviceId Device;
  auto operator<=>(const TSyncVersion&) const = default;
};

struct TSyncClip {
  TSyncClipKey Key;
  uint8_t ClipType = 0;
  QString Text;
  std::vector<TSyncPayload> Payloads;
  TSyncDeviceId PayloadDevice;  // whose folder holds the payloads
  TSyncVersion ContentVersion;  // changes when the bytes change
  std::array<int32_t, 3> ShortCuts{};
  QByteArray Position;
  bool operator==(const TSyncClip&) const = default;
};

class TSyncModel {
public:
  // Takes in one event read from the log of device from. Events that no
  // device may make (an Add of another device's clip) change nothing.
  // True when the list, a clip or a device name changed.
  bool Apply(const TSyncDeviceId& from, const TSyncEvent& event);

  // The clips that are added and not deleted, in list order.
  std::vector<const TSyncClip*> Clips() const;
  // nullptr for a clip not added yet, or deleted.
  const TSyncClip* Find(const TSyncClipKey& key) const;
  bool IsDeleted(const TSyncClipKey& key) const;
  std::vector<TSyncClipKey> DeletedKeys() const;
  // The name a device gave itself; empty when it gave none.
  QString DeviceName(const TSyncDeviceId& device) const;

private:
  struct TEntry {
    TSyncClip Clip;
    bool Added = false;
    bool Deleted = false;
    // The event that set each value; none yet: any event sets it.
    std::optional<TSyncVersion> ContentVersion, PositionVersion;
    std::array<std::optional<TSyncVersion>, 3> ShortCutVersions;
  };
  std::map<TSyncClipKey, TEntry> FEntries;
  std::map<TSyncDeviceId, std::pair<TSyncStamp, QString>> FNames;
};
