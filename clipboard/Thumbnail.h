#pragma once
// Thumbnails of bitmap clips and the 32-bit bitmap file they are kept in.
#include <QByteArray>
#include <QIODevice>
#include <QImage>

// Replaces bitmap by a bilinear resampling of the whole image onto a
// width x height image of 32 bits per pixel. 0 on success, 1 on failure
// (the bitmap is then left as it was). A width or height of 0 leaves an empty
// (null) image.
int MakeThumbnail(QImage& bitmap, int width, int height);

// The widest thumbnail made: the grid draws one at most column-wide anyway,
// and a 100,000 x 1 image must not make a thumbnail of hundreds of megabytes.
inline constexpr int kMaxThumbnailWidth = 4096;

// The thumbnail size of a bitmap: its own height kept between 22 and 100, the
// width in proportion (integer arithmetic), at most kMaxThumbnailWidth. False
// for a bitmap of height 0.
bool ThumbnailSize(int bitmapWidth, int bitmapHeight, int& width, int& height);

// The image in data, decoded only when its pixels take at most
// max(64 MiB, 16 x the size of data): a file of a few hundred bytes can name
// dimensions that would take gigabytes. Null when it cannot be read; then
// tooLarge tells whether its size was the reason.
QImage DecodeImageBounded(const QByteArray& data, bool* tooLarge = nullptr);
// The same from the size bytes of device, read as the decoder needs them.
QImage DecodeImageBounded(QIODevice& device, qint64 size, bool* tooLarge = nullptr);

// An uncompressed bottom-up BMP file of 32 bits per pixel (B, G, R, A). The
// image must be width x height, or null when either is 0.
QByteArray EncodeBmp32(const QImage& image, int width, int height);
