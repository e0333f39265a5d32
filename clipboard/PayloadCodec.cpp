/*
 * Packs one block of data into a single zstd frame and unpacks it again. CompressPayload declines
 * when the gain is too small, and the caller then keeps the raw bytes. DecompressPayload needs the
 * unpacked size from the caller and checks the frame against it before allocating anything.
 */
#include "clipboard/PayloadCodec.h"

#include <zstd.h>

#include <cstdint>

namespace {
constexpr qsizetype kSample = 128 * 1024;

// For a raw size of 131072 the frame may take at most 131072 - 16384 = 114688 bytes.
bool Pays(qsizetype stored, qsizetype raw) { return stored <= raw - raw / 8; }

std::optional<QByteArray> Compress(const char* data, qsizetype size, int level) {
  // With a checksum: a damaged frame that still decodes is found out too.
  ZSTD_CCtx* context = ZSTD_createCCtx();
  if (!context) return std::nullopt;
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  // ZSTD_compressBound covers the worst case, so data that does not shrink still fits.
  QByteArray frame(static_cast<qsizetype>(ZSTD_compressBound(static_cast<size_t>(size))), Qt::Uninitialized);
  // Compressing in one call lets zstd write the content size into the frame header, which
  // DecompressPayload relies on.
  const size_t n = ZSTD_compress2(context, frame.data(), static_cast<size_t>(frame.size()), data, static_cast<size_t>(size));
  ZSTD_freeCCtx(context);
  if (ZSTD_isError(n)) return std::nullopt;
  frame.truncate(static_cast<qsizetype>(n));
  return frame;
}
}  // namespace

std::optional<QByteArray> CompressPayload(const QByteArray& data, int level) {
  if (data.size() < kCompressFrom) return std::nullopt;
  // A sample from the middle (headers compress well even in a PNG).
  if (data.size() > 2 * kSample) {
    // For 1048576 bytes the sample starts at (1048576 - 131072) / 2 = 458752.
    const auto sample = Compress(data.constData() + (data.size() - kSample) / 2, kSample, level);
    if (!sample || !Pays(sample->size(), kSample)) return std::nullopt;
  }
  auto frame = Compress(data.constData(), data.size(), level);
  if (!frame || !Pays(frame->size(), data.size())) return std::nullopt;
  // truncate leaves the worst-case buffer allocated; this gives back the spare room.
  frame->squeeze();
  return frame;
}

std::optional<QByteArray> DecompressPayload(const QByteArray& frame, qint64 size) {
  if (size <= 0 || size > INT32_MAX) return std::nullopt;
  // The frame names its size; one that names another is not this item's.
  const unsigned long long named = ZSTD_getFrameContentSize(frame.constData(), static_cast<size_t>(frame.size()));
  // zstd reports an unknown size or an error as a huge value, which cannot equal a size within the
  // range above.
  if (named != static_cast<unsigned long long>(size)) return std::nullopt;
  // ZSTD_decompress would go on into further frames, so the first must span all the bytes.
  if (ZSTD_findFrameCompressedSize(frame.constData(), static_cast<size_t>(frame.size())) != static_cast<size_t>(frame.size()))
    return std::nullopt;
  QByteArray data(static_cast<qsizetype>(size), Qt::Uninitialized);
  const size_t n = ZSTD_decompress(data.data(), static_cast<size_t>(size), frame.constData(), static_cast<size_t>(frame.size()));
  if (ZSTD_isError(n) || n != static_cast<size_t>(size)) return std::nullopt;
  return data;
}
