#pragma once
// Which local clip is which clip of the sync folder, kept in "sync-clips" in
// the data folder across runs: a clip's content file name, its key, and the
// shortcuts and content version last seen on both sides (what changed while
// this machine was off is what differs from them).
#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "store/SyncModel.h"

struct TSyncLink {
  QString FileLeaf;  // the content file's name in the data folder
  TSyncClipKey Key;
  std::array<int32_t, 3> ShortCuts{};
  TSyncVersion Content;
  bool operator==(const TSyncLink&) const = default;
};

struct TSyncLinks {
  QString Folder;        // the sync folder they belong to
  TSyncDeviceId Device;  // and this machine's id there
  std::vector<TSyncLink> Links;
  bool operator==(const TSyncLinks&) const = default;
};

QByteArray EncodeSyncLinks(const TSyncLinks& links);
// nullopt for a file that is not such a list; lines that do not read are
// left out (that clip is then published again as a new one).
std::optional<TSyncLinks> DecodeSyncLinks(const QByteArray& bytes);
