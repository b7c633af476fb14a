// The tiled window on a real display: opened by the "Tiles" button, its
// tiles and titles, clicks that move the document after the browser's
// callback, refreshes that redraw the visible thumbnails with the current
// LUT and binary layers, cell sizes, the active loop and its
// synchronisation.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <QMouseEvent>
#include <climits>
#include <string>
#include <vector>

#include "app/application/app_delegate_parts.h"
#include "app/application/qt_platform_services.h"
#include "app/document/hlv_document.h"
#include "app/document/synchro_data.h"
#include "app/windows/nd_control.h"
#include "app/windows/qt_images.h"
#include "metadata/experiment.h"
#include "support/fake_roles.h"
#include "support/window_fixture.h"
#include "views/tiled_view_window_controller.h"

namespace {

using kvtest::DocFileDesc;
using kvtest::GreyDesc;
using kvtest::OpenDocument;
using kvtest::TempDir;

// Documents in an application whose platform makes the real windows, the
// tiled one registered as the application registers it.
struct TiledApplication {
  // DefaultAppDelegateParts is applied to the platform before any document is opened with this
  // environment.
  TiledApplication() { DefaultAppDelegateParts(platform); }
  // The environment holds pointers to this object's members, so it stays valid only while this
  // object lives.
  DocumentEnvironment environment() { return {&documents, &delegate, &platform}; }

  // Members are constructed in declaration order, so all three exist before the constructor body
  // passes the platform on.
  DocumentController documents;
  kvtest::FakeAppDelegate delegate;
  QtPlatformServices platform;
};

// Runs the event loop a fixed 20 times, so that queued work has run before the next check. One
// example is the document move that a tile click posts after the browser's callback.
void Settle() {
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
}

// Draws the browser's visible cells now, as a paint event would.
void Paint(ImageBrowserView& browser) {
  // Grabbing the viewport paints it into a pixmap, which makes the browser fetch and render the
  // thumbnails of the visible cells. The pixmap itself is discarded.
  browser.viewport()->grab();
}

// Returns null when the document has no tiled controller. A second tiled controller is recorded as
// a failure, and the last one found is returned.
TiledViewWindowController* TiledWindowOf(HLVDocument& doc) {
  TiledViewWindowController* found = nullptr;
  for (const auto& controller : doc.windowControllers())
    if (controller->viewKind() == ViewKind::Tiled) {
      EXPECT_EQ(found, nullptr) << "two tiled windows";
      found = dynamic_cast<TiledViewWindowController*>(controller.get());
    }
  return found;
}

// Showing the window may post events, so the loop settles before the controllers are searched.
TiledViewWindowController* ShowTiles(HLVDocument& doc) {
  doc.showTiledView();
  Settle();
  return TiledWindowOf(doc);
}

QString TitleAt(ImageBrowserView& browser, int32_t index) {
  // A cell's title is the model's display data at row index, column 0.
  return browser.model()->index(index, 0).data().toString();
}

// Whether two images have one size and the same colours.
bool SamePixels(const QImage& a, const QImage& b) {
  // Only the first image is checked for null; a null second image fails through the size test.
  // Pixels compare as full ARGB values.
  if (a.isNull() || a.size() != b.size()) return false;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) return false;
  return true;
}

// The cells the browser shows, and those it does not.
void SplitByVisibility(ImageBrowserView& browser, std::vector<int32_t>& shown,
                       std::vector<int32_t>& hidden) {
  // A cell counts as shown if its frame overlaps the viewport even partly. Every index goes into
  // exactly one of the two lists.
  for (int32_t i = 0; i < browser.numberOfItems(); ++i)
    (browser.viewport()->rect().intersects(browser.itemFrameAtIndex(i)) ? shown : hidden)
        .push_back(i);
}

void Click(ImageBrowserView& browser, const QPoint& at,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // Press and release are sent synchronously to the viewport, the release reporting no buttons
  // held, so the browser has handled the whole click when this returns.
  QMouseEvent press(QEvent::MouseButtonPress, at, browser.viewport()->mapToGlobal(at),
                    Qt::LeftButton, Qt::LeftButton, modifiers);
  QApplication::sendEvent(browser.viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, browser.viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::NoButton, modifiers);
  QApplication::sendEvent(browser.viewport(), &release);
}

TEST(TiledViewWindow, TheTilesButtonOpensTheZStackAtItsPosition) {
  TempDir dir;
  TiledApplication app;
  // A single Z-stack of 25 planes. Position 7 should open the tiles with index 7 (title Z(8/25))
  // selected.
  auto doc = OpenDocument(dir, GreyDesc(64, 48, {{KV_EXP_ZSTACK, 25}}), app.environment());
  ASSERT_TRUE(doc);
  doc->makeWindowControllers();
  doc->moveOnExperimentAxis(0, 7);
  auto& main = static_cast<BaseViewWindowController&>(*doc->windowControllers()[0]);
  ToolbarItem* tiles = main.toolbar()->itemWithIdentifier("Show Tiled View");
  ASSERT_NE(tiles, nullptr);
  EXPECT_EQ(tiles->label(), "Tiles");
  tiles->performClick();
  Settle();
  TiledViewWindowController* window = TiledWindowOf(*doc);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->window()->isVisible());
  // A second click brings the same window forward.
  tiles->performClick();
  // The two controllers are the main window and the single tiled window.
  EXPECT_EQ(doc->windowControllers().size(), 2u);

  EXPECT_EQ(window->toolbar()->itemIdentifiers(),
            (QStringList{"Show Main View", "Show Sliced View", "Show Tiled View", "Show Volume View",
                         kToolbarFlexibleSpaceItemIdentifier, "Binaries",
                         kToolbarFlexibleSpaceItemIdentifier, "LUTs",
                         kToolbarFlexibleSpaceItemIdentifier, "Active Loop"}));
  ASSERT_NE(window->activeLoopPopUp(), nullptr);
  // Only the Z-stack loop exists, so the pop-up offers exactly one loop.
  EXPECT_EQ(window->activeLoopPopUp()->count(), 1);
  EXPECT_EQ(window->activeLoopPopUp()->currentText(), "Z-Stack");

  ImageBrowserView& browser = *window->imageBrowserView();
  EXPECT_EQ(window->tilesCount(), 25);
  ASSERT_EQ(browser.numberOfItems(), 25);
  for (int32_t i = 0; i < 25; ++i)
    EXPECT_EQ(TitleAt(browser, i), QString("Z(%1/25)").arg(i + 1));
  EXPECT_EQ(browser.selectionIndexes(), std::vector<int32_t>{7});
  EXPECT_EQ(TitleAt(browser, 7), "Z(8/25)");
  // The selected tile must lie wholly inside the viewport, not merely overlap it.
  EXPECT_TRUE(browser.viewport()->rect().contains(browser.itemFrameAtIndex(7)));
  // The browser's look.
  EXPECT_EQ(browser.backgroundColor(), QColor(103, 103, 103));
  EXPECT_EQ(browser.cellOutlineColor(), QColor(103, 103, 103));
  EXPECT_EQ(browser.selectionColor(), QColor(255, 0, 0));
  EXPECT_FALSE(browser.allowsMultipleSelection());
  EXPECT_FALSE(browser.allowsEmptySelection());
  const QImage drawn = browser.viewport()->grab().toImage();
  // Near the top-left corner, the drawn viewport shows the background grey.
  EXPECT_EQ(drawn.pixelColor(2, 2), QColor(103, 103, 103));
}

TEST(TiledViewWindow, ClickingATileMovesTheActiveLoopAfterTheCallback) {
  TempDir dir;
  TiledApplication app;
  // Time has 3 points and Z has 5. The document is placed at time 2, Z 1 before the tiles open.
  auto doc = OpenDocument(dir, GreyDesc(64, 48, {{KV_EXP_TIME, 3}, {KV_EXP_ZSTACK, 5}}),
                          app.environment());
  ASSERT_TRUE(doc);
  doc->moveOnExperimentAxis(0, 2);
  doc->moveOnExperimentAxis(1, 1);
  TiledViewWindowController* window = ShowTiles(*doc);
  ASSERT_NE(window, nullptr);
  ImageBrowserView& browser = *window->imageBrowserView();
  // The first loop with items is active: the time loop.
  EXPECT_EQ(window->activeLoopIndex(), 0);
  EXPECT_EQ(TitleAt(browser, 0), "T(1/3)");
  EXPECT_EQ(browser.selectionIndexes(), std::vector<int32_t>{2});

  QComboBox* popUp = window->activeLoopPopUp();
  ASSERT_NE(popUp, nullptr);
  ASSERT_EQ(popUp->count(), 2);
  // The pop-up's item data is the loop index, so findData(1) picks the Z-stack. ActiveLoopChanged
  // is called directly, so the switch takes effect now.
  popUp->setCurrentIndex(popUp->findData(1));
  window->ActiveLoopChanged();
  EXPECT_EQ(window->activeLoopIndex(), 1);
  ASSERT_EQ(browser.numberOfItems(), 5);
  EXPECT_EQ(TitleAt(browser, 4), "Z(5/5)");
  // After the switch, the selection follows the Z position 1 set earlier.
  EXPECT_EQ(browser.selectionIndexes(), std::vector<int32_t>{1});
  Settle();

  // The cell is scrolled into view first, so the click's point lands on a visible cell.
  browser.scrollIndexToVisible(3);
  Click(browser, browser.itemFrameAtIndex(3).center());
  EXPECT_EQ(browser.selectionIndexes(), std::vector<int32_t>{3});
  // Not yet: the move waits until the browser's callback has returned.
  EXPECT_EQ(doc->ndControlData().loops[1].loopPos, 1);
  Settle();
  EXPECT_EQ(doc->ndControlData().loops[1].loopPos, 3);
  EXPECT_EQ(doc->ndControlData().loops[0].loopPos, 2);
  // Time is the outer loop: time 2 and Z 3 with 5 Z positions give 2 * 5 + 3 = 13.
  EXPECT_EQ(doc->sequenceIndex(), 2 * 5 + 3);
  EXPECT_EQ(browser.selectionIndexes(), std::vector<int32_t>{3});

  // Never nothing selected: not by a click beside the cells, nor by a
  // modified click on the selected cell.
  const QRect last = browser.itemFrameAtIndex(4);
  // Aims near the viewport's right edge at the height of the last cell, where no cell is expected
  // to lie.
  Click(browser, QPoint(browser.viewport()->width() - 5, last.bottom() - 5));
  Click(browser, browser.itemFrameAtIndex(3).center(), Qt::ControlModifier);
  Settle();
  EXPECT_EQ(browser.selectionIndexes(), std::vector<int32_t>{3});
  // The index stays 13, so neither click moved the document.
  EXPECT_EQ(doc->sequenceIndex(), 13);
}

TEST(TiledViewWindow, ItsOwnSelectionDoesNotMoveTheDocument) {
  TempDir dir;
  TiledApplication app;
  // A single time loop of 6 points, used to check that selection changes made by the document are
  // not sent back to it.
  auto doc = OpenDocument(dir, GreyDesc(64, 48, {{KV_EXP_TIME, 6}}), app.environment());
  ASSERT_TRUE(doc);
  TiledViewWindowController* window = ShowTiles(*doc);
  ASSERT_NE(window, nullptr);
  ImageBrowserView& browser = *window->imageBrowserView();
  // A move of the document selects its tile; nothing moves back.
  doc->moveOnExperimentAxis(0, 2);
  EXPECT_EQ(browser.selectionIndexes(), std::vector<int32_t>{2});
  Settle();
  EXPECT_EQ(doc->sequenceIndex(), 2);
  // The loop position changed behind the document's back: the refresh
  // selects it, and the document is not told (its index stays).
  doc->ndControlData().loops[0].loopPos = 4;
  window->updateFromDocument();
  EXPECT_EQ(browser.selectionIndexes(), std::vector<int32_t>{4});
  Settle();
  EXPECT_EQ(doc->sequenceIndex(), 2);

  // Closing the window ends the document's playback.
  NDControl& bar = *window->ndControlView();
  // Playback is started through the first loop's control, so closing the window has a running
  // timer to stop.
  bar.loopControls()[0].playbackControl->performClick(2);
  ASSERT_NE(bar.playbackTimer(), nullptr);
  window->windowWillClose();
  EXPECT_EQ(bar.playbackTimer(), nullptr);
  // -1 means no loop is playing.
  EXPECT_EQ(doc->ndControlData().playingLoopIdx, -1);
}

TEST(TiledViewWindow, ALutChangeRedrawsTheVisibleThumbnails) {
  // Small planes are drawn whole; large ones at the cell's size. Either
  // way the tile shows the document's own rendering of its plane.
  for (const bool large : {false, true}) {
    SCOPED_TRACE(large ? "large planes" : "small planes");
    TempDir dir;
    TiledApplication app;
    DocFileDesc desc;
    // 300x225 planes are larger than the 200x150 cell, so they are requested as thumbnails at the
    // cell's size. 40x30 planes fit and are drawn whole.
    desc.width = large ? 300 : 40;
    desc.height = large ? 225 : 30;
    desc.channels = {1, 1};
    // Two single-component channels, coloured blue and green, so a LUT change visibly alters the
    // composite.
    desc.colors = {0x0000FF, 0x00FF00};
    desc.loops = {{KV_EXP_TIME, 30}};
    auto doc = OpenDocument(dir, desc, app.environment());
    ASSERT_TRUE(doc);
    TiledViewWindowController* window = ShowTiles(*doc);
    ASSERT_NE(window, nullptr);
    ImageBrowserView& browser = *window->imageBrowserView();
    // The expected tile is the document's own rendering without binary layers: a 200x150 thumbnail
    // for large planes, the full image for small ones.
    const auto rendering = [&](int32_t seq) {
      return toQImage(large ? doc->thumbnailAtSequenceIndex(seq, 200, 150, false)
                            : doc->imageAtSequenceIndex(seq, false));
    };
    Paint(browser);
    std::vector<int32_t> shown, hidden;
    SplitByVisibility(browser, shown, hidden);
    ASSERT_FALSE(shown.empty());
    // 30 tiles do not all fit, so some must be hidden; otherwise the final check on undrawn cells
    // would prove nothing.
    ASSERT_FALSE(hidden.empty());
    std::vector<QImage> before;
    for (const int32_t i : shown) {
      before.push_back(browser.thumbnailAtIndex(i));
      EXPECT_EQ(before.back().size(), large ? QSize(200, 150) : QSize(40, 30));
      EXPECT_TRUE(SamePixels(before.back(), rendering(i))) << "tile " << i;
    }

    const uint64_t version = window->imageBrowserVersion();
    // Enabling LUTs with a source gamma of 2.5 changes every plane's rendering. updateAllViews
    // must then raise the browser version, so the old thumbnails count as stale and are redrawn.
    doc->luts()->setEnabled(true);
    doc->luts()->lutParam()->SetGammaSrc(2.5);
    doc->updateAllViews();
    EXPECT_GT(window->imageBrowserVersion(), version);
    Paint(browser);
    for (size_t k = 0; k < shown.size(); ++k) {
      const int32_t i = shown[k];
      // Each visible tile is redrawn at the new version, matches the new rendering and differs
      // from its old pixels.
      EXPECT_EQ(browser.thumbnailVersionAtIndex(i), window->imageBrowserVersion()) << "tile " << i;
      EXPECT_TRUE(SamePixels(browser.thumbnailAtIndex(i), rendering(i))) << "tile " << i;
      EXPECT_FALSE(SamePixels(browser.thumbnailAtIndex(i), before[k])) << "tile " << i;
    }
    // Cells out of sight were never drawn.
    for (const int32_t i : hidden) EXPECT_EQ(browser.thumbnailVersionAtIndex(i), 0u) << i;
  }
}

TEST(TiledViewWindow, BinaryLayersOnNewThumbnailsWhenShown) {
  TempDir dir;
  TiledApplication app;
  DocFileDesc desc = GreyDesc(40, 30, {{KV_EXP_TIME, 3}});
  kvtest::TextRows block(30, std::string(40, '.'));
  // Rows 5 to 19 get '#' in columns 10 to 29, giving a 20x15 block in each 40x30 frame.
  for (int y = 5; y < 20; ++y) block[size_t(y)].replace(10, 20, std::string(20, '#'));
  // One blue binary layer, with the same block in each of the three time points.
  desc.layers = {{0x0000FF, {block, block, block}}};
  auto doc = OpenDocument(dir, desc, app.environment());
  ASSERT_TRUE(doc);
  TiledViewWindowController* window = ShowTiles(*doc);
  ASSERT_NE(window, nullptr);
  ImageBrowserView& browser = *window->imageBrowserView();
  Paint(browser);
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_TRUE(SamePixels(browser.thumbnailAtIndex(i), toQImage(doc->imageAtSequenceIndex(i, false))));
  // Before this call the tiles matched the plain images. Afterwards the first item must report
  // binary, and each tile must equal the image with layers and differ from the one without.
  window->showBinary();
  ASSERT_NE(window->images()[0], nullptr);
  Paint(browser);
  EXPECT_TRUE(window->images()[0]->binary());
  for (int32_t i = 0; i < 3; ++i) {
    const QImage drawn = browser.thumbnailAtIndex(i);
    EXPECT_TRUE(SamePixels(drawn, toQImage(doc->imageAtSequenceIndex(i, true)))) << i;
    EXPECT_FALSE(SamePixels(drawn, toQImage(doc->imageAtSequenceIndex(i, false)))) << i;
  }
}

TEST(TiledViewWindow, CellSizesOfWideAndTallImages) {
  struct Case {
    uint32_t width, height;
    QSize cell, thumbnail;
  };
  // Each case lists the image size, the expected cell and the expected thumbnail. The cell keeps
  // the image's aspect with its longer side at 200, but the thumbnail is never larger than the
  // image. So 50x25 gets a 200x100 cell and a 50x25 thumbnail.
  for (const Case& c : {Case{400, 200, {200, 100}, {200, 100}}, Case{200, 400, {100, 200}, {100, 200}},
                        Case{300, 300, {200, 200}, {200, 200}}, Case{50, 25, {200, 100}, {50, 25}}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    TempDir dir;
    auto doc = OpenDocument(dir, GreyDesc(c.width, c.height, {{KV_EXP_TIME, 2}}));
    ASSERT_TRUE(doc);
    EXPECT_EQ(TileCellSize(c.width, c.height), QSizeF(c.cell));
    TiledViewWindowController window(*doc);
    window.showWindow();
    Settle();
    ImageBrowserView& browser = *window.imageBrowserView();
    EXPECT_EQ(browser.cellSize(), QSizeF(c.cell));
    EXPECT_EQ(browser.imageFrameAtIndex(0).size(), c.cell);
    // The item frame is at least as wide as the cell, never narrower.
    EXPECT_GE(browser.itemFrameAtIndex(0).width(), c.cell.width());
    Paint(browser);
    EXPECT_EQ(browser.thumbnailAtIndex(0).size(), c.thumbnail);
  }
  // A zero-size image falls back to a 200x200 cell.
  EXPECT_EQ(TileCellSize(0, 0), QSizeF(200, 200));
}

TEST(TiledViewWindow, ActiveLoopTravelsWithTheViewSettings) {
  TempDir dir;
  auto doc = OpenDocument(dir, GreyDesc(64, 48, {{KV_EXP_TIME, 3}, {KV_EXP_ZSTACK, 4}}));
  ASSERT_TRUE(doc);
  TiledViewWindowController window(*doc);
  ImageBrowserView& browser = *window.imageBrowserView();
  SynchroData out;
  window.getViewPosition(out);
  // The binary setting is reported along with the tile loop, which starts at loop 0.
  EXPECT_TRUE(out.has(kSyncBinary));
  EXPECT_EQ(out.integer(kSyncTileLoop), 0);

  // A change of loop alone is not reported, but the tiles follow it.
  SynchroData in;
  in.set(kSyncTileLoop, 1);
  // The result is false even though the tiles switch to the 4 Z positions.
  EXPECT_FALSE(window.setViewPosition(in));
  EXPECT_EQ(window.activeLoopIndex(), 1);
  EXPECT_EQ(window.tilesCount(), 4);
  EXPECT_EQ(browser.numberOfItems(), 4);
  EXPECT_EQ(TitleAt(browser, 0), "Z(1/4)");
  ASSERT_NE(window.activeLoopPopUp(), nullptr);
  EXPECT_EQ(window.activeLoopPopUp()->currentData().toInt(), 1);

  // Loops this document does not have, or without items, are refused.
  doc->ndControlData().loops[0].loopSize = 0;
  for (const int32_t loop : {-1, 0, 2, 99, INT32_MAX}) {
    SynchroData bad;
    bad.set(kSyncTileLoop, loop);
    EXPECT_FALSE(window.setViewPosition(bad));
    EXPECT_EQ(window.activeLoopIndex(), 1) << loop;
    EXPECT_EQ(window.tilesCount(), 4) << loop;
  }
}

TEST(TiledViewWindow, MultipointTilesAndTheirCache) {
  TempDir dir;
  // XY is the outer loop with 3 positions and time the inner loop with 2. The document is placed
  // at time 1.
  auto doc = OpenDocument(dir, GreyDesc(64, 48, {{KV_EXP_XY_POS, 3}, {KV_EXP_TIME, 2}}));
  ASSERT_TRUE(doc);
  doc->moveOnExperimentAxis(1, 1);
  TiledViewWindowController window(*doc);
  ImageBrowserView& browser = *window.imageBrowserView();
  // Tiles are asked for in any order: the last one first.
  ImageBrowserItem* last = window.imageBrowserItemAtIndex(browser, 2);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->imageTitle(), "M(3/3)");
  // The UID is the sequence index 2 * 2 + 1.
  EXPECT_EQ(last->imageUID(), "5");  // XY 2, T 1
  EXPECT_EQ(last->imageVersion(), window.imageBrowserVersion());
  EXPECT_GE(window.images().size(), 3u);
  EXPECT_EQ(window.imageBrowserItemAtIndex(browser, 2), last);  // kept while current
  // Index 3 is one past the three tiles and -1 lies before them, so both give null.
  EXPECT_EQ(window.imageBrowserItemAtIndex(browser, 3), nullptr);
  EXPECT_EQ(window.imageBrowserItemAtIndex(browser, -1), nullptr);
  // Tile 0 is XY 0 at time 1, which is sequence index 1.
  EXPECT_EQ(window.imageBrowserItemAtIndex(browser, 0)->imageUID(), "1");
}

TEST(TiledViewWindow, ADamagedLoopSizeGivesNoMoreTilesThanPlanes) {
  TempDir dir;
  auto doc = OpenDocument(dir, GreyDesc(64, 48, {{KV_EXP_TIME, 5}}));
  ASSERT_TRUE(doc);
  // The loop size is forced to INT32_MAX. The tile count must still be capped at the 5 planes the
  // file holds.
  doc->ndControlData().loops[0].loopSize = INT32_MAX;
  TiledViewWindowController window(*doc);
  EXPECT_EQ(window.tilesCount(), 5);
  EXPECT_EQ(window.imageBrowserView()->numberOfItems(), 5);
}

}  // namespace
