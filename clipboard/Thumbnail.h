#pragma once
// Thumbnails of bitmap clips and the 32-bit bitmap file they are kept in.
#include <QByteArray>
#include <QImage>

// Replaces bitmap by a bilinear resampling of the whole image onto a
// width x height image of 32 bits per pixel. 0 on success, 1 on failure
// (the bitmap is then left as it was). A width or height of 0 leaves an empty
// (null) image.
int MakeThumbnail(QImage& bitmap, int width, int height);

// The thumbnail size of a bitmap: its own height kept between 22 and 100, the
// width in proportion (integer arithmetic). False for a bitmap of height 0.
bool ThumbnailSize(int bitmapWidth, int bitmapHeight, int& width, int& height);

// An uncompressed bottom-up BMP file of 32 bits per pixel (B, G, R, A). The
// image must be width x height, or null when either is 0.
QByteArray EncodeBmp32(const QImage& image, int width, int height);
