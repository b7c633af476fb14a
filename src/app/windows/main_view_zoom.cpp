// Zoom, panning and resizing of the main window. The image view is at
// least as large as the clip area; the image is drawn centred in it at
// (pixels x zoom), so an image smaller than the window has equal margins.

#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <cmath>

#include "app/platform/localized.h"
#include "app/widgets/bottom_up_view.h"
#include "app/widgets/scroll_view.h"
#include "app/widgets/segmented_control.h"
#include "app/windows/main_view_window_controller.h"

namespace {

// The zoom the buttons, the slider and the wheel keep to; fitting may go
// beyond it.
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 10.0;
constexpr double kButtonStep = 1.2;
constexpr double kWheelStep = 1.1;

// The smallest rectangle of whole points that holds r.
QRectF Integral(const QRectF& r) {
  const double left = std::floor(r.left());
  const double top = std::floor(r.top());
  return QRectF(left, top, std::ceil(r.right()) - left, std::ceil(r.bottom()) - top);
}

}  // namespace

QPointF MainViewWindowController::ClipCentre() const {
  const QSizeF clip = m_scrollView->contentSize();
  return QPointF(clip.width() / 2, clip.height() / 2);
}

void MainViewWindowController::zoomToBestFit() {
  if (m_imageView == nullptr) return;
  const QSizeF c = m_scrollView->contentSize();
  const QSizeF pixels = PixelSize();
  const QSizeF i = m_imageView->imageSize();
  // The current size has the proportions of the pixels; the pixel size
  // stands in when the image has no size yet.
  const QSizeF shown = i.width() > 0 && i.height() > 0 ? i : pixels;
  if (c.width() / shown.width() > c.height() / shown.height())
    m_zoom = c.height() / pixels.height();
  else
    m_zoom = c.width() / pixels.width();
  m_imageView->setImageSize(pixels * m_zoom);
  SetImageViewFrame(QRectF(0, 0, c.width(), c.height()));
  m_scrollView->scrollToPoint(QPointF(0, 0));
  m_scrollView->reflectScrolledClipView();
  Redisplay();
  updateZoomSliderOnToobar();
  viewChanged();
}

void MainViewWindowController::zoomToPos(const QPointF& p) {
  if (m_imageView == nullptr) return;
  const QSizeF pixels = PixelSize();
  const QRectF v = m_scrollView->documentVisibleRect();
  const QSizeF before = m_imageView->imageSize();
  double s0 = before.width() / pixels.width();
  // An image without size yet is taken at the new zoom.
  if (!(s0 > 0.0)) s0 = m_zoom > 0.0 ? m_zoom : 1.0;
  const double m0x = std::max((v.width() - before.width()) / 2, 0.0);
  const double m0y = std::max((v.height() - before.height()) / 2, 0.0);
  const double ax = (v.x() + p.x() - m0x) / s0;
  const double ay = (v.y() + p.y() - m0y) / s0;

  const double w1 = pixels.width() * m_zoom;
  const double h1 = pixels.height() * m_zoom;
  m_imageView->setImageSize(QSizeF(w1, h1));
  const QSizeF clip = m_scrollView->contentSize();
  SetImageViewFrame(
      Integral(QRectF(0, 0, std::max(clip.width(), w1), std::max(clip.height(), h1))));

  const QRectF after = m_scrollView->documentVisibleRect();
  const double m1x = std::max((after.width() - w1) / 2, 0.0);
  const double m1y = std::max((after.height() - h1) / 2, 0.0);
  const double x = std::clamp(ax * m_zoom + m1x - p.x(), 0.0, std::max(w1 - after.width(), 0.0));
  const double y = std::clamp(ay * m_zoom + m1y - p.y(), 0.0, std::max(h1 - after.height(), 0.0));
  m_scrollView->scrollToPoint(QPointF(x, y));
  m_scrollView->reflectScrolledClipView();
  Redisplay();
  updateZoomSliderOnToobar();
  viewChanged();
}

void MainViewWindowController::zoomInClicked() {
  if (m_zoom >= kMaxZoom) return;
  m_zoom = std::min(m_zoom * kButtonStep, kMaxZoom);
  m_zoomModeWhileSizing = 0;
  zoomToPos(ClipCentre());
}

void MainViewWindowController::zoomOutClicked() {
  if (m_zoom <= kMinZoom) return;
  m_zoom = std::max(m_zoom / kButtonStep, kMinZoom);
  m_zoomModeWhileSizing = 0;
  zoomToPos(ClipCentre());
}

void MainViewWindowController::zoomSliderChanged() {
  if (!m_zoomSlider) return;
  const double v = m_zoomSlider->value() / 1000.0;
  m_zoom = std::pow(10.0, v) * 0.1;
  m_zoomModeWhileSizing = 0;
  zoomToPos(ClipCentre());
}

void MainViewWindowController::zoomModeClicked() {
  if (!m_zoomModeControl) return;
  // Either segment applies its mode whether the click turned it on or
  // off; the segments then show the state again.
  const int segment = m_zoomModeControl->selectedSegment();
  if (segment == 1) {
    m_zoom = 1.0;
    m_zoomModeWhileSizing = 0;
    zoomToPos(ClipCentre());
  } else if (segment == 0) {
    m_zoomModeWhileSizing = 1;
    zoomToBestFit();
  }
}

void MainViewWindowController::scrollWheelOnImageView(const ImageViewEvent& event) {
  const double d = event.scrollingDelta.y();
  if (d == 0.0) return;
  // As the buttons: a step stops at the limit, and at the limit (or beyond
  // it, after fitting) the wheel zooms no further that way. An unbounded
  // zoom would grow the image view without end.
  if (d > 0 ? m_zoom >= kMaxZoom : m_zoom <= kMinZoom) return;
  const QPointF p = event.locationInView - m_scrollView->documentVisibleRect().topLeft();
  m_zoom =
      d > 0 ? std::min(m_zoom * kWheelStep, kMaxZoom) : std::max(m_zoom / kWheelStep, kMinZoom);
  m_zoomModeWhileSizing = 0;
  zoomToPos(p);
}

void MainViewWindowController::mouseDraggedOnImageView(const ImageViewEvent& event) {
  const QRectF v = m_scrollView->documentVisibleRect();
  const QSizeF d = m_scrollView->documentFrame().size();
  const QSizeF c = m_scrollView->contentSize();
  // The image can be dragged to either edge, no further.
  const double x = std::clamp(v.x() - event.delta.x(), 0.0, std::max(d.width() - c.width(), 0.0));
  const double y = std::clamp(v.y() - event.delta.y(), 0.0, std::max(d.height() - c.height(), 0.0));
  m_scrollView->scrollToPoint(QPointF(x, y));
  m_scrollView->reflectScrolledClipView();
  viewChanged();
}

void MainViewWindowController::viewDidScroll() {
  if (!m_applyingViewPosition) viewChanged();
}

void MainViewWindowController::updateZoomSliderOnToobar() {
  if (m_zoomSlider) {
    const QSignalBlocker quiet(m_zoomSlider);
    const double v = std::log10(m_zoom * 10.0);
    m_zoomSlider->setValue(std::isfinite(v) ? int(std::lround(std::clamp(v, 0.0, 2.0) * 1000)) : 0);
  }
  if (m_zoomSliderToolbarItem != nullptr)
    m_zoomSliderToolbarItem->setLabel(
        QString("%1 (%2%)").arg(Localized("Zoom")).arg(QString::number(m_zoom * 100.0, 'f', 1)));
  updateZoomMode();
}

void MainViewWindowController::updateZoomMode() {
  if (m_imageView != nullptr && m_imageView->hasImage()) {
    const QSizeF c = m_scrollView->contentSize();
    const QSizeF i = m_imageView->imageSize();
    const auto cw = int64_t(c.width()), ch = int64_t(c.height());
    const auto iw = int64_t(i.width()), ih = int64_t(i.height());
    if ((cw == iw && ch >= ih) || (ch == ih && cw >= iw)) m_zoomModeWhileSizing = 1;
  }
  if (m_zoomModeControl) {
    m_zoomModeControl->setSelected(0, m_zoomModeWhileSizing == 1);
    m_zoomModeControl->setSelected(1, m_zoom == 1.0);
  }
}

void MainViewWindowController::windowWillResize(const QSizeF& contentSize) {
  const QRectF r(QPointF(0, 0), contentSize);
  resizeViewChannelsControlToContentFrame(r);
  if (m_scrollView == nullptr) return;
  const double b = viewBottom();
  contentView()->setFrame(m_scrollView, QRectF(0, b, r.width(), r.height() - b));
  if (m_zoomModeWhileSizing == 1) {
    zoomToBestFit();
    return;
  }
  const QSizeF pixels = PixelSize();
  SetImageViewFrame(QRectF(0, 0, pixels.width() * m_zoom, pixels.height() * m_zoom));
  const QRectF document = m_scrollView->documentRect();
  SetImageViewFrame(QRectF(0, 0, document.width(), document.height()));
}
