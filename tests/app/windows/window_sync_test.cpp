#include <gtest/gtest.h>

#include <QSlider>
#include <QTimer>

#include "app/widgets/scroll_view.h"
#include "app/widgets/segmented_control.h"
#include "app/windows/nd_control.h"
#include "metadata/experiment.h"
#include "support/window_fixture.h"

namespace {

using kvtest::GreyDesc;

// Two related documents (the second a result computed from the first),
// each with its main window, in one application.
struct WindowSyncTest : ::testing::Test {
  void Open(const kvtest::DocFileDesc& first, const kvtest::DocFileDesc& second) {
    a = kvtest::OpenDocument(dir, first, app.environment(), "source.nd2");
    b = kvtest::OpenDocument(dir, second, app.environment(), "result.nd2");
    ASSERT_TRUE(a && b);
    b->setDeconvSourceUrl(a->absoluteUrl());
    for (HLVDocument* doc : {a.get(), b.get()}) doc->luts()->setEnabled(false);
    wa = kvtest::ShowMainWindow(*a);
    wb = kvtest::ShowMainWindow(*b);
    ASSERT_TRUE(wa && wb);
  }

  kvtest::TempDir dir;
  kvtest::WindowApplication app;
  std::unique_ptr<HLVDocument> a, b;
  MainViewWindowController* wa = nullptr;
  MainViewWindowController* wb = nullptr;
};

const std::vector<std::pair<int32_t, uint32_t>> kTimeByZ = {{KV_EXP_TIME, 4}, {KV_EXP_ZSTACK, 3}};

TEST_F(WindowSyncTest, PositionAndViewFollowWhileSynchronised) {
  Open(GreyDesc(400, 300, kTimeByZ), GreyDesc(400, 300, kTimeByZ));
  app.delegate.synchronize = true;
  wa->ndControlView()->loopControls()[0].sliderControl->setValue(3);
  EXPECT_EQ(b->ndControlData().loops[0].loopPos, 3);
  EXPECT_EQ(b->sequenceIndex(), 10);
  EXPECT_EQ(wb->ndControlView()->loopControls()[0].sliderControl->value(), 3);
  EXPECT_EQ(kvtest::ShownGrey(*wb, 5, 5), kvtest::StoredGrey(*b, 10, 5, 5));

  // The view: zoom and scroll position are copied as they are.
  wa->zoomSlider()->setValue(1500);
  wa->scrollView()->scrollToPoint(QPointF(12, 34));
  EXPECT_DOUBLE_EQ(wb->zoom(), wa->zoom());
  EXPECT_NEAR(wb->zoom(), 3.162, 0.001);
  EXPECT_EQ(wb->scrollView()->scrollOrigin(), QPointF(12, 34));
  EXPECT_EQ(wb->scrollView()->documentFrame(), wa->scrollView()->documentFrame());
  EXPECT_EQ(wb->zoomSlider()->value(), 1500);
  EXPECT_EQ(kvtest::DrawnGrey(*wb, 5, 5), kvtest::StoredGrey(*b, 10, 5, 5));

  // A record whose view keys hold other kinds of values moves nothing.
  SynchroData odd;
  odd.set(kSyncViewPos, 5);
  odd.set(kSyncViewRect, std::any(QPointF(1, 2)));
  odd.set(kSyncViewZoom, 99.0);
  EXPECT_FALSE(wb->setViewPosition(odd));
  EXPECT_DOUBLE_EQ(wb->zoom(), wa->zoom());

  // Without synchronisation each document keeps its own position.
  app.delegate.synchronize = false;
  wa->ndControlView()->loopControls()[0].sliderControl->setValue(1);
  EXPECT_EQ(b->ndControlData().loops[0].loopPos, 3);
  wa->zoomSlider()->setValue(1000);
  EXPECT_NEAR(wb->zoom(), 3.162, 0.001);
}

TEST_F(WindowSyncTest, PlaybackDrivesTheRelatedDocument) {
  Open(GreyDesc(40, 30, kTimeByZ), GreyDesc(40, 30, kTimeByZ));
  app.delegate.synchronize = true;
  NDControl& barA = *wa->ndControlView();
  NDControl& barB = *wb->ndControlView();
  barA.loopControls()[0].playbackControl->performClick(2);
  EXPECT_EQ(b->ndControlData().playingLoopIdx, 0);
  EXPECT_EQ(barB.loopControls()[0].playbackControl->imageName(2), "NavPause");
  barA.playbackTimerFired();
  EXPECT_EQ(b->ndControlData().loops[0].loopPos, 1);
  EXPECT_EQ(kvtest::ShownGrey(*wb, 3, 4), kvtest::StoredGrey(*b, 4, 3, 4));
  // Play/pause on the playing row of the other document stops the playback
  // where it runs.
  barB.loopControls()[0].playbackControl->performClick(2);
  EXPECT_EQ(barA.playbackTimer(), nullptr);
  EXPECT_EQ(a->ndControlData().playingLoopIdx, -1);
  EXPECT_EQ(b->ndControlData().playingLoopIdx, -1);
  EXPECT_EQ(barB.loopControls()[0].playbackControl->imageName(2), "NavPlay");
}

TEST_F(WindowSyncTest, APlayingBarThatHasGoneIsNoLongerAsked) {
  Open(GreyDesc(40, 30, kTimeByZ), GreyDesc(40, 30, kTimeByZ));
  app.delegate.synchronize = true;
  wa->ndControlView()->loopControls()[1].playbackControl->performClick(2);
  ASSERT_EQ(b->ndControlData().playingLoopIdx, 1);
  // The source closes while synchronisation is off: the result still names
  // its bar as the playing one.
  app.delegate.synchronize = false;
  a.reset();
  NDControl& barB = *wb->ndControlView();
  barB.loopControls()[1].playbackControl->performClick(2);
  EXPECT_EQ(b->ndControlData().playingLoopIdx, -1);
  EXPECT_EQ(b->ndControlData().playingNDControl, nullptr);
  barB.loopControls()[1].playbackControl->performClick(2);
  EXPECT_EQ(barB.playbackTimer() != nullptr, true);
  barB.playbackStop();
}

TEST_F(WindowSyncTest, APlayingRowBeyondThisDocumentsLoopsShowsNothing) {
  Open(GreyDesc(40, 30, kTimeByZ), GreyDesc(40, 30, {{KV_EXP_TIME, 4}}));
  app.delegate.synchronize = true;
  wa->ndControlView()->loopControls()[1].playbackControl->performClick(2);
  EXPECT_EQ(b->ndControlData().playingLoopIdx, 1);
  NDControl& barB = *wb->ndControlView();
  ASSERT_EQ(barB.loopControls().size(), 1u);
  EXPECT_EQ(barB.loopControls()[0].playbackControl->imageName(2), "NavPlay");
  // Playing its own loop stops the other document's playback first.
  barB.loopControls()[0].playbackControl->performClick(2);
  EXPECT_EQ(wa->ndControlView()->playbackTimer(), nullptr);
  EXPECT_NE(barB.playbackTimer(), nullptr);
  barB.playbackStop();
}

TEST_F(WindowSyncTest, BinaryLayersSwitchInRelatedDocumentsAlways) {
  kvtest::DocFileDesc desc = GreyDesc(6, 3);
  desc.layers = {{0x0000FF, {{"##....", "##....", "......"}}}};
  Open(desc, desc);
  ASSERT_TRUE(wa->toolbar()->itemWithIdentifier("Binaries")->isEnabled());
  const uint8_t plain = kvtest::ShownGrey(*wb, 0, 0);
  wa->toolbar()->itemWithIdentifier("Binaries")->performClick();
  EXPECT_TRUE(wa->bShowBinary());
  EXPECT_TRUE(wb->bShowBinary());
  EXPECT_EQ(wa->toolbarBinary()->imageName(), "hideBinaries.png");
  EXPECT_EQ(wb->toolbarBinary()->imageName(), "hideBinaries.png");
  const QRgb drawn = wb->imageView()->image().pixel(0, 0);
  EXPECT_EQ(qRed(drawn), int(255 * 0.7 + plain * 0.3 + 0.5));
  EXPECT_EQ(qGreen(drawn), int(plain * 0.3 + 0.5));
  // A record with the same state, or a document without layers, changes
  // nothing.
  SynchroData same;
  same.set(kSyncBinary, 1);
  EXPECT_FALSE(wb->setViewPosition(same));
  // Without "kSyncViewPos" but with another "kSyncBinary": toggled, YES.
  SynchroData other;
  other.set(kSyncBinary, 0);
  EXPECT_TRUE(wb->setViewPosition(other));
  EXPECT_FALSE(wb->bShowBinary());
}

}  // namespace
