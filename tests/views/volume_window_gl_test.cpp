// The volume window and its view on a real display: toolbar, flags and
// modes, rendering of a document's Z stack, zoom, and synchronisation.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QMouseEvent>
#include <QWheelEvent>
#include <any>
#include <cmath>

#include "app/document/hlv_document.h"
#include "app/document/synchro_data.h"
#include "metadata/experiment.h"
#include "support/fake_roles.h"
#include "support/open_document.h"
#include "views/basic_opengl_view.h"
#include "views/volume_view_window_controller.h"

namespace {

using kvtest::DocFileDesc;
using kvtest::FakeApplication;
using kvtest::OpenDocument;
using kvtest::TempDir;

// Two time points of six Z slices each, in two coloured channels. The texture's depth is therefore
// 6.
DocFileDesc ZStack() {
  DocFileDesc desc;
  desc.width = 64;
  desc.height = 48;
  desc.channels = {1, 1};
  desc.colors = {0x0000FF, 0x00FF00};
  desc.loops = {{KV_EXP_TIME, 2}, {KV_EXP_ZSTACK, 6}};
  return desc;
}

void Settle() {
  // A fixed number of event rounds lets showing and first painting finish without timers.
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
}

TEST(VolumeViewWindow, ZStepInPixels) {
  // Calibrated steps are divided by the pixel size, and negative steps count by their size. A zero
  // step gives 1 over the calibration; no calibration, or a pixel size of 0 or less, gives 4.
  EXPECT_EQ(VolumeZStepPixels(2.0, false, 0.5), 4.0f);   // uncalibrated: 4
  EXPECT_EQ(VolumeZStepPixels(2.0, true, 0.5), 4.0f);    // 2 um over 0.5 um
  EXPECT_EQ(VolumeZStepPixels(0.0, true, 0.25), 4.0f);   // no step: 1 / calibration
  EXPECT_EQ(VolumeZStepPixels(-3.0, true, 1.0), 3.0f);   // a descending stack
  EXPECT_EQ(VolumeZStepPixels(2.0, true, 0.0), 4.0f);    // no usable pixel size
  EXPECT_EQ(VolumeZStepPixels(2.0, true, -1.0), 4.0f);
}

TEST(VolumeViewWindow, ToolbarFlagsAndModes) {
  TempDir dir;
  FakeApplication app;
  auto doc = OpenDocument(dir, ZStack(), app.environment());
  ASSERT_TRUE(doc);
  VolumeViewWindowController window(*doc);
  EXPECT_EQ(window.toolbarDefaultItemIdentifiers(),
            (QStringList{"Show Main View", "Show Sliced View", "Show Tiled View", "Show Volume View",
                         kToolbarFlexibleSpaceItemIdentifier, "LUTs",
                         kToolbarFlexibleSpaceItemIdentifier, "Renderer Options", "Render Mode"}));
  BasicOpenGLView* view = window.openGLView();
  // Flags 3 has both bits set. Segment 1 clears bit 1 and segment 0 clears bit 2.
  EXPECT_EQ(view->renderFlags(), 3u);
  EXPECT_EQ(view->renderMode(), 0);
  EXPECT_EQ(view->textureSize().z, 6);

  ToolbarItem* options = window.toolbar()->itemWithIdentifier("Renderer Options");
  ASSERT_NE(options, nullptr);
  auto* control = static_cast<SegmentedControl*>(options->view());
  EXPECT_TRUE(control->isSelected(0));
  EXPECT_TRUE(control->isSelected(1));
  control->performClick(1);  // the axes off
  EXPECT_EQ(view->renderFlags(), 2u);
  control->performClick(0);  // the outline off
  EXPECT_EQ(view->renderFlags(), 0u);
  // Segment 2 does not stay selected, and it resets the sideways position.
  control->performClick(2);  // zoom to fit acts as a button
  EXPECT_FALSE(control->isSelected(2));
  EXPECT_EQ(view->camera().posX, 0);

  QComboBox* popUp = window.renderModePopUp();
  ASSERT_NE(popUp, nullptr);
  EXPECT_EQ(popUp->currentText(), "AlphaBlend");
  // Setting the index from code is followed by an explicit call to renderModeChanged. Index 2 is
  // "MinIP" and index 0 is "AlphaBlend".
  popUp->setCurrentIndex(2);
  window.renderModeChanged();
  EXPECT_EQ(view->renderMode(), 2);
  // The item taken out and put back shows the current mode.
  const int at = window.toolbar()->itemIdentifiers().indexOf("Render Mode");
  // While the item is out of the toolbar, the window holds no pop-up.
  window.toolbar()->removeItemAtIndex(at);
  EXPECT_EQ(window.renderModePopUp(), nullptr);
  window.toolbar()->insertItemWithIdentifier("Render Mode", at);
  ASSERT_NE(window.renderModePopUp(), nullptr);
  EXPECT_EQ(window.renderModePopUp()->currentText(), "MinIP");
}

TEST(VolumeViewWindow, RendersTheZStack) {
  TempDir dir;
  FakeApplication app;
  auto doc = OpenDocument(dir, ZStack(), app.environment());
  ASSERT_TRUE(doc);
  VolumeViewWindowController window(*doc);
  // Showing the window gives the view a GL context; without one, renderingReady would not be
  // checked.
  window.showWindow();
  Settle();
  BasicOpenGLView* view = window.openGLView();
  ASSERT_TRUE(view->renderingReady());
  for (const int32_t mode : {0, 1}) {
    view->setRenderMode(mode);
    view->setRenderFlags(0);
    const QImage image = view->grabFramebuffer();
    ASSERT_FALSE(image.isNull());
    int lit = 0;
    // Every second pixel is sampled: at least 50 must show green, and the corner must not.
    for (int y = 0; y < image.height(); y += 2)
      for (int x = 0; x < image.width(); x += 2) lit += qGreen(image.pixel(x, y)) > 20;
    EXPECT_GT(lit, 50) << "mode " << mode;
    EXPECT_EQ(qGreen(image.pixel(1, 1)), 0) << "mode " << mode;
  }
  // Moving the time position and updating shows the stack of the new time
  // point: the image changes.
  const QImage before = view->grabFramebuffer();
  // textureBuilds counts rebuilds, so the test can tell a recoloured texture from a reused one.
  const int32_t builds = view->textureBuilds();
  // A new time point reads other planes, which makes exactly one rebuild.
  doc->moveOnExperimentAxis(0, 1);
  window.updateFromDocument();
  EXPECT_NE(view->grabFramebuffer(), before);
  EXPECT_EQ(view->textureBuilds(), builds + 1);
  // A move along Z, or an update that changes nothing, keeps the texture;
  // a new display LUT colours it again.
  const QImage atTime1 = view->grabFramebuffer();
  // A move along Z and an update that changes nothing both leave the build count unchanged.
  doc->moveOnExperimentAxis(1, 0);
  window.updateFromDocument();
  window.updateFromDocument();
  EXPECT_EQ(view->textureBuilds(), builds + 1);
  // Hiding a channel changes the display LUT, so the texture is coloured again.
  doc->visibleChannels()->Set(1, false);
  window.updateFromDocument();
  EXPECT_EQ(view->textureBuilds(), builds + 2);
  EXPECT_NE(view->grabFramebuffer(), atTime1);
}

TEST(VolumeViewWindow, WheelZoomsWithinLimits) {
  TempDir dir;
  auto doc = OpenDocument(dir, ZStack());
  ASSERT_TRUE(doc);
  VolumeViewWindowController window(*doc);
  BasicOpenGLView* view = window.openGLView();
  SynchroData start;
  // The starting distance of 200 makes the expected positions easy to compute.
  start.set(kSyncVolumePos, std::any(std::vector<double>{0, 0, -200}));
  view->setViewPosition(start);
  const auto wheel = [&](int delta) {
    QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &event);
  };
  // Each notch of 120 divides the distance by 1.08; while zooming, the view is interactive and
  // limited to 500 steps.
  for (int i = 0; i < 10; ++i) wheel(120);
  EXPECT_NEAR(view->camera().posZ, -200 / std::pow(1.08, 10), 1e-9);
  EXPECT_TRUE(view->interactiveMode());
  EXPECT_EQ(view->maxDVRSteps(), 500);
  // The distance is clamped to the range from -750 to -1. Two hundred notches outwards from -1
  // would exceed it many times over.
  for (int i = 0; i < 100; ++i) wheel(120);
  EXPECT_EQ(view->camera().posZ, -1);
  for (int i = 0; i < 200; ++i) wheel(-120);
  EXPECT_EQ(view->camera().posZ, -750);
}

TEST(VolumeViewWindow, RotatingDragTurnsTheVolume) {
  TempDir dir;
  auto doc = OpenDocument(dir, ZStack());
  ASSERT_TRUE(doc);
  VolumeViewWindowController window(*doc);
  window.showWindow();
  Settle();
  BasicOpenGLView* view = window.openGLView();
  const float angle = view->camera().volumeRot[0];
  const auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButton button,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, at, view->mapToGlobal(at), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, modifiers);
    QApplication::sendEvent(view, &event);
  };
  const QPointF centre(view->width() / 2.0, view->height() / 2.0);
  // A plain left drag of 60 pixels rotates the box. Events are processed between the move and the
  // release.
  mouse(QEvent::MouseButtonPress, centre, Qt::LeftButton);
  mouse(QEvent::MouseMove, centre + QPointF(60, 0), Qt::LeftButton);
  QApplication::processEvents();
  mouse(QEvent::MouseButtonRelease, centre + QPointF(60, 0), Qt::LeftButton);
  EXPECT_NE(view->camera().volumeRot[0], angle);
  // Control-left moves the box sideways.
  mouse(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::ControlModifier);
  mouse(QEvent::MouseMove, centre + QPointF(30, 0), Qt::LeftButton, Qt::ControlModifier);
  mouse(QEvent::MouseButtonRelease, centre + QPointF(30, 0), Qt::LeftButton, Qt::ControlModifier);
  EXPECT_GT(view->camera().posX, 0);
}

TEST(VolumeViewWindow, SynchronisationRecords) {
  TempDir dir;
  auto doc = OpenDocument(dir, ZStack());
  ASSERT_TRUE(doc);
  VolumeViewWindowController window(*doc);
  BasicOpenGLView* view = window.openGLView();

  SynchroData mine;
  // The record carries a binary block, a box normalised to 100 across and the default flags of 3.
  window.getViewPosition(mine);
  EXPECT_TRUE(mine.has(kSyncBinary));
  ASSERT_NE(mine.object(kSyncVolumeBoxSize), nullptr);
  const auto box = std::any_cast<std::vector<double>>(*mine.object(kSyncVolumeBoxSize));
  EXPECT_DOUBLE_EQ(box[0], 100);
  EXPECT_EQ(mine.integer(kSyncVolumeFlags), 3);

  // Only new flags: the view changes, the answer is NO.
  SynchroData flags;
  flags.set(kSyncVolumeFlags, 1);
  EXPECT_FALSE(view->setViewPosition(flags));
  EXPECT_EQ(view->renderFlags(), 1u);
  SynchroData mode;
  mode.set(kSyncVolumeMode, 1);
  // A new mode answers true once, then false once it already holds.
  EXPECT_TRUE(window.setViewPosition(mode));
  EXPECT_FALSE(window.setViewPosition(mode));

  // Values another document cannot mean are left out: short arrays, box
  // sizes that are no box, numbers that are not finite, a distance out of
  // range is held in range.
  SynchroData bad;
  // The box with a zero side is ignored, and so is the rotation array of two values. The distance
  // of -5000 is clamped to -750.
  bad.set(kSyncVolumeBoxSize, std::any(std::vector<double>{0, 10, 10}));
  bad.set(kSyncVolumeVolumeRot, std::any(std::vector<float>{30, 1}));
  bad.set(kSyncVolumePos, std::any(std::vector<double>{1, 2, -5000}));
  view->setViewPosition(bad);
  EXPECT_DOUBLE_EQ(view->volumeBoxSizes().x, 100);
  EXPECT_EQ(view->camera().volumeRot[0], 45);
  EXPECT_EQ(view->camera().posZ, -750);
  SynchroData nan;
  // A rotation that is not finite is ignored, so the default of 45 stays.
  nan.set(kSyncVolumeVolumeRot, std::any(std::vector<float>{NAN, 0, 1, 0}));
  view->setViewPosition(nan);
  EXPECT_EQ(view->camera().volumeRot[0], 45);
}

TEST(VolumeViewWindow, SendsToRelatedDocumentsOnlyWhenSynchronised) {
  TempDir dir;
  FakeApplication app;
  auto doc = OpenDocument(dir, ZStack(), app.environment(), "a.nd2");
  ASSERT_TRUE(doc);
  // A second document of the same file, with a fake volume window, receives what the first sends.
  auto other = std::make_unique<HLVDocument>(app.environment());
  ASSERT_TRUE(other->readFromURL(doc->absoluteUrl(), kND2DocumentType, nullptr));
  app.documents.addDocument(other.get());
  auto* receiver = static_cast<kvtest::FakeWindow*>(
      other->addWindowController(std::make_unique<kvtest::FakeWindow>(ViewKind::Volume)));
  VolumeViewWindowController window(*doc);
  BasicOpenGLView* view = window.openGLView();
  const int before = receiver->positionsReceived;
  // Nothing is sent while the application delegate does not synchronise.
  view->setRenderMode(2);
  EXPECT_EQ(receiver->positionsReceived, before);
  app.delegate.synchronize = true;
  view->setRenderMode(1);  // always sent
  EXPECT_EQ(receiver->positionsReceived, before + 1);
  // A view change within 0.1 s of the last send is held back.
  view->viewChanged(false);  // within 0.1 s of the last: not sent
  EXPECT_EQ(receiver->positionsReceived, before + 1);
  // app outlives other, so the document is taken out of its list before other is destroyed.
  app.documents.removeDocument(other.get());
}

}  // namespace
