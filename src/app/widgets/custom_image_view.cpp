#include "app/widgets/custom_image_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <cmath>

namespace {

// One axis of where an image is painted, in view coordinates: an image
// fitted narrower than one device pixel covers no pixel centre and would
// not show at all, so it gets the device pixel that holds its middle.
void WidenToOneDevicePixel(double* start, double* extent, double devicePixelRatio) {
  const double pixel = 1.0 / devicePixelRatio;
  if (*extent >= pixel) return;
  *start = std::floor((*start + *extent / 2) * devicePixelRatio) * pixel;
  *extent = pixel;
}

}  // namespace

CustomImageView::CustomImageView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void CustomImageView::setImage(const QImage& image) {
  setImage(image, QSizeF(image.size()));
}

void CustomImageView::setImage(const QImage& image, const QSizeF& size, const QImage& reduced) {
  m_image = image;
  m_reduced = reduced;
  m_imageSize = size;
}

QSize CustomImageView::reducedSize() const {
  const double ratio = devicePixelRatioF();
  const QRectF target = paintedImageRect(ratio);
  const QSize device(int(std::lround(target.width() * ratio)),
                     int(std::lround(target.height() * ratio)));
  if (m_image.isNull() || device.isEmpty() || 2 * device.width() > m_image.width() ||
      2 * device.height() > m_image.height())
    return QSize();
  return device;
}

QRectF CustomImageView::imageRect() const {
  if (m_scaling == Scaling::AxesIndependently) return QRectF(0, 0, width(), height());
  return QRectF((width() - m_imageSize.width()) / 2.0, (height() - m_imageSize.height()) / 2.0,
                m_imageSize.width(), m_imageSize.height());
}

QRectF CustomImageView::paintedImageRect(double devicePixelRatio) const {
  const QRectF r = imageRect();
  if (!(r.width() > 0 && r.height() > 0 && devicePixelRatio > 0)) return r;
  double x = r.x(), y = r.y(), w = r.width(), h = r.height();
  WidenToOneDevicePixel(&x, &w, devicePixelRatio);
  WidenToOneDevicePixel(&y, &h, devicePixelRatio);
  return QRectF(x, y, w, h);
}

QPointF CustomImageView::crossPoint() const {
  return QPointF((m_crossPos.x() + 0.5) / m_origSize.width() * width(),
                 (m_crossPos.y() + 0.5) / m_origSize.height() * height());
}

void CustomImageView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const double ratio = devicePixelRatioF();
  const QRectF target = paintedImageRect(ratio);
  if (paintsReduced()) {
    // Pixel for pixel from the device pixel nearest the image's corner;
    // outside the exposed part clipped away.
    const QPointF corner(std::round(target.x() * ratio) / ratio,
                         std::round(target.y() * ratio) / ratio);
    painter.drawImage(QRectF(corner, QSizeF(m_reduced.size()) / ratio), m_reduced);
  } else if (!m_image.isNull() && target.width() > 0 && target.height() > 0) {
    // Only the exposed part is drawn: at large zooms the image is far
    // bigger than the screen.
    const QRectF shown = target.intersected(QRectF(event->rect()));
    if (!shown.isEmpty()) {
      const double sx = m_image.width() / target.width();
      const double sy = m_image.height() / target.height();
      const QRectF source((shown.x() - target.x()) * sx, (shown.y() - target.y()) * sy,
                          shown.width() * sx, shown.height() * sy);
      // Pixels stay sharp when enlarged; reductions are smoothed.
      painter.setRenderHint(QPainter::SmoothPixmapTransform, sx > 1.0 || sy > 1.0);
      painter.drawImage(shown, m_image, source);
    }
  }
  // The owners set origSize before they show the cross.
  if (m_crossVisible && m_origSize.width() > 0 && m_origSize.height() > 0) {
    const QPointF p = crossPoint();
    QPainterPath lines;
    lines.moveTo(p.x(), 0);
    lines.lineTo(p.x(), height());
    lines.moveTo(0, p.y());
    lines.lineTo(width(), p.y());
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.strokePath(lines, QPen(Qt::white));
  }
  QString text;
  QRectF rect;
  if (m_delegate != nullptr && m_delegate->getOverlayInformation(&text, &rect) && !text.isNull()) {
    QFont font = painter.font();
    font.setPointSizeF(11);
    painter.setFont(font);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(rect.adjusted(-5, -5, 5, 5), 5, 5);
    painter.fillPath(box, QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.5f));
    painter.setPen(Qt::white);
    // The text starts at the rectangle's origin and is not clipped to it.
    painter.drawText(QRectF(rect.topLeft(), QSizeF(1e6, 1e6)), Qt::AlignLeft | Qt::AlignTop, text);
  }
}

ImageViewEvent CustomImageView::MakeEvent(const QPointF& local, const QPointF& global,
                                          Qt::KeyboardModifiers modifiers) const {
  ImageViewEvent e;
  e.locationInView = local;
  e.locationInWindow = window() != nullptr ? QPointF(mapTo(window(), local.toPoint())) : local;
  e.globalPosition = global;
  e.modifiers = modifiers;
  return e;
}

void CustomImageView::mousePressEvent(QMouseEvent* event) {
  m_lastGlobal = event->globalPosition();
  const ImageViewEvent e =
      MakeEvent(event->position(), event->globalPosition(), event->modifiers());
  if (event->button() == Qt::RightButton) {
    if (m_delegate != nullptr) m_delegate->rightMouseDownOnImageView(e);
    // Then the toolkit's own handling of the click.
    QWidget::mousePressEvent(event);
    return;
  }
  if (event->button() == Qt::LeftButton && m_delegate != nullptr)
    m_delegate->mouseDownOnImageView(e);
}

void CustomImageView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || m_delegate == nullptr) return;
  m_delegate->mouseUpOnImageView(
      MakeEvent(event->position(), event->globalPosition(), event->modifiers()));
}

void CustomImageView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  ImageViewEvent e = MakeEvent(event->position(), event->globalPosition(), event->modifiers());
  e.delta = event->globalPosition() - m_lastGlobal;
  m_lastGlobal = event->globalPosition();
  if (m_delegate != nullptr) m_delegate->mouseDraggedOnImageView(e);
}

void CustomImageView::wheelEvent(QWheelEvent* event) {
  // The view itself never scrolls.
  event->accept();
  if (m_delegate == nullptr) return;
  ImageViewEvent e = MakeEvent(event->position(), event->globalPosition(), event->modifiers());
  e.scrollingDelta = QPointF(event->angleDelta()) / 120.0;
  m_delegate->scrollWheelOnImageView(e);
}
