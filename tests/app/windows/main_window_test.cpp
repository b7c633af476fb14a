#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QSlider>
#include <QTimer>
#include <cmath>

#include "app/widgets/bottom_up_view.h"
#include "app/widgets/scroll_view.h"
#include "app/widgets/segmented_control.h"
#include "app/windows/nd_control.h"
#include "metadata/experiment.h"
#include "support/window_fixture.h"

namespace {

using kvtest::GreyDesc;
using kvtest::ShowMainWindow;
using kvtest::WindowApplication;

struct MainWindowTest : ::testing::Test {
  // A 40 x 30 grey time-lapse of 4 points by a Z stack of 3 planes.
  void Open(kvtest::DocFileDesc desc = GreyDesc(40, 30, {{KV_EXP_TIME, 4}, {KV_EXP_ZSTACK, 3}})) {
    doc = kvtest::OpenDocument(dir, desc, app.environment());
    ASSERT_TRUE(doc);
    doc->luts()->setEnabled(false);
    window = ShowMainWindow(*doc);
    ASSERT_NE(window, nullptr);
  }
  void ExpectShowsPlane(uint32_t seq) {
    for (auto [x, y] : {std::pair{0, 0}, {7, 3}, {39, 29}, {20, 11}}) {
      EXPECT_EQ(kvtest::ShownGrey(*window, x, y), kvtest::StoredGrey(*doc, seq, x, y))
          << x << "," << y;
      // Enlarged pixels are drawn as they are (reductions are smoothed).
      if (window->zoom() >= 1.0) {
        EXPECT_EQ(kvtest::DrawnGrey(*window, x, y), kvtest::StoredGrey(*doc, seq, x, y))
            << x << "," << y;
      }
    }
  }
  // The image point (in pixels) under a point of the visible area.
  QPointF PointUnder(const QPointF& p) const {
    const QRectF v = window->scrollView()->documentVisibleRect();
    const QSizeF i = window->imageView()->imageSize();
    const double s = i.width() / window->imageView()->image().width();
    return QPointF((v.x() + p.x() - std::max((v.width() - i.width()) / 2, 0.0)) / s,
                   (v.y() + p.y() - std::max((v.height() - i.height()) / 2, 0.0)) / s);
  }

  kvtest::TempDir dir;
  WindowApplication app;
  std::unique_ptr<HLVDocument> doc;
  MainViewWindowController* window = nullptr;
};

TEST_F(MainWindowTest, OpensFittedAboveTheLoopBarAndShowsTheCurrentPlane) {
  Open();
  BottomUpView& content = *window->contentView();
  EXPECT_EQ(content.size(), QSize(850, 600));
  EXPECT_EQ(window->window()->windowTitle(), "doc.nd2");
  // Two loop rows: the bar is 80 high on the 50-point bottom bar; the
  // scroll view starts on top of it.
  ASSERT_NE(window->ndControlView(), nullptr);
  EXPECT_EQ(content.frameOf(window->ndControlView()), QRectF(0, 50, 850, 80));
  EXPECT_EQ(content.frameOf(window->scrollView()), QRectF(0, 130, 850, 470));
  EXPECT_EQ(window->statusBarText()->text(), "Mono 8bit: 40 x 30 pixels (uncalibrated)");
  // Fitted: 850 / 40 wide against 470 / 30 high: the height wins.
  EXPECT_DOUBLE_EQ(window->zoom(), 470.0 / 30.0);
  EXPECT_EQ(window->zoomModeWhileSizing(), 1);
  EXPECT_TRUE(window->zoomModeControl()->isSelected(0));
  EXPECT_EQ(window->scrollView()->scrollOrigin(), QPointF(0, 0));
  // T at 0, Z at its home plane 1: sequence 1.
  EXPECT_EQ(doc->sequenceIndex(), 1);
  ExpectShowsPlane(1);
  EXPECT_EQ(
      window->toolbar()->itemIdentifiers(),
      QStringList({"Show Main View", "Show Sliced View", "Show Tiled View", "Show Volume View",
                   "NSToolbarFlexibleSpaceItem", "Binaries", "NSToolbarFlexibleSpaceItem", "LUTs",
                   "NSToolbarFlexibleSpaceItem", "Zoom Mode", "Zoom Slider"}));
  // No binary layers: the item is disabled.
  EXPECT_FALSE(window->toolbar()->itemWithIdentifier("Binaries")->isEnabled());
}

TEST_F(MainWindowTest, AnImageWithoutLoopsHasNoLoopBar) {
  Open(GreyDesc(40, 30));
  EXPECT_EQ(window->ndControlView(), nullptr);
  EXPECT_EQ(window->ndControl(), nullptr);
  EXPECT_EQ(window->contentView()->frameOf(window->scrollView()), QRectF(0, 50, 850, 550));
  EXPECT_EQ(window->toolbar()->itemWithIdentifier("Show Main View"), nullptr);
  ExpectShowsPlane(0);
}

TEST_F(MainWindowTest, MovingALoopSliderShowsThatPlane) {
  Open();
  QSlider* t = window->ndControlView()->loopControls()[0].sliderControl;
  t->setValue(2);  // as the user drags it
  EXPECT_EQ(doc->ndControlData().loops[0].loopPos, 2);
  EXPECT_EQ(doc->sequenceIndex(), 7);
  EXPECT_EQ(window->ndControlView()->loopControls()[0].labelControl->text(), "T(3/4)");
  ExpectShowsPlane(7);
}

TEST_F(MainWindowTest, PlaybackAdvancesTheLoopAndWrapsUntilStopped) {
  Open();
  const NDLoopControl& z = window->ndControlView()->loopControls()[1];
  z.playbackControl->performClick(2);
  ASSERT_NE(window->ndControlView()->playbackTimer(), nullptr);
  EXPECT_EQ(window->ndControlView()->playbackTimer()->interval(), 10);  // 100 frames a second
  EXPECT_EQ(doc->ndControlData().playingLoopIdx, 1);
  EXPECT_EQ(z.playbackControl->imageName(2), "NavPause");
  // Ticks by hand: home plane 1, then 2, then round to 0.
  window->ndControlView()->playbackTimerFired();
  EXPECT_EQ(doc->sequenceIndex(), 2);
  ExpectShowsPlane(2);
  window->ndControlView()->playbackTimerFired();
  EXPECT_EQ(doc->sequenceIndex(), 0);
  ExpectShowsPlane(0);
  // And by its timer: each timeout moves Z one plane on, round the loop.
  // The check runs after the window's own handler of the same timeout.
  QTimer* timer = window->ndControlView()->playbackTimer();
  ASSERT_NE(timer, nullptr);
  std::vector<int32_t> positions;
  QObject::connect(timer, &QTimer::timeout, [&] {
    positions.push_back(doc->ndControlData().loops[1].loopPos);
  });
  QDeadlineTimer patience(10000);
  while (positions.size() < 5 && !patience.hasExpired()) kvtest::Spin(5);
  ASSERT_GE(positions.size(), 5u);
  for (size_t i = 0; i < positions.size(); ++i)
    EXPECT_EQ(positions[i], int32_t((i + 1) % 3)) << i;
  ExpectShowsPlane(uint32_t(doc->sequenceIndex()));
  z.playbackControl->performClick(2);
  EXPECT_EQ(window->ndControlView()->playbackTimer(), nullptr);
  EXPECT_EQ(doc->ndControlData().playingLoopIdx, -1);
  EXPECT_EQ(z.playbackControl->imageName(2), "NavPlay");
  const int32_t stopped = doc->sequenceIndex();
  kvtest::Spin(40);
  EXPECT_EQ(doc->sequenceIndex(), stopped);
  ExpectShowsPlane(uint32_t(stopped));
}

TEST_F(MainWindowTest, EachTickShowsTheImageTheDocumentRendered) {
  Open();
  // The document's image is adopted as it is, not copied.
  window->ndControlView()->playbackStart(1);
  const QImage before = window->imageView()->image();
  window->ndControlView()->playbackTimerFired();
  const QImage after = window->imageView()->image();
  EXPECT_NE(before.constBits(), after.constBits());
  EXPECT_EQ(after.format(), QImage::Format_RGB32);
  window->ndControlView()->playbackStop();
}

TEST_F(MainWindowTest, ZoomButtonsAndSliderKeepTheirLimits) {
  Open();
  // Fitted at 15.7: above the buttons' limit, zooming in does nothing.
  window->zoomInClicked();
  EXPECT_DOUBLE_EQ(window->zoom(), 470.0 / 30.0);
  EXPECT_EQ(window->zoomModeWhileSizing(), 1);
  // Zoom in from 9 gives 10 (10.8 capped); a further click does nothing.
  window->zoomSlider()->setValue(1954);
  EXPECT_NEAR(window->zoom(), 9.0, 0.01);
  window->zoomInClicked();
  EXPECT_DOUBLE_EQ(window->zoom(), 10.0);
  EXPECT_EQ(window->zoomModeWhileSizing(), 0);
  window->zoomInClicked();
  EXPECT_DOUBLE_EQ(window->zoom(), 10.0);
  EXPECT_EQ(window->zoomSlider()->value(), 2000);
  // Zoom out from 0.11 gives 0.1; a further click does nothing.
  window->zoomSlider()->setValue(41);
  EXPECT_NEAR(window->zoom(), 0.11, 0.001);
  window->zoomOutClicked();
  EXPECT_DOUBLE_EQ(window->zoom(), 0.1);
  window->zoomOutClicked();
  EXPECT_DOUBLE_EQ(window->zoom(), 0.1);
  EXPECT_EQ(window->zoomSlider()->value(), 0);

  // The slider: minimum 0.1, 1.0 at its middle, maximum 10.
  for (auto [value, zoom] : {std::pair{0, 0.1}, {1000, 1.0}, {2000, 10.0}}) {
    window->zoomSlider()->setValue(value);
    EXPECT_NEAR(window->zoom(), zoom, 1e-12);
  }
  window->zoomSlider()->setValue(1000);
  EXPECT_TRUE(window->zoomModeControl()->isSelected(1));  // 100 %
  EXPECT_EQ(window->zoomSliderToolbarItem()->label(), "Zoom (100.0%)");

  // 100 % and back to fit through the mode control.
  window->zoomModeControl()->performClick(0);
  EXPECT_EQ(window->zoomModeWhileSizing(), 1);
  EXPECT_DOUBLE_EQ(window->zoom(), 470.0 / 30.0);
  window->zoomModeControl()->performClick(1);
  EXPECT_DOUBLE_EQ(window->zoom(), 1.0);
  EXPECT_EQ(window->zoomModeWhileSizing(), 0);
  ExpectShowsPlane(1);
}

TEST_F(MainWindowTest, HalfZoomLabelAndCentredSmallImage) {
  Open();
  window->zoomSlider()->setValue(int(std::lround(std::log10(5.0) * 1000)));
  EXPECT_NEAR(window->zoom(), 0.5, 1e-3);
  EXPECT_TRUE(window->zoomSliderToolbarItem()->label().startsWith("Zoom (50.0%)"));
  // An image smaller than the window stays centred with the origin at 0.
  EXPECT_EQ(window->scrollView()->scrollOrigin(), QPointF(0, 0));
  const QRectF drawn = window->imageView()->imageRect();
  EXPECT_NEAR(drawn.center().x(), 425.0, 0.5);
  EXPECT_NEAR(drawn.center().y(), 235.0, 0.5);
  ExpectShowsPlane(1);
}

TEST_F(MainWindowTest, WheelZoomKeepsThePointUnderTheCursor) {
  Open(GreyDesc(1000, 500));
  window->zoomSlider()->setValue(1301);  // about 2: larger than the window both ways
  window->scrollView()->scrollToPoint(QPointF(20, 30));
  const QPointF p(300, 200);
  const QPointF under = PointUnder(p);
  ImageViewEvent wheel;
  wheel.locationInView = p + window->scrollView()->scrollOrigin();
  wheel.scrollingDelta = QPointF(0, 1);
  const double before = window->zoom();
  window->scrollWheelOnImageView(wheel);
  EXPECT_DOUBLE_EQ(window->zoom(), before * 1.1);
  EXPECT_NEAR(PointUnder(p).x(), under.x(), 1e-9);
  EXPECT_NEAR(PointUnder(p).y(), under.y(), 1e-9);
  EXPECT_EQ(window->zoomModeWhileSizing(), 0);
  // Horizontal wheel movement is ignored.
  wheel.scrollingDelta = QPointF(1, 0);
  window->scrollWheelOnImageView(wheel);
  EXPECT_DOUBLE_EQ(window->zoom(), before * 1.1);
  ExpectShowsPlane(0);
}

TEST_F(MainWindowTest, WheelZoomStopsAtTheViewsLimits) {
  Open();
  // Fitted at 15.7, beyond the limit: the wheel zooms out, never further in.
  const double fitted = window->zoom();
  ASSERT_GT(fitted, 10.0);
  ImageViewEvent wheel;
  wheel.locationInView = QPointF(100, 100);
  wheel.scrollingDelta = QPointF(0, 1);
  window->scrollWheelOnImageView(wheel);
  EXPECT_DOUBLE_EQ(window->zoom(), fitted);
  EXPECT_EQ(window->zoomModeWhileSizing(), 1);
  wheel.scrollingDelta = QPointF(0, -1);
  window->scrollWheelOnImageView(wheel);
  EXPECT_DOUBLE_EQ(window->zoom(), fitted / 1.1);
  // Twenty steps up from 9.5 stop at 10, twenty down from 0.105 at 0.1.
  window->zoomSlider()->setValue(int(std::lround(std::log10(95.0) * 1000)));
  wheel.scrollingDelta = QPointF(0, 1);
  for (int i = 0; i < 20; ++i) window->scrollWheelOnImageView(wheel);
  EXPECT_DOUBLE_EQ(window->zoom(), 10.0);
  EXPECT_EQ(window->zoomSlider()->value(), 2000);
  EXPECT_EQ(window->imageView()->imageSize(), QSizeF(400, 300));
  window->zoomSlider()->setValue(int(std::lround(std::log10(1.05) * 1000)));
  wheel.scrollingDelta = QPointF(0, -1);
  for (int i = 0; i < 20; ++i) window->scrollWheelOnImageView(wheel);
  EXPECT_DOUBLE_EQ(window->zoom(), 0.1);
  EXPECT_EQ(window->zoomSlider()->value(), 0);
  ExpectShowsPlane(1);
}

TEST_F(MainWindowTest, DraggingPansToTheImagesEdges) {
  Open(GreyDesc(1000, 500));
  window->zoomSlider()->setValue(1301);  // about 2: larger than the window both ways
  window->scrollView()->scrollToPoint(QPointF(100, 80));
  ImageViewEvent drag;
  drag.delta = QPointF(30, -20);
  window->mouseDraggedOnImageView(drag);
  EXPECT_EQ(window->scrollView()->scrollOrigin(), QPointF(70, 100));
  // The top-left corner can be reached.
  drag.delta = QPointF(500, 500);
  window->mouseDraggedOnImageView(drag);
  EXPECT_EQ(window->scrollView()->scrollOrigin(), QPointF(0, 0));
  const QRectF frame = window->scrollView()->documentFrame();
  drag.delta = QPointF(-5000, -5000);
  window->mouseDraggedOnImageView(drag);
  EXPECT_EQ(window->scrollView()->scrollOrigin(),
            QPointF(frame.width() - 850, frame.height() - 550));
}

TEST_F(MainWindowTest, ResizingRefitsInFitModeAndKeepsAnExplicitZoom) {
  Open(GreyDesc(1000, 500));
  QMainWindow& frame = *window->window();
  const QSize chrome = frame.size() - window->contentView()->size();
  // A 600 x 600 clip area: 1000 x 500 fits at 0.6.
  frame.resize(QSize(600, 650) + chrome);
  QCoreApplication::processEvents();
  ASSERT_EQ(window->scrollView()->size(), QSize(600, 600));
  EXPECT_DOUBLE_EQ(window->zoom(), 0.6);
  EXPECT_TRUE(window->zoomModeControl()->isSelected(0));
  frame.resize(QSize(800, 650) + chrome);
  QCoreApplication::processEvents();
  EXPECT_DOUBLE_EQ(window->zoom(), 0.8);
  window->zoomInClicked();
  const double zoom = window->zoom();
  frame.resize(QSize(500, 650) + chrome);
  QCoreApplication::processEvents();
  EXPECT_DOUBLE_EQ(window->zoom(), zoom);
  EXPECT_GE(window->scrollView()->documentFrame().width(), 500);
  EXPECT_EQ(window->scrollView()->documentFrame().height(), 600);
}

TEST_F(MainWindowTest, OverlayTextAndContextMenu) {
  Open();
  QMenu* menu = window->makeContextMenu();
  QStringList titles;
  for (QAction* action : menu->actions()) titles << action->text();
  // One visible component (mono): the colour item and the properties.
  EXPECT_EQ(titles, QStringList({"View component in gray", "Image Properties..."}));
  delete menu;
  EXPECT_FALSE(window->getOverlayInformation(nullptr, nullptr));

  doc->setNdInformationText("Deconvolved: 10 iterations");
  QString text;
  QRectF rect;
  EXPECT_TRUE(window->getOverlayInformation(&text, &rect));
  EXPECT_EQ(text, "Deconvolved: 10 iterations");
  EXPECT_EQ(rect.topLeft(), QPointF(40, 40));
  window->toggleNDInformationPosition();
  EXPECT_TRUE(window->getOverlayInformation(nullptr, &rect));
  EXPECT_DOUBLE_EQ(rect.x(), 850 - rect.width() - 40);
  menu = window->makeContextMenu();
  titles.clear();
  for (QAction* action : menu->actions()) titles << action->text();
  EXPECT_EQ(titles, QStringList({"View component in gray", "Hide deconvolution information",
                                 "Move deconvolution information to left", "Image Properties..."}));
  // Hiding the text keeps "Show" in the menu: the text is still there.
  menu->actions()[1]->trigger();
  delete menu;
  EXPECT_FALSE(window->viewNDInformation());
  text.clear();
  EXPECT_TRUE(window->getOverlayInformation(&text, nullptr));
  EXPECT_TRUE(text.isEmpty());
  menu = window->makeContextMenu();
  EXPECT_EQ(menu->actions()[1]->text(), "Show deconvolution information");
  menu->actions().back()->trigger();
  delete menu;
  EXPECT_EQ(app.delegate.informationRequests, 1);
}

}  // namespace
