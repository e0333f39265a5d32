#pragma once
// Large payloads of a content file kept as zstd frames.
#include <QByteArray>
#include <optional>

// Where compressing is tried at all: smaller blocks gain too little to pay
// for a second form.
inline constexpr qsizetype kCompressFrom = 64 * 1024;
// Level 3 (zstd's default): measured on BMPs and text, level 1 is barely
// faster and 6 or more gain a few per cent for twice the time.
inline constexpr int kCompressLevel = 3;

// The zstd frame of data, when it pays: data of at least kCompressFrom bytes
// whose frame is at most seven eighths of it. Data that a first sample shows
// to be compressed already (PNG, JPEG, archives) are not compressed whole.
std::optional<QByteArray> CompressPayload(const QByteArray& data, int level = kCompressLevel);

// The data of a frame that must hold exactly size bytes; nullopt when it is
// damaged, holds another size, or is followed by anything.
std::optional<QByteArray> DecompressPayload(const QByteArray& frame, qint64 size);
