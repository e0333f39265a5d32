#pragma once
// Fitting a thumbnail into a cell and tinting it with the selection colour.
#include <QImage>
#include <QRect>
#include <cstdint>

// Shrinks rect (keeping its proportions) until it fits bounds, then centres it
// in bounds. Integer arithmetic, divisions truncating toward zero. Returns 0.
int FitRect(const QRect& bounds, QRect& rect);

// target := overlay mixed with the thumbnail by weight (0 overlay only, 255
// thumbnail only) over the area both share; the rest of target is white.
// A thumbnail pixel with any colour channel at 255 shows the overlay pixel
// unmixed. All three images become 32 bits per pixel; the fourth byte of
// every written pixel is 0.
void BlendBitmap(QImage& thumbnail, QImage& overlay, QImage& target, uint8_t weight);
