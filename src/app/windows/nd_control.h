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

#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <vector>

#include "app/document/nd_control_data.h"
#include "app/document/view_roles.h"
#include "app/widgets/bottom_up_view.h"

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

 private:
  void BuildRow(size_t index, const NDLoopData& loop, double sliderRoom, double& y, double& last);
  int32_t SliderMaximum(size_t row) const;
  void SetLabel(size_t row);
  void StopHere();

  NDControlDelegate* m_delegate = nullptr;
  NDControlData* m_data = nullptr;
  std::vector<NDLoopControl> m_loopControls;
  QPointer<QTimer> m_playbackTimer;
  int32_t m_labelControlWidth = 10;
  int32_t m_disabledLoop = 0;
};
