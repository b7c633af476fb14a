/*
 * Shows every plane along one loop as a grid of titled thumbnails, and keeps the browser's
 * selection and the document's position along that loop in step. The constructor picks the first
 * loop with items, builds the browser with this controller as its data source and delegate, then
 * loads the tiles. ReloadTiles raises the thumbnail version, so cached TileImageObjects go stale
 * and are remade on request, and selects the document's position. A user's choice is queued and
 * then applied with moveOnExperimentAxis. m_selectionLock is set while the controller itself
 * changes the selection or moves the document, so those changes cause no further reloads or moves.
 */
#include "views/tiled_view_window_controller.h"

#include <QComboBox>
#include <QMetaObject>
#include <algorithm>

#include "app/document/hlv_document.h"
#include "app/document/sequence_index.h"
#include "app/document/synchro_data.h"
#include "app/widgets/bottom_up_view.h"
#include "app/windows/qt_images.h"

namespace {

// Passed to initWithDocument: a 750 x 500 content area with its origin at (500, 500).
const QRect kTiledContentRect(500, 500, 750, 500);
constexpr double kTileLongerSide = 200;
// Background and cell outline of the browser: device grey 103/255.
const QColor kTileBrowserGrey = QColor::fromRgbF(103 / 255.0f, 103 / 255.0f, 103 / 255.0f, 1.0f);

// What the tiles of a loop type are called: the letter of their titles and
// the loop's name in the pop-up.
struct TileLoopNames {
  const char* letter;
  const char* name;
};

// Loop types other than 1, 2 and 4 get no title letter and are called "Unknown" in the pop-up.
TileLoopNames TileLoopNamesOf(int32_t loopType) {
  switch (loopType) {
    case 1:
      return {"T", "Time"};
    case 2:
      return {"Z", "Z-Stack"};
    case 4:
      return {"M", "Multipoint"};
    default:
      return {"", "Unknown"};
  }
}

}  // namespace

// The aspect ratio is kept with the longer side at 200. For example, 400 x 300 gives 200 x 150 and
// 300 x 600 gives 100 x 200. A square image gives 200 x 200, and a zero dimension gives the 200
// square rather than dividing by zero.
QSizeF TileCellSize(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return QSizeF(kTileLongerSide, kTileLongerSide);
  if (width < height) return QSizeF(kTileLongerSide * width / height, kTileLongerSide);
  return QSizeF(kTileLongerSide, kTileLongerSide * height / width);
}

// --- a tile ---

TileImageObject::TileImageObject(HLVDocument& document, int32_t sequenceIndex, uint64_t version,
                                 QString title, bool binary)
    : m_document(document),
      m_sequenceIndex(sequenceIndex),
      m_version(version),
      m_title(std::move(title)),
      m_binary(binary) {}

// The UID depends only on the sequence index, so a tile remade for a newer version keeps the same
// UID.
QString TileImageObject::imageUID() const {
  return QString::number(m_sequenceIndex);
}

// An empty or negative size returns a null image without asking the document for a thumbnail.
QImage TileImageObject::imageRepresentation(const QSize& pixels) const {
  if (pixels.width() <= 0 || pixels.height() <= 0) return QImage();
  return toQImage(m_document.thumbnailAtSequenceIndex(m_sequenceIndex, uint32_t(pixels.width()),
                                                      uint32_t(pixels.height()), m_binary));
}

// --- the window ---

TiledViewWindowController::TiledViewWindowController(HLVDocument& document)
    : BaseViewWindowController(document) {
  // The first loop with items becomes active before the window is built, so m_tilesCount is set
  // before the browser first asks for items. When no loop has items, the index stays -1 and there
  // are no tiles.
  const std::vector<NDLoopData>& loops = document.ndControlData().loops;
  for (size_t i = 0; i < loops.size(); ++i)
    if (IsTileLoop(int32_t(i))) {
      SetActiveLoop(int32_t(i));
      break;
    }
  initWithDocument(kTiledContentRect);

  const QRectF content = contentView()->bounds();
  // The browser starts at viewBottom() and fills the rest of the content height. The sizable flags
  // make it follow the window when it is resized.
  const double top = viewBottom();
  m_imageBrowserView = new ImageBrowserView;
  m_imageBrowserView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_imageBrowserView->setFrameShape(QFrame::NoFrame);
  const InputFileProtocol* file = document.inputFile();
  // Without an input file, the cells are 200 x 200.
  m_imageBrowserView->setCellSize(
      file != nullptr ? TileCellSize(file->imageAttributes()->uiWidth,
                                     file->imageAttributes()->uiHeight)
                      : TileCellSize(0, 0));
  m_imageBrowserView->setAllowsMultipleSelection(false);
  m_imageBrowserView->setAllowsEmptySelection(false);
  // The background and the cell outlines share one grey, so cells show no border against the
  // background.
  m_imageBrowserView->setBackgroundColor(kTileBrowserGrey);
  m_imageBrowserView->setCellOutlineColor(kTileBrowserGrey);
  m_imageBrowserView->setSelectionColor(QColor(255, 0, 0));
  // The destructor clears both links again.
  m_imageBrowserView->setDataSource(this);
  m_imageBrowserView->setDelegate(this);
  contentView()->addSubview(m_imageBrowserView,
                            QRectF(0, top, content.width(), content.height() - top),
                            BottomUpView::kWidthSizable | BottomUpView::kHeightSizable);
  ReloadTiles();
}

// The browser belongs to the content view. Its delegate and data source are cleared so it keeps no
// pointer back to this controller once the controller is destroyed.
TiledViewWindowController::~TiledViewWindowController() {
  if (m_imageBrowserView != nullptr) {
    m_imageBrowserView->setDelegate(nullptr);
    m_imageBrowserView->setDataSource(nullptr);
  }
}

bool TiledViewWindowController::IsTileLoop(int32_t loop) const {
  const std::vector<NDLoopData>& loops = document().ndControlData().loops;
  // True only for an index inside the loop list whose loopSize is positive. The initial -1 gives
  // false.
  return loop >= 0 && size_t(loop) < loops.size() && loops[size_t(loop)].loopSize > 0;
}

// Callers pass only indices that IsTileLoop accepts; the index itself is not bounds-checked here.
void TiledViewWindowController::SetActiveLoop(int32_t loop) {
  m_activeLoopIndex = loop;
  // A loop cannot have more positions than the file has planes; a damaged
  // loop size that claims more would only make empty tiles by the billion.
  const InputFileProtocol* file = document().inputFile();
  const uint32_t planes = file != nullptr ? file->imageAttributes()->uiSequenceCount : 0;
  // For example, a loop size of 1000000 in a file of 20 planes gives 20 tiles. Without a file,
  // planes is 0 and max(0, 1) limits the count to 1.
  m_tilesCount = int32_t(std::min<int64_t>(
      document().ndControlData().loops[size_t(loop)].loopSize, std::max<uint32_t>(planes, 1)));
  // setCurrentIndex does not emit activated, so updating the pop-up here does not call
  // ActiveLoopChanged again.
  if (m_activeLoopPopUp) m_activeLoopPopUp->setCurrentIndex(m_activeLoopPopUp->findData(loop));
}

int32_t TiledViewWindowController::ActiveLoopPosition() const {
  // The loop position is clamped into the tiles. For example, a loopPos of 25 with 20 tiles
  // selects 19, and a negative position selects 0.
  if (!IsTileLoop(m_activeLoopIndex) || m_tilesCount <= 0) return 0;
  const int32_t position = document().ndControlData().loops[size_t(m_activeLoopIndex)].loopPos;
  return std::clamp(position, 0, m_tilesCount - 1);
}

void TiledViewWindowController::ReloadTiles() {
  if (m_imageBrowserView == nullptr) return;
  // The new version makes every cached tile stale, so imageBrowserItemAtIndex remakes each tile
  // the browser asks for.
  ++m_imageBrowserVersion;
  // The browser's own reaction to the reload and to the selection below
  // must not move the document.
  m_selectionLock = true;
  m_imageBrowserView->reloadData();
  // With no tiles, nothing is selected or scrolled.
  if (m_tilesCount > 0) {
    const int32_t position = ActiveLoopPosition();
    m_imageBrowserView->setSelectionIndexes({position}, false);
    m_imageBrowserView->scrollIndexToVisible(position);
  }
  m_selectionLock = false;
}

void TiledViewWindowController::updateFromDocument() {
  BaseViewWindowController::updateFromDocument();
  // While the controller is moving the document itself, the browser already shows the chosen tile
  // and is not reloaded.
  if (m_selectionLock) return;
  ReloadTiles();
}

// --- synchronisation ---

void TiledViewWindowController::getViewPosition(SynchroData& data) {
  BaseViewWindowController::getViewPosition(data);
  // Adds the active loop to whatever the base class recorded.
  data.set(kSyncTileLoop, m_activeLoopIndex);
}

bool TiledViewWindowController::setViewPosition(const SynchroData& data) {
  // The result comes from the base class alone; a loop change never makes it true.
  const bool changed = BaseViewWindowController::setViewPosition(data);
  if (data.has(kSyncTileLoop)) {
    // Another document's loop index is taken only where this document has
    // a loop with items at that index.
    const int32_t loop = data.integer(kSyncTileLoop);
    if (IsTileLoop(loop) && loop != m_activeLoopIndex) {
      SetActiveLoop(loop);
      // The tiles of the old loop must go even when nothing else changes.
      ReloadTiles();
    }
  }
  return changed;
}

void TiledViewWindowController::windowWillClose() {
  BaseViewWindowController::windowWillClose();
  // Playback stops when the window closes, if the document has an ND control.
  if (NDControlProtocol* control = ndControl()) control->playbackStop();
}

// --- the browser ---

int32_t TiledViewWindowController::numberOfItemsInImageBrowser(ImageBrowserView&) {
  return m_tilesCount;
}

QString TiledViewWindowController::TileTitle(int32_t index) const {
  const NDLoopData& loop = document().ndControlData().loops[size_t(m_activeLoopIndex)];
  // The denominator is the loop's own size, not the clamped tile count. For example, index 0 of a
  // Z-stack loop of size 12 gives "Z(1/12)".
  return QString("%1(%2/%3)").arg(TileLoopNamesOf(loop.loopType).letter).arg(index + 1).arg(loop.loopSize);
}

ImageBrowserItem* TiledViewWindowController::imageBrowserItemAtIndex(ImageBrowserView&,
                                                                     int32_t index) {
  // Returns null for an index outside the tiles or when no loop with items is active.
  if (index < 0 || index >= m_tilesCount || !IsTileLoop(m_activeLoopIndex)) return nullptr;
  const auto at = size_t(index);
  // A cached tile is reused only when it was made for the current version.
  if (at < m_images.size() && m_images[at] && m_images[at]->imageVersion() == m_imageBrowserVersion)
    return m_images[at].get();
  // SequenceIndexOfLoops maps this position along the active loop to the plane's sequence index.
  const int32_t sequenceIndex =
      SequenceIndexOfLoops(document().ndControlData().loops, m_activeLoopIndex, index);
  // The cache grows to the index first: tiles are asked for in any order.
  if (at >= m_images.size()) m_images.resize(at + 1);
  // The binary-layer setting is fixed when the tile is made. A change of that setting reaches the
  // tiles only after a reload raises the version.
  m_images[at] = std::make_unique<TileImageObject>(document(), sequenceIndex, m_imageBrowserVersion,
                                                   TileTitle(index), bShowBinary());
  return m_images[at].get();
}

void TiledViewWindowController::imageBrowserSelectionDidChange(ImageBrowserView& browser) {
  // Selection changes made by ReloadTiles or during the controller's own move are ignored here.
  if (m_selectionLock) return;
  m_selectionLock = true;
  if (!browser.selectionIndexes().empty() && !m_selectionMovePending) {
    // The document moves once the browser's callback has returned; several
    // changes before then make one move, to the selection of that moment.
    m_selectionMovePending = true;
    // The browser is the call's context object, so Qt drops the queued call if the browser is
    // destroyed before it runs.
    QMetaObject::invokeMethod(
        &browser,
        [this] {
          m_selectionMovePending = false;
          imageBrowserSelectionChangedSafe();
        },
        Qt::QueuedConnection);
  }
  m_selectionLock = false;
}

void TiledViewWindowController::imageBrowserSelectionChangedSafe() {
  // The selection is read when the queued call runs, not when the change was reported.
  const std::vector<int32_t> selection = m_imageBrowserView->selectionIndexes();
  if (selection.empty()) return;
  // The lock stops selection callbacks and updateFromDocument calls that arrive during the move
  // from queueing a second move or reloading.
  m_selectionLock = true;
  document().moveOnExperimentAxis(m_activeLoopIndex, selection.front());
  m_selectionLock = false;
}

void TiledViewWindowController::ActiveLoopChanged() {
  if (!m_activeLoopPopUp) return;
  // The item data holds the loop index stored when the pop-up was filled.
  const int32_t loop = m_activeLoopPopUp->currentData().toInt();
  if (!IsTileLoop(loop)) return;
  SetActiveLoop(loop);
  // updateFromDocument reloads the tiles for the new loop, since the lock is not set here.
  updateFromDocument();
  viewChanged();
}

// --- toolbar ---

QStringList TiledViewWindowController::toolbarDefaultItemIdentifiers() const {
  const QString& f = kToolbarFlexibleSpaceItemIdentifier;
  return withViewSwitches({f, kBinariesToolbarItemIdentifier, f, kLUTsToolbarItemIdentifier, f,
                           kActiveLoopToolbarItemIdentifier});
}

QStringList TiledViewWindowController::toolbarAllowedItemIdentifiers() const {
  const QString& f = kToolbarFlexibleSpaceItemIdentifier;
  return withViewSwitches({f, kBinariesToolbarItemIdentifier, f, kLUTsToolbarItemIdentifier,
                           kActiveLoopToolbarItemIdentifier, kToolbarSeparatorItemIdentifier, f,
                           kToolbarSpaceItemIdentifier});
}

std::unique_ptr<ToolbarItem> TiledViewWindowController::itemForItemIdentifier(
    const QString& identifier, bool willBeInserted) {
  if (identifier != kActiveLoopToolbarItemIdentifier)
    return BaseViewWindowController::itemForItemIdentifier(identifier, willBeInserted);
  auto item = MakeItem(identifier, "Active Loop", "Active Loop", "Active Loop");
  auto* popUp = new QComboBox;
  // Loops without items (spectral and unclassified levels) have no tiles.
  const std::vector<NDLoopData>& loops = document().ndControlData().loops;
  for (size_t i = 0; i < loops.size(); ++i)
    if (IsTileLoop(int32_t(i))) popUp->addItem(TileLoopNamesOf(loops[i].loopType).name, int32_t(i));
  popUp->resize(100, 30);
  // activated is emitted only for the user's choice, not for setCurrentIndex.
  QObject::connect(popUp, &QComboBox::activated, popUp, [this] { ActiveLoopChanged(); });
  item->setView(popUp);
  // The pop-up keeps a fixed 100 x 30 size in the toolbar.
  item->setMinSize(popUp->size());
  item->setMaxSize(popUp->size());
  return item;
}

void TiledViewWindowController::toolbarWillAddItem(ToolbarItem& item) {
  if (item.itemIdentifier() == kActiveLoopToolbarItemIdentifier) {
    // The item's view is the combo box made in itemForItemIdentifier. If the active loop has no
    // entry, findData gives -1, which leaves the pop-up with no current entry.
    m_activeLoopPopUp = static_cast<QComboBox*>(item.view());
    m_activeLoopPopUp->setCurrentIndex(m_activeLoopPopUp->findData(m_activeLoopIndex));
  }
  BaseViewWindowController::toolbarWillAddItem(item);
}

void TiledViewWindowController::toolbarDidRemoveItem(ToolbarItem& item) {
  // The QPointer would also become null if the combo box were destroyed.
  if (item.itemIdentifier() == kActiveLoopToolbarItemIdentifier) m_activeLoopPopUp = nullptr;
  BaseViewWindowController::toolbarDidRemoveItem(item);
}
