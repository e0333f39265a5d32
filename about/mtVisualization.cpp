#include "about/mtVisualization.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

TmtVisualization::TmtVisualization(QWidget* owner) : QWidget(owner) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(false);
  stepTimer_.setInterval(renderInterval_);
  colourTimer_.setInterval(1000);
  renderTimer_.setInterval(renderInterval_);
  connect(&stepTimer_, &QTimer::timeout, this, [this] { engine_.PaintStep(); });
  connect(&colourTimer_, &QTimer::timeout, this, [this] { engine_.ColorDrift(); });
  connect(&renderTimer_, &QTimer::timeout, this, [this] { engine_.Render(); });
  engine_.OnInvalidate = [this] { update(); };
  OnCaptionMove = [this] {
    if (QWindow* w = window()->windowHandle()) w->startSystemMove();
  };
}

TmtVisualization::~TmtVisualization() {
  stepTimer_.stop();
  colourTimer_.stop();
  renderTimer_.stop();
  engine_.OnInvalidate = nullptr;
}

void TmtVisualization::SetEnabledVisualization(bool on) {
  for (QTimer* t : {&stepTimer_, &colourTimer_, &renderTimer_}) {
    if (on)
      t->start();
    else
      t->stop();
  }
  engine_.SetEnabledVisualization(on);
}

void TmtVisualization::SetEnabledCaptionMove(bool on) {
  engine_.EnabledCaptionMove = on;
  if (OnEnabledCaptionMove) OnEnabledCaptionMove();
}

void TmtVisualization::SetRenderInterval(int ms) {
  renderInterval_ = ms;
  stepTimer_.setInterval(ms);
  renderTimer_.setInterval(ms);
}

void TmtVisualization::paintEvent(QPaintEvent*) {
  // Renders draw from the first paint on; later paints show what they drew.
  if (!engine_.Painted()) {
    engine_.MarkPainted();
    engine_.Render();
  }
  QPainter p(this);
  p.drawImage(0, 0, engine_.Composition());
  if (OnPaint) OnPaint();
}

void TmtVisualization::resizeEvent(QResizeEvent*) { engine_.SetSize(width(), height()); }

void TmtVisualization::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPoint p = e->position().toPoint();
  pressed_ = true;
  pressAt_ = p;
  moveArmed_ = engine_.MouseDown(p.x(), p.y());
}

// The move starts once the mouse really drags. Handing a plain click to the
// window manager would leave some (openbox) moving the window until the next
// click, since the button is already up when they take over.
void TmtVisualization::mouseMoveEvent(QMouseEvent* e) {
  if (!moveArmed_ || !(e->buttons() & Qt::LeftButton)) return;
  if ((e->position().toPoint() - pressAt_).manhattanLength() < 2) return;
  moveArmed_ = false;
  pressed_ = false;  // the window system takes the mouse from here
  if (OnCaptionMove) OnCaptionMove();
}

void TmtVisualization::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPoint p = e->position().toPoint();
  engine_.MouseUp(p.x(), p.y());
  const bool click = pressed_ && rect().contains(p);
  pressed_ = false;
  moveArmed_ = false;
  if (click) engine_.Click(p.x(), p.y());
}

void TmtVisualization::enterEvent(QEnterEvent* e) {
  const QPoint p = e->position().toPoint();
  engine_.MouseEnter(p.x(), p.y());
}

void TmtVisualization::leaveEvent(QEvent*) {
  const QPoint p = mapFromGlobal(QCursor::pos());
  engine_.MouseLeave(p.x(), p.y());
}
