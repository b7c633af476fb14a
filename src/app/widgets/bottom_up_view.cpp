/*
 * Lays out child widgets from frames given in bottom-up coordinates, where y is measured from the
 * bottom edge. Each frame is turned into Qt's top-down geometry whenever it is set or the view
 * resizes. On a resize, the change in width and height is shared among each subview's flexible
 * margins and sizes as its autoresizing mask chooses. Every frame is then placed again, and
 * onResize gets the previous size.
 */
#include "app/widgets/bottom_up_view.h"

#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace {

// Shares a change of the parent's extent among the flexible parts of one
// axis (margin before, size, margin after), in equal shares.
void Autoresize(double& origin, double& extent, double delta, bool before, bool size, bool after) {
  // For example, a width gain of 30 with a flexible left margin and width gives each a share of
  // 15. The after margin takes its share implicitly, since nothing is stored for it, and the
  // extent never goes below 0.
  const int parts = int(before) + int(size) + int(after);
  if (parts == 0 || delta == 0.0) return;
  const double share = delta / parts;
  if (before) origin += share;
  if (size) extent = std::max(0.0, extent + share);
}

}  // namespace

BottomUpView::BottomUpView(QWidget* parent) : QWidget(parent) {}

BottomUpView::Subview* BottomUpView::Find(const QWidget* view) {
  const auto it = std::find_if(m_subviews.begin(), m_subviews.end(),
                               [&](const Subview& s) { return s.view == view; });
  return it == m_subviews.end() ? nullptr : &*it;
}

const BottomUpView::Subview* BottomUpView::Find(const QWidget* view) const {
  return const_cast<BottomUpView*>(this)->Find(view);
}

void BottomUpView::addSubview(QWidget* view, const QRectF& frame, unsigned autoresizing) {
  if (view == nullptr) return;
  // Adding a view that is already held updates its frame and mask rather than adding a second
  // entry.
  if (view->parentWidget() != this) view->setParent(this);
  Subview* held = Find(view);
  if (held == nullptr) {
    m_subviews.push_back({view, frame, autoresizing});
    held = &m_subviews.back();
  } else {
    held->frame = frame;
    held->autoresizing = autoresizing;
  }
  Place(*held);
  view->show();
}

void BottomUpView::removeSubview(QWidget* view) {
  // Entries whose view has become null are dropped along the way; the removed view is only hidden
  // and stays a child.
  m_subviews.erase(std::remove_if(m_subviews.begin(), m_subviews.end(),
                                  [&](const Subview& s) { return s.view == view || !s.view; }),
                   m_subviews.end());
  if (view != nullptr) view->hide();
}

bool BottomUpView::hasSubview(const QWidget* view) const {
  return view != nullptr && Find(view) != nullptr;
}

void BottomUpView::setFrame(QWidget* view, const QRectF& frame) {
  if (Subview* held = Find(view)) {
    held->frame = frame;
    Place(*held);
  }
}

QRectF BottomUpView::frameOf(const QWidget* view) const {
  const Subview* held = Find(view);
  return held != nullptr ? held->frame : QRectF();
}

void BottomUpView::setFrameSize(QWidget* view, const QSizeF& size) {
  if (view == nullptr) return;
  // A held view keeps its bottom-left corner and changes size through its frame; any other widget
  // is resized by Qt, which keeps its top-left corner.
  if (auto* parent = dynamic_cast<BottomUpView*>(view->parentWidget());
      parent != nullptr && parent->hasSubview(view)) {
    parent->setFrame(view, QRectF(parent->frameOf(view).topLeft(), size));
    return;
  }
  view->resize(int(std::lround(size.width())), int(std::lround(size.height())));
}

void BottomUpView::Place(const Subview& subview) {
  if (!subview.view) return;
  const QRectF& f = subview.frame;
  const long left = std::lround(f.x());
  const long right = std::lround(f.x() + f.width());
  const long bottom = std::lround(f.y());
  const long top = std::lround(f.y() + f.height());
  // For example, in a parent 300 high, the frame (10, 20, 100, 50) becomes geometry (10, 230, 100,
  // 50); rounding each edge rather than the size keeps touching frames touching.
  subview.view->setGeometry(int(left), int(height() - top), int(right - left), int(top - bottom));
}

void BottomUpView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A first resize has no valid old size, so both deltas are 0 and the frames stay as they are.
  const QSize previous = event->oldSize().isValid() ? event->oldSize() : event->size();
  const double dw = double(width()) - previous.width();
  const double dh = double(height()) - previous.height();
  m_subviews.erase(std::remove_if(m_subviews.begin(), m_subviews.end(),
                                  [](const Subview& s) { return !s.view; }),
                   m_subviews.end());
  for (Subview& s : m_subviews) {
    double x = s.frame.x(), w = s.frame.width(), y = s.frame.y(), h = s.frame.height();
    Autoresize(x, w, dw, s.autoresizing & kMinXMargin, s.autoresizing & kWidthSizable,
               s.autoresizing & kMaxXMargin);
    Autoresize(y, h, dh, s.autoresizing & kMinYMargin, s.autoresizing & kHeightSizable,
               s.autoresizing & kMaxYMargin);
    s.frame = QRectF(x, y, w, h);
  }
  // Placing resizes subviews, whose own handlers may change this list:
  // each entry is copied just before it is placed.
  for (size_t i = 0; i < m_subviews.size(); ++i) {
    const Subview s = m_subviews[i];
    Place(s);
  }
  if (onResize) onResize(previous);
}
