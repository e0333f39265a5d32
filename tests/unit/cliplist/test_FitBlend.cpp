/*
 * Tests the two steps that prepare a thumbnail for a grid cell: FitRect shrinks and centres its
 * rectangle, and BlendBitmap mixes its pixels with an overlay. Tables cover the arithmetic with
 * its truncation, and single tests cover images of unequal size and format.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "cliplist/FitBlend.h"
#include "tests/unit/cliplist/ClipListFixture.h"

namespace {

struct TFitCase {
  const char* Name;
  QRect Bounds;
  QSize Picture;
  QRect Expected;
};
void PrintTo(const TFitCase& c, std::ostream* os) { *os << c.Name; }

// Bounds of 290 x 22 at (50, 100), as a Content cell of a text row.
const TFitCase kFitCases[] = {
    {"smaller is centred at its own size", QRect(50, 100, 290, 22), QSize(10, 10), QRect(190, 106, 10, 10)},
    {"exact fit stays", QRect(50, 100, 290, 22), QSize(290, 22), QRect(50, 100, 290, 22)},
    {"wider is shrunk to the width, proportions kept", QRect(0, 0, 100, 200), QSize(400, 100), QRect(0, 87, 100, 25)},
    {"taller is shrunk to the height", QRect(0, 0, 290, 22), QSize(50, 44), QRect(132, 0, 25, 22)},
    {"both, width first then height", QRect(0, 0, 100, 20), QSize(300, 90), QRect(17, 0, 66, 20)},
    {"odd remainders truncate", QRect(0, 0, 7, 7), QSize(4, 4), QRect(1, 1, 4, 4)},
};

class FitRectTest : public ::testing::TestWithParam<TFitCase> {};

TEST_P(FitRectTest, FitsAndCentres) {
  const TFitCase& c = GetParam();
  // Goes in as the picture's size at the origin and comes back as its place within the bounds.
  QRect r(0, 0, c.Picture.width(), c.Picture.height());
  EXPECT_EQ(FitRect(c.Bounds, r), 0);
  // A 300 x 90 picture in 100 x 20 becomes 100 x 30 by width, then 66 x 20 by height, and its left
  // edge is (100 - 66) / 2 = 17.
  EXPECT_EQ(r, c.Expected) << c.Name;
  EXPECT_TRUE(c.Bounds.contains(r)) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(Cases, FitRectTest, ::testing::ValuesIn(kFitCases), TCaseName());

QImage Solid(int w, int h, QRgb bgr) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(bgr);
  return img;
}

struct TBlendCase {
  const char* Name;
  QRgb Thumbnail;  // 0xRRGGBB
  QRgb Overlay;
  // The share of the thumbnail: 255 keeps it unchanged and 0 leaves only the overlay.
  uint8_t Weight;
  QRgb Expected;  // raw pixel, fourth byte included
};
void PrintTo(const TBlendCase& c, std::ostream* os) { *os << c.Name; }

// At weight 128 the red values 0x10 and 0x33 (16 and 51) mix to 33.5, cut to 33 or 0x21. A
// thumbnail pixel with a channel at 255 takes the overlay unmixed, while 254 is still mixed.
const TBlendCase kBlendCases[] = {
    {"half and half", 0x102030, 0x3399FF, 128, 0x00215C97},
    {"weight 255 keeps the thumbnail", 0x102030, 0x3399FF, 255, 0x00102030},
    {"weight 0 keeps the overlay", 0x102030, 0x3399FF, 0, 0x003399FF},
    {"white shows the plain overlay", 0xFFFFFF, 0x3399FF, 128, 0x003399FF},
    {"one channel at 255 (red) is enough", 0xFF0000, 0x3399FF, 128, 0x003399FF},
    {"one channel at 255 (blue) is enough", 0x0000FF, 0x3399FF, 128, 0x003399FF},
    {"254 everywhere is still mixed", 0xFEFEFE, 0x000000, 128, 0x007F7F7F},
    {"black is mixed", 0x000000, 0xFFFFFF, 128, 0x007F7F7F},
};

class BlendBitmapTest : public ::testing::TestWithParam<TBlendCase> {};

TEST_P(BlendBitmapTest, MixesEveryPixel) {
  const TBlendCase& c = GetParam();
  QImage thumb = Solid(3, 2, c.Thumbnail);
  QImage overlay = Solid(3, 2, c.Overlay);
  QImage target(3, 2, QImage::Format_RGB32);
  BlendBitmap(thumb, overlay, target, c.Weight);
  // Reads the raw scan lines because QImage::pixel() would report an opaque alpha and hide the
  // fourth byte, which must be 0.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(reinterpret_cast<const QRgb*>(target.constScanLine(y))[x], c.Expected) << c.Name << " at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Cases, BlendBitmapTest, ::testing::ValuesIn(kBlendCases), TCaseName());

TEST(BlendBitmap, OnlyTheSharedAreaIsMixedAndTheRestIsWhite) {
  QImage thumb = Solid(2, 3, 0x000000);     // narrow and tall
  QImage overlay = Solid(4, 2, 0x000000);   // wide and short
  QImage target(4, 3, QImage::Format_Indexed8);  // any format: it becomes 32 bits
  target.fill(0);
  BlendBitmap(thumb, overlay, target, 128);
  // The loops below read the lines as 32-bit pixels, so a wrong depth has to stop the test here.
  ASSERT_EQ(target.depth(), 32);
  ASSERT_EQ(target.size(), QSize(4, 3));
  // The sources share 2 x 2 pixels: the width of the thumbnail and the height of the overlay.
  const QRgb expected[3][4] = {
      {0x00000000, 0x00000000, 0x00FFFFFF, 0x00FFFFFF},
      {0x00000000, 0x00000000, 0x00FFFFFF, 0x00FFFFFF},
      {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF},
  };
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(reinterpret_cast<const QRgb*>(target.constScanLine(y))[x], expected[y][x]) << x << "," << y;
  EXPECT_EQ(thumb.depth(), 32);
  EXPECT_EQ(overlay.depth(), 32);
}

TEST(BlendBitmap, TargetSmallerThanTheSourcesIsNotOverrun) {
  QImage thumb = Solid(8, 8, 0x102030);
  QImage overlay = Solid(8, 8, 0x102030);
  QImage target(2, 2, QImage::Format_RGB32);
  BlendBitmap(thumb, overlay, target, 128);
  EXPECT_EQ(target.size(), QSize(2, 2));
  // Checks the last pixel of the target; both sources have the same colour, so mixing gives that
  // colour back.
  EXPECT_EQ(reinterpret_cast<const QRgb*>(target.constScanLine(1))[1], 0x00102030u);
}

}  // namespace
