// The volume view's gestures, timers and interactive mode.

#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>

#include "views/basic_opengl_view.h"
#include "views/qt_volume_gl.h"
#include "views/trackball.h"

namespace {

constexpr double kZoomStep = 1.08;
// The camera sits on negative Z, between -750 and -1.
constexpr double kNearestPosZ = -1.0;
constexpr double kFarthestPosZ = -750.0;

double ClampPosZ(double z) {
  return std::clamp(z, kFarthestPosZ, kNearestPosZ);
}

}  // namespace

double BasicOpenGLView::Now() {
  using namespace std::chrono;
  // Only differences between these values mean anything.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Qt's y grows downwards; the trackball and the mouse history work with y
// growing upwards, as the view's drawing does.
void BasicOpenGLView::mousePressEvent(QMouseEvent* event) {
  const double x = event->position().x(), y = height() - event->position().y();
  // The last position stays in Qt coordinates, because the move and zoom deltas use Qt's downward
  // y.
  m_lastX = event->position().x();
  m_lastY = event->position().y();
  if (event->button() == Qt::LeftButton)
    LeftMouseDown(x, y, event->modifiers());
  else
    StartMoveOrZoom(event->button() != Qt::RightButton);
}

void BasicOpenGLView::mouseMoveEvent(QMouseEvent* event) {
  const double dx = event->position().x() - m_lastX, dy = event->position().y() - m_lastY;
  m_lastX = event->position().x();
  m_lastY = event->position().y();
  MouseDragged(event->position().x(), height() - event->position().y(), dx, dy);
}

void BasicOpenGLView::mouseReleaseEvent(QMouseEvent* event) {
  MouseUp(event->position().x(), height() - event->position().y());
}

void BasicOpenGLView::wheelEvent(QWheelEvent* event) {
  startInteractiveMode();
  const QPoint steps = event->angleDelta();
  // 120 units make one notch, but only the sign counts: (0,240) still makes one 1.08 step, and a
  // zero sum zooms out.
  const auto s = static_cast<float>((steps.x() + steps.y()) / 120.0);
  m_camera.posZ = ClampPosZ(s > 0.0f ? m_camera.posZ / kZoomStep : m_camera.posZ * kZoomStep);
  update();
  viewChanged(true);
}

void BasicOpenGLView::CommitRotation() {
  // Folds the drag rotation into the volume's rotation once, then clears it so no spin continues.
  // After MouseUp m_isRotating is false, so the next press only stops a spin.
  if (m_isRotating && m_camera.trackBallRot[0] != 0.0f) {
    TrackballAddRotation(m_camera.trackBallRot, m_camera.volumeRot);
    viewChanged(false);
  }
  std::fill(std::begin(m_camera.trackBallRot), std::end(m_camera.trackBallRot), 0.0f);
}

void BasicOpenGLView::LeftMouseDown(double x, double y, Qt::KeyboardModifiers modifiers) {
  CommitRotation();
  if (modifiers & Qt::ControlModifier) {
    StartMoveOrZoom(false);
    return;
  }
  if (modifiers & Qt::AltModifier) {
    StartMoveOrZoom(true);
    return;
  }
  m_isRotating = true;
  m_isMoving = m_isZooming = false;
  TrackballStart(static_cast<int>(x), static_cast<int>(y), 0, 0, static_cast<int>(m_lastViewWidth),
                 static_cast<int>(m_lastViewHeight));
}

void BasicOpenGLView::StartMoveOrZoom(bool zoom) {
  CommitRotation();
  m_isRotating = false;
  m_isMoving = !zoom;
  m_isZooming = zoom;
  viewChanged(true);
}

void BasicOpenGLView::MouseDragged(double x, double y, double deltaX, double deltaY) {
  // Each sample is kept so MouseUp can measure the speed of a flick.
  m_mouseMoveTracker.Add(x, y, Now());
  if (m_isRotating) {
    startInteractiveMode();
    TrackballRoll(static_cast<int>(x), static_cast<int>(y), m_camera.trackBallRot);
  } else if (m_isMoving) {
    startInteractiveMode();
    // The step grows with the distance.
    m_camera.posX += deltaX / (-900.0 / m_camera.posZ);
    m_camera.posY += deltaY / (900.0 / m_camera.posZ);
  } else if (m_isZooming) {
    startInteractiveMode();
    // Dragging upwards (negative deltaY) zooms in.
    m_camera.posZ = -static_cast<float>(deltaY) > 0.0f ? m_camera.posZ / kZoomStep
                                                       : m_camera.posZ * kZoomStep;
    m_camera.posZ = ClampPosZ(m_camera.posZ);
  } else {
    viewChanged(false);
    return;
  }
  update();
  viewChanged(false);
}

void BasicOpenGLView::MouseUp(double x, double y) {
  if (m_isRotating) {
    float spin[4];
    // The copy is folded in once, while trackBallRot keeps the rotation for AnimationTick to
    // repeat.
    std::copy(std::begin(m_camera.trackBallRot), std::end(m_camera.trackBallRot), spin);
    if (spin[0] != 0.0f) TrackballAddRotation(spin, m_camera.volumeRot);
    // A flick leaves the volume turning by a fifth of the drag per tick.
    CVolumeMoveTracker::Point before;
    // A flick is a move of more than 2 pixels (squared distance over 4) from where the pointer was
    // 0.05 s earlier; for example, (3,0) gives 9.
    const bool moving = m_mouseMoveTracker.PositionAt(0.05, Now(), before) &&
                        (x - before.x) * (x - before.x) + (y - before.y) * (y - before.y) > 4.0;
    if (moving) {
      m_camera.trackBallRot[0] *= 0.2f;
    } else {
      std::fill(std::begin(m_camera.trackBallRot), std::end(m_camera.trackBallRot), 0.0f);
    }
    m_isRotating = false;
  } else if (m_isMoving) {
    m_isMoving = false;
  } else if (m_isZooming) {
    m_isZooming = false;
  }
  viewChanged(true);
}

void BasicOpenGLView::startInteractiveMode() {
  setInteractiveMode(true);
  if (m_interactiveTimer == nullptr) {
    m_interactiveTimer = new QTimer(this);
    m_interactiveTimer->setInterval(2000);
    connect(m_interactiveTimer, &QTimer::timeout, this, &BasicOpenGLView::InteractiveTick);
    m_interactiveTimer->start();
  }
}

void BasicOpenGLView::setInteractiveMode(bool on) {
  if (on == m_interactiveMode) return;
  m_interactiveMode = on;
  // Fewer ray steps while the user interacts, 500 against 750.
  m_settings.maxDVRSteps = on ? 500 : 750;
  CalcRenderTargetSizes();
  // Without GL the new sizes wait for initializeGL.
  if (m_glReady) {
    makeCurrent();
    m_gl->resizeRenderTargets(m_renderTargetWidth, m_renderTargetHeight);
    doneCurrent();
  }
}

void BasicOpenGLView::InteractiveTick() {
  m_lastTimerTime = Now();
  viewChanged(false);
  // The view stays interactive while it spins or a drag is under way, and this is checked again
  // every 2 s.
  if (m_camera.trackBallRot[0] != 0.0f || m_isRotating || m_isMoving || m_isZooming) return;
  setInteractiveMode(false);
  m_interactiveTimer->stop();
  // deleteLater is used because the call comes from this timer's own timeout.
  m_interactiveTimer->deleteLater();
  m_interactiveTimer = nullptr;
  update();
}

void BasicOpenGLView::AnimationTick() {
  // Spins only after a flick, never during a drag.
  if (m_isRotating || m_camera.trackBallRot[0] == 0.0f) return;
  TrackballAddRotation(m_camera.trackBallRot, m_camera.volumeRot);
  // Draws at once instead of waiting for update.
  repaint();
  viewChanged(false);
}
