#pragma once
// The animated surface as a widget: it shows the engine's composition buffer
// and feeds it the timers and the mouse. Everything else is the engine's.
#include <QTimer>
#include <QWidget>
#include <functional>

#include "about/mtVisualizationEngine.h"

class TmtVisualization : public QWidget {
  Q_OBJECT
public:
  explicit TmtVisualization(QWidget* owner = nullptr);
  ~TmtVisualization() override;

  TmtVisualizationEngine& Engine() { return engine_; }
  TmtVisualizationCollection<TmtVisualizationLabelItem>& LabelCollection() { return engine_.LabelCollection; }

  TMovementElement MovementType() const { return engine_.MovementType(); }
  void SetMovementType(TMovementElement m) { engine_.SetMovementType(m); }
  bool EnabledVisualization() const { return engine_.EnabledVisualization(); }
  void SetEnabledVisualization(bool on);
  bool EnabledMouseEvent = false;  // mouse painting is not offered
  bool EnabledCaptionMove() const { return engine_.EnabledCaptionMove; }
  void SetEnabledCaptionMove(bool on);
  int RenderInterval() const { return renderInterval_; }
  void SetRenderInterval(int ms);

  std::function<void()> OnPaint, OnEnabledCaptionMove;
  // Asked to drag the owner window; the default starts the window system's move.
  std::function<void()> OnCaptionMove;

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

private:
  TmtVisualizationEngine engine_;
  QTimer stepTimer_, colourTimer_, renderTimer_;
  int renderInterval_ = 30;
  bool pressed_ = false;
  bool moveArmed_ = false;  // pressed outside every item: a drag moves the window
  QPoint pressAt_;
};
