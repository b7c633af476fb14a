/*
 * Shows a document's loops as a bar of rows, each with a label, a slider and five playback
 * buttons, and keeps the rows and the document's NDControlData in step. setData builds a row for
 * each loop that has none yet and lays the rows out with the first loop on top. Moving a slider,
 * pressing a button or a key, or a playback tick writes the slider's value into the loop's loopPos
 * and tells the delegate. Which bar is playing which row lives in the shared data
 * (playingNDControl, playingLoopIdx); each bar stops only its own timer and hands other live bars
 * their own stop. LiveBars keeps a record of every bar that exists so a stale pointer in that data
 * is never called.
 */
#include "app/windows/nd_control.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <set>

#include "app/widgets/bundle_images.h"
#include "app/widgets/segmented_control.h"

namespace {

constexpr double kMargin = 10;
constexpr double kRowHeight = 25;
constexpr double kRowPitch = 35;
constexpr double kPlaybackWidth = 146;
// The room right of a slider: a 20 point gap before the playback buttons plus their width plus the
// right margin.
constexpr double kRightPart = 30 + kPlaybackWidth;
constexpr double kMinSliderWidth = 25;
// Each slider step is given this width; for example, a loop of 4 positions (maximum 3) asks for
// 150, then is held between kMinSliderWidth and the room left.
constexpr double kStepWidth = 50;
// Rows of this loop type are built, so row indices match the loops, but they are hidden and take
// no room.
constexpr int32_t kSpectralLoop = 3;
constexpr int32_t kDefaultFPS = 100;
const char* const kPlaybackImages[] = {"NavFirst", "NavPrev", "NavPlay", "NavNext", "NavLast"};

// The bars that exist. A related document may hold the playing bar of
// another document's window in its loop data; a bar that has gone is then
// treated as no bar.
std::set<const NDControlProtocol*>& LiveBars() {
  // Filled by the constructor and emptied by the destructor; a pointer is only looked up here, so
  // a gone bar is never dereferenced.
  static std::set<const NDControlProtocol*> bars;
  return bars;
}

// Positions are shown from 1; a loop named Time at position 3 of 10 reads Time(3/10).
QString LoopLabel(const NDLoopData& loop, int32_t position, int32_t size) {
  return QString("%1(%2/%3)").arg(QString::fromStdString(loop.loopName)).arg(position).arg(size);
}

}  // namespace

NDControl::NDControl(QWidget* parent) : BottomUpView(parent) {
  m_loopControls.reserve(3);
  LiveBars().insert(this);
}

NDControl::~NDControl() {
  LiveBars().erase(this);
  // The document's loop data must not keep naming a bar that is gone.
  if (m_data != nullptr && m_data->playingNDControl == this) {
    m_data->playingNDControl = nullptr;
    m_data->playingLoopIdx = -1;
  }
}

// row must be below m_loopControls.size(); it is not checked here.
int32_t NDControl::SliderMaximum(size_t row) const {
  return m_loopControls[row].sliderControl->maximum();
}

void NDControl::SetLabel(size_t row) {
  // The text comes from the slider, not from loopPos, so it also follows a slider moved with its
  // signals blocked.
  if (m_data == nullptr || row >= m_data->loops.size()) return;
  const QSlider* slider = m_loopControls[row].sliderControl;
  m_loopControls[row].labelControl->setText(
      LoopLabel(m_data->loops[row], slider->value() + 1, slider->maximum() + 1));
}

// Appends one row. y is the top of the next shown row and last the top of the last shown one;
// hidden rows advance neither.
void NDControl::BuildRow(size_t index, const NDLoopData& loop, double sliderRoom, double& y,
                         double& last) {
  const bool enabled = loop.loopType != m_disabledLoop;
  const bool hidden = loop.loopType == kSpectralLoop;
  NDLoopControl row;

  auto* label = new QLabel(LoopLabel(loop, loop.loopPos + 1, loop.loopSize));
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  label->setEnabled(enabled);
  // Placed at the label width known so far; setData's layout pass gives every label the final
  // width.
  addSubview(label, QRectF(kMargin, y + kMargin, m_labelControlWidth, kRowHeight));
  // The widest text a label can show is at the last position, name(size/size).
  const QString widest = LoopLabel(loop, loop.loopSize, loop.loopSize);
  m_labelControlWidth =
      std::max(QFontMetrics(label->font()).horizontalAdvance(widest), m_labelControlWidth);
  row.labelControl = label;

  auto* slider = new QSlider(Qt::Horizontal);
  // A loop without items still gets a slider of one position.
  slider->setRange(0, std::max(loop.loopSize - 1, 0));
  slider->setValue(loop.loopPos);
  slider->setTickPosition(QSlider::TicksBelow);
  slider->setTickInterval(1);
  slider->setSingleStep(1);
  slider->setPageStep(1);
  // The row index, read back by loopSliderChanged and eventFilter.
  slider->setProperty("tag", int(index));
  slider->setEnabled(enabled);
  // Code that moves a slider blocks its signals, so this reaches loopSliderChanged only for the
  // user's own moves.
  connect(slider, &QSlider::valueChanged, this, [this, slider] { loopSliderChanged(*slider); });
  slider->installEventFilter(this);
  addSubview(slider, QRectF(m_labelControlWidth + kMargin, y + kMargin,
                            sliderRoom - m_labelControlWidth, kRowHeight));
  row.sliderControl = slider;

  auto* playback = new SegmentedControl(SegmentedControl::Tracking::Momentary);
  playback->setSegmentCount(5);
  for (int s = 0; s < 5; ++s) {
    playback->setWidth(s, 25);
    playback->setImage(s, BundleImage(kPlaybackImages[s]), kPlaybackImages[s]);
    // Segment tags 0 to 4 are performPlaybackCommand's commands: first, previous, play or pause,
    // next, last.
    playback->setTag(s, s);
  }
  // The control's own tag is the row, read by playbackControlClicked and eventFilter.
  playback->setTag(int(index));
  playback->setEnabled(enabled);
  playback->action = [this](SegmentedControl& sender) { playbackControlClicked(sender); };
  playback->installEventFilter(this);
  addSubview(playback, QRectF(sliderRoom + 20, y + kMargin, kPlaybackWidth, kRowHeight),
             kMinXMargin);
  row.playbackControl = playback;

  if (hidden) {
    label->hide();
    slider->hide();
    playback->hide();
  } else {
    last = y + kMargin;
    y += kRowPitch;
  }
  m_loopControls.push_back(row);
}

// Calling again keeps the rows already built and adds rows only for loops beyond them.
void NDControl::setData(NDControlData* data) {
  m_data = data;
  if (data == nullptr) return;
  m_labelControlWidth = 10;
  const double sliderRoom = width() - kRightPart;
  double y = 0;
  double last = 0;
  for (size_t i = 0; i < data->loops.size(); ++i)
    if (i >= m_loopControls.size()) BuildRow(i, data->loops[i], sliderRoom, y, last);
  // Ten points of padding after the widest label measured.
  m_labelControlWidth += 10;
  // Bottom-up, so that the first loop is the top row.
  for (size_t i = 0; i < m_loopControls.size(); ++i) {
    const NDLoopControl& row = m_loopControls[i];
    const QRectF label = frameOf(row.labelControl);
    setFrame(row.labelControl,
             QRectF(label.x(), last - label.y() + kMargin, m_labelControlWidth, label.height()));
    const QRectF slider = frameOf(row.sliderControl);
    const double sliderWidth = std::max(
        kMinSliderWidth,
        std::min(width() - kRightPart - m_labelControlWidth, SliderMaximum(i) * kStepWidth));
    setFrame(row.sliderControl, QRectF(m_labelControlWidth + kMargin, last - slider.y() + kMargin,
                                       sliderWidth, slider.height()));
    const QRectF playback = frameOf(row.playbackControl);
    setFrame(row.playbackControl, QRectF(playback.x(), last - playback.y() + kMargin,
                                         playback.width(), playback.height()));
  }
  // The height covers every shown row plus a margin: two shown rows end with y = 70, so the bar is
  // 80 high.
  BottomUpView::setFrameSize(this, QSizeF(width(), y + kMargin));
  updatePlayingStateFromData();
}

void NDControl::resizeEvent(QResizeEvent* event) {
  BottomUpView::resizeEvent(event);
  resizeSliders();
}

// Only the widths change; each slider keeps its origin and height.
void NDControl::resizeSliders() {
  for (size_t i = 0; i < m_loopControls.size(); ++i) {
    QSlider* slider = m_loopControls[i].sliderControl;
    const QRectF frame = frameOf(slider);
    const double w = std::max(kMinSliderWidth, std::min(width() - kRightPart - m_labelControlWidth,
                                                        SliderMaximum(i) * kStepWidth));
    setFrame(slider, QRectF(frame.topLeft(), QSizeF(w, frame.height())));
  }
}

void NDControl::updatePosFromData() {
  if (m_data == nullptr) return;
  for (size_t i = 0; i < m_loopControls.size() && i < m_data->loops.size(); ++i) {
    // Blocked so that following the data does not reach loopSliderChanged, which would stop
    // playback and write the value back.
    const QSignalBlocker quiet(m_loopControls[i].sliderControl);
    m_loopControls[i].sliderControl->setValue(m_data->loops[i].loopPos);
    SetLabel(i);
  }
}

void NDControl::updatePlayingStateFromData() {
  if (m_data == nullptr) return;
  const bool playing = m_data->playingNDControl != nullptr;
  // The playing row may come from a related document with other loops:
  // a row this bar does not have shows nothing.
  const int32_t playingRow = playing ? m_data->playingLoopIdx : -1;
  for (size_t i = 0; i < m_loopControls.size(); ++i) {
    // The pause image goes on row playingLoopIdx whichever bar is playing, since bars of related
    // documents share this data.
    const char* image = int32_t(i) == playingRow ? "NavPause" : "NavPlay";
    m_loopControls[i].playbackControl->setImage(2, BundleImage(image), image);
  }
}

int32_t NDControl::playingLoopIdx() const {
  return m_data != nullptr ? m_data->playingLoopIdx : -1;
}

void NDControl::setPlayingLoopIdx(int32_t index) {
  if (m_data != nullptr) m_data->playingLoopIdx = index;
}

NDControlProtocol* NDControl::playingNDControl() const {
  return m_data != nullptr ? m_data->playingNDControl : nullptr;
}

void NDControl::setPlayingNDControl(NDControlProtocol* control) {
  if (m_data != nullptr) m_data->playingNDControl = control;
}

// Clears the shared playing state, drops this bar's own timer and tells the delegate.
void NDControl::StopHere() {
  setPlayingLoopIdx(-1);
  setPlayingNDControl(nullptr);
  if (m_playbackTimer) {
    // The timer may be the one firing now: it goes once its tick is over.
    m_playbackTimer->stop();
    m_playbackTimer->deleteLater();
  }
  // Cleared even when there was no timer, so playbackTimerFired sees nothing to do.
  m_playbackTimer = nullptr;
  if (m_delegate != nullptr) m_delegate->NDControlHasChangedPlayingState();
}

void NDControl::playbackStop() {
  NDControlProtocol* playing = playingNDControl();
  if (playing == nullptr) return;
  // A playing bar no longer in LiveBars is treated as this one, so the data is still cleared; a
  // live other bar stops itself and frees its own timer.
  if (playing == this || !LiveBars().count(playing)) {
    StopHere();
    return;
  }
  playing->playbackStop();
}

void NDControl::playbackStart(int32_t row) {
  if (m_data == nullptr || row < 0 || size_t(row) >= m_loopControls.size()) return;
  // Any playing row, here or in another bar, stops first, so one row plays at a time.
  playbackStop();
  setPlayingLoopIdx(row);
  setPlayingNDControl(this);
  const int32_t fps = m_data->loops[size_t(row)].loopPlayingFPS;
  // A rate of 0 or below has no period: the default rate stands for it.
  const double period = 1000.0 / (fps > 0 ? fps : kDefaultFPS);
  auto* timer = new QTimer(this);
  timer->setTimerType(Qt::PreciseTimer);
  // For example, 30 fps gives 33 ms; the floor of 1 ms holds for rates so high that the period
  // rounds to 0.
  timer->setInterval(std::max(1, int(std::lround(period))));
  // The row is kept on the timer and read back at each tick.
  timer->setProperty("loop", row);
  connect(timer, &QTimer::timeout, this, [this] { playbackTimerFired(); });
  m_playbackTimer = timer;
  timer->start();
  if (m_delegate != nullptr) m_delegate->NDControlHasChangedPlayingState();
}

void NDControl::playbackTimerFired() {
  if (m_playbackTimer == nullptr) return;
  const int32_t row = m_playbackTimer->property("loop").toInt();
  if (row < 0 || size_t(row) >= m_loopControls.size()) return;
  QSlider* slider = m_loopControls[size_t(row)].sliderControl;
  {
    const QSignalBlocker quiet(slider);
    // After the last position the loop wraps to 0; blocking keeps the step from reaching
    // loopSliderChanged, which would stop playback.
    slider->setValue(slider->value() >= slider->maximum() ? 0 : slider->value() + 1);
  }
  positionHasChangedAtLoopIndex(row);
}

void NDControl::playbackControlClicked(SegmentedControl& sender) {
  // The control is momentary, so the selected segment is the one just clicked.
  performPlaybackCommand(sender.tag(), sender.tagForSegment(sender.selectedSegment()));
}

void NDControl::performPlaybackCommand(int32_t row, int command) {
  if (row < 0 || size_t(row) >= m_loopControls.size()) return;
  // Keys then act on the row last clicked.
  m_keyRow = row;
  QSlider* slider = m_loopControls[size_t(row)].sliderControl;
  // The moves below stay silent, so only the call after the switch reports the new position, once.
  const QSignalBlocker quiet(slider);
  switch (command) {
    case 0:
      playbackStop();
      slider->setValue(0);
      break;
    case 1:
      playbackStop();
      if (slider->value() >= 1) slider->setValue(slider->value() - 1);
      break;
    case 2:
      // Play on the row already playing pauses it; on any other row it starts that row.
      if (playingLoopIdx() == row)
        playbackStop();
      else
        playbackStart(row);
      break;
    case 3:
      playbackStop();
      if (slider->value() < slider->maximum()) slider->setValue(slider->value() + 1);
      break;
    case 4:
      playbackStop();
      slider->setValue(slider->maximum());
      break;
    default:
      break;
  }
  positionHasChangedAtLoopIndex(row);
}

// Rows of the disabled loop and hidden rows take no keys.
bool NDControl::RowShown(size_t row) const {
  return row < m_loopControls.size() && !m_loopControls[row].sliderControl->isHidden() &&
         m_loopControls[row].sliderControl->isEnabled();
}

int32_t NDControl::ShownRowBeside(int32_t row, int direction) const {
  // Looks from the neighbour of row onward, so ShownRowBeside(-1, 1) finds the first shown row; -1
  // when none is left.
  for (int32_t i = row + direction; i >= 0 && size_t(i) < m_loopControls.size(); i += direction)
    if (RowShown(size_t(i))) return i;
  return -1;
}

int32_t NDControl::keyRow() const {
  // Falls back to the first shown row when the last row of the keys is no longer shown.
  if (m_keyRow >= 0 && RowShown(size_t(m_keyRow))) return m_keyRow;
  return ShownRowBeside(-1, 1);
}

bool NDControl::navigationKey(const QKeyEvent& event) {
  // Any modifier except the keypad one leaves the key to others.
  if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  // Holding Space down would otherwise toggle play and pause with every repeat.
  if (event.isAutoRepeat() && event.key() == Qt::Key_Space) return false;
  return NavigationKey(event.key());
}

bool NDControl::NavigationKey(int key) {
  const int32_t row = keyRow();
  if (row < 0) return false;
  int command = -1;
  switch (key) {
    case Qt::Key_Space:
      command = 2;
      break;
    case Qt::Key_Left:
      command = 1;
      break;
    case Qt::Key_Right:
      command = 3;
      break;
    case Qt::Key_Home:
      command = 0;
      break;
    case Qt::Key_End:
      command = 4;
      break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      // From outside the bar the first press goes to the row's own slider.
      const QWidget* focus = QApplication::focusWidget();
      const bool inBar = focus != nullptr && isAncestorOf(focus);
      // Up goes to the row above, Down to the row below; with no shown row that way the focus
      // stays.
      const int32_t next = inBar ? ShownRowBeside(row, key == Qt::Key_Up ? -1 : 1) : row;
      if (next >= 0) {
        m_keyRow = next;
        m_loopControls[size_t(next)].sliderControl->setFocus(Qt::TabFocusReason);
      }
      return true;
    }
    default:
      return false;
  }
  performPlaybackCommand(row, command);
  return true;
}

void NDControl::keyPressEvent(QKeyEvent* event) {
  if (navigationKey(*event)) {
    event->accept();
    return;
  }
  BottomUpView::keyPressEvent(event);
}

bool NDControl::eventFilter(QObject* watched, QEvent* event) {
  // A row's slider or buttons taking focus make it the row of the keys. The
  // sliders step their own loop with Left, Right, Home and End; Up and
  // Down, which a slider would take as steps too, go from row to row.
  const auto* slider = qobject_cast<QSlider*>(watched);
  const auto* buttons = dynamic_cast<SegmentedControl*>(watched);
  const int32_t row = slider != nullptr    ? slider->property("tag").toInt()
                      : buttons != nullptr ? buttons->tag()
                                           : -1;
  if (row < 0) return false;
  if (event->type() == QEvent::FocusIn) m_keyRow = row;
  if (slider != nullptr && event->type() == QEvent::KeyPress) {
    const auto& press = static_cast<const QKeyEvent&>(*event);
    if (press.key() == Qt::Key_Up || press.key() == Qt::Key_Down) {
      m_keyRow = row;
      // A true result eats the key, so the slider does not step with it.
      return navigationKey(press);
    }
  }
  return false;
}

void NDControl::loopSliderChanged(QSlider& sender) {
  // A move by the user stops whatever is playing before the new position is stored.
  playbackStop();
  positionHasChangedAtLoopIndex(sender.property("tag").toInt());
}

void NDControl::positionHasChangedAtLoopIndex(int32_t row) {
  if (m_data == nullptr || row < 0 || size_t(row) >= m_loopControls.size() ||
      size_t(row) >= m_data->loops.size())
    return;
  SetLabel(size_t(row));
  // The slider is the source of the position; the data follows it and the delegate is told.
  m_data->loops[size_t(row)].loopPos = m_loopControls[size_t(row)].sliderControl->value();
  if (m_delegate != nullptr) m_delegate->NDControlHasChangedPosition();
}
