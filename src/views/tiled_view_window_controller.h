#pragma once

// The document's tiled window: every plane along one loop (the active loop:
// time, Z or XY positions) as a grid of titled thumbnails above the loop
// bar. Choosing a tile moves the document along the active loop only, once
// the browser's own selection callback has returned; a move made elsewhere
// selects the matching tile. Every refresh raises the thumbnail version, so
// the visible tiles are drawn again with the current LUT and binary-layer
// setting. The "Active Loop" pop-up picks the loop; "kSyncTileLoop" carries
// it to the tiled windows of related documents.

#include <QComboBox>
#include <QPointer>
#include <QSizeF>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/windows/base_view_window_controller.h"
#include "views/image_browser_view.h"

// The thumbnail area of a tile for an image of width x height: its longer
// side 200 points.
QSizeF TileCellSize(uint32_t width, uint32_t height);

// One tile: the plane of a sequence index, made for one thumbnail version.
class TileImageObject final : public ImageBrowserItem {
 public:
  TileImageObject(HLVDocument& document, int32_t sequenceIndex, uint64_t version, QString title,
                  bool binary);

  QString imageUID() const override;
  uint64_t imageVersion() const override { return m_version; }
  QString imageTitle() const override { return m_title; }
  // The document's rendering of the plane at the cell's size, with the
  // binary layers when the tile was made with them.
  QImage imageRepresentation(const QSize& pixels) const override;

  int32_t sequenceIndex() const { return m_sequenceIndex; }
  bool binary() const { return m_binary; }

 private:
  HLVDocument& m_document;
  int32_t m_sequenceIndex;
  uint64_t m_version;
  QString m_title;
  bool m_binary;
};

class TiledViewWindowController final : public BaseViewWindowController,
                                        public ImageBrowserDataSource,
                                        public ImageBrowserDelegate {
 public:
  // initWithDocument: the window (750 x 500 content) and the browser on
  // the first loop that has items.
  explicit TiledViewWindowController(HLVDocument& document);
  ~TiledViewWindowController() override;

  ViewKind viewKind() const override { return ViewKind::Tiled; }
  // Unless the controller itself is moving the document: a new thumbnail
  // version, the tiles reloaded, the document's position along the active
  // loop selected and scrolled into view.
  void updateFromDocument() override;
  // Takes "kSyncTileLoop" when it names a loop of this document with items.
  // A change of loop alone is not reported as a change.
  bool setViewPosition(const SynchroData& data) override;
  void getViewPosition(SynchroData& data) override;
  void windowWillClose() override;

  // --- toolbar ---
  QStringList toolbarDefaultItemIdentifiers() const override;
  QStringList toolbarAllowedItemIdentifiers() const override;
  std::unique_ptr<ToolbarItem> itemForItemIdentifier(const QString& identifier,
                                                     bool willBeInsertedIntoToolbar) override;
  void toolbarWillAddItem(ToolbarItem& item) override;
  void toolbarDidRemoveItem(ToolbarItem& item) override;

  // --- the browser's data source and delegate ---
  int32_t numberOfItemsInImageBrowser(ImageBrowserView& browser) override;
  ImageBrowserItem* imageBrowserItemAtIndex(ImageBrowserView& browser, int32_t index) override;
  // Defers the move to the run loop (one pending move at a time).
  void imageBrowserSelectionDidChange(ImageBrowserView& browser) override;
  // Moves the document along the active loop to the first selected tile.
  void imageBrowserSelectionChangedSafe();

  // --- actions ---
  // The "Active Loop" pop-up chose a loop.
  void ActiveLoopChanged();

  // --- state (for the tests) ---
  ImageBrowserView* imageBrowserView() const { return m_imageBrowserView; }
  QComboBox* activeLoopPopUp() const { return m_activeLoopPopUp; }
  int32_t activeLoopIndex() const { return m_activeLoopIndex; }
  int32_t tilesCount() const { return m_tilesCount; }
  uint64_t imageBrowserVersion() const { return m_imageBrowserVersion; }
  // The tiles made so far, by index (null where none was asked for).
  const std::vector<std::unique_ptr<TileImageObject>>& images() const { return m_images; }

 private:
  // Whether a loop index names a loop with items.
  bool IsTileLoop(int32_t loop) const;
  void SetActiveLoop(int32_t loop);
  // The document's position along the active loop, within the tiles.
  int32_t ActiveLoopPosition() const;
  void ReloadTiles();
  QString TileTitle(int32_t index) const;

  std::vector<std::unique_ptr<TileImageObject>> m_images;
  uint64_t m_imageBrowserVersion = 1;
  int32_t m_tilesCount = 0;
  int32_t m_activeLoopIndex = -1;
  bool m_selectionLock = false;
  bool m_selectionMovePending = false;
  QPointer<QComboBox> m_activeLoopPopUp;
  ImageBrowserView* m_imageBrowserView = nullptr;  // owned by the content view
};
