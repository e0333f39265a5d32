// The animation engine, driven without a display and with a known random source.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "about/mtVisualizationEngine.h"

namespace {
// Always the same number: no jitter in the field, predictable draws.
class TConstantRandom : public IVisualizationRandom {
public:
  explicit TConstantRandom(double v) : v_(v) {}
  double Random() override { return v_; }
  // Truncates, so v must stay below 1 for the result to stay below n: with n = 5, 0.5 gives 2 and
  // 0.999999 gives 4.
  int RandomInt(int n) override { return int(v_ * n); }

private:
  double v_;
};

class VisualizationTest : public ::testing::Test {
protected:
  void SetUp() override { ResetVisualizationShared(std::make_shared<TMersenneRandom>(20240611u)); }
  void TearDown() override { ResetVisualizationShared(nullptr); }
  // Asked for at each use instead of being kept, because tests reset the shared state midway.
  TmtVisualizationShared& S() { return VisualizationShared(); }
};

// The expected displacement of one pixel. 65536 is a whole pixel, so 5446 is about 0.083 of one.
struct TFieldCase {
  TMovementElement Movement;
  int Col, Row;
  int32_t Dx, Dy;  // 16.16
};

// 5 by 3 field, R = 0.25, no jitter. Worked by hand for the centre of
// elMovement8: x = 0.05 * 0.25 = 0.0125, dx = 0.0125 * 4 * 0.5 = 0.025 px
// = 1638 / 65536; y = 0.0225 * sin(14 * 0.0125) = 0.0039175 -> 257.
const TFieldCase kFieldCases[] = {
    {elMovement1, 0, 0, 5446, 4274},       {elMovement1, 2, 1, 0, 0},           {elMovement1, 4, 2, -5446, -4274},
    {elMovement1, 3, 0, -7177, 5306},      {elMovement3, 3, 0, -7177, 5306},    {elMovement5, 0, 0, 17942, 3782},
    {elMovement5, 2, 1, 12015, 0},         {elMovement5, 3, 0, 3652, 2237},     {elMovement8, 0, 0, 1082, -1428},
    {elMovement8, 2, 1, 1638, 257},        {elMovement8, 4, 2, 1082, 1474},     {elMovement9, 0, 0, -2608, -1304},
    {elMovement9, 3, 0, 1304, -1304},      {elMovementmtPond, 0, 0, 6369, 3805}, {elMovementmtPond, 3, 0, 27428, 5972},
};

TEST_F(VisualizationTest, DisplacementFieldMatchesWorkedValues) {
  for (const TFieldCase& c : kFieldCases) {
    // Jitter is scaled by the draw minus 0.5, so a constant 0.5 removes it.
    ResetVisualizationShared(std::make_shared<TConstantRandom>(0.5));
    // R goes into the field when the movement is set, so it has to be written after the reset and
    // before SetMovementType.
    S().R = 0.25;
    TmtVisualizationEngine e;
    e.SetSize(5, 3);
    e.SetMovementType(c.Movement);
    // The field is stored row by row: the centre, column 2 of row 1, is 1 * 5 + 2 = 7.
    const size_t i = size_t(c.Row) * 5 + size_t(c.Col);
    EXPECT_EQ(e.FieldX()[i], c.Dx) << "movement " << c.Movement << " at " << c.Col << "," << c.Row;
    EXPECT_EQ(e.FieldY()[i], c.Dy) << "movement " << c.Movement << " at " << c.Col << "," << c.Row;
  }
}

TEST_F(VisualizationTest, EveryMovementGivesAFiniteFieldAndJitterStaysWithinAnEighthPixel) {
  // Relies on the enumerators running without gaps from elMovement1 to elMovementmtSeaLine; one
  // added after the last would not be covered.
  for (int m = elMovement1; m <= elMovementmtSeaLine; ++m) {
    ResetVisualizationShared(std::make_shared<TConstantRandom>(0.999999));
    S().R = 0.999999;
    TmtVisualizationEngine jittered;
    jittered.SetSize(9, 7);
    jittered.SetMovementType(TMovementElement(m));
    ResetVisualizationShared(std::make_shared<TConstantRandom>(0.5));
    // The same R as for the first engine, so that the two fields differ by jitter alone.
    S().R = 0.999999;
    TmtVisualizationEngine plain;
    plain.SetSize(9, 7);
    plain.SetMovementType(TMovementElement(m));
    for (size_t i = 0; i < plain.FieldX().size(); ++i) {
      // (0.999999 - 0.5) * 0.125 of a pixel is 4096 in 16.16.
      EXPECT_NEAR(jittered.FieldX()[i] - plain.FieldX()[i], 4096, 1) << "movement " << m;
      EXPECT_NEAR(jittered.FieldY()[i] - plain.FieldY()[i], 4096, 1) << "movement " << m;
      // A loose ceiling: 20 pixels is more than twice the width of the field.
      EXPECT_LT(std::abs(plain.FieldX()[i]), 20 * 65536) << "movement " << m;
    }
  }
}

TEST_F(VisualizationTest, SoftDiscWeightsAndOpacities) {
  // The weights are 16.16 numbers: 255 * 65536 = 16711680 and 127.5 * 65536 = 8355840.
  const std::vector<int32_t> w = TmtVisualizationEngine::SoftDiscWeights(5);
  // (1 - (cos(2 pi i / 4) + 1) / 2) * 255: 0, 127.5, 255, 127.5, 0
  EXPECT_EQ(w, (std::vector<int32_t>{0, 8355840, 16711680, 8355840, 0}));
  // A disc of one pixel has no span to divide by (size - 1 is 0); it gets the single weight 0.
  EXPECT_EQ(TmtVisualizationEngine::SoftDiscWeights(1), (std::vector<int32_t>{0}));

  TmtVisualizationEngine e;
  e.SetSize(5, 5);
  TPixelBuffer& buf = e.CurrentFrame();
  e.DrawSoftDisc(buf, 5, 2, 2, 0xFFFFFFFFu, 0);
  // opacity = top byte of w[k] * w[j]: 254 at the centre, 127 beside it, 63 diagonal
  EXPECT_EQ(buf.Pixel(2, 2), 0xFEFEFEFEu);
  EXPECT_EQ(buf.Pixel(1, 2), 0x7F7F7F7Fu);
  EXPECT_EQ(buf.Pixel(2, 3), 0x7F7F7F7Fu);
  EXPECT_EQ(buf.Pixel(1, 1), 0x3F3F3F3Fu);
  // The outermost weights are 0, so a disc of size 5 marks only the inner 3 by 3 pixels.
  EXPECT_EQ(buf.Pixel(0, 0), 0u);
  EXPECT_EQ(buf.Pixel(4, 2), 0u);

  // Additive: the colour is the saturated sum of disc and target.
  std::fill(buf.Bits.begin(), buf.Bits.end(), 0xFF404040u);
  // The last argument picks the mode: 0 above mixed the colour in, 1 adds it to what is there.
  e.DrawSoftDisc(buf, 5, 2, 2, 0xFF404040u, 1);
  EXPECT_EQ(buf.Pixel(2, 2), 0xFF808080u);
  std::fill(buf.Bits.begin(), buf.Bits.end(), 0xFFF0F0F0u);
  e.DrawSoftDisc(buf, 5, 2, 2, 0xFF404040u, 1);
  // 0xF0 + 0x40 is 0x130, more than a byte holds; without the cap it would wrap to 0x30.
  EXPECT_EQ(buf.Pixel(2, 2), 0xFFFFFFFFu);

  // Clipped at the border: what lies outside is skipped, the rest is drawn.
  std::fill(buf.Bits.begin(), buf.Bits.end(), 0u);
  // Centred on the corner, the disc reaches from -2 to 2, so only its lower right quarter falls
  // inside the buffer.
  e.DrawSoftDisc(buf, 5, 0, 0, 0xFFFFFFFFu, 0);
  EXPECT_EQ(buf.Pixel(0, 0), 0xFEFEFEFEu);
  EXPECT_EQ(buf.Pixel(1, 0), 0x7F7F7F7Fu);
  EXPECT_EQ(buf.Pixel(2, 2), 0u);
}

// Dx and Dy go to each pixel of the frame, then the one at Col, Row is checked. A pixel takes its
// colour from its own place plus the displacement.
struct TWarpCase {
  const char* What;
  int32_t Dx, Dy;
  int Col, Row;
  uint32_t Expected;
};

// Half a pixel mixes 0 and 0xC8 at 128 each: 200 * 128 >> 8 = 100 = 0x64, and the alpha 255 * 128
// >> 8 = 127 = 0x7F. A quarter pixel between 0x10 and 0xFF gives (16 * 192 + 255 * 64) >> 8 = 75 =
// 0x4B. Left of the edge black mixes with transparent black, so only the alpha shows the loss.
TEST_F(VisualizationTest, WarpSamplesBilinearlyAtOne256thAndOutsideIsTransparentBlack) {
  // Source row 1: 0, 0xFFC8C8C8, 0xFF102030, 0xFFFFFFFF; rows 0 and 2 black and opaque.
  const TWarpCase cases[] = {
      {"no displacement", 0, 0, 2, 1, 0xFF102030u},
      {"one pixel right", 65536, 0, 0, 1, 0xFFC8C8C8u},
      {"one pixel down", 0, 65536, 1, 0, 0xFFC8C8C8u},
      {"half a pixel", 32768, 0, 0, 1, 0x7F646464u},
      {"a quarter pixel", 16384, 0, 2, 1, 0xFF4B5763u},
      {"below 1/256 pixel is nothing", 255, 0, 1, 1, 0xFFC8C8C8u},
      {"half a pixel left of the edge", -32768, 0, 0, 0, 0x7F000000u},
      {"far outside", 100 * 65536, 0, 1, 1, 0u},
      {"far above", 0, -50 * 65536, 1, 1, 0u},
  };
  for (const TWarpCase& c : cases) {
    TmtVisualizationEngine e;
    e.SetSize(4, 3);
    TPixelBuffer& src = e.CurrentFrame();
    // Opaque black, so that the alpha tells a pixel read inside the frame from one read outside.
    std::fill(src.Bits.begin(), src.Bits.end(), 0xFF000000u);
    src.SetPixel(0, 1, 0u);
    src.SetPixel(1, 1, 0xFFC8C8C8u);
    src.SetPixel(2, 1, 0xFF102030u);
    src.SetPixel(3, 1, 0xFFFFFFFFu);
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 4; ++col) e.SetDisplacement(col, row, c.Dx, c.Dy);
    const int before = e.CurrentIndex();
    e.Warp();
    // Warp reads one buffer, writes the other and makes that one current. CurrentFrame() must be
    // asked for again afterwards, as src still names the source.
    EXPECT_NE(e.CurrentIndex(), before) << c.What;
    EXPECT_EQ(e.CurrentFrame().Pixel(c.Col, c.Row), c.Expected) << c.What << std::hex << " got " << e.CurrentFrame().Pixel(c.Col, c.Row);
  }
}

// One pixel in each frame, the four fade parameters and the colour the current frame must hold
// afterwards.
struct TFadeCase {
  const char* What;
  uint32_t Current, Previous;
  uint8_t Opacity, Weight;
  int Lift, Drop;
  uint32_t Expected;
};

// Half opacity, traced: the average is 0 and the lift makes it 100; (100 * 128 + 0 * 127 + 127) /
// 255 = 50 = 0x32. With opacity 0 the average has no say, but the drop still turns 200 into 199 =
// 0xC7. The drop leaves alpha alone.
TEST_F(VisualizationTest, FadeOfKnownPixels) {
  const TFadeCase cases[] = {
      {"neutral", 0xFF646464u, 0xFF646464u, 255, 0, 0, 0, 0xFF646464u},
      // f = 100, g = -82, (32 * -82) >> 9 = -6, h = 100 + 10 - 6 = 104, then -1
      {"average, lift, weight, drop", 0xFFC8C8C8u, 0xFF000000u, 255, 32, 10, -1, 0xFF676767u},
      {"no opacity keeps the frame, drop still acts", 0xFFC8C8C8u, 0xFF000000u, 0, 32, 10, -1, 0xFFC7C7C7u},
      {"clamped at white", 0xFFFFFFFFu, 0xFFFFFFFFu, 255, 255, 10, 0, 0xFFFFFFFFu},
      {"black stays black", 0xFF000000u, 0xFF000000u, 255, 0, 0, -1, 0xFF000000u},
      {"half opacity", 0xFF000000u, 0xFF000000u, 128, 0, 100, 0, 0xFF323232u},
      {"channels apart", 0xFF0080FFu, 0xFF0080FFu, 255, 0, 0, -1, 0xFF007FFEu},
  };
  for (const TFadeCase& c : cases) {
    TmtVisualizationEngine e;
    e.SetSize(1, 1);
    S().FadeOpacity = c.Opacity;
    S().FadeWeight = c.Weight;
    S().FadeLift = c.Lift;
    S().FadeDrop = c.Drop;
    // Both frames have to be filled: the fade averages them, then mixes that average into the
    // current one by the opacity.
    e.CurrentFrame().SetPixel(0, 0, c.Current);
    e.OtherFrame().SetPixel(0, 0, c.Previous);
    e.Fade();
    EXPECT_EQ(e.CurrentFrame().Pixel(0, 0), c.Expected) << c.What << std::hex << " got " << e.CurrentFrame().Pixel(0, 0);
  }
}

// Looks at both frames and leaves alpha out, so opaque and transparent black count alike.
bool AllBlack(TmtVisualizationEngine& e) {
  for (int f = 0; f < 2; ++f)
    for (uint32_t p : e.Frame(f).Bits)
      if ((p & 0xFFFFFFu) != 0) return false;
  return true;
}

// Loaded with elMovement1 and the animation on, as the About box is.
void Load(TmtVisualizationEngine& e) {
  // Render does nothing until a first paint has been marked, so without this the loops below would
  // exercise less than they seem to.
  e.MarkPainted();
  e.SetSize(120, 90);
  // The first movement change on a new engine draws no parameters, so the thresholds stay 0 until
  // the next one.
  e.SetMovementType(elMovement1);
  e.SetEnabledVisualization(true);
}

TEST_F(VisualizationTest, NothingIsPaintedBeforeTheMovementChange) {
  TmtVisualizationEngine e;
  Load(e);
  // With all four thresholds at 0 no painter has a chance to run, which is what keeps the frames
  // black below.
  EXPECT_EQ(S().TrailThreshold + S().OrbitThreshold + S().BurstThreshold + S().SparkThreshold, 0.0);
  for (int i = 0; i < 200; ++i) {
    e.PaintStep();
    e.Render();
    if (i % 30 == 0) e.ColorDrift();
  }
  EXPECT_TRUE(AllBlack(e)) << "warp and fade of black must give black";

  e.SetMovementType(elMovement8);
  EXPECT_GT(S().TrailThreshold + S().BurstThreshold, 0.99);
  // What gets painted depends on the draws, so up to 50 steps are allowed and the loop stops at
  // the first lit pixel.
  for (int i = 0; i < 50 && AllBlack(e); ++i) e.PaintStep();
  EXPECT_FALSE(AllBlack(e));
}

TEST_F(VisualizationTest, SettingTheMovementTwiceDrawsTheParametersOnce) {
  TmtVisualizationEngine e;
  Load(e);
  e.SetMovementType(elMovement8);
  // A copy, not a reference: S() names the live state, which would always equal itself.
  const TmtVisualizationShared first = S();
  EXPECT_GT(first.FadeOpacity, 0);
  e.SetMovementType(elMovement2);
  EXPECT_EQ(S().TrailThreshold, first.TrailThreshold);
  EXPECT_EQ(S().SparkThreshold, first.SparkThreshold);
  EXPECT_EQ(S().FadeThreshold, first.FadeThreshold);
  // The movement itself changes each time, even when no parameters are drawn.
  EXPECT_EQ(e.MovementType(), elMovement2);
  e.SetMovementType(elMovement3);
  EXPECT_NE(S().TrailThreshold, first.TrailThreshold) << "every other change draws again";
}

TEST_F(VisualizationTest, ParametersFollowTheirFormulasAndStayBytes) {
  // t1 = t4 = v, orbit = (1 - v) R, burst = 1 - v, m = mean
  struct TCase {
    double V, R;
  } cases[] = {{0.5, 0.5}, {0.0, 0.0}, {0.999, 0.999}, {0.25, 0.75}};
  for (const TCase& c : cases) {
    ResetVisualizationShared(std::make_shared<TConstantRandom>(c.V));
    TmtVisualizationEngine e;
    e.SetSize(10, 10);
    e.SetMovementType(elMovement1);  // flag set at creation: no draw
    // Written between the two calls: the first draws nothing, the second draws and reads R.
    S().R = c.R;
    e.SetMovementType(elMovement1);
    // For v = R = 0.5 the mean is (0.5 + 0.25 + 0.5 + 0.5) / 4 = 0.4375. That gives opacity
    // 103.75, rounded to 104, weight 14, lift 4 and drop -3.
    const double m = (c.V + (1 - c.V) * c.R + (1 - c.V) + c.V) / 4;
    EXPECT_DOUBLE_EQ(S().FadeThreshold, m);
    EXPECT_DOUBLE_EQ(S().OrbitThreshold, (1 - c.V) * c.R);
    // With v and R at most 1 the mean is at most 0.5, so the opacity can't pass 50 + 10 + 100 =
    // 160 and fits a byte.
    EXPECT_EQ(S().FadeOpacity, std::nearbyint(100 * m + 10 + 100 * c.R));
    EXPECT_EQ(S().FadeWeight, std::max(0.0, std::nearbyint(32 * m + 5 * (c.R - 0.5))));
    EXPECT_EQ(S().FadeLift, std::nearbyint(5 * (c.R - 0.5) + 10 * m));
    EXPECT_EQ(S().FadeDrop, -std::nearbyint(7 * m));
  }
}

TEST_F(VisualizationTest, ColourDriftTurnsAtTheEdges) {
  ResetVisualizationShared(std::make_shared<TConstantRandom>(0.9));
  TmtVisualizationEngine e;
  // Hue and saturation start just below their upper edges, 1.0 and 0.75, so one step carries both
  // over; lightness starts in mid-range.
  S().Hue = 0.999;
  S().Saturation = 0.74;
  S().Lightness = 0.5;
  e.ColorDrift();
  // The value is held at the edge and its step turned negative in the same call, so the next call
  // moves away from the edge.
  EXPECT_DOUBLE_EQ(S().Hue, 1.0);
  EXPECT_DOUBLE_EQ(S().HueStep, -1.0 / 120);
  EXPECT_DOUBLE_EQ(S().Saturation, 0.75);
  EXPECT_DOUBLE_EQ(S().SaturationStep, -0.1);
  EXPECT_DOUBLE_EQ(S().Lightness, 0.5 + 0.75 * 0.1);
  // No edge was met, so this step keeps its sign.
  EXPECT_DOUBLE_EQ(S().LightnessStep, 0.1);
  // Each drift also takes a new R from the random source.
  EXPECT_DOUBLE_EQ(S().R, 0.9);
  e.ColorDrift();
  EXPECT_LT(S().Hue, 1.0);
}

TEST_F(VisualizationTest, BufferSizingCentresAndPutsTheWalkersThere) {
  TmtVisualizationEngine e;
  e.SetSize(235, 163);
  // Whole-number halves: 235 / 2 = 117 and 163 / 2 = 81.
  EXPECT_EQ(S().CenterX, 117);
  EXPECT_EQ(S().CenterY, 81);
  EXPECT_DOUBLE_EQ(S().OrbitRadius, 163.0 / 2 - 163.0 / 4);
  EXPECT_EQ(e.Composition().size(), QSize(235, 163));
  EXPECT_EQ(e.CurrentFrame().Bits.size(), size_t(235 * 163));
  for (const auto& w : e.Walkers) EXPECT_TRUE(w.X == 117 && w.Y == 81 && w.PX == 117 && w.PY == 81);
  e.SetSize(3, 2);
  // The formula above would give less than 1 for so small a size; the radius is held at 1.
  EXPECT_DOUBLE_EQ(S().OrbitRadius, 1.0);
  e.SetSize(0, 0);  // no client: nothing to draw, nothing to crash on
  // Without the mark Render would return early and never meet the empty buffers.
  e.MarkPainted();
  e.Render();
  e.PaintStep();
}

// The box starts at 10,20 and is 100 by 30. Left and top add the margin: 13, 23. Right and bottom
// subtract margin and text: 10 + 100 - 3 - 40 = 67, 20 + 30 - 3 - 10 = 37. The middle ignores the
// margin: 10 + (100 - 40) / 2 = 40, 20 + (30 - 10) / 2 = 30.
TEST_F(VisualizationTest, TextOriginForEachAlignment) {
  TmtVisualizationEngine e;
  TmtVisualizationLabelItem* item = e.LabelCollection.Add();
  item->SetLeft(10);
  item->SetTop(20);
  item->SetWidth(100);
  item->SetHeight(30);
  item->SetMargin(3);
  struct TCase {
    TmtVAlign V;
    TmtHAlign H;
    QPoint Origin;  // for a text 40 wide and 10 high
  } cases[] = {
      {mtVATop, mtHALeft, {13, 23}},
      {mtVAMiddle, mtHACenter, {40, 30}},
      {mtVABottom, mtHARight, {67, 37}},
  };
  for (const TCase& c : cases) {
    item->SetVAlign(c.V);
    item->SetHAlign(c.H);
    EXPECT_EQ(item->TextOrigin(40, 10), c.Origin);
  }
}

TEST_F(VisualizationTest, ItemsRealignOnResize) {
  TmtVisualizationEngine e;
  e.SetSize(200, 100);
  auto add = [&](TmtVisualizationAlign align, int left, int offset) {
    TmtVisualizationLabelItem* item = e.LabelCollection.Add();
    item->SetWidth(50);
    item->Align = align;
    item->AlignOffSet = offset;
    // Comes last: the first SetLeft under an alignment remembers the item's place relative to the
    // surface, so the alignment has to be set by then.
    item->SetLeft(left);
    return item;
  };
  TmtVisualizationLabelItem* centre = add(mtAlCenter, 0, 5);
  TmtVisualizationLabelItem* right = add(mtALRight, 120, 0);
  TmtVisualizationLabelItem* left = add(mtALLeft, 30, 7);
  e.SetSize(300, 100);
  // Half the new width plus the offset, less half the item's own width of 50.
  EXPECT_EQ(centre->Left(), 150 + 5 - 25);
  // At width 200 the item's left was 120, so 80 is remembered, and 300 - 80 = 220.
  EXPECT_EQ(right->Left(), 220) << "keeps its distance from the right edge";
  // A left-aligned item stays where it was put; its offset of 7 is not added.
  EXPECT_EQ(left->Left(), 30);
  right->SetLeft(10);  // already remembered: only moves
  e.SetSize(250, 100);
  // Still 80 from the right, 250 - 80, in spite of the move to 10.
  EXPECT_EQ(right->Left(), 170);
  // The remembered distance becomes 250 - 10 = 240, so at width 300 the item lands on 60.
  right->SetNEwAlignLeft(10);  // remembered anew at 250
  e.SetSize(300, 100);
  EXPECT_EQ(right->Left(), 60);
}

// Three full-width lines stacked at y 100, 120 and 140. The first two record their index when
// clicked and the third has no handler; a click on the surface itself records -1.
class LabelMouseTest : public VisualizationTest {
protected:
  void SetUp() override {
    // Goes first, because SetSize below writes the centre into the shared state that this resets.
    VisualizationTest::SetUp();
    e.SetSize(235, 163);
    for (int i = 0; i < 3; ++i) {
      TmtVisualizationLabelItem* item = e.LabelCollection.Add();
      item->SetLeft(0);
      item->SetTop(100 + 20 * i);
      item->SetWidth(235);
      item->SetHeight(20);
      item->SetCaption(QString::number(i));
      if (i < 2) item->OnClick = [this, i](TmtVisualizationItem*) { clicks.push_back(i); };
    }
    e.OnClick = [this] { clicks.push_back(-1); };
  }
  TmtVisualizationEngine e;
  std::vector<int> clicks;
};

TEST_F(LabelMouseTest, HitTestExcludesEdges) {
  struct TCase {
    int X, Y;
    std::vector<int> Clicks;  // -1: the surface's own click
  } cases[] = {
      {100, 110, {0}},  {100, 101, {0}},  {100, 119, {0}},  {100, 120, {-1}}, {100, 121, {1}},
      {100, 100, {-1}}, {0, 110, {-1}},   {1, 110, {0}},    {234, 110, {0}},  {235, 110, {-1}},
      {100, 50, {-1}},  {100, 150, {}},  // the third line has no click handler
  };
  for (const TCase& c : cases) {
    clicks.clear();
    e.Click(c.X, c.Y);
    EXPECT_EQ(clicks, c.Clicks) << c.X << "," << c.Y;
  }
  // A line that is hidden or disabled lets the click through to the surface, hence two times -1
  // below.
  e.LabelCollection.Items(0)->SetVisible(false);
  e.LabelCollection.Items(1)->SetEnabled(false);
  clicks.clear();
  e.Click(100, 110);
  e.Click(100, 130);
  EXPECT_EQ(clicks, (std::vector<int>{-1, -1})) << "hidden and disabled lines take no part";
}

TEST_F(LabelMouseTest, PressDragsTheWindowOnlyOutsideEveryLine) {
  // MouseDown returns true when the press should start moving the window.
  EXPECT_TRUE(e.MouseDown(100, 50));
  EXPECT_TRUE(e.MouseDown(100, 120)) << "the boundary belongs to no line";
  EXPECT_FALSE(e.MouseDown(100, 150)) << "a line without a click handler still counts as hit";
  EXPECT_EQ(e.LabelCollection.Items(2)->MouseState(), 2);
  // The release lies outside the line and still ends its pressed state, so a line can't stay at 2.
  e.MouseUp(100, 10);
  EXPECT_EQ(e.LabelCollection.Items(2)->MouseState(), 0);
  EXPECT_FALSE(e.MouseDown(100, 110));
  e.MouseUp(100, 110);
  // Released inside the line, the state falls back to 1, the same as when the mouse enters it, and
  // not to 0.
  EXPECT_EQ(e.LabelCollection.Items(0)->MouseState(), 1);
  e.EnabledCaptionMove = false;
  EXPECT_FALSE(e.MouseDown(100, 50));
}

TEST_F(LabelMouseTest, EnterAndLeaveSetStatesAndRaiseEvents) {
  std::vector<QString> events;
  e.LabelCollection.Items(1)->OnMouseEnter = [&](TmtVisualizationItem*) { events.push_back("enter 1"); };
  e.LabelCollection.Items(1)->OnMouseLeave = [&](TmtVisualizationItem*) { events.push_back("leave 1"); };
  e.OnMouseEnter = [&] { events.push_back("enter"); };
  e.OnMouseLeave = [&] { events.push_back("leave"); };
  e.MouseEnter(50, 130);
  EXPECT_EQ(e.LabelCollection.Items(1)->MouseState(), 1);
  EXPECT_EQ(e.LabelCollection.Items(0)->MouseState(), 0);
  e.MouseLeave(-1, 130);
  EXPECT_EQ(e.LabelCollection.Items(1)->MouseState(), 0);
  // The line's enter comes before the surface's. On leaving the surface the line's state is
  // cleared, but its own OnMouseLeave is not raised.
  EXPECT_EQ(events, (std::vector<QString>{"enter 1", "enter", "leave"}));
}

TEST_F(VisualizationTest, RenderDrawsTextOnlyAfterTheFirstPaintAndInsideItsLine) {
  TmtVisualizationEngine e;
  e.SetSize(60, 40);
  TmtVisualizationLabelItem* item = e.LabelCollection.Add();
  item->SetLeft(0);
  item->SetTop(10);
  item->SetWidth(60);
  item->SetHeight(20);
  QFont f;
  f.setPixelSize(16);
  item->SetFont(f);
  item->SetCaption(QStringLiteral("WW"));
  int renders = 0;
  e.OnRenderAfter = [&] { ++renders; };
  e.Render();
  EXPECT_EQ(renders, 0) << "nothing is drawn before the first paint";
  e.MarkPainted();
  e.Render();
  EXPECT_EQ(renders, 1);
  // Counts pixels that aren't black in rows y0 up to but not including y1; alpha is masked out, as
  // the composition is opaque.
  auto lit = [&](int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < 60; ++x) n += (e.Composition().pixel(x, y) & 0xFFFFFF) != 0;
    return n;
  };
  // Only a low bound, since the exact glyph pixels depend on the font installed.
  EXPECT_GT(lit(10, 30), 20);
  // Rows 8, 9, 30 and 31 are left out, which allows two rows of slack around the line.
  EXPECT_EQ(lit(0, 8) + lit(32, 40), 0);
  item->SetInBox(true);  // repaints: a white box fills the line
  EXPECT_EQ(renders, 2);
  EXPECT_EQ(lit(10, 30), 60 * 20);
  EXPECT_EQ(e.Composition().pixel(0, 35), 0xFF000000u) << "the frame is copied opaque";
}
}  // namespace

namespace {
// Straight per-channel statements of the warp and the fade, to hold the fast
// paths of the engine against on many random pixels.
uint32_t Channel(uint32_t p, int k) { return (p >> (8 * k)) & 0xFF; }

// The right shift rounds down for negative places too: -32768 becomes -128 in 24.8, that is column
// -1 with weight 128. Dividing would give column 0 and a wrong neighbour.
uint32_t ReferenceSample(const TPixelBuffer& src, int32_t sx16, int32_t sy16) {
  const int32_t px = sx16 >> 8, py = sy16 >> 8;  // 24.8
  const int ix = px >> 8, iy = py >> 8;
  const uint32_t wx = uint32_t(px) & 255, wy = uint32_t(py) & 255;
  auto at = [&](int x, int y) { return src.Inside(x, y) ? src.Pixel(x, y) : 0u; };
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    // Each row is mixed and cut to whole numbers before the two rows are mixed. One product of
    // both weights could differ by 1, and the test compares exactly.
    const uint32_t top = (Channel(at(ix, iy), k) * (256 - wx) + Channel(at(ix + 1, iy), k) * wx) >> 8;
    const uint32_t bottom = (Channel(at(ix, iy + 1), k) * (256 - wx) + Channel(at(ix + 1, iy + 1), k) * wx) >> 8;
    out |= ((top * (256 - wy) + bottom * wy) >> 8) << (8 * k);
  }
  return out;
}

// Averages the two pixels, shifts the colours by lift and by brightness, then mixes with the
// current pixel by the opacity. Alpha is averaged and mixed only, without lift, weight or drop.
uint32_t ReferenceFade(uint32_t e, uint32_t o, const TmtVisualizationShared& s) {
  uint32_t f[4], out = 0;
  for (int k = 0; k < 4; ++k) f[k] = (Channel(e, k) + Channel(o, k)) / 2;
  const int g = int(f[0] + f[1] + f[2]) - 382;
  // The shift rounds down: 32 * -82 = -2624, and >> 9 gives -6 where a division would give -5.
  const int delta = s.FadeLift + ((int(s.FadeWeight) * g) >> 9);
  for (int k = 0; k < 4; ++k) {
    const int h = k == 3 ? int(f[3]) : std::clamp(int(f[k]) + delta, 0, 255);
    // Adding 127 before dividing by 255 rounds to the nearest whole number.
    int n = (h * s.FadeOpacity + int(Channel(e, k)) * (255 - s.FadeOpacity) + 127) / 255;
    if (k < 3) n = std::clamp(n + s.FadeDrop, 0, 255);
    out |= uint32_t(n) << (8 * k);
  }
  return out;
}
}  // namespace

TEST_F(VisualizationTest, WarpAndFadeAgreeWithTheirPlainStatementOnRandomPixels) {
  // A fixed seed, so that a failing pixel comes up again in the next run.
  std::mt19937 gen(99);
  for (int round = 0; round < 8; ++round) {
    TmtVisualizationEngine e;
    // Sizes grow from 13 by 9 to 62 by 30, so row ends fall at different places.
    const int w = 13 + round * 7, h = 9 + round * 3;
    e.SetSize(w, h);
    for (auto& p : e.CurrentFrame().Bits) p = gen();
    for (auto& p : e.OtherFrame().Bits) p = gen();
    // Up to three pixels either way, so pixels near the border also sample outside the frame.
    std::uniform_int_distribution<int32_t> d(-3 * 65536, 3 * 65536);
    for (int row = 0; row < h; ++row)
      for (int col = 0; col < w; ++col) e.SetDisplacement(col, row, d(gen), d(gen));
    // A copy taken before Warp, so the reference works on the untouched source pixels.
    const TPixelBuffer src = e.CurrentFrame();
    e.Warp();
    for (int row = 0; row < h; ++row)
      for (int col = 0; col < w; ++col) {
        const size_t i = size_t(row) * size_t(w) + size_t(col);
        ASSERT_EQ(e.CurrentFrame().Pixel(col, row),
                  ReferenceSample(src, col * 65536 + e.FieldX()[i], row * 65536 + e.FieldY()[i]))
            << col << "," << row;
      }

    S().FadeOpacity = uint8_t(gen());
    S().FadeWeight = uint8_t(gen());
    // From -20 to 20; the cast comes before the subtraction, which would wrap in unsigned
    // arithmetic.
    S().FadeLift = int(gen() % 41) - 20;
    S().FadeDrop = -int(gen() % 8);
    // Fade changes the frame in place of its input, so both inputs are copied for the reference
    // first.
    const TPixelBuffer cur = e.CurrentFrame(), old = e.OtherFrame();
    e.Fade();
    for (size_t i = 0; i < cur.Bits.size(); ++i)
      ASSERT_EQ(e.CurrentFrame().Bits[i], ReferenceFade(cur.Bits[i], old.Bits[i], S())) << "pixel " << i;
  }
}
