/*
 * Runs a feedback animation in software. PaintStep draws sparks, discs and trails into the current
 * frame, and Render warps that frame through a displacement field into the other buffer, swaps the
 * two, copies the result to the composition, draws the labels over the copy and sometimes fades
 * the frame towards its predecessor. Colours, thresholds, centre and orbit live in one state
 * shared by the engines, so one engine's SetSize or ColorDrift affects the others. Render does
 * nothing until the engine is marked painted and has a size, and changing the movement rebuilds
 * the field that Warp reads.
 */
#include "about/mtVisualizationEngine.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kWalkers = 32;

// Halves to even, as the animation's parameters are defined.
double RoundEven(double v) { return std::nearbyint(v); }

// Rounding comes before the clamp, so 254.5 becomes 254 (half to even), 255.4 becomes 255 and a
// negative value becomes 0.
uint8_t ClampByte(double v) { return uint8_t(std::clamp(RoundEven(v), 0.0, 255.0)); }

// Converts to 16.16 fixed point: 1.5 becomes 98304. Out-of-range values saturate, because casting
// a double that does not fit an int32_t is undefined.
int32_t ToFixed(double v) {
  const double f = RoundEven(v * 65536.0);
  if (!(f == f)) return 0;  // NaN: no displacement rather than garbage
  return int32_t(std::clamp(f, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max())));
}

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

#if !defined(__SSE2__)
// Linear mix of two pixels, w = weight of b in 0..255, two channels at a time
// (the mix of machines without SSE2).
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t w) {
  // The weights add up to 256 so that the shift by 8 is the exact division; w = 0 returns a
  // unchanged.
  const uint32_t iw = 256 - w;
  // Red and blue sit 16 bits apart and each sum is at most 255 * 256 = 65280, so neither lane
  // carries into the other.
  const uint32_t rb = (((a & 0xFF00FFu) * iw + (b & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
  // Alpha and green are moved down for the multiply; their results land in the upper byte of each
  // lane, which is already their place in the pixel.
  const uint32_t ag = (((a >> 8) & 0xFF00FFu) * iw + ((b >> 8) & 0xFF00FFu) * w) & 0xFF00FF00u;
  return rb | ag;
}
#endif

#if defined(__SSE2__)
// Lane weights of the 16-bit mix: lanes 0-3 hold 256 - w, lanes 4-7 hold w.
struct TLaneWeights {
  // The 16-byte alignment is required by _mm_load_si128; a row is exactly 16 bytes, so the rows
  // stay aligned as well.
  alignas(16) uint16_t W[256][8];
  TLaneWeights() {
    for (int w = 0; w < 256; ++w)
      for (int k = 0; k < 8; ++k) W[w][k] = uint16_t(k < 4 ? 256 - w : w);
  }
};
const TLaneWeights kLaneWeights;

// The same two-step mix as Lerp, with every channel in a 16-bit lane:
// across with wx in both rows, then down with wy.
inline uint32_t LerpSSE(__m128i top, __m128i bottom, uint32_t wx, uint32_t wy) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = _mm_unpacklo_epi8(top, zero);     // p00 | p10
  const __m128i b = _mm_unpacklo_epi8(bottom, zero);  // p01 | p11
  const __m128i wh = _mm_load_si128(reinterpret_cast<const __m128i*>(kLaneWeights.W[wx]));
  // The low four lanes hold the left pixel times 256 - wx, the high four the right pixel times wx.
  const __m128i am = _mm_mullo_epi16(a, wh), bm = _mm_mullo_epi16(b, wh);
  // Regrouping puts the left products of both rows in one register and the right products in the
  // other, so one add mixes both rows: top row in the low half, bottom row in the high half. Sums
  // reach at most 65280, which needs the logical shift, not the arithmetic one.
  const __m128i rows = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(am, bm), _mm_unpackhi_epi64(am, bm)), 8);
  const __m128i wv = _mm_load_si128(reinterpret_cast<const __m128i*>(kLaneWeights.W[wy]));
  const __m128i rm = _mm_mullo_epi16(rows, wv);
  // The bottom row's products are copied down onto the top row's, so only the low four lanes of
  // the result matter.
  const __m128i v = _mm_srli_epi16(_mm_add_epi16(rm, _mm_unpackhi_epi64(rm, rm)), 8);
  return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
}
#endif

// One channel of the hue circle: it rises from p to q over the first sixth, stays at q until one
// half, falls back by two thirds and is p for the rest. At t = 1/12 it is halfway between p and q.
// One wrap in each direction is enough, since the caller passes a hue in 0..1 shifted by at most a
// third.
double HueToRGB(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}
}  // namespace

// --- shared state ---------------------------------------------------------

TmtVisualizationShared& VisualizationShared() {
  // Built on first use, so an engine can be constructed before anything else has touched the
  // state. Access afterwards takes no lock.
  static TmtVisualizationShared shared;
  return shared;
}

// Assigns over the one object rather than replacing it, so references to it stay valid. Existing
// engines see the reset values at once, and what SetSize and DrawParameters had stored is lost
// until they run again. A null rng keeps the generator a fresh state comes with.
void ResetVisualizationShared(std::shared_ptr<IVisualizationRandom> rng) {
  TmtVisualizationShared fresh;
  if (rng) fresh.Rng = std::move(rng);
  VisualizationShared() = fresh;
}

// --- colours --------------------------------------------------------------

uint32_t HSLtoRGB(double h, double s, double l) {
  // Hue wraps instead of clamping, so callers may add offsets freely: 1.1 becomes 0.1 and -0.2
  // becomes 0.8.
  h -= std::floor(h);
  s = std::clamp(s, 0.0, 1.0);
  l = std::clamp(l, 0.0, 1.0);
  double r = l, g = l, b = l;
  if (s > 0) {
    // q and p are the highest and lowest channel values. For h = 0, s = 1, l = 0.5 they are 1 and
    // 0, which gives red, 0xFFFF0000.
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    r = HueToRGB(p, q, h + 1.0 / 3);
    g = HueToRGB(p, q, h);
    b = HueToRGB(p, q, h - 1.0 / 3);
  }
  return 0xFF000000u | (uint32_t(ClampByte(r * 255)) << 16) | (uint32_t(ClampByte(g * 255)) << 8) | ClampByte(b * 255);
}

// Mixes the four bytes, alpha included, with a as the weight of c. Adding 127 rounds to nearest: c
// = 200, b = 100, a = 128 gives (25600 + 12700 + 127) / 255 = 150. The two early returns give the
// same result as the formula.
uint32_t BlendPixel(uint32_t c, uint32_t b, unsigned a) {
  if (a >= 255) return c;
  if (a == 0) return b;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t fc = (c >> shift) & 0xFF, bc = (b >> shift) & 0xFF;
    out |= ((fc * a + bc * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

// Adds byte by byte and stops at 255, so 200 + 100 gives 255 and does not spill into the next
// channel.
uint32_t AddPixel(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t s = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF);
    out |= std::min<uint32_t>(s, 255) << shift;
  }
  return out;
}

void TPixelBuffer::SetSize(int w, int h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  // An unchanged size keeps the picture; a real change discards it and starts from zeroed pixels.
  if (w == Width && h == Height) return;
  Width = w;
  Height = h;
  Bits.assign(size_t(w) * size_t(h), 0u);
}

// --- items ----------------------------------------------------------------

void TmtVisualizationItem::Remember() {
  // Records the position together with the client width it was meant for; Realign needs the pair
  // to keep a right-aligned item at the same distance from the edge.
  remembered_ = true;
  rememberedLeft_ = left_;
  rememberedClientWidth_ = owner_ ? owner_->ClientWidth() : 0;
}

void TmtVisualizationItem::SetLeft(int v) {
  left_ = v;
  // Only the first SetLeft sets the baseline for Realign. A later call moves the item but leaves
  // the baseline, so a right-aligned item returns to the remembered place on the next Realign;
  // SetNEwAlignLeft renews the baseline on each call.
  if (!remembered_) Remember();
}
void TmtVisualizationItem::SetTop(int v) { top_ = v; }
void TmtVisualizationItem::SetWidth(int v) { width_ = v; }
void TmtVisualizationItem::SetHeight(int v) { height_ = v; }
void TmtVisualizationItem::SetNEwAlignLeft(int v) {
  left_ = v;
  Remember();
}
void TmtVisualizationItem::SetVisible(bool v) {
  visible_ = v;
  Changed();
}
void TmtVisualizationItem::SetEnabled(bool v) {
  enabled_ = v;
  Changed();
}

// Runs from the engine's SetSize, so a new Align or AlignOffSet shows its effect after the next
// SetSize. An item whose left was never set is left alone.
void TmtVisualizationItem::Realign(int clientWidth) {
  if (!remembered_) return;
  switch (Align) {
    case mtAlCenter: left_ = clientWidth / 2 + AlignOffSet - width_ / 2; break;
    // An item remembered at 200 in a width of 235 moves to 335 + 200 - 235 = 300 when the width
    // becomes 335 and the offset is 0.
    case mtALRight: left_ = clientWidth + rememberedLeft_ + AlignOffSet - rememberedClientWidth_; break;
    case mtALLeft: break;
  }
}

void TmtVisualizationItem::Changed() {
  if (owner_) owner_->ItemChanged();
}

// Returns the top left corner of the text, not its baseline; DrawLabels adds the ascent. The
// margin counts at the edges and is ignored for centred text. Text wider than the item may start
// outside it: 260 wide in an item 235 wide at left 0 gives 117 - 130 = -13.
QPoint TmtVisualizationLabelItem::TextOrigin(int tw, int th) const {
  const int left = Left(), top = Top(), right = Left() + Width(), bottom = Top() + Height();
  int y = top;
  switch (vAlign_) {
    case mtVATop: y = top + margin_; break;
    case mtVAMiddle: y = (bottom - top) / 2 + top - th / 2; break;
    case mtVABottom: y = bottom - th - margin_; break;
  }
  int x = left;
  switch (hAlign_) {
    case mtHALeft: x = left + margin_; break;
    case mtHACenter: x = (right - left) / 2 + left - tw / 2; break;
    case mtHARight: x = (right - left) + left - tw - margin_; break;
  }
  return {x, y};
}

// --- engine ---------------------------------------------------------------

TmtVisualizationEngine::TmtVisualizationEngine() : Walkers(kWalkers, TWalker{0, 0, 0, 0}) {
  // The colours are shared, so creating another engine also recolours those already running.
  auto& s = VisualizationShared();
  s.Hue = Rnd();
  s.Saturation = Rnd();
  s.Lightness = Rnd();
}

TmtVisualizationEngine::~TmtVisualizationEngine() = default;

// Every random draw of the engine goes through the shared generator, here or in RndInt. Adding,
// removing or reordering a draw therefore changes what all later draws are used for, even with a
// repeatable generator.
double TmtVisualizationEngine::Rnd() { return VisualizationShared().Rng->Random(); }
int TmtVisualizationEngine::RndInt(int n) { return VisualizationShared().Rng->RandomInt(n); }

// Returns whether the size changed, but the same size is not a no-op: it still recentres the
// walkers, resets the orbit radius, realigns the labels and renders.
bool TmtVisualizationEngine::SetSize(int w, int h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  const bool changed = w != width_ || h != height_;
  width_ = w;
  height_ = h;
  frames_[0].SetSize(w, h);
  frames_[1].SetSize(w, h);
  if (composition_.width() != w || composition_.height() != h) {
    composition_ = QImage(w, h, QImage::Format_RGB32);
    composition_.fill(0xFF000000u);
  }
  if (changed) {
    // A zero field makes each pixel sample itself, so Warp copies the frame unchanged until
    // BuildDisplacementField fills in a movement.
    fieldX_.assign(size_t(w) * size_t(h), 0);
    fieldY_.assign(size_t(w) * size_t(h), 0);
    sampleAt_.resize(size_t(w) * size_t(h));
    sampleWeight_.resize(size_t(w) * size_t(h));
    for (int row = 0; row < h; ++row)
      for (int col = 0; col < w; ++col) PrepareSample(col, row);
  }
  auto& s = VisualizationShared();
  s.CenterX = (w - 1) / 2;
  s.CenterY = (h - 1) / 2;
  const double m = std::min(w, h);
  // For 235 x 163 this is 81.5 - 40.75 = 40.75; tiny surfaces get at least 1.
  s.OrbitRadius = std::max(m / 2 - m / 4, 1.0);
  // Position and previous position are equal, so the walkers start without speed.
  for (auto& walker : Walkers) walker = {s.CenterX, s.CenterY, s.CenterX, s.CenterY};
  for (int i = 0; i < LabelCollection.Count(); ++i) LabelCollection.Items(i)->Realign(w);
  Render();
  return changed;
}

// Draws how often each effect runs: PaintStep performs an effect when a random draw falls below
// its threshold. Trails and bursts share t1 from opposite ends, so frequent trails mean rare
// bursts. With t1 = 0.8, R = 0.5 and a spark draw of 0.5, m = (0.8 + 0.1 + 0.2 + 0.5) / 4 = 0.4,
// giving FadeOpacity 100, FadeWeight 13, FadeLift 4 and FadeDrop -3.
void TmtVisualizationEngine::DrawParameters() {
  auto& s = VisualizationShared();
  const double t1 = Rnd();
  s.TrailThreshold = t1;
  s.OrbitThreshold = (1 - t1) * s.R;
  s.BurstThreshold = 1 - t1;
  s.SparkThreshold = Rnd();
  const double m = (s.TrailThreshold + s.OrbitThreshold + s.BurstThreshold + s.SparkThreshold) / 4;
  // Render fades when its draw is above this value, so a larger m means fewer fades, though with a
  // higher opacity.
  s.FadeThreshold = m;
  // Both are unsigned bytes: a negative weight (small m, small R) is no weight,
  // not a wrap-around to 254.
  s.FadeOpacity = ClampByte(100 * m + 10 + 100 * s.R);
  s.FadeWeight = ClampByte(32 * m + 5 * (s.R - 0.5));
  s.FadeLift = int(RoundEven(5 * (s.R - 0.5) + 10 * m));
  s.FadeDrop = -int(RoundEven(7 * m));
}

void TmtVisualizationEngine::SetMovementType(TMovementElement m) {
  // BuildDisplacementField flips the flag at its end, so of two successive calls only one draws
  // new parameters. The test has to come before the build for that reason.
  if (!rebuildFlag_) DrawParameters();
  movement_ = m;
  BuildDisplacementField();
}

// Switching on builds the field, draws one step and recentres through SetSize; SetMovementType
// then builds the field again, this time with the R that ColorDrift has just drawn. Switching off
// still rebuilds the field and renders once. The timers belong to the widget, not to this method.
void TmtVisualizationEngine::SetEnabledVisualization(bool on) {
  enabled_ = on;
  if (on) {
    BuildDisplacementField();
    ColorDrift();
    PaintStep();
    Render();
    SetSize(width_, height_);
  }
  SetMovementType(movement_);
  Render();
}

void TmtVisualizationEngine::BuildDisplacementField() {
  const int W = width_, H = height_;
  const double R = VisualizationShared().R;
  fieldX_.resize(size_t(W) * size_t(H));
  fieldY_.resize(size_t(W) * size_t(H));
  sampleAt_.resize(size_t(W) * size_t(H));
  sampleWeight_.resize(size_t(W) * size_t(H));
  // A side of one pixel has no span to divide by; the factor 0 places it at -1.
  const double sx = W > 1 ? 2.0 / (W - 1) : 0.0;
  const double sy = H > 1 ? 2.0 / (H - 1) : 0.0;
  for (int row = 0; row < H; ++row) {
    for (int col = 0; col < W; ++col) {
      double x = col * sx - 1, y = row * sy - 1;
      // The start position is kept so that a change a movement makes to x or y can be added to its
      // polar result as a shift.
      const double x0 = x, y0 = y;
      double r = std::hypot(x, y), th = std::atan2(y, x);
      switch (movement_) {
        case elMovement1:
        case elMovement3:
          // The factor runs from 1.01 at the centre to 0.91 at r = 1. Below 1 a pixel fetches from
          // nearer the centre, so the picture flows outwards.
          r = r * (0.96 + 0.05 * std::cos(kPi * r));
          // R = 0.5 gives no rotation; values on either side of it turn the picture in opposite
          // directions.
          th = th + 0.05 * (R - 0.5);
          break;
        case elMovement2:
          r = r * (0.94 + 0.06 * std::cos(32 * R * (th - kPi / 2)));
          th = th + 0.05 * (R - 0.5);
          break;
        case elMovement4: {
          // Truncating to whole elevenths leaves k at 9, 10 or 11, so the zoom changes in bands
          // with hard edges instead of smoothly.
          const double k = std::trunc((1 - 0.03 * std::sin(7 * (x - kPi / 2))) * (0.96 + 0.05 * std::cos(kPi * y)) * 11);
          r = k * r / 11;
          th = th + 0.03 * std::cos(10 * std::abs(y)) + 0.04;
          break;
        }
        case elMovement5:
          th = th + 0.01 - 0.02 * r;
          r = 0.96 * r;
          x = r * std::cos(th) + 1.0 / 15 - 0.1 * (R - 0.5);
          break;
        case elMovement6: {
          // h is 1 on the axes and 0 in the corners. It weights the stepped radius t against the
          // smooth radius r1, so the steps fade out towards the corners.
          const double h = 1 - std::abs(x * y);
          const double k = RoundEven((1 - 0.01 * std::sin(7 * (th - kPi / 2))) * (0.96 + 0.05 * std::cos(kPi * std::hypot(x, y))) * 11);
          const double t = k * r / 11;
          const double r1 = r * (0.96 + 0.05 * std::cos(kPi * r));
          r = r1 + h * (t - r1);
          x = x + h * 0.01 * x * std::cos(18 * y);
          y = y + h * 0.01 * y * std::sin(14 * x);
          th = th - 0.005;
          break;
        }
        case elMovement7: {
          const double a = std::cos(kPi * r / 2) + 0.1 * x * y;
          th = th - 0.1 * a * a * a;
          x = x / (0.9 + R);
          y = y / (0.9 + R);
          break;
        }
        case elMovement8:
          x = x + 0.05 * R * std::cos(18 * y);
          // Uses the x already shifted on the line above; swapping the two lines gives a different
          // pattern.
          y = y + (0.01 + 0.05 * R) * std::sin(14 * x);
          break;
        case elMovement9:
          // The inner minimum holds the cosine at -1 beyond r = 1, so the corners, where r reaches
          // about 1.41, move with the same factor as the rim.
          r = r * (0.9974 - 0.03 * (std::cos(std::min(kPi * r, kPi)) + R));
          break;
        case elMovementmtLine:
          r = r * (0.8 + 0.5 * std::sin(kPi * r));
          th = th + 0.05 * (R - 0.5);
          break;
        case elMovementmtCircle:
          // The factor falls from 1.96 at the centre to -0.04 at r = 1, so the rim fetches from
          // close to the centre on the opposite side.
          r = r * (0.96 + std::cos(kPi * r) + 0.5 * std::sin(kPi * r));
          th = th + 0.05 * (R - 0.5);
          break;
        case elMovementmtELine:
          r = r * (0.96 + std::cos(kPi * r) + 0.5 * std::sin(kPi * r / 2));
          th = th + 0.05 * (R - 0.5);
          break;
        case elMovementmtPond:
        case elMovementmtContour: {
          const double h = 1 - std::abs(x * y);
          const double k = RoundEven((1 - 0.01 * std::cos(7 * (th - kPi / 20))) * (0.96 + 0.05 * std::cos(kPi * std::hypot(x, y))) * 11);
          const double t = k * r / 11;
          if (movement_ == elMovementmtPond) {
            const double r1 = r * (0.96 + 0.05 * std::cos(kPi * r));
            r = r1 + h * (t - r1);
            x = x + h * (t - x);
            y = y + h * 0.01 * y * std::sin(14 * x);
          } else {
            r = r + h * (t - r);
            x = x + h * (t - x);
            y = y + h * (t - y);
          }
          th = th - 0.005;
          break;
        }
        case elMovementmtMirrorBall: {
          const double a = std::sin(kPi * r / 2) + 0.1 * x * y;
          th = th - 0.1 * a * a * a;
          x = x / (0.5 + R);
          y = y / (0.5 + R);
          break;
        }
        case elMovementmtSeaLine:
          th = th + 0.01 - 0.02 * r;
          r = 0.96 * r;
          x = r * std::sin(th) + 1.0 / 15 - 0.1 * (R - 0.5);
          break;
      }
      // The polar position plus the Cartesian shift; for movements that leave x and y alone the
      // shift is zero.
      const double xf = r * std::cos(th) + (x - x0);
      const double yf = r * std::sin(th) + (y - y0);
      // Scales back to pixels and subtracts the pixel's own column, leaving a displacement. With W
      // = 235, an unmoved pixel at column 117 has xf = 0 and gets 117 - 117 = 0 before the small
      // random jitter.
      const double dx = (xf + 1) * (W - 1) * 0.5 - col + (Rnd() - 0.5) * 0.125;
      const double dy = (yf + 1) * (H - 1) * 0.5 - row + (Rnd() - 0.5) * 0.125;
      const size_t i = size_t(row) * size_t(W) + size_t(col);
      fieldX_[i] = ToFixed(dx);
      fieldY_[i] = ToFixed(dy);
      // Must follow the two stores above, since it reads the field entry of this pixel.
      PrepareSample(col, row);
    }
  }
  rebuildFlag_ = !rebuildFlag_;
}

void TmtVisualizationEngine::ColorDrift() {
  auto& s = VisualizationShared();
  auto drift = [this](double& v, double& step, double lo, double hi) {
    // Subtracting 0.15 rather than 0.5 makes the value tend to move in the direction of its step.
    // At a bound it is clamped and the step changes sign, so colours swing back instead of
    // jumping.
    v += (Rnd() - 0.15) * step;
    if (v < lo || v > hi) {
      v = std::clamp(v, lo, hi);
      step = -step;
    }
  };
  drift(s.Hue, s.HueStep, 0, 1);
  drift(s.Saturation, s.SaturationStep, 0.25, 0.75);
  drift(s.Lightness, s.LightnessStep, 0, 1);
  // The new R feeds the next field build and DrawParameters; bursts use it as hue and saturation
  // straight away.
  s.R = Rnd();
}

// Raised-cosine profile in 16.16, 0 at both ends and highest in the middle: n = 5 gives 0, 127.5,
// 255, 127.5, 0. With n = 1 or 2 the weights are all 0, so such a disc is invisible.
std::vector<int32_t> TmtVisualizationEngine::SoftDiscWeights(int n) {
  std::vector<int32_t> w(size_t(std::max(n, 0)));
  const double d = std::max(1, n - 1);
  for (int i = 0; i < n; ++i) w[size_t(i)] = ToFixed((1 - (std::cos(2 * kPi * i / d) + 1) * 0.5) * 255);
  return w;
}

// Blends an n by n soft spot centred on X, Y, clipped pixel by pixel, so it may lie partly or
// wholly outside. Mode 1 adds the colour to what is there before blending and so brightens; other
// modes blend towards the plain colour.
void TmtVisualizationEngine::DrawSoftDisc(TPixelBuffer& buf, int n, int X, int Y, uint32_t c, int mode) {
  if (n <= 0) return;
  const std::vector<int32_t> w = SoftDiscWeights(n);
  const int x0 = X - n / 2, y0 = Y - n / 2;
  for (int j = 0; j < n; ++j) {
    const int py = y0 + j;
    if (py < 0 || py >= buf.Height) continue;
    for (int k = 0; k < n; ++k) {
      const int px = x0 + k;
      if (px < 0 || px >= buf.Width) continue;
      // The product needs 64 bits before the shift; afterwards the largest value, 255 * 255 *
      // 65536, still fits 32 unsigned bits. Its top byte is the opacity, at most 254.
      const uint32_t product = uint32_t((int64_t(w[size_t(k)]) * w[size_t(j)]) >> 16);
      const unsigned opacity = product >> 24;
      const uint32_t target = buf.Pixel(px, py);
      const uint32_t colour = mode == 1 ? AddPixel(c, target) : c;
      buf.SetPixel(px, py, BlendPixel(colour, target, opacity));
    }
  }
}

// One-pixel line without its end point, clipped to the buffer.
void TmtVisualizationEngine::DrawLine(TPixelBuffer& buf, int x0, int y0, int x1, int y1, uint32_t c) {
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  while (x0 != x1 || y0 != y1) {
    if (buf.Inside(x0, y0)) buf.SetPixel(x0, y0, c);
    // Both tests use the error from before this step, which is what allows a diagonal move. From
    // (0,0) to (2,1) the loop sets (0,0) and (1,1), then stops at the end point.
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// Draws straight into the current frame, so the next Warp carries the marks along and they smear
// with the movement. Labels are not touched here.
void TmtVisualizationEngine::PaintStep() {
  auto& s = VisualizationShared();
  TPixelBuffer& buf = CurrentFrame();
  if (Rnd() < s.SparkThreshold) {
    const uint32_t c = HSLtoRGB(s.Hue + 0.1, s.Saturation, s.Lightness);
    for (int i = 0; i < 11; ++i) {
      const int x = s.CenterX + RndInt(200) - 100;
      const int y = s.CenterY + RndInt(200) - 100;
      if (buf.Inside(x, y)) buf.SetPixel(x, y, c);
    }
  }
  if (Rnd() < s.BurstThreshold) {
    const int a = RndInt(50);
    const int mode = RndInt(2);
    // More discs mean a tighter ring and smaller discs: a = 40 places 41 discs at radius 50 with a
    // base size of 11, while a = 0 places one at radius 250 with a base size of 51.
    const double ring = 5.0 * (50 - a);
    for (int i = 0; i <= a; ++i) {
      const double angle = Rnd() * 2 * kPi;
      const int size = RndInt(5) + 51 - a;
      const int X = int(RoundEven(ring * std::sin(angle) + s.CenterX));
      const int Y = int(RoundEven(ring * std::cos(angle) + s.CenterY));
      const uint32_t c = HSLtoRGB(s.R + Rnd() * 0.1, s.R, 0.5);
      DrawSoftDisc(buf, size, X, Y, c, mode);
    }
  }
  if (Rnd() < s.OrbitThreshold) {
    const uint32_t c = HSLtoRGB(s.OrbitAngle / (2 * kPi), 1 - s.Saturation, 1 - s.Lightness);
    const int size = int(RoundEven(s.OrbitRadius / 5 + 1));
    // Two discs on opposite sides of the centre, half a turn apart.
    for (const double alpha : {s.OrbitAngle, s.OrbitAngle - kPi}) {
      DrawSoftDisc(buf, size, int(RoundEven(s.OrbitRadius * std::sin(alpha) + s.CenterX)),
                   int(RoundEven(s.OrbitRadius * std::cos(alpha) + s.CenterY)), c, 1);
    }
    s.OrbitAngle -= s.AngleStep;
    // The angle sweeps back and forth over one turn rather than running on.
    if (s.OrbitAngle < 0 || s.OrbitAngle > 2 * kPi) s.AngleStep = -s.AngleStep;
    s.OrbitRadius -= s.RadiusStep;
    // The outer limit is drawn anew for each step, so the orbit turns back at varying distances.
    const double limit = Rnd() * std::min(s.CenterX, s.CenterY);
    if (std::abs(s.OrbitRadius) < 1 || std::abs(s.OrbitRadius) > limit) s.RadiusStep = -s.RadiusStep;
  }
  if (Rnd() < s.TrailThreshold) {
    for (auto& w : Walkers) {
      // Each walker keeps its last movement, limited to 2 pixels, plus a small random change, and
      // is held in a box around the centre. From X = 120 with PX = 115 the speed 5 is cut to 2
      // before the random part is added.
      const int nx = std::clamp(w.X + std::clamp(w.X - w.PX, -2, 2) + RndInt(3) - 1, s.CenterX - 60, s.CenterX + 80);
      const int ny = std::clamp(w.Y + std::clamp(w.Y - w.PY, -2, 2) + RndInt(3) - 1, s.CenterY - 40, s.CenterY + 60);
      // Four offset lines make up a trail, running from black (lightness 0) to white (lightness
      // 1). Later lines cover earlier ones where they overlap.
      DrawLine(buf, w.X, w.Y, nx, ny, HSLtoRGB(s.Hue - Rnd() * 0.2, s.Saturation, 0));
      DrawLine(buf, w.X, w.Y + 1, nx, ny + 1, HSLtoRGB(s.Hue, s.Saturation, 0.4));
      DrawLine(buf, w.X, w.Y - 1, nx, ny - 1, HSLtoRGB(s.Hue, s.Saturation, 0.6));
      DrawLine(buf, w.X + 1, w.Y, nx + 1, ny, HSLtoRGB(s.Hue + Rnd() * 0.2, s.Saturation, 1));
      // The old position has to be saved before it is overwritten; the next step derives the speed
      // from the difference.
      w.PX = w.X;
      w.PY = w.Y;
      w.X = nx;
      w.Y = ny;
    }
  }
}

void TmtVisualizationEngine::PrepareSample(int col, int row) {
  const size_t i = size_t(row) * size_t(width_) + size_t(col);
  // The 16.16 position narrowed to 24.8 (a 1/256-pixel grid); shifting the
  // displacement alone is exact since col * 65536 is a multiple of 256.
  const int32_t px = (col << 8) + (fieldX_[i] >> 8);
  const int32_t py = (row << 8) + (fieldY_[i] >> 8);
  // The shift rounds down for negative positions too, so the fraction stays in 0..255. Column 10
  // with a displacement of -1.5 gives px = 2560 - 384 = 2176, that is pixel 8 with fraction 128:
  // an even mix of pixels 8 and 9.
  const int ix = px >> 8, iy = py >> 8;
  // As unsigned, a negative index becomes huge, so one comparison checks both ends. The limit is
  // one less than the size because Warp also reads the next column and the next row.
  const bool inside = unsigned(ix) < unsigned(width_ - 1) && unsigned(iy) < unsigned(height_ - 1);
  sampleAt_[i] = inside ? iy * width_ + ix : -1;
  // Horizontal fraction in the low byte, vertical fraction in the high byte; Warp unpacks them in
  // that order.
  sampleWeight_[i] = uint16_t((uint32_t(px) & 255u) | ((uint32_t(py) & 255u) << 8));
}

void TmtVisualizationEngine::Warp() {
  const TPixelBuffer& src = CurrentFrame();
  TPixelBuffer& dst = OtherFrame();
  const int W = src.Width, H = src.Height;
  if (W == 0 || H == 0) return;
  const uint32_t* s = src.Bits.data();
  uint32_t* d = dst.Bits.data();
  const int32_t* at0 = sampleAt_.data();
  const uint16_t* weights = sampleWeight_.data();
  // Positions outside the frame read as 0, so black flows in wherever the movement fetches from
  // beyond the edge.
  auto at = [&](int x, int y) -> uint32_t {
    return (x >= 0 && y >= 0 && x < W && y < H) ? s[size_t(y) * size_t(W) + size_t(x)] : 0u;
  };
  const size_t n = size_t(W) * size_t(H);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t wx = weights[i] & 255u, wy = weights[i] >> 8;
    const int32_t k = at0[i];
#if defined(__SSE2__)
    __m128i top, bottom;  // the pixel pairs (x, x + 1) of both rows
    if (k >= 0) {
      // Loads two adjacent pixels at once; PrepareSample has already ensured that the right and
      // lower neighbours exist.
      top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + k));
      bottom = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + k + W));
    } else {
      const int col = int(i % size_t(W)), row = int(i / size_t(W));
      // The stored index is -1 here, so the position is worked out again. The formula must stay
      // the same as in PrepareSample, or the weights would belong to other pixels.
      const int ix = ((col << 8) + (fieldX_[i] >> 8)) >> 8, iy = ((row << 8) + (fieldY_[i] >> 8)) >> 8;
      top = _mm_set_epi32(0, 0, int(at(ix + 1, iy)), int(at(ix, iy)));
      bottom = _mm_set_epi32(0, 0, int(at(ix + 1, iy + 1)), int(at(ix, iy + 1)));
    }
    d[i] = LerpSSE(top, bottom, wx, wy);
#else
    uint32_t p00, p10, p01, p11;
    if (k >= 0) {
      p00 = s[k];
      p10 = s[k + 1];
      p01 = s[k + W];
      p11 = s[k + W + 1];
    } else {
      const int col = int(i % size_t(W)), row = int(i / size_t(W));
      const int ix = ((col << 8) + (fieldX_[i] >> 8)) >> 8, iy = ((row << 8) + (fieldY_[i] >> 8)) >> 8;
      p00 = at(ix, iy);
      p10 = at(ix + 1, iy);
      p01 = at(ix, iy + 1);
      p11 = at(ix + 1, iy + 1);
    }
    d[i] = Lerp(Lerp(p00, p10, wx), Lerp(p01, p11, wx), wy);
#endif
  }
  // After the swap the warped picture is the current frame and its source is the other one, which
  // is what Render and Fade expect.
  current_ = 1 - current_;
}

namespace {
// (c * a + b * (255 - a) + 127) / 255 for two channels at once (bits 0-7 and
// 16-23); each lane stays below 65536, and (v + 1 + (v >> 8)) >> 8 is v / 255
// exactly in that range.
inline uint32_t BlendLanes(uint32_t c, uint32_t b, uint32_t a) {
  uint32_t v = c * a + b * (255 - a) + 0x007F007Fu;
  v = v + 0x00010001u + ((v >> 8) & 0x00FF00FFu);
  return (v >> 8) & 0x00FF00FFu;
}
}  // namespace

// Blends the current frame in place towards its average with the previous one, after brightening
// or darkening that average by its own brightness. The SSE2 block and the loop at the end must
// compute the same result, since both can serve one frame.
void TmtVisualizationEngine::Fade() {
  const auto& s = VisualizationShared();
  TPixelBuffer& cur = CurrentFrame();
  const TPixelBuffer& old = OtherFrame();
  const size_t n = cur.Bits.size();
  const int weight = s.FadeWeight, lift = s.FadeLift, drop = s.FadeDrop;
  const uint32_t opacity = s.FadeOpacity;
  uint32_t* c = cur.Bits.data();
  const uint32_t* o = old.Bits.data();
  size_t i = 0;
#if defined(__SSE2__)
  {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lowBits = _mm_set1_epi32(0x7F7F7F7F), byteMask = _mm_set1_epi32(0xFF);
    // The zero lanes are the alpha bytes, which keeps lift and drop away from alpha.
    const __m128i rgbLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i liftV = _mm_set1_epi32(lift), weightV = _mm_set1_epi32(weight), bias = _mm_set1_epi32(382);
    const __m128i opV = _mm_set1_epi16(short(opacity)), invV = _mm_set1_epi16(short(255 - opacity));
    const __m128i round = _mm_set1_epi16(127), one = _mm_set1_epi16(1);
    const __m128i dropV = _mm_and_si128(_mm_set1_epi16(short(drop)), rgbLanes);
    // Takes four pixels at a time; the remainder goes to the plain loop. At 235 x 163 there are
    // 38305 pixels, so one is left over.
    for (; i + 4 <= n; i += 4) {
      const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
      const __m128i ov = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + i));
      // floor((e + o) / 2) per byte
      const __m128i f = _mm_add_epi32(_mm_and_si128(e, ov), _mm_and_si128(_mm_srli_epi32(_mm_xor_si128(e, ov), 1), lowBits));
      const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(_mm_srli_epi32(f, 16), byteMask),
                                                      _mm_and_si128(_mm_srli_epi32(f, 8), byteMask)),
                                        _mm_and_si128(f, byteMask));
      // weight * g fits 32 bits; madd multiplies the low 16-bit halves (g is signed).
      const __m128i g = _mm_sub_epi32(sum, bias);
      const __m128i delta = _mm_add_epi32(liftV, _mm_srai_epi32(_mm_madd_epi16(g, weightV), 9));
      const __m128i d16 = _mm_packs_epi32(delta, delta);
      const __m128i dd = _mm_unpacklo_epi16(d16, d16);
      const __m128i dLo = _mm_and_si128(_mm_unpacklo_epi32(dd, dd), rgbLanes);
      const __m128i dHi = _mm_and_si128(_mm_unpackhi_epi32(dd, dd), rgbLanes);
      const __m128i fLo = _mm_unpacklo_epi8(f, zero), fHi = _mm_unpackhi_epi8(f, zero);
      // h, clamped to 0..255 by the saturating pack
      const __m128i h = _mm_packus_epi16(_mm_adds_epi16(fLo, dLo), _mm_adds_epi16(fHi, dHi));
      auto blend = [&](__m128i hv, __m128i ev) {
        // The sum is at most 255 * 255 + 127 = 65152, so it fits an unsigned 16-bit lane, and the
        // correction on the next line fits as well.
        __m128i v = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(hv, opV), _mm_mullo_epi16(ev, invV)), round);
        v = _mm_add_epi16(_mm_add_epi16(v, one), _mm_srli_epi16(v, 8));
        return _mm_adds_epi16(_mm_srli_epi16(v, 8), dropV);
      };
      const __m128i mLo = blend(_mm_unpacklo_epi8(h, zero), _mm_unpacklo_epi8(e, zero));
      const __m128i mHi = blend(_mm_unpackhi_epi8(h, zero), _mm_unpackhi_epi8(e, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(c + i), _mm_packus_epi16(mLo, mHi));
    }
  }
#endif
  for (; i < n; ++i) {
    const uint32_t e = c[i];
    // Channel-wise average of the two frames (rounded down).
    const uint32_t f = ((e >> 1) & 0x7F7F7F7Fu) + ((o[i] >> 1) & 0x7F7F7F7Fu) + (e & o[i] & 0x01010101u);
    const int fr = int((f >> 16) & 0xFF), fg = int((f >> 8) & 0xFF), fb = int(f & 0xFF);
    // Pushes bright pixels up and dark ones down. With lift 4 and weight 13, a channel sum of 600
    // gives 4 + (2834 >> 9) = 9, while a sum of 100 gives 4 + (-3666 >> 9) = -4.
    const int delta = lift + ((weight * (fr + fg + fb - 382)) >> 9);
    const uint32_t h = (f & 0xFF000000u) | (uint32_t(Clamp255(fr + delta)) << 16) | (uint32_t(Clamp255(fg + delta)) << 8) |
                       uint32_t(Clamp255(fb + delta));
    const uint32_t m = BlendLanes(h & 0x00FF00FFu, e & 0x00FF00FFu, opacity) |
                       (BlendLanes((h >> 8) & 0x00FF00FFu, (e >> 8) & 0x00FF00FFu, opacity) << 8);
    c[i] = (m & 0xFF000000u) | (uint32_t(Clamp255(int((m >> 16) & 0xFF) + drop)) << 16) |
           (uint32_t(Clamp255(int((m >> 8) & 0xFF) + drop)) << 8) | uint32_t(Clamp255(int(m & 0xFF) + drop));
  }
}

// Paints on the composition rather than on a frame, so the text is neither warped nor faded.
// Labels are drawn in index order and later ones cover earlier ones.
void TmtVisualizationEngine::DrawLabels(QImage& target) {
  QPainter p(&target);
  p.setRenderHint(QPainter::TextAntialiasing);
  for (int i = 0; i < LabelCollection.Count(); ++i) {
    const TmtVisualizationLabelItem* item = LabelCollection.Items(i);
    if (!item->Visible()) continue;
    p.save();
    if (item->InBox()) {
      p.setPen(item->BoxLineColor());
      p.setBrush(item->BoxFaceColor());
      // Qt draws a rectangle's one-pixel outline on the far side of its width and height, hence
      // the - 1 to stay within the item.
      p.drawRect(QRect(item->Left(), item->Top(), item->Width() - 1, item->Height() - 1));
    }
    p.setFont(item->Font());
    const QFontMetrics fm(item->Font());
    const QString text = item->Caption();
    const QPoint origin = item->TextOrigin(fm.horizontalAdvance(text), fm.height());
    p.setPen(item->FontColor());
    p.setBackgroundMode(Qt::TransparentMode);
    // drawText expects the baseline, so the ascent is added to the top of the text.
    p.drawText(origin.x(), origin.y() + fm.ascent(), text);
    p.restore();
  }
}

void TmtVisualizationEngine::Render() {
  // inRender_ stops nested calls: SetSize below ends in Render, and a callback run during the
  // render may ask for another.
  if (!painted_ || inRender_ || width_ == 0 || height_ == 0) return;
  inRender_ = true;
  if (composition_.width() != width_ || composition_.height() != height_) SetSize(width_, height_);
  Warp();
  const TPixelBuffer& cur = CurrentFrame();
  for (int row = 0; row < height_; ++row) {
    auto* line = reinterpret_cast<uint32_t*>(composition_.scanLine(row));
    const uint32_t* src = cur.Bits.data() + size_t(row) * size_t(width_);
    // The frames hold cleared pixels with a zero top byte, so alpha is set to opaque in the copy.
    for (int col = 0; col < width_; ++col) line[col] = src[col] | 0xFF000000u;
  }
  DrawLabels(composition_);
  if (OnInvalidate) OnInvalidate();
  // Comes after the copy, so the faded frame is first seen through the next Render's Warp.
  if (Rnd() > VisualizationShared().FadeThreshold) Fade();
  // Cleared before the callback, so a render requested from OnRenderAfter is carried out.
  inRender_ = false;
  if (OnRenderAfter) OnRenderAfter();
}

// There is no redraw of labels alone: changing an item's visibility or enabled state also advances
// the animation by one warp.
void TmtVisualizationEngine::ItemChanged() { Render(); }

// --- mouse ----------------------------------------------------------------

TmtVisualizationLabelItem* TmtVisualizationEngine::LabelAt(int x, int y) const {
  // Searches backwards so that the label drawn last, which is the one on top, wins.
  for (int i = LabelCollection.Count() - 1; i >= 0; --i) {
    TmtVisualizationLabelItem* item = LabelCollection.Items(i);
    if (item->Visible() && item->Enabled() && item->Contains(x, y)) return item;
  }
  return nullptr;
}

// Returns true when the press may start a window drag: no enabled, visible label was hit and
// caption moving is on. Mouse state 2 marks a pressed label, 1 one under the pointer and 0 an idle
// one.
bool TmtVisualizationEngine::MouseDown(int x, int y) {
  if (TmtVisualizationLabelItem* item = LabelAt(x, y)) {
    if (item->MouseState() != 2) {
      item->SetMouseState(2);
      Render();
    }
    if (item->OnMouseDown) item->OnMouseDown(item);
    return false;
  }
  return EnabledCaptionMove;
}

void TmtVisualizationEngine::MouseUp(int x, int y) {
  TmtVisualizationLabelItem* hit = LabelAt(x, y);
  for (int i = LabelCollection.Count() - 1; i >= 0; --i) {
    TmtVisualizationLabelItem* item = LabelCollection.Items(i);
    if (item == hit) {
      if (item->MouseState() == 2) {
        item->SetMouseState(1);
        Render();
      }
      if (item->OnMouseUp) item->OnMouseUp(item);
    } else if (item->MouseState() == 2) {
      item->SetMouseState(0);
    }
  }
  Render();
}

void TmtVisualizationEngine::Click(int x, int y) {
  // Collect first: a handler may change the collection.
  std::vector<TmtVisualizationLabelItem*> hit;
  // Unlike LabelAt, this gathers every label under the point, so overlapping labels all receive
  // the click, lowest index first. The engine's own OnClick runs only when none was hit.
  for (int i = 0; i < LabelCollection.Count(); ++i) {
    TmtVisualizationLabelItem* item = LabelCollection.Items(i);
    if (item->Visible() && item->Enabled() && item->Contains(x, y)) hit.push_back(item);
  }
  if (hit.empty()) {
    if (OnClick) OnClick();
    return;
  }
  for (auto* item : hit)
    if (item->OnClick) item->OnClick(item);
}

// The widget calls this once, on entry, and does not pass later moves on, so a label gets state 1
// here only if the pointer enters the surface over it.
void TmtVisualizationEngine::MouseEnter(int x, int y) {
  for (int i = 0; i < LabelCollection.Count(); ++i) {
    TmtVisualizationLabelItem* item = LabelCollection.Items(i);
    if (item->Visible() && item->Enabled() && item->Contains(x, y)) {
      item->SetMouseState(1);
      if (item->OnMouseEnter) item->OnMouseEnter(item);
    }
  }
  if (OnMouseEnter) OnMouseEnter();
  Render();
}

void TmtVisualizationEngine::MouseLeave(int x, int y) {
  for (int i = 0; i < LabelCollection.Count(); ++i) {
    TmtVisualizationLabelItem* item = LabelCollection.Items(i);
    // The state is cleared for hidden and disabled labels too, while OnMouseLeave goes only to
    // labels at the point given.
    item->SetMouseState(0);
    if (item->Visible() && item->Enabled() && item->Contains(x, y) && item->OnMouseLeave) item->OnMouseLeave(item);
  }
  if (OnMouseLeave) OnMouseLeave();
  Render();
}
