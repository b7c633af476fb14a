// The main window playing: each position is drawn into one of its frames
// that is not shown, so the frames are reused in turn, an image still held
// elsewhere is never written, and every image shown is the document's own
// image of that position. While it plays, the next positions are drawn
// ahead, and reduced to what the view paints when it paints them smaller;
// a step elsewhere or an edited LUT throws those frames away.

#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "app/windows/nd_control.h"
#include "app/windows/qt_images.h"
#include "imaging/bilinear_reduce.h"
#include "metadata/experiment.h"
#include "support/window_fixture.h"

namespace {

struct DisplayFramesTest : ::testing::Test {
  // A 40 x 30 grey time-lapse of 5 points by a Z stack of 3 planes;
  // layers as given.
  void Open(std::vector<kvtest::LayerDesc> layers = {}) {
    kvtest::DocFileDesc desc = kvtest::GreyDesc(40, 30, {{KV_EXP_TIME, 5}, {KV_EXP_ZSTACK, 3}});
    desc.layers = std::move(layers);
    doc = kvtest::OpenDocument(dir, desc, app.environment());
    ASSERT_TRUE(doc);
    window = kvtest::ShowMainWindow(*doc);
    ASSERT_NE(window, nullptr);
    window->ndControlView()->playbackStart(0);
  }
  void TearDown() override {
    if (window != nullptr) window->ndControlView()->playbackStop();
  }
  const QImage& Shown() const { return window->imageView()->image(); }
  // The next position of the time loop, as the playback timer moves it.
  void Tick() { window->ndControlView()->playbackTimerFired(); }
  int32_t Ahead() const { return window->frames().aheadSequenceIndex(); }
  // The window shows the document's own image of its position, whole.
  void ExpectShowsDocumentImage() {
    const QImage expected =
        toQImage(doc->imageAtSequenceIndex(doc->sequenceIndex(), window->bShowBinary()));
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(Shown(), expected) << "sequence " << doc->sequenceIndex();
  }

  kvtest::TempDir dir;
  kvtest::WindowApplication app;
  std::unique_ptr<HLVDocument> doc;
  MainViewWindowController* window = nullptr;
};

}  // namespace

// Positions take the frames' pixels in turn: the one shown is never the
// one drawn next; every position shows its own image, across a wrap.
TEST_F(DisplayFramesTest, PositionsAreDrawnIntoTheFramesInTurn) {
  Open();
  std::vector<const uchar*> pixels = {Shown().constBits()};
  for (int k = 0; k < 7; ++k) {
    Tick();
    ExpectShowsDocumentImage();
    pixels.push_back(Shown().constBits());
  }
  // The image shown at the start was drawn before playback, into a frame
  // of its own; the turn starts with the first tick.
  constexpr size_t kFrames = DisplayFrames::kFrames;
  for (size_t k = 1; k < pixels.size(); ++k) {
    EXPECT_NE(pixels[k], pixels[k - 1]) << k;
    if (k > kFrames) {
      EXPECT_EQ(pixels[k], pixels[k - kFrames]) << k;
    }
  }
}

// An image someone keeps (a copy of what the window showed) keeps its
// pixels while the window plays on; the frame it holds is replaced, and
// the frames are used in turn again once it is let go.
TEST_F(DisplayFramesTest, AnImageHeldElsewhereIsNeverWritten) {
  Open();
  Tick();
  QImage kept = Shown();
  const QImage before = kept.copy();
  constexpr size_t kFrames = DisplayFrames::kFrames;
  std::vector<const uchar*> pixels;
  for (size_t k = 0; k < 3 * kFrames; ++k) {
    Tick();
    ExpectShowsDocumentImage();
    EXPECT_NE(Shown().constBits(), kept.constBits()) << k;
    pixels.push_back(Shown().constBits());
  }
  EXPECT_EQ(kept, before);
  // Once the kept frame's place has a frame of its own, the turn holds.
  for (size_t k = 2 * kFrames; k < pixels.size(); ++k)
    EXPECT_EQ(pixels[k], pixels[k - kFrames]) << k;
  kept = QImage();
  for (int k = 0; k < 3; ++k) {
    Tick();
    ExpectShowsDocumentImage();
  }
}

// Binary layers drawn over a reused frame leave nothing behind when the
// next position has none, or when they are switched off.
TEST_F(DisplayFramesTest, LayersDoNotOutliveTheirPosition) {
  kvtest::LayerDesc layer;
  layer.color = 0x00FF00;
  // On time point 1 (sequences 3 to 5) only.
  std::vector<std::string> rows(30, std::string(40, '.'));
  for (int y = 5; y < 20; ++y) rows[size_t(y)].replace(4, 20, std::string(20, '#'));
  layer.perSequence = std::vector<kvtest::TextRows>(15);
  for (size_t seq = 3; seq < 6; ++seq) layer.perSequence[seq] = rows;
  Open({layer});
  ASSERT_TRUE(doc->hasBinaries());
  window->showBinary();
  ASSERT_TRUE(window->bShowBinary());
  int drawn = 0;
  for (int k = 0; k < 6; ++k) {
    Tick();
    ExpectShowsDocumentImage();
    EXPECT_EQ(Ahead(), -1);  // layers are drawn on the main thread
    if (Shown() != toQImage(doc->imageAtSequenceIndex(doc->sequenceIndex(), false))) ++drawn;
  }
  EXPECT_EQ(drawn, 2);  // time point 1, before and after the wrap
  window->showBinary();
  ASSERT_FALSE(window->bShowBinary());
  for (int k = 0; k < 5; ++k) {
    Tick();
    ExpectShowsDocumentImage();
  }
}

// Playing, the next position is drawn ahead into a frame not shown, and
// the tick to it shows that frame: the document's own image, across a wrap.
TEST_F(DisplayFramesTest, TheNextPositionIsDrawnAheadWhilePlaying) {
  Open();
  Tick();
  for (int k = 0; k < 7; ++k) {
    const int32_t ahead = Ahead();
    ASSERT_GE(ahead, 0) << k;
    const uchar* shown = Shown().constBits();
    Tick();
    EXPECT_EQ(doc->sequenceIndex(), ahead) << k;
    ExpectShowsDocumentImage();
    EXPECT_NE(Shown().constBits(), shown) << k;
  }
  window->ndControlView()->playbackStop();
  doc->moveOnExperimentAxis(0, 2);
  ExpectShowsDocumentImage();
  EXPECT_EQ(Ahead(), -1);  // stopped: nothing ahead
}

// What was drawn ahead is thrown away when the position asked for is not
// the one foreseen (a step elsewhere while playing) or when the LUT changed
// since (edited while playing, the next tick then comes): every position
// shows the document's image as it is now.
TEST_F(DisplayFramesTest, AStepElsewhereOrAnEditedLutDropsTheFrameAhead) {
  Open();
  Tick();
  const int32_t foreseen = Ahead();
  ASSERT_GE(foreseen, 0);
  const int32_t skipped = doc->ndControlData().loops[0].loopPos + 2;
  doc->moveOnExperimentAxis(0, skipped);
  ASSERT_EQ(doc->ndControlData().loops[0].loopPos, skipped);
  ASSERT_NE(doc->sequenceIndex(), foreseen);
  ExpectShowsDocumentImage();
  Tick();
  EXPECT_EQ(doc->ndControlData().loops[0].loopPos, (skipped + 1) % 5);
  ExpectShowsDocumentImage();

  const int32_t next = Ahead();
  ASSERT_GE(next, 0);
  const QImage before = toQImage(doc->imageAtSequenceIndex(next, false));
  doc->luts()->setEnabled(true);
  doc->luts()->lutParam()->SetMaxSrc(0.5);
  Tick();
  ASSERT_EQ(doc->sequenceIndex(), next);
  ExpectShowsDocumentImage();
  EXPECT_NE(Shown(), before);  // the LUT edit shows
  for (int k = 0; k < 3; ++k) {
    Tick();
    ExpectShowsDocumentImage();
  }
}

// A document closed while its window draws ahead waits for the drawing
// (the sanitizers see any write into a freed frame or a read of a freed
// LUT or plane).
TEST_F(DisplayFramesTest, ClosingWaitsForTheFrameBeingDrawnAhead) {
  Open();
  Tick();
  ASSERT_GE(Ahead(), 0);
  window = nullptr;
  doc.reset();
}

// Playing at a zoom that paints the image at most half its size, each
// frame drawn ahead comes with its reduction to the device pixels the view
// paints it on, which the view paints: the bilinear reduction of the image
// shown. Zoomed back to fit (larger), the image itself is painted again.
TEST_F(DisplayFramesTest, AReducingZoomPaintsTheFramesReducedAhead) {
  Open();
  while (window->zoom() > 0.45) window->zoomOutClicked();
  const QSize size = window->imageView()->reducedSize();
  ASSERT_FALSE(size.isEmpty());
  for (int k = 0; k < DisplayFrames::kAhead; ++k) Tick();
  for (int k = 0; k < 4; ++k) {
    Tick();
    ExpectShowsDocumentImage();
    ASSERT_TRUE(window->imageView()->paintsReduced()) << k;
    const QImage shown = Shown();
    QImage expected(size, QImage::Format_RGB32);
    kv::detail::BilinearReduction reduction(shown.constBits(), size_t(shown.bytesPerLine()),
                                            uint32_t(shown.width()), uint32_t(shown.height()),
                                            expected.bits(), size_t(expected.bytesPerLine()),
                                            uint32_t(size.width()), uint32_t(size.height()));
    reduction.Finish();
    EXPECT_EQ(window->imageView()->reducedImage(), expected) << k;
  }
  window->zoomToBestFit();
  Tick();
  ExpectShowsDocumentImage();
  EXPECT_FALSE(window->imageView()->paintsReduced());
}
