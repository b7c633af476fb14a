#include <gtest/gtest.h>

#include <QLabel>
#include <QSlider>
#include <QTimer>

#include "app/widgets/segmented_control.h"
#include "app/windows/nd_control.h"
#include "support/fake_roles.h"

namespace {

// Counts what a bar tells its document.
struct CountingDelegate final : NDControlDelegate {
  void NDControlHasChangedPosition() override { ++positions; }
  void NDControlHasChangedPlayingState() override { ++playingStates; }
  int positions = 0;
  int playingStates = 0;
};

NDLoopData Loop(int32_t type, const char* name, int32_t size, int32_t position = 0) {
  NDLoopData loop;
  loop.loopType = type;
  loop.loopName = name;
  loop.loopSize = size;
  loop.loopPos = position;
  return loop;
}

// A bar of the given width in a parent that frames it from the bottom.
struct Bar {
  explicit Bar(NDControlData& data, double width = 600) {
    parent.resize(int(width), 300);
    parent.show();
    parent.addSubview(control, QRectF(0, 50, width, 50), BottomUpView::kWidthSizable);
    control->setDelegate(&delegate);
    control->setData(&data);
  }
  BottomUpView parent;
  NDControl* control = new NDControl;
  CountingDelegate delegate;
  QRectF Frame(QWidget* view) const { return control->frameOf(view); }
};

TEST(NDControl, RowsStandFromTheTopWithTheSpectralLevelHidden) {
  NDControlData data;
  data.loops = {Loop(1, "T", 10), Loop(3, "Unknown", 0), Loop(2, "Z", 10, 5)};
  Bar bar(data);
  // Two shown rows: 35 each plus 10.
  EXPECT_EQ(bar.parent.frameOf(bar.control), QRectF(0, 50, 600, 80));
  const auto& rows = bar.control->loopControls();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(bar.Frame(rows[0].labelControl).y(), 45);
  EXPECT_EQ(bar.Frame(rows[2].labelControl).y(), 10);
  EXPECT_TRUE(rows[1].sliderControl->isHidden());
  EXPECT_EQ(rows[2].labelControl->text(), "Z(6/10)");
  EXPECT_EQ(rows[2].sliderControl->property("tag").toInt(), 2);
  EXPECT_EQ(rows[2].playbackControl->tag(), 2);
  // Sliders: at most 50 points a step, the playback buttons at the right.
  const QRectF slider = bar.Frame(rows[0].sliderControl);
  EXPECT_EQ(slider.x(), bar.control->labelControlWidth() + 10);
  EXPECT_EQ(slider.width(), std::min(600.0 - 176 - bar.control->labelControlWidth(), 450.0));
  EXPECT_EQ(bar.Frame(rows[0].playbackControl), QRectF(600 - 156, 45, 146, 25));
}

TEST(NDControl, SlidersKeepTheirWidthLimitsWhenTheBarResizes) {
  NDControlData data;
  data.loops = {Loop(1, "T", 1), Loop(4, "XY", 40)};
  Bar bar(data);
  const auto& rows = bar.control->loopControls();
  // A loop of one position: a 25-point slider over 0 .. 0.
  EXPECT_EQ(rows[0].sliderControl->maximum(), 0);
  EXPECT_EQ(bar.Frame(rows[0].sliderControl).width(), 25);
  bar.parent.resize(200, 300);
  EXPECT_EQ(bar.Frame(rows[1].sliderControl).width(), 25);
  bar.parent.resize(1000, 300);
  EXPECT_EQ(bar.Frame(rows[1].sliderControl).width(),
            1000 - 176 - bar.control->labelControlWidth());
  // The playback buttons keep to the right edge.
  EXPECT_EQ(bar.Frame(rows[1].playbackControl).x(), 1000 - 156);
}

TEST(NDControl, ButtonsMoveWithinTheLoop) {
  NDControlData data;
  data.loops = {Loop(1, "T", 5, 2)};
  Bar bar(data);
  SegmentedControl& buttons = *bar.control->loopControls()[0].playbackControl;
  struct Step {
    int segment;
    int32_t position;
  };
  for (const Step& step :
       {Step{3, 3}, Step{4, 4}, Step{3, 4}, Step{1, 3}, Step{0, 0}, Step{1, 0}}) {
    buttons.performClick(step.segment);
    EXPECT_EQ(data.loops[0].loopPos, step.position) << step.segment;
  }
  EXPECT_EQ(bar.delegate.positions, 6);
  EXPECT_EQ(bar.control->loopControls()[0].labelControl->text(), "T(1/5)");
  // A one-position loop: next and last stay, play keeps showing 1 of 1.
  NDControlData single;
  single.loops = {Loop(1, "T", 1)};
  Bar one(single);
  SegmentedControl& only = *one.control->loopControls()[0].playbackControl;
  only.performClick(3);
  only.performClick(4);
  only.performClick(2);
  one.control->playbackTimerFired();
  EXPECT_EQ(single.loops[0].loopPos, 0);
  EXPECT_EQ(one.control->loopControls()[0].labelControl->text(), "T(1/1)");
  one.control->playbackStop();
}

TEST(NDControl, OnePlaybackPerDocumentAcrossItsBars) {
  NDControlData data;
  data.loops = {Loop(1, "T", 4), Loop(2, "Z", 3)};
  Bar first(data);
  Bar second(data);
  first.control->loopControls()[0].playbackControl->performClick(2);
  EXPECT_EQ(data.playingNDControl, first.control);
  EXPECT_EQ(data.playingLoopIdx, 0);
  // Play on another row in another bar stops the first playback.
  second.control->loopControls()[1].playbackControl->performClick(2);
  EXPECT_EQ(first.control->playbackTimer(), nullptr);
  EXPECT_EQ(data.playingNDControl, second.control);
  EXPECT_EQ(data.playingLoopIdx, 1);
  first.control->updatePlayingStateFromData();
  EXPECT_EQ(first.control->loopControls()[0].playbackControl->imageName(2), "NavPlay");
  EXPECT_EQ(first.control->loopControls()[1].playbackControl->imageName(2), "NavPause");
  // Play/pause on the same row in the first bar stops it.
  first.control->loopControls()[1].playbackControl->performClick(2);
  EXPECT_EQ(second.control->playbackTimer(), nullptr);
  EXPECT_EQ(data.playingLoopIdx, -1);
  EXPECT_EQ(data.playingNDControl, nullptr);
  // A slider move stops playback too.
  first.control->playbackStart(0);
  second.control->loopControls()[1].sliderControl->setValue(2);
  EXPECT_EQ(data.playingNDControl, nullptr);
  EXPECT_EQ(data.loops[1].loopPos, 2);
}

TEST(NDControl, PlaybackWrapsAtTheEndAndTicksAtTheLoopRate) {
  NDControlData data;
  data.loops = {Loop(1, "T", 3, 2)};
  data.loops[0].loopPlayingFPS = 25;
  Bar bar(data);
  bar.control->playbackStart(0);
  ASSERT_NE(bar.control->playbackTimer(), nullptr);
  EXPECT_EQ(bar.control->playbackTimer()->interval(), 40);
  bar.control->playbackTimerFired();
  EXPECT_EQ(data.loops[0].loopPos, 0);
  bar.control->playbackStop();
  // A tick after the stop does nothing.
  bar.control->playbackTimerFired();
  EXPECT_EQ(data.loops[0].loopPos, 0);
  // A rate of 0 has no period: the default rate stands for it.
  data.loops[0].loopPlayingFPS = 0;
  bar.control->playbackStart(0);
  EXPECT_EQ(bar.control->playbackTimer()->interval(), 10);
  bar.control->playbackStop();
}

TEST(NDControl, ABarThatGoesWhilePlayingLeavesNoPlayingBar) {
  NDControlData data;
  data.loops = {Loop(1, "T", 3)};
  {
    Bar bar(data);
    bar.control->playbackStart(0);
  }
  EXPECT_EQ(data.playingNDControl, nullptr);
  EXPECT_EQ(data.playingLoopIdx, -1);
}

}  // namespace
