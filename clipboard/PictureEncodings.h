#pragma once
// A picture offered as PNG and, by the same program, as BMP or TIFF of the
// very same pixels: the other forms are made again from the PNG when the
// clip is restored instead of being stored.
#include <QByteArray>
#include <QImage>
#include <optional>

// The lossless encoding a target names ("bmp", "tiff"); empty for every
// other target (JPEG is lossy, ICO holds one small picture when any, and
// anything else is not a picture).
QByteArray LosslessEncodingOf(const QByteArray& targetName);

// The one target a picture is kept in and made again from.
inline constexpr char kPictureSourceTarget[] = "image/png";

// The pixels of a picture in data as 32-bit ARGB (not premultiplied), or a
// null image when it cannot be read, or when its pixels would take more than
// max(64 MiB, 16 x the data, budget) bytes. format ("png", "bmp", ...) names
// the decoder; the data must be of that kind.
QImage DecodePixels(const QByteArray& data, const char* format, qint64 budget = 0);

// Both of the same size and every pixel the same (alpha included; the
// colour of fully transparent pixels too).
bool SamePixels(const QImage& a, const QImage& b);

// The pixels encoded as encoding; nullopt when the encoder is not installed
// or fails.
std::optional<QByteArray> EncodePicture(const QImage& pixels, const QByteArray& encoding);

// A target's data decode as encoding to exactly the pixels of source (the
// PNG's pixels).
bool SamePicture(const QImage& source, const QByteArray& target, const QByteArray& encoding);
// What EncodePicture makes of source decodes to exactly its pixels again.
bool EncodesLosslessly(const QImage& source, const QByteArray& encoding);
// Every pixel fully opaque.
bool IsOpaquePicture(const QImage& image);
// EncodesLosslessly for every opaque picture: an encoding that writes 8 bits
// a channel keeps any of them, so one probe of all levels tells, once a run.
bool EncodesOpaqueLosslessly(const QByteArray& encoding);
