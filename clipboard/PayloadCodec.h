#pragma once
// Large payloads of a content file kept as zstd frames.
#include <QByteArray>
#include <optional>

// Where compressing is tried at all: smaller blocks gain too little to pay
// for a second form.
inline constexpr qsizetype kCompressFrom = 64 * 1024;
// Level 3 (zstd's default), measured (zstd -b1 -e9) on a 9.8 MB text and a
// 6.2 MB screenshot BMP: level 1 writes 2.24:1 at 337 MB/s against 2.67:1 at
// 203 MB/s on the text; levels 6 to 9 gain at most 1.5 % for 2.5 to 6 times
// the time; every level reads back at over 1 GB/s.
inline constexpr int kCompressLevel = 3;

// The zstd frame of data, when it pays: data of at least kCompressFrom bytes
// whose frame is at most seven eighths of it. Data that a first sample shows
// to be compressed already (PNG, JPEG, archives) are not compressed whole.
std::optional<QByteArray> CompressPayload(const QByteArray& data, int level = kCompressLevel);

// The data of a frame that must hold exactly size bytes; nullopt when it is
// damaged, holds another size, or is followed by anything.
std::optional<QByteArray> DecompressPayload(const QByteArray& frame, qint64 size);
