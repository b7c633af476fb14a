#pragma once

// The loop navigation bar of a view window: one row per loop of the
// document's loop data, each with a label ("T(3/10)"), a slider over the
// loop's positions and five playback buttons (first, previous, play/pause,
// next, last). Every bar of a document reads and writes the document's one
// NDControlData, so a position chosen in one window is the document's, and
// one loop of the document plays at a time, whichever bar started it. The
// bar tells the document through NDControlDelegate.
//
// Rows are framed from the bar's bottom (the first loop on top), 25 points
// high and 35 apart, with 10 points above the top row and below the bottom
// one; the playback buttons keep to the right edge when the bar is resized.
//
// Keys: the bar acts on one row, the row whose slider or buttons have focus
// or were used last (at first the top row). Space plays or pauses that
// loop, Left and Right step it, Home and End go to its first and last
// position, Up and Down move the keyboard focus to the slider of the row
// above or below. The window passes on the keys that nothing else took.

#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <vector>

#include "app/document/nd_control_data.h"
#include "app/document/view_roles.h"
#include "app/widgets/bottom_up_view.h"

class QKeyEvent;
class QLabel;
class QSlider;
class SegmentedControl;

// The three views of one row (owned by the bar as its children).
struct NDLoopControl {
  QSlider* sliderControl = nullptr;
  QLabel* labelControl = nullptr;
  SegmentedControl* playbackControl = nullptr;
};

class NDControl final : public BottomUpView, public NDControlProtocol {
 public:
  // initWithFrame: the parent frames the bar.
  explicit NDControl(QWidget* parent = nullptr);
  ~NDControl() override;

  // Builds the rows from the document's loop data (borrowed: the document
  // outlives its windows) and sets the bar's height from them.
  void setData(NDControlData* data);
  NDControlData* data() const { return m_data; }
  void setDelegate(NDControlDelegate* delegate) { m_delegate = delegate; }
  NDControlDelegate* delegate() const { return m_delegate; }

  void resizeSliders();
  void updatePosFromData() override;
  void updatePlayingStateFromData() override;

  int32_t playingLoopIdx() const;
  void setPlayingLoopIdx(int32_t index);
  NDControlProtocol* playingNDControl() const;
  // Null removes the playing bar.
  void setPlayingNDControl(NDControlProtocol* control);

  void playbackStart(int32_t row);
  void playbackStop() override;
  void playbackTimerFired();
  void playbackControlClicked(SegmentedControl& sender);
  // A playback button's command on a row: 0 first, 1 previous, 2 play or
  // pause, 3 next, 4 last.
  void performPlaybackCommand(int32_t row, int command);
  // Acts on a navigation key pressed without modifiers; false for any
  // other key (and for Space held down, which must not toggle on repeat).
  bool navigationKey(const QKeyEvent& event);
  // The row the keys act on (-1 when no row is shown).
  int32_t keyRow() const;
  void loopSliderChanged(QSlider& sender);
  void positionHasChangedAtLoopIndex(int32_t row);

  // The repeating timer while this bar drives playback, else null.
  QTimer* playbackTimer() const { return m_playbackTimer; }
  int32_t labelControlWidth() const { return m_labelControlWidth; }
  int32_t disabledLoop() const { return m_disabledLoop; }
  void setDisabledLoop(int32_t loopType) { m_disabledLoop = loopType; }
  const std::vector<NDLoopControl>& loopControls() const { return m_loopControls; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildRow(size_t index, const NDLoopData& loop, double sliderRoom, double& y, double& last);
  int32_t SliderMaximum(size_t row) const;
  void SetLabel(size_t row);
  void StopHere();
  bool NavigationKey(int key);
  bool RowShown(size_t row) const;
  // The shown row next to row in the direction (-1 up, +1 down), or -1.
  int32_t ShownRowBeside(int32_t row, int direction) const;

  NDControlDelegate* m_delegate = nullptr;
  NDControlData* m_data = nullptr;
  std::vector<NDLoopControl> m_loopControls;
  QPointer<QTimer> m_playbackTimer;
  int32_t m_labelControlWidth = 10;
  int32_t m_disabledLoop = 0;
  int32_t m_keyRow = -1;
};
