/*
 * A row of tool buttons, one per segment, laid left to right across the full height. The tracking
 * mode decides whether the buttons can be checked and how many may be checked at once. Clicks from
 * the buttons and from performClick both go through Clicked, which updates the selection before
 * running action. The control itself takes tab focus. It marks a key segment with an overlay
 * frame; the arrow keys move that frame, and space or return clicks the segment under it.
 */
#include "app/widgets/segmented_control.h"

#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>
#include <cmath>

namespace {

// The frame around the segment the keyboard acts on; it lets every click
// through to the segment below it.
class SegmentFocusFrame final : public QWidget {
 public:
  // The frame starts hidden and shows only while the control has focus.
  explicit SegmentFocusFrame(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    // The rectangle is inset by 1 so the 2-wide pen stays inside the widget.
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
  }
};

}  // namespace

SegmentedControl::SegmentedControl(Tracking tracking, QWidget* parent)
    : QWidget(parent), m_tracking(tracking), m_focusFrame(new SegmentFocusFrame(this)) {
  // Because the buttons take no focus, focus and key presses stay with the control itself.
  setFocusPolicy(Qt::TabFocus);
}

void SegmentedControl::setSegmentCount(int count) {
  // A negative count is treated as 0.
  count = std::max(count, 0);
  if (count == segmentCount()) return;
  while (segmentCount() > count) {
    // Segments are removed only from the end, so the indices captured by the remaining buttons
    // stay correct.
    delete m_segments.back().button;
    m_segments.pop_back();
  }
  while (segmentCount() < count) {
    auto* button = new QToolButton(this);
    // Momentary buttons cannot be checked; they only report clicks.
    button->setCheckable(m_tracking != Tracking::Momentary);
    button->setAutoRaise(false);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFocusPolicy(Qt::NoFocus);
    button->show();
    const int segment = segmentCount();
    // The index is captured by value when the button is made; this is valid because each button
    // keeps its position in the row.
    connect(button, &QToolButton::clicked, this, [this, segment] { Clicked(segment, true); });
    Segment made;
    made.button = button;
    m_segments.push_back(made);
  }
  // The selection is dropped when its segment is removed.
  if (m_selectedSegment >= count) m_selectedSegment = -1;
  // The key segment is held within the new count. A count of 0 gives min(0, −1) = −1, which hides
  // the focus frame.
  SetKeySegment(std::min(std::max(m_keySegment, 0), count - 1));
  Layout();
}

void SegmentedControl::setLabel(int segment, const QString& label) {
  if (segment < 0 || segment >= segmentCount()) return;
  QToolButton* button = m_segments[size_t(segment)].button;
  // The window lays its selector out on every update: an unchanged label
  // costs nothing.
  if (button->text() == label) return;
  button->setText(label);
  // A segment without an icon stays text-only, so its label shows.
  if (button->icon().isNull()) button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  Layout();
}

QString SegmentedControl::label(int segment) const {
  return segment >= 0 && segment < segmentCount() ? m_segments[size_t(segment)].button->text()
                                                  : QString();
}

void SegmentedControl::setImage(int segment, const QIcon& image, const QString& imageName) {
  if (segment < 0 || segment >= segmentCount()) return;
  Segment& s = m_segments[size_t(segment)];
  s.imageName = imageName;
  s.button->setIcon(image);
  s.button->setIconSize(QSize(18, 18));
  // Icon-only style hides the label text. imageName keeps the name for later queries.
  s.button->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

QString SegmentedControl::imageName(int segment) const {
  return segment >= 0 && segment < segmentCount() ? m_segments[size_t(segment)].imageName
                                                  : QString();
}

void SegmentedControl::setWidth(int segment, double width) {
  // An unchanged width returns early and skips the relayout.
  if (segment < 0 || segment >= segmentCount() || m_segments[size_t(segment)].width == width)
    return;
  m_segments[size_t(segment)].width = width;
  Layout();
}

double SegmentedControl::width(int segment) const {
  return segment >= 0 && segment < segmentCount() ? m_segments[size_t(segment)].width : 0.0;
}

void SegmentedControl::setTag(int segment, int tag) {
  if (segment >= 0 && segment < segmentCount()) m_segments[size_t(segment)].tag = tag;
}

int SegmentedControl::tagForSegment(int segment) const {
  return segment >= 0 && segment < segmentCount() ? m_segments[size_t(segment)].tag : 0;
}

void SegmentedControl::setSelected(int segment, bool selected) {
  // Momentary controls keep no selection, so these requests are ignored.
  if (segment < 0 || segment >= segmentCount() || m_tracking == Tracking::Momentary) return;
  // Checking one segment in SelectOne unchecks all the others. For example, selecting 2 of 4
  // leaves only button 2 checked.
  if (m_tracking == Tracking::SelectOne && selected) {
    for (int i = 0; i < segmentCount(); ++i) m_segments[size_t(i)].button->setChecked(i == segment);
    m_selectedSegment = segment;
    return;
  }
  m_segments[size_t(segment)].button->setChecked(selected);
  // Unchecking the selected segment in SelectOne leaves no selection.
  if (m_tracking == Tracking::SelectOne && !selected && m_selectedSegment == segment)
    m_selectedSegment = -1;
}

bool SegmentedControl::isSelected(int segment) const {
  return segment >= 0 && segment < segmentCount() &&
         m_segments[size_t(segment)].button->isChecked();
}

void SegmentedControl::setSelectedSegment(int segment) {
  setSelected(segment, true);
  // The index is recorded even in Momentary mode, where setSelected has done nothing.
  if (segment >= 0 && segment < segmentCount()) m_selectedSegment = segment;
}

int SegmentedControl::segmentsWidth() const {
  int total = 0;
  // Sums the buttons' current widths, which come from the last Layout.
  for (const Segment& s : m_segments) total += s.button->width();
  return total;
}

void SegmentedControl::performClick(int segment) {
  Clicked(segment, false);
}

void SegmentedControl::Clicked(int segment, bool byButton) {
  if (segment < 0 || segment >= segmentCount()) return;
  QToolButton* button = m_segments[size_t(segment)].button;
  // A click on the button has toggled it already; a click made in code
  // toggles it here.
  if (m_tracking == Tracking::SelectAny && !byButton) button->setChecked(!button->isChecked());
  // A button click has checked only its own button, so SelectOne must uncheck the rest.
  if (m_tracking == Tracking::SelectOne) setSelected(segment, true);
  // Recorded in every mode, even when a SelectAny click has just unchecked the segment.
  m_selectedSegment = segment;
  // Runs after the selection state is updated, so the handler reads the new state.
  if (action) action(*this);
}

void SegmentedControl::SetKeySegment(int segment) {
  m_keySegment = segment;
  ShowFocusFrame();
}

void SegmentedControl::ShowFocusFrame() {
  // Shown only with focus and a valid key segment.
  const bool shown = hasFocus() && m_keySegment >= 0 && m_keySegment < segmentCount();
  if (shown) {
    m_focusFrame->setGeometry(m_segments[size_t(m_keySegment)].button->geometry());
    m_focusFrame->raise();
  }
  m_focusFrame->setVisible(shown);
}

void SegmentedControl::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
      // Left stops at 0 and Right at the last segment. With no segments, Right yields −1 and the
      // frame hides.
      SetKeySegment(std::max(m_keySegment - 1, 0));
      break;
    case Qt::Key_Right:
      SetKeySegment(std::min(m_keySegment + 1, segmentCount() - 1));
      break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Held keys do not repeat the click.
      if (event->isAutoRepeat()) break;
      performClick(m_keySegment);
      break;
    default:
      // Other keys go to the base class, and the return skips the accept below.
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

void SegmentedControl::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The keyboard starts on the selected segment, if one is.
  if (m_tracking == Tracking::SelectOne && m_selectedSegment >= 0)
    m_keySegment = m_selectedSegment;
  ShowFocusFrame();
}

void SegmentedControl::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  // hasFocus is false by now, so this hides the frame.
  ShowFocusFrame();
}

void SegmentedControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
}

void SegmentedControl::Layout() {
  int x = 0;
  for (const Segment& s : m_segments) {
    // An explicit width is rounded, so 40.4 becomes 40. A width of 0 or less uses the button's
    // size hint plus 8.
    const int w = s.width > 0.0 ? int(std::lround(s.width)) : s.button->sizeHint().width() + 8;
    s.button->setGeometry(x, 0, w, height());
    x += w;
  }
  // Moves the focus frame to the key button's new geometry.
  ShowFocusFrame();
}
