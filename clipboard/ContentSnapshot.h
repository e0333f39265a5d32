#pragma once
// A content file read into a clipboard snapshot, as a capture would have
// read the clipboard: how a clip that another machine stored becomes a clip
// here. The bytes are untrusted: everything is checked before it is used,
// and a file that does not read whole gives nothing.
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "platform/IClipboardService.h"

// Most items one file may bring (each named one costs a format number).
inline constexpr int kMaxSnapshotItems = 1024;
// Most bytes its compressed items may unpack to.
inline constexpr qint64 kMaxSnapshotUnpacked = 1ll << 30;

// registerFormat gives this system's number of a format name. Unnamed
// formats beyond the predefined ones were numbers of the other system and
// mean nothing here: they are left out.
std::optional<TClipboardSnapshot> ReadContentSnapshot(const QByteArray& bytes,
                                                      const std::function<uint32_t(const QByteArray&)>& registerFormat,
                                                      QString* problem = nullptr);
