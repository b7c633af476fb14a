// The sliced view window on a real display, driven through its widgets:
// the Slices button, toolbar and layout, clicks and drags in the three
// images, the thickness handle, resizing, projections, binary layers and
// synchronisation records.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <any>
#include <cmath>

#include "app/application/app_delegate_parts.h"
#include "app/application/qt_platform_services.h"
#include "app/document/hlv_document.h"
#include "app/document/synchro_data.h"
#include "app/widgets/bottom_up_view.h"
#include "app/windows/nd_control.h"
#include "metadata/experiment.h"
#include "support/nd2_fixture.h"
#include "support/slice_reference.h"
#include "support/window_fixture.h"
#include "views/sliced_view_window_controller.h"

namespace {

using kvtest::DocFileDesc;
using kvtest::TempDir;
using Slot = SlicedViewWindowController::ImageSlot;

constexpr uint32_t kW = 40, kH = 30, kT = 3, kZ = 5;

// 8-bit grey, T x Z: with the LUTs off the colours are the samples.
DocFileDesc Stack() {
  return kvtest::GreyDesc(kW, kH, {{KV_EXP_TIME, kT}, {KV_EXP_ZSTACK, kZ}});
}

void Settle() {
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
}

void Mouse(QWidget* view, QEvent::Type type, QPointF at) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(view, &event);
}

// A key pressed in a control (the arrows step a pop-up's selection as a
// user picks another item).
void Key(QWidget* control, Qt::Key key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(control, &press);
}

void Click(QWidget* view, QPointF at) {
  Mouse(view, QEvent::MouseButtonPress, at);
  Mouse(view, QEvent::MouseButtonRelease, at);
}

uint8_t Grey(const QImage& image, int x, int y) {
  return uint8_t(qRed(image.pixel(x, y)));
}

// A document of the stack, its main window, and its sliced window made as
// the document makes its windows (so that the document updates it).
struct SlicedWindowTest : ::testing::Test {
  void Open(DocFileDesc desc = Stack(), const std::string& name = "doc.nd2") {
    doc = kvtest::OpenDocument(dir, desc, app.environment(), name);
    ASSERT_TRUE(doc);
    doc->luts()->setEnabled(false);
    main = kvtest::ShowMainWindow(*doc);
    ASSERT_NE(main, nullptr);
    window = static_cast<SlicedViewWindowController*>(
        doc->addWindowController(std::make_unique<SlicedViewWindowController>(*doc)));
    window->showWindow();
    Settle();
  }
  void TearDown() override {
    if (doc) app.documents.removeDocument(doc.get());
  }
  CustomImageView* View(Slot slot) const { return window->imageView(slot); }
  // The centre of pixel (or plane) k of n in a displayed extent.
  static double Centre(int32_t k, int32_t n, double extent) { return (k + 0.5) * extent / n; }
  // The sequence index of the plane at time t and Z position z.
  static uint32_t Seq(uint32_t t, uint32_t z) { return t * kZ + z; }
  uint8_t Stored(uint32_t seq, uint32_t x, uint32_t y) const {
    return kvtest::StoredGrey(*doc, seq, x, y);
  }
  void SelectLoop(int32_t tag) {
    QComboBox* popUp = window->activeLoopPopUp();
    ASSERT_NE(popUp, nullptr);
    popUp->setCurrentIndex(popUp->findData(tag));
    Q_EMIT popUp->activated(popUp->currentIndex());
  }

  TempDir dir;
  kvtest::WindowApplication app;
  std::unique_ptr<HLVDocument> doc;
  MainViewWindowController* main = nullptr;
  SlicedViewWindowController* window = nullptr;
};

TEST_F(SlicedWindowTest, TheSlicesButtonOpensTheSlicedView) {
  QtPlatformServices platform;
  DefaultAppDelegateParts(platform);
  DocumentEnvironment environment{&app.documents, &app.delegate, &platform};
  doc = kvtest::OpenDocument(dir, Stack(), environment);
  ASSERT_TRUE(doc);
  doc->makeWindowControllers();
  ASSERT_EQ(doc->windowControllers().size(), 1u);
  auto& first = static_cast<MainViewWindowController&>(*doc->windowControllers()[0]);
  ToolbarItem* slices = first.toolbar()->itemWithIdentifier("Show Sliced View");
  ASSERT_NE(slices, nullptr);
  EXPECT_EQ(slices->label(), "Slices");
  slices->performClick();
  ASSERT_EQ(doc->windowControllers().size(), 2u);
  auto* made = dynamic_cast<SlicedViewWindowController*>(doc->windowControllers()[1].get());
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->window()->isVisible());
  // Its own button brings it forward rather than making another.
  made->toolbar()->itemWithIdentifier("Show Sliced View")->performClick();
  EXPECT_EQ(doc->windowControllers().size(), 2u);
}

// Every control of the toolbar, driven as a user drives it, in a window
// the application made.
TEST_F(SlicedWindowTest, EveryToolbarControlWorks) {
  QtPlatformServices platform;
  DefaultAppDelegateParts(platform);
  DocumentEnvironment environment{&app.documents, &app.delegate, &platform};
  DocFileDesc desc = Stack();
  kvtest::LayerDesc layer;
  layer.color = 0x0000FF;  // red
  layer.perSequence.assign(kT * kZ, kvtest::TextRows(kH, std::string(kW, '#')));
  desc.layers = {layer};
  doc = kvtest::OpenDocument(dir, desc, environment);
  ASSERT_TRUE(doc);
  doc->luts()->setEnabled(false);
  main = kvtest::ShowMainWindow(*doc);
  ASSERT_NE(main, nullptr);
  main->toolbar()->itemWithIdentifier("Show Sliced View")->performClick();
  ASSERT_EQ(doc->windowControllers().size(), 2u);
  window = dynamic_cast<SlicedViewWindowController*>(doc->windowControllers()[1].get());
  ASSERT_NE(window, nullptr);
  Settle();
  const auto xyGrey = [&](int x, int y) { return Grey(View(Slot::kXY)->image(), x, y); };
  const uint32_t z = uint32_t(doc->ndControlData().loops[1].loopPos);

  // Projection Mode: Slices, then Max and Min by the arrow key, and back.
  QComboBox* modes = window->projectionModePopUp();
  ASSERT_NE(modes, nullptr);
  Key(modes, Qt::Key_Down);
  EXPECT_EQ(window->projectionMode(), kSliceModeMax);
  uint8_t most = 0, least = 255;
  for (uint32_t t = 0; t < kT; ++t) {
    most = std::max(most, Stored(Seq(t, z), 6, 9));
    least = std::min(least, Stored(Seq(t, z), 6, 9));
  }
  EXPECT_EQ(xyGrey(6, 9), most);
  Key(modes, Qt::Key_Down);
  EXPECT_EQ(window->projectionMode(), kSliceModeMin);
  EXPECT_EQ(xyGrey(6, 9), least);
  Key(modes, Qt::Key_Up);
  Key(modes, Qt::Key_Up);
  EXPECT_EQ(window->projectionMode(), kSliceModeSlices);
  EXPECT_EQ(modes->currentText(), "Slices");
  EXPECT_EQ(xyGrey(6, 9), Stored(Seq(0, z), 6, 9));

  // Active Loop: from time to the Z stack.
  QComboBox* loops = window->activeLoopPopUp();
  ASSERT_NE(loops, nullptr);
  Key(loops, Qt::Key_Down);
  EXPECT_EQ(window->activeLoopIndex(), 1);
  EXPECT_EQ(window->xyzDimensions()[2], int32_t(kZ));
  EXPECT_EQ(window->xyzSelectedSlices()[2], int32_t(z));
  ASSERT_EQ(View(Slot::kZY)->image().size(), QSize(kZ, kH));
  for (uint32_t j = 0; j < kZ; ++j)
    EXPECT_EQ(Grey(View(Slot::kZY)->image(), int(j), 4), Stored(Seq(0, j), 20, 4));

  // Binaries: the layer (red over the whole plane) at 70 % over XY only.
  ToolbarItem* binaries = window->toolbar()->itemWithIdentifier("Binaries");
  ASSERT_NE(binaries, nullptr);
  EXPECT_TRUE(binaries->isEnabled());
  const QImage zyBefore = View(Slot::kZY)->image();
  binaries->performClick();
  EXPECT_TRUE(window->bShowBinary());
  EXPECT_NEAR(qRed(View(Slot::kXY)->image().pixel(6, 9)),
              0.7 * 255 + 0.3 * Stored(Seq(0, z), 6, 9), 2);
  EXPECT_EQ(View(Slot::kZY)->image(), zyBefore);
  binaries->performClick();
  EXPECT_FALSE(window->bShowBinary());
  EXPECT_EQ(xyGrey(6, 9), Stored(Seq(0, z), 6, 9));

  // LUTs: switched on with a window of half the range, XY shows the plane
  // as the main window shows it, through the same LUT.
  SegmentedControl* luts = window->lutsSegmentedControl();
  ASSERT_NE(luts, nullptr);
  SKvLutParam& param = *doc->luts()->lutParam();
  param.SetMaxSrc(param.GetMinSrc() + (param.GetMaxSrc() - param.GetMinSrc()) / 2);
  luts->performClick(0);
  EXPECT_TRUE(doc->luts()->enabled());
  int changed = 0;
  for (int y = 0; y < int(kH); y += 3)
    for (int x = 0; x < int(kW); x += 3) {
      EXPECT_EQ(xyGrey(x, y), kvtest::ShownGrey(*main, x, y));
      changed += xyGrey(x, y) != Stored(Seq(0, z), uint32_t(x), uint32_t(y));
    }
  EXPECT_GT(changed, 0);
  luts->performClick(3);  // reset: off again
  EXPECT_FALSE(doc->luts()->enabled());
  EXPECT_EQ(xyGrey(6, 9), Stored(Seq(0, z), 6, 9));

  // The view buttons: the main window comes forward, the volume view is
  // made once, this view's own button makes no other.
  Toolbar& toolbar = *window->toolbar();
  toolbar.itemWithIdentifier("Show Main View")->performClick();
  EXPECT_TRUE(main->window()->isVisible());
  toolbar.itemWithIdentifier("Show Sliced View")->performClick();
  EXPECT_EQ(doc->windowControllers().size(), 2u);
  toolbar.itemWithIdentifier("Show Volume View")->performClick();
  ASSERT_EQ(doc->windowControllers().size(), 3u);
  EXPECT_EQ(doc->windowControllers()[2]->viewKind(), ViewKind::Volume);
  toolbar.itemWithIdentifier("Show Volume View")->performClick();
  EXPECT_EQ(doc->windowControllers().size(), 3u);
  Settle();
}

TEST_F(SlicedWindowTest, ToolbarStateAndLayout) {
  Open();
  EXPECT_EQ(window->toolbar()->itemIdentifiers(),
            (QStringList{"Show Main View", "Show Sliced View", "Show Tiled View",
                         "Show Volume View", kToolbarFlexibleSpaceItemIdentifier, "Binaries",
                         kToolbarFlexibleSpaceItemIdentifier, "LUTs",
                         kToolbarFlexibleSpaceItemIdentifier, "Projection Mode", "Active Loop"}));
  QComboBox* loops = window->activeLoopPopUp();
  QComboBox* modes = window->projectionModePopUp();
  ASSERT_TRUE(loops && modes);
  ASSERT_EQ(loops->count(), 2);
  EXPECT_EQ(loops->itemText(0), "Time");
  EXPECT_EQ(loops->itemData(1).toInt(), 1);
  EXPECT_EQ(loops->itemText(1), "Z-Stack");
  ASSERT_EQ(modes->count(), 3);
  EXPECT_EQ(modes->itemText(1), "Max");
  EXPECT_EQ(modes->itemData(1).toInt(), kSliceModeMax);
  EXPECT_EQ(modes->itemData(2).toInt(), kSliceModeMin);
  EXPECT_EQ(modes->currentText(), "Slices");

  // The first loop with planes is the active one; the selection starts in
  // the middle of the image at the loop's position.
  EXPECT_EQ(window->activeLoopIndex(), 0);
  EXPECT_EQ(loops->currentText(), "Time");
  EXPECT_EQ(window->xyzDimensions(), (std::array<int32_t, 3>{40, 30, 3}));
  EXPECT_EQ(window->xyzSelectedSlices(), (std::array<int32_t, 3>{20, 15, 0}));

  // 750 x 500 content, the loop bar's top at 130: the block of XY, gap and
  // side image centred above it, at the scale the height allows.
  const QSizeF content = window->contentView()->size();
  ASSERT_EQ(content, QSizeF(750, 500));
  const double s = std::min(745.0 / (40 + 12), (500.0 - 130 - 5) / (30 + 12));
  const SlicedLayout& l = window->layout();
  EXPECT_DOUBLE_EQ(l.sizes[0], 40 * s);
  EXPECT_DOUBLE_EQ(l.sizes[1], 30 * s);
  EXPECT_DOUBLE_EQ(l.sizes[2], 12 * s);
  EXPECT_DOUBLE_EQ(l.x0, (750 - 52 * s - 5) / 2);
  EXPECT_DOUBLE_EQ(l.y0, (370 - 42 * s - 5) / 2 + 130 + 12 * s + 5);
  const BottomUpView& view = *window->contentView();
  EXPECT_EQ(view.frameOf(View(Slot::kXY)), QRectF(l.x0, l.y0, 40 * s, 30 * s));
  EXPECT_EQ(view.frameOf(View(Slot::kZY)), QRectF(l.x0 + 40 * s + 5, l.y0, 12 * s, 30 * s));
  EXPECT_EQ(view.frameOf(View(Slot::kXZ)), QRectF(l.x0, l.y0 - 5 - 12 * s, 40 * s, 12 * s));
  EXPECT_EQ(view.frameOf(View(Slot::kHandle)), QRectF(l.x0 + 40 * s, l.y0 - 15, 15, 15));

  // The images: XY the plane at the document's position, ZY column j and
  // XZ row j plane j's column 20 and row 15; crosses over the selection.
  const QImage& xy = View(Slot::kXY)->image();
  const QImage& zy = View(Slot::kZY)->image();
  const QImage& xz = View(Slot::kXZ)->image();
  ASSERT_EQ(xy.size(), QSize(40, 30));
  ASSERT_EQ(zy.size(), QSize(3, 30));
  ASSERT_EQ(xz.size(), QSize(40, 3));
  const uint32_t z = uint32_t(doc->ndControlData().loops[1].loopPos);
  for (uint32_t y = 0; y < kH; y += 7)
    for (uint32_t x = 0; x < kW; x += 9) EXPECT_EQ(Grey(xy, x, y), Stored(Seq(0, z), x, y));
  for (uint32_t t = 0; t < kT; ++t) {
    for (uint32_t y = 0; y < kH; ++y) EXPECT_EQ(Grey(zy, t, y), Stored(Seq(t, z), 20, y));
    for (uint32_t x = 0; x < kW; ++x) EXPECT_EQ(Grey(xz, x, t), Stored(Seq(t, z), x, 15));
  }
  EXPECT_EQ(View(Slot::kXY)->crossPos(), QPointF(20, 15));
  EXPECT_EQ(View(Slot::kZY)->crossPos(), QPointF(0, 15));
  EXPECT_EQ(View(Slot::kXZ)->origSize(), QSizeF(40, 3));
  EXPECT_TRUE(View(Slot::kXY)->crossVisible());
  EXPECT_FALSE(View(Slot::kHandle)->crossVisible());
}

TEST_F(SlicedWindowTest, ClicksInXYSelectTheColumnAndRowUnderThem) {
  Open();
  CustomImageView* xy = View(Slot::kXY);
  const double sz0 = window->layout().sizes[0], sz1 = window->layout().sizes[1];
  Click(xy, QPointF(0, 0));
  EXPECT_EQ(window->xyzSelectedSlices()[0], 0);
  EXPECT_EQ(window->xyzSelectedSlices()[1], 0);
  Click(xy, QPointF(xy->width() - 1, xy->height() - 1));
  EXPECT_EQ(window->xyzSelectedSlices()[0], 39);
  EXPECT_EQ(window->xyzSelectedSlices()[1], 29);
  for (const int32_t k : {1, 7, 20, 38}) {
    Click(xy, QPointF(Centre(k, 40, sz0), Centre(k % 30, 30, sz1)));
    EXPECT_EQ(window->xyzSelectedSlices()[0], k);
    EXPECT_EQ(window->xyzSelectedSlices()[1], k % 30);
  }
  // The side images follow the selection: column 38 and row 8.
  const QImage& zy = View(Slot::kZY)->image();
  const QImage& xz = View(Slot::kXZ)->image();
  const uint32_t z = uint32_t(doc->ndControlData().loops[1].loopPos);
  for (uint32_t t = 0; t < kT; ++t) {
    EXPECT_EQ(Grey(zy, t, 3), Stored(Seq(t, z), 38, 3));
    EXPECT_EQ(Grey(xz, 11, t), Stored(Seq(t, z), 11, 8));
  }
  EXPECT_EQ(View(Slot::kZY)->crossPos(), QPointF(0, 8));
  EXPECT_EQ(View(Slot::kXZ)->crossPos(), QPointF(38, 0));
}

TEST_F(SlicedWindowTest, DraggingInXYSynchronisesWhileItMoves) {
  Open();
  auto other = std::make_unique<HLVDocument>(app.environment());
  ASSERT_TRUE(other->readFromURL(doc->absoluteUrl(), kND2DocumentType, nullptr));
  app.documents.addDocument(other.get());
  auto* receiver = static_cast<kvtest::FakeWindow*>(
      other->addWindowController(std::make_unique<kvtest::FakeWindow>(ViewKind::Sliced)));
  app.delegate.synchronize = true;
  CustomImageView* xy = View(Slot::kXY);
  const double sz0 = window->layout().sizes[0], sz1 = window->layout().sizes[1];
  const uint64_t reads = window->imageSource().planesRead();
  Mouse(xy, QEvent::MouseButtonPress, QPointF(Centre(5, 40, sz0), Centre(5, 30, sz1)));
  const int afterPress = receiver->positionsReceived;
  EXPECT_GT(afterPress, 0);
  for (int32_t k = 6; k < 12; ++k) {
    Mouse(xy, QEvent::MouseMove, QPointF(Centre(k, 40, sz0), Centre(5, 30, sz1)));
    EXPECT_EQ(window->xyzSelectedSlices()[0], k);
    EXPECT_EQ(View(Slot::kXY)->crossPos(), QPointF(k, 5));
    EXPECT_EQ(Grey(View(Slot::kZY)->image(), 1, 9),
              Stored(Seq(1, uint32_t(doc->ndControlData().loops[1].loopPos)), uint32_t(k), 9));
  }
  EXPECT_EQ(receiver->positionsReceived, afterPress + 6);
  Mouse(xy, QEvent::MouseButtonRelease, QPointF(Centre(11, 40, sz0), Centre(5, 30, sz1)));
  // The drag re-read nothing: the loop's planes were kept.
  EXPECT_EQ(window->imageSource().planesRead(), reads);
  app.documents.removeDocument(other.get());
}

TEST_F(SlicedWindowTest, AClickInZYMovesTheDocumentsPlaneAtTheRelease) {
  Open();
  SelectLoop(1);  // the Z stack forms the third axis
  EXPECT_EQ(window->activeLoopIndex(), 1);
  EXPECT_EQ(window->xyzDimensions()[2], 5);
  EXPECT_EQ(View(Slot::kZY)->image().size(), QSize(5, 30));
  const int32_t home = doc->ndControlData().loops[1].loopPos;
  EXPECT_EQ(window->xyzSelectedSlices()[2], home);
  // Plane 0 is the column nearest XY; choose plane 4, drag to plane 3.
  CustomImageView* zy = View(Slot::kZY);
  const double sz1 = window->layout().sizes[1], sz2 = window->layout().sizes[2];
  Mouse(zy, QEvent::MouseButtonPress, QPointF(Centre(4, 5, sz2), Centre(12, 30, sz1)));
  EXPECT_EQ(window->xyzSelectedSlices()[2], 4);
  EXPECT_EQ(window->xyzSelectedSlices()[1], 12);
  Mouse(zy, QEvent::MouseMove, QPointF(Centre(3, 5, sz2), Centre(12, 30, sz1)));
  EXPECT_EQ(window->xyzSelectedSlices()[2], 3);
  // The XY image shows plane 3 already, the document not yet.
  EXPECT_EQ(Grey(View(Slot::kXY)->image(), 4, 4), Stored(Seq(0, 3), 4, 4));
  EXPECT_EQ(doc->ndControlData().loops[1].loopPos, home);
  Mouse(zy, QEvent::MouseButtonRelease, QPointF(Centre(3, 5, sz2), Centre(12, 30, sz1)));
  EXPECT_EQ(doc->ndControlData().loops[1].loopPos, 3);
  EXPECT_EQ(doc->sequenceIndex(), int32_t(Seq(0, 3)));
  // The document's other window shows that plane.
  for (int y = 0; y < int(kH); y += 6)
    EXPECT_EQ(kvtest::ShownGrey(*main, 10, y), Stored(Seq(0, 3), 10, uint32_t(y)));

  // A click in XZ does the same along the rows.
  CustomImageView* xz = View(Slot::kXZ);
  Click(xz, QPointF(Centre(30, 40, window->layout().sizes[0]), Centre(1, 5, sz2)));
  EXPECT_EQ(window->xyzSelectedSlices()[0], 30);
  EXPECT_EQ(doc->ndControlData().loops[1].loopPos, 1);
  EXPECT_EQ(kvtest::ShownGrey(*main, 10, 10), Stored(Seq(0, 1), 10, 10));
  // Moving the document moves the selected plane.
  doc->moveOnExperimentAxis(1, 2);
  EXPECT_EQ(window->xyzSelectedSlices()[2], 2);
  EXPECT_EQ(View(Slot::kXZ)->crossPos(), QPointF(30, 2));
}

TEST_F(SlicedWindowTest, TheHandleSetsTheThicknessWithinItsLimits) {
  Open();
  CustomImageView* handle = View(Slot::kHandle);
  const QSizeF content = window->contentView()->size();
  const double thick = window->layout().sizes[2];
  const double zoom = window->zZoom();
  Mouse(handle, QEvent::MouseButtonPress, QPointF(7, 7));
  Mouse(handle, QEvent::MouseMove, QPointF(17, 7));  // 10 points right: thinner
  EXPECT_NEAR(window->layout().sizes[2], thick - 10, 1e-9);
  EXPECT_LT(window->zZoom(), zoom);
  Mouse(handle, QEvent::MouseMove, QPointF(417, 7));
  EXPECT_NEAR(window->layout().sizes[2], kSlicedMinThickness, 1e-9);
  // Far left: thicker until 25 points remain beside them (here the height
  // is the tighter side).
  Mouse(handle, QEvent::MouseMove, QPointF(-1000, 7));
  Mouse(handle, QEvent::MouseButtonRelease, QPointF(-1000, 7));
  const double availH = content.height() - window->viewBottom();
  EXPECT_NEAR(window->layout().sizes[2], availH - 5 - 25, 1e-9);
  EXPECT_NEAR(window->layout().sizes[1], 25, 1e-9);
}

TEST_F(SlicedWindowTest, ResizingKeepsTheStretchAndScalesTheImages) {
  Open();
  const double zoom = window->zZoom();
  const double width = window->layout().sizes[0];
  window->window()->resize(window->window()->size() + QSize(150, 200));
  Settle();
  EXPECT_EQ(window->zZoom(), zoom);
  EXPECT_GT(window->layout().sizes[0], width);
  EXPECT_NEAR(window->layout().sizes[2] / window->layout().sizes[0], 12.0 / 40.0, 1e-12);
  EXPECT_EQ(window->contentView()->frameOf(View(Slot::kXY)).width(), window->layout().sizes[0]);
}

TEST_F(SlicedWindowTest, ProjectionModesShowMaximaAndMinima) {
  Open();
  QComboBox* modes = window->projectionModePopUp();
  modes->setCurrentIndex(modes->findData(int32_t{kSliceModeMax}));
  Q_EMIT modes->activated(modes->currentIndex());
  EXPECT_EQ(window->projectionMode(), kSliceModeMax);
  const QImage& xy = View(Slot::kXY)->image();
  const uint32_t z = uint32_t(doc->ndControlData().loops[1].loopPos);
  for (uint32_t y = 0; y < kH; y += 5)
    for (uint32_t x = 0; x < kW; x += 7) {
      uint8_t best = 0;
      for (uint32_t t = 0; t < kT; ++t) best = std::max(best, Stored(Seq(t, z), x, y));
      EXPECT_EQ(Grey(xy, x, y), best);
    }
  uint8_t rowMax = 0;
  for (uint32_t x = 0; x < kW; ++x) rowMax = std::max(rowMax, Stored(Seq(2, z), x, 7));
  EXPECT_EQ(Grey(View(Slot::kZY)->image(), 2, 7), rowMax);
  modes->setCurrentIndex(modes->findData(int32_t{kSliceModeMin}));
  Q_EMIT modes->activated(modes->currentIndex());
  uint8_t least = 255;
  for (uint32_t t = 0; t < kT; ++t) least = std::min(least, Stored(Seq(t, z), 3, 3));
  EXPECT_EQ(Grey(View(Slot::kXY)->image(), 3, 3), least);
}

TEST_F(SlicedWindowTest, BinaryLayersOverXYAtSeventyPercent) {
  DocFileDesc desc = Stack();
  kvtest::LayerDesc layer;
  layer.color = 0x0000FF;  // red
  layer.perSequence.resize(kT * kZ);
  for (auto& rows : layer.perSequence) rows = kvtest::TextRows(kH, std::string(kW, '.'));
  // A block in every plane of time 0.
  for (uint32_t z = 0; z < kZ; ++z)
    for (uint32_t y = 2; y < 6; ++y) layer.perSequence[z][y].replace(3, 4, "####");
  desc.layers = {layer};
  Open(desc);
  const QImage before = View(Slot::kZY)->image();
  window->showBinary();
  const QImage& xy = View(Slot::kXY)->image();
  const uint32_t seq = Seq(0, uint32_t(doc->ndControlData().loops[1].loopPos));
  const uint8_t grey = Stored(seq, 4, 3);
  EXPECT_NEAR(qRed(xy.pixel(4, 3)), 0.7 * 255 + 0.3 * grey, 2);
  EXPECT_NEAR(qGreen(xy.pixel(4, 3)), 0.3 * grey, 2);
  EXPECT_EQ(Grey(xy, 20, 20), Stored(seq, 20, 20));
  // The side images never show layers.
  EXPECT_EQ(View(Slot::kZY)->image(), before);
  // Shown over a projection too.
  QComboBox* modes = window->projectionModePopUp();
  modes->setCurrentIndex(modes->findData(int32_t{kSliceModeMax}));
  Q_EMIT modes->activated(modes->currentIndex());
  EXPECT_GT(qRed(View(Slot::kXY)->image().pixel(4, 3)), 0.7 * 255 - 2);
  EXPECT_LT(qGreen(View(Slot::kXY)->image().pixel(4, 3)), 0.3 * 255 + 2);
}

TEST_F(SlicedWindowTest, SynchronisationRecords) {
  Open();
  SynchroData mine;
  window->getViewPosition(mine);
  EXPECT_TRUE(mine.has(kSyncBinary));
  ASSERT_NE(mine.object(kSyncSliceXY), nullptr);
  EXPECT_EQ(std::any_cast<QPointF>(*mine.object(kSyncSliceXY)), QPointF(0.5, 0.5));
  EXPECT_EQ(mine.doubleValue(kSyncSliceSize), 1.0);
  EXPECT_EQ(mine.integer(kSyncSliceProjection), kSliceModeSlices);
  EXPECT_EQ(mine.integer(kSyncSliceLoop), 0);

  // From a document of another width: fractions of this one's width.
  SynchroData position;
  position.set(kSyncSliceXY, std::any(QPointF(0.26, 0.99)));
  position.set(kSyncSliceProjection, int32_t{kSliceModeMin});
  position.set(kSyncSliceLoop, 1);
  EXPECT_TRUE(window->setViewPosition(position));
  EXPECT_EQ(window->xyzSelectedSlices()[0], 10);  // trunc(40 x 0.26)
  EXPECT_EQ(window->xyzSelectedSlices()[1], 29);
  EXPECT_EQ(window->projectionMode(), kSliceModeMin);
  EXPECT_EQ(window->projectionModePopUp()->currentText(), "Min");
  EXPECT_EQ(window->activeLoopIndex(), 1);
  EXPECT_EQ(window->activeLoopPopUp()->currentText(), "Z-Stack");
  EXPECT_EQ(window->xyzDimensions()[2], 5);
  EXPECT_EQ(View(Slot::kZY)->image().size(), QSize(5, 30));

  // The stretch alone answers YES and lays the images out again.
  SynchroData size;
  size.set(kSyncSliceSize, 2.0);
  const double thick = window->layout().sizes[2];
  EXPECT_TRUE(window->setViewPosition(size));
  EXPECT_EQ(window->zZoom(), 2.0);
  EXPECT_GT(window->layout().sizes[2], thick);

  // What this document cannot mean is held to it or left out.
  SynchroData bad;
  bad.set(kSyncSliceXY, std::any(QPointF(5.0, -3.0)));
  bad.set(kSyncSliceProjection, 7);
  bad.set(kSyncSliceLoop, 3);
  bad.set(kSyncSliceSize, -1.0);
  EXPECT_TRUE(window->setViewPosition(bad));
  EXPECT_EQ(window->xyzSelectedSlices()[0], 39);
  EXPECT_EQ(window->xyzSelectedSlices()[1], 0);
  EXPECT_EQ(window->projectionMode(), kSliceModeMin);
  EXPECT_EQ(window->activeLoopIndex(), 1);
  EXPECT_EQ(window->zZoom(), 2.0);
  SynchroData notNumbers;
  notNumbers.set(kSyncSliceXY, std::any(QPointF(NAN, 0.5)));
  notNumbers.set(kSyncSliceSize, double(INFINITY));
  notNumbers.set(kSyncSliceLoop, -1);
  EXPECT_FALSE(window->setViewPosition(notNumbers));
  EXPECT_EQ(window->xyzSelectedSlices()[0], 39);
  EXPECT_EQ(window->zZoom(), 2.0);
  EXPECT_EQ(window->activeLoopIndex(), 1);
}

TEST_F(SlicedWindowTest, AMultipointLoopCanBeTheActiveLoop) {
  DocFileDesc desc = kvtest::GreyDesc(12, 10, {{KV_EXP_XY_POS, 2}, {KV_EXP_ZSTACK, 3}});
  Open(desc);
  EXPECT_EQ(window->activeLoopIndex(), 0);
  EXPECT_EQ(window->xyzDimensions()[2], 2);
  ASSERT_EQ(window->activeLoopPopUp()->count(), 1);
  EXPECT_EQ(window->activeLoopPopUp()->itemText(0), "Z-Stack");
  const uint32_t z = uint32_t(doc->ndControlData().loops[1].loopPos);
  EXPECT_EQ(Grey(View(Slot::kZY)->image(), 1, 4), Stored(3 + z, 6, 4));
}

TEST_F(SlicedWindowTest, ClosingTheWindowStopsPlayback) {
  Open();
  window->ndControlView()->loopControls()[0].playbackControl->performClick(2);
  ASSERT_EQ(doc->ndControlData().playingLoopIdx, 0);
  window->windowWillClose();
  EXPECT_EQ(doc->ndControlData().playingLoopIdx, -1);
}

}  // namespace
