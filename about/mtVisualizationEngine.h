#pragma once
// The animated surface's engine: frame buffers, displacement field, painting,
// warp and fade over 32-bit ARGB pixel buffers, the text lines and their hit
// testing and mouse states. No widget and no timer here: the control feeds it
// events and shows its composition buffer.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

enum TMovementElement {
  elMovement1,
  elMovement2,
  elMovement3,
  elMovement4,
  elMovement5,
  elMovement6,
  elMovement7,
  elMovement8,
  elMovement9,
  elMovementmtLine,
  elMovementmtCircle,
  elMovementmtELine,
  elMovementmtPond,
  elMovementmtContour,
  elMovementmtMirrorBall,
  elMovementmtSeaLine,
};
enum TmtVisualizationAlign { mtALLeft, mtAlCenter, mtALRight };
enum TmtVAlign { mtVATop, mtVAMiddle, mtVABottom };
enum TmtHAlign { mtHALeft, mtHACenter, mtHARight };

// Uniform numbers for the animation; tests install a seeded or scripted one.
class IVisualizationRandom {
public:
  virtual ~IVisualizationRandom() = default;
  virtual double Random() = 0;         // [0, 1)
  virtual int RandomInt(int n) = 0;    // [0, n)
};

class TMersenneRandom : public IVisualizationRandom {
public:
  explicit TMersenneRandom(uint32_t seed = std::random_device{}()) : gen_(seed) {}
  double Random() override { return std::uniform_real_distribution<double>(0.0, 1.0)(gen_); }
  int RandomInt(int n) override { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(gen_); }

private:
  std::mt19937 gen_;
};

// One set for the whole process: every surface drives the same drift and
// painting parameters.
struct TmtVisualizationShared {
  int CenterX = 0, CenterY = 0;
  double Hue = 0, Saturation = 0, Lightness = 0;
  double HueStep = 1.0 / 120, SaturationStep = 0.1, LightnessStep = 0.1;
  double R = 0;
  double OrbitAngle = 0, AngleStep = 0.1;
  double OrbitRadius = 1, RadiusStep = 2.0;
  double TrailThreshold = 0, OrbitThreshold = 0, BurstThreshold = 0, SparkThreshold = 0;
  double FadeThreshold = 0.7;
  uint8_t FadeOpacity = 0, FadeWeight = 0;
  int FadeLift = 0, FadeDrop = -1;
  std::shared_ptr<IVisualizationRandom> Rng = std::make_shared<TMersenneRandom>();
};
TmtVisualizationShared& VisualizationShared();
// Back to the start values, with the given random source (tests).
void ResetVisualizationShared(std::shared_ptr<IVisualizationRandom> rng);

class TmtVisualizationEngine;

class TmtVisualizationItem {
public:
  using TEvent = std::function<void(TmtVisualizationItem*)>;
  explicit TmtVisualizationItem(TmtVisualizationEngine* owner) : owner_(owner) {}
  virtual ~TmtVisualizationItem() = default;

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v);
  void SetTop(int v);
  void SetWidth(int v);
  void SetHeight(int v);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);            // also repaints
  void SetVisibleInvalidate(bool v) { visible_ = v; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);            // also repaints
  void SetEnabledInvalidate(bool v) { enabled_ = v; }
  TmtVisualizationAlign Align = mtALLeft;
  int AlignOffSet = 0;
  void SetNEwAlignLeft(int v);
  QString Hint;
  int Tag = 0;
  TEvent OnMouseDown, OnMouseMove, OnMouseUp, OnClick, OnMouseEnter, OnMouseLeave;

  // Edges do not count.
  bool Contains(int x, int y) const { return left_ < x && x < left_ + width_ && top_ < y && y < top_ + height_; }
  int MouseState() const { return state_; }  // 0 normal, 1 under the mouse, 2 pressed
  void SetMouseState(int s) { state_ = s; }
  // Puts the item where its alignment wants it in a client this wide.
  void Realign(int clientWidth);

protected:
  void Changed();
  TmtVisualizationEngine* owner_;

private:
  void Remember();
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true, enabled_ = true;
  int state_ = 0;
  bool remembered_ = false;
  int rememberedLeft_ = 0, rememberedClientWidth_ = 0;
};

class TmtVisualizationLabelItem : public TmtVisualizationItem {
public:
  using TmtVisualizationItem::TmtVisualizationItem;
  QString Caption() const { return caption_; }
  void SetCaption(const QString& v) { caption_ = v; Changed(); }
  bool InBox() const { return inBox_; }
  void SetInBox(bool v) { inBox_ = v; Changed(); }
  QColor BoxLineColor() const { return boxLine_; }
  void SetBoxLineColor(QColor v) { boxLine_ = v; Changed(); }
  QColor BoxFaceColor() const { return boxFace_; }
  void SetBoxFaceColor(QColor v) { boxFace_ = v; Changed(); }
  QFont Font() const { return font_; }
  void SetFont(const QFont& v) { font_ = v; Changed(); }
  QColor FontColor() const { return fontColor_; }
  void SetFontColor(QColor v) { fontColor_ = v; Changed(); }
  TmtVAlign VAlign() const { return vAlign_; }
  void SetVAlign(TmtVAlign v) { vAlign_ = v; Changed(); }
  TmtHAlign HAlign() const { return hAlign_; }
  void SetHAlign(TmtHAlign v) { hAlign_ = v; Changed(); }
  int Margin() const { return margin_; }
  void SetMargin(int v) { margin_ = v; Changed(); }
  // Where the caption's top-left corner goes for a text this big.
  QPoint TextOrigin(int textWidth, int textHeight) const;

private:
  QString caption_;
  bool inBox_ = false;
  QColor boxLine_ = Qt::white, boxFace_ = Qt::white, fontColor_ = Qt::white;
  QFont font_;
  TmtVAlign vAlign_ = mtVAMiddle;
  TmtHAlign hAlign_ = mtHACenter;
  int margin_ = 0;
};

template <class T>
class TmtVisualizationCollection {
public:
  explicit TmtVisualizationCollection(TmtVisualizationEngine* owner) : owner_(owner) {}
  T* Add() {
    items_.push_back(std::make_unique<T>(owner_));
    return items_.back().get();
  }
  int Count() const { return int(items_.size()); }
  T* Items(int i) const { return items_[size_t(i)].get(); }
  void Clear() { items_.clear(); }

private:
  TmtVisualizationEngine* owner_;
  std::vector<std::unique_ptr<T>> items_;
};

// Plain 32-bit ARGB pixels, row after row.
struct TPixelBuffer {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Bits;
  void SetSize(int w, int h);
  uint32_t Pixel(int x, int y) const { return Bits[size_t(y) * size_t(Width) + size_t(x)]; }
  void SetPixel(int x, int y, uint32_t c) { Bits[size_t(y) * size_t(Width) + size_t(x)] = c; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < Width && y < Height; }
};

// Colour helpers of the surface (hue wraps around, s and l clamp into [0, 1]).
uint32_t HSLtoRGB(double h, double s, double l);
// c over b with opacity a (0..255), channel by channel, alpha included.
uint32_t BlendPixel(uint32_t c, uint32_t b, unsigned a);
// Channel-wise sum, each channel saturated at 255.
uint32_t AddPixel(uint32_t a, uint32_t b);

class TmtVisualizationEngine {
public:
  TmtVisualizationEngine();
  ~TmtVisualizationEngine();

  TmtVisualizationCollection<TmtVisualizationLabelItem> LabelCollection{this};

  // Buffer sizing; also re-aligns the items. Returns whether the size changed.
  bool SetSize(int w, int h);
  int ClientWidth() const { return width_; }
  int ClientHeight() const { return height_; }

  TMovementElement MovementType() const { return movement_; }
  void SetMovementType(TMovementElement m);   // the movement change
  bool EnabledVisualization() const { return enabled_; }
  // The enabling; the control switches its timers on or off with it.
  void SetEnabledVisualization(bool on);
  bool EnabledCaptionMove = true;

  void BuildDisplacementField();
  void ColorDrift();
  void PaintStep();
  void Render();
  void Fade();
  void Warp();
  void DrawSoftDisc(TPixelBuffer& buf, int n, int X, int Y, uint32_t c, int mode);
  static std::vector<int32_t> SoftDiscWeights(int n);  // 16.16

  // The first paint of the control lets renders draw.
  void MarkPainted() { painted_ = true; }
  bool Painted() const { return painted_; }

  // Mouse. Press returns true when nothing was hit and the window should follow the mouse.
  bool MouseDown(int x, int y);
  void MouseUp(int x, int y);
  void Click(int x, int y);
  void MouseEnter(int x, int y);
  void MouseLeave(int x, int y);
  // The topmost visible, enabled label under the point, or null.
  TmtVisualizationLabelItem* LabelAt(int x, int y) const;

  std::function<void()> OnClick, OnMouseEnter, OnMouseLeave, OnRenderAfter;
  // The composition changed and should reach the screen.
  std::function<void()> OnInvalidate;

  // State, open to the control and to tests.
  TPixelBuffer& Frame(int i) { return frames_[i]; }
  TPixelBuffer& CurrentFrame() { return frames_[current_]; }
  TPixelBuffer& OtherFrame() { return frames_[1 - current_]; }
  int CurrentIndex() const { return current_; }
  const QImage& Composition() const { return composition_; }
  const std::vector<int32_t>& FieldX() const { return fieldX_; }
  const std::vector<int32_t>& FieldY() const { return fieldY_; }
  void SetDisplacement(int col, int row, int32_t dx, int32_t dy) {
    fieldX_[size_t(row) * size_t(width_) + size_t(col)] = dx;
    fieldY_[size_t(row) * size_t(width_) + size_t(col)] = dy;
    PrepareSample(col, row);
  }
  bool RebuildFlag() const { return rebuildFlag_; }
  struct TWalker { int X, Y, PX, PY; };
  std::vector<TWalker> Walkers;

  void ItemChanged();  // an item asked for a repaint

private:
  void DrawParameters();
  // The warp's per-pixel source offset and weights, derived from the field.
  void PrepareSample(int col, int row);
  void DrawLabels(QImage& target);
  void DrawLine(TPixelBuffer& buf, int x0, int y0, int x1, int y1, uint32_t c);
  double Rnd();
  int RndInt(int n);

  int width_ = 0, height_ = 0;
  TPixelBuffer frames_[2];
  int current_ = 1;
  QImage composition_;
  std::vector<int32_t> fieldX_, fieldY_;
  std::vector<int32_t> sampleAt_;       // top-left source pixel, -1 when a neighbour lies outside
  std::vector<uint16_t> sampleWeight_;  // wx | wy << 8
  bool rebuildFlag_ = true;
  TMovementElement movement_ = elMovement1;
  bool enabled_ = false;
  bool painted_ = false;
  bool inRender_ = false;
};
