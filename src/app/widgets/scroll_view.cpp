/*
 * The document frame and the scroll origin are kept as real numbers. Clamped holds the origin
 * between zero and how far the frame reaches past the clip. PlaceDocument moves the document
 * widget and then resyncs the scrollers. A scroller move feeds back through scrollToPoint, except
 * while reflectScrolledClipView is itself setting the scroller values. onBoundsChanged runs only
 * when the origin actually changes.
 */
#include "app/widgets/scroll_view.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kScrollerThickness = 12;

// Points as widget coordinates, held to what a widget can have (the zoom
// of the wheel has no upper bound).
int ToWidget(double points) {
  // NaN and infinities become 0 rather than reaching lround.
  if (!std::isfinite(points)) return 0;
  return int(std::lround(std::clamp(points, -double(QWIDGETSIZE_MAX), double(QWIDGETSIZE_MAX))));
}

}  // namespace

ScrollView::ScrollView(QWidget* parent)
    : QWidget(parent),
      m_horizontal(new QScrollBar(Qt::Horizontal, this)),
      m_vertical(new QScrollBar(Qt::Vertical, this)) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  m_horizontal->hide();
  m_vertical->hide();
  // Without the m_reflecting check, the values set by reflectScrolledClipView would come back here
  // as whole numbers and shift a fractional origin.
  connect(m_horizontal, &QScrollBar::valueChanged, this, [this](int x) {
    if (!m_reflecting) scrollToPoint(QPointF(x, m_origin.y()));
  });
  connect(m_vertical, &QScrollBar::valueChanged, this, [this](int y) {
    if (!m_reflecting) scrollToPoint(QPointF(m_origin.x(), y));
  });
}

void ScrollView::setDocumentView(QWidget* view) {
  if (m_document == view) return;
  // The previous document is destroyed. The QPointer is already null if that widget was deleted
  // elsewhere.
  delete m_document;
  m_document = view;
  if (view == nullptr) return;
  view->setParent(this);
  view->show();
  // Raises the scrollers so they stay above the newly added child.
  m_horizontal->raise();
  m_vertical->raise();
  setDocumentFrame(QRectF(QPointF(0, 0), QSizeF(view->size())));
}

void ScrollView::setDocumentFrame(const QRectF& frame) {
  m_documentFrame = frame;
  // A smaller frame may leave the origin past its end, so the origin is pulled back and listeners
  // are told it moved.
  const QPointF held = Clamped(m_origin);
  if (held != m_origin) {
    m_origin = held;
    PlaceDocument();
    if (onBoundsChanged) onBoundsChanged();
    return;
  }
  PlaceDocument();
}

QRectF ScrollView::documentRect() const {
  return QRectF(m_documentFrame.topLeft(),
                QSizeF(std::max(m_documentFrame.width(), double(width())),
                       std::max(m_documentFrame.height(), double(height()))));
}

QRectF ScrollView::documentVisibleRect() const {
  return QRectF(m_origin, contentSize());
}

QPointF ScrollView::Clamped(const QPointF& origin) const {
  // Uses the frame's right and bottom edges, so an offset frame counts. For example, right 1000
  // and width 400 give maxX 600; a document narrower than the clip gives 0.
  const double maxX = std::max(0.0, m_documentFrame.right() - width());
  const double maxY = std::max(0.0, m_documentFrame.bottom() - height());
  return QPointF(std::clamp(origin.x(), 0.0, maxX), std::clamp(origin.y(), 0.0, maxY));
}

void ScrollView::scrollToPoint(const QPointF& origin) {
  const QPointF held = Clamped(origin);
  if (held == m_origin) return;
  m_origin = held;
  PlaceDocument();
  if (onBoundsChanged) onBoundsChanged();
}

void ScrollView::reflectScrolledClipView() {
  m_reflecting = true;
  // A scroller shows only when the document overflows that way. When both show, each is shortened
  // by the other's thickness so they do not overlap in the corner.
  const bool wide = m_documentFrame.width() > width();
  const bool tall = m_documentFrame.height() > height();
  m_horizontal->setVisible(wide);
  m_vertical->setVisible(tall);
  m_horizontal->setGeometry(0, height() - kScrollerThickness,
                            width() - (tall ? kScrollerThickness : 0), kScrollerThickness);
  m_vertical->setGeometry(width() - kScrollerThickness, 0, kScrollerThickness,
                          height() - (wide ? kScrollerThickness : 0));
  // Rounded up so the last fraction of the document can be reached. For example, right 1000.5 and
  // width 400 give a range of 0 to 601.
  m_horizontal->setRange(0, ToWidget(std::ceil(std::max(0.0, m_documentFrame.right() - width()))));
  m_vertical->setRange(0, ToWidget(std::ceil(std::max(0.0, m_documentFrame.bottom() - height()))));
  m_horizontal->setPageStep(std::max(1, width()));
  m_vertical->setPageStep(std::max(1, height()));
  m_horizontal->setValue(ToWidget(m_origin.x()));
  m_vertical->setValue(ToWidget(m_origin.y()));
  m_reflecting = false;
}

void ScrollView::PlaceDocument() {
  if (m_document == nullptr) return;
  // The document sits at its frame minus the origin. For example, origin (100,0) puts a frame at x
  // 0 at x −100.
  const QRectF shown = m_documentFrame.translated(-m_origin);
  m_document->setGeometry(ToWidget(shown.x()), ToWidget(shown.y()),
                          ToWidget(m_documentFrame.width()), ToWidget(m_documentFrame.height()));
  reflectScrolledClipView();
}

void ScrollView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A larger clip can lower the largest allowed origin, so the origin is clamped again on each
  // resize.
  const QPointF held = Clamped(m_origin);
  const bool moved = held != m_origin;
  m_origin = held;
  PlaceDocument();
  if (moved && onBoundsChanged) onBoundsChanged();
}
