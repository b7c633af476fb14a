/*
 * Implements the thumbnail grid as a QListView in icon mode, backed by a private list model and a
 * cell painter. The model reports the item count cached in the view and the item titles; the
 * painter asks the view for each visible cell's thumbnail. ThumbnailAt makes a thumbnail through
 * the data source only when the cached one's identifier, version or pixel size differs. It stamps
 * each use so that LimitKeptThumbnails can drop the least recently drawn entries. Selection
 * changes pass through SelectionChanged, which may put back a lost selection before the delegate
 * hears of it.
 */
#include "views/image_browser_view.h"

#include <QAbstractListModel>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>

namespace {

// Space around the thumbnail area inside a cell, and between it and the
// title below.
constexpr int kBrowserCellMargin = 8;
// With 8-pixel margins, a 100 x 100 cell and a 16-pixel font, ApplyGrid makes the grid 116 x 136.
constexpr int kBrowserTitleGap = 4;
// The thumbnails of this many screens of cells are kept, and at least this
// many thumbnails.
constexpr size_t kBrowserKeptScreens = 3;
// With the 3 screens of cells, the limit is whichever of these two numbers is larger.
constexpr size_t kBrowserMinKept = 64;

}  // namespace

// The list model: one row per item; its text is the item's title. The
// thumbnails are not part of it: the cell painter asks the browser for
// them, so that only drawn cells make one.
class ImageBrowserView::Model final : public QAbstractListModel {
 public:
  explicit Model(ImageBrowserView& browser) : QAbstractListModel(&browser), m_browser(browser) {}

  int rowCount(const QModelIndex& parent) const override {
    // A flat list: only the invisible root has rows, one per counted item.
    return parent.isValid() ? 0 : m_browser.m_count;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // The tooltip shows the same title as the cell.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return QVariant();
    const ImageBrowserItem* item = m_browser.ItemAt(index.row());
    return item != nullptr ? QVariant(item->imageTitle()) : QVariant();
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }

  // A new count resets the view; the same count only marks every row
  // changed (scroll position and selection stay).
  void Reload(int32_t count) {
    if (count != m_browser.m_count) {
      beginResetModel();
      m_browser.m_count = count;
      // Shrinking drops the thumbnails of removed cells, and growing adds empty ones; the kept
      // count is then recounted from what remains, so that LimitKeptThumbnails starts from a true
      // total.
      m_browser.m_thumbnails.resize(size_t(count));
      m_browser.m_keptThumbnails = size_t(std::count_if(
          m_browser.m_thumbnails.begin(), m_browser.m_thumbnails.end(),
          [](const Thumbnail& t) { return t.made; }));
      endResetModel();
    } else if (count > 0) {
      // Repainting every row makes each visible cell compare its item's version again through
      // ThumbnailAt.
      Q_EMIT dataChanged(index(0), index(count - 1));
    }
  }

 private:
  ImageBrowserView& m_browser;
};

// Draws a cell: the outline of the thumbnail area, the thumbnail fitted in
// it over a soft shadow, the title below; a selected cell is framed and its
// title underlaid in the selection colour.
class ImageBrowserView::CellPainter final : public QStyledItemDelegate {
 public:
  explicit CellPainter(ImageBrowserView& browser)
      : QStyledItemDelegate(&browser), m_browser(browser) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    // Every cell is exactly one grid cell, which the uniform item sizes rely on.
    return m_browser.gridSize();
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const QRect image = m_browser.ImageArea(option.rect);
    // The title row starts just below the thumbnail area and the gap, spans the whole cell width,
    // and is one line tall.
    const QRect title(option.rect.x(), image.bottom() + 1 + kBrowserTitleGap, option.rect.width(),
                      option.fontMetrics.height());
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    painter->save();
    if (selected) {
      painter->setRenderHint(QPainter::Antialiasing);
      painter->setPen(QPen(m_browser.m_selectionColor, 3));
      painter->setBrush(Qt::NoBrush);
      // Pen 3 centred 4.5 pixels outside the thumbnail area, so the frame clears the 1-pixel
      // outline.
      painter->drawRoundedRect(QRectF(image).adjusted(-4.5, -4.5, 4.5, 4.5), 4, 4);
      painter->setRenderHint(QPainter::Antialiasing, false);
    }
    painter->setPen(m_browser.m_outlineColor);
    painter->setBrush(Qt::NoBrush);
    // Shrinking only the top-left by one puts the 1-pixel outline just outside the thumbnail area
    // on all four sides, since drawRect with a 1-pixel pen covers one pixel beyond right() and
    // bottom().
    painter->drawRect(image.adjusted(-1, -1, 0, 0));

    const double ratio = m_browser.devicePixelRatioF();
    // Thumbnails are requested in device pixels: a 100 x 100 area at ratio 2 asks for 200 x 200,
    // so that they stay sharp on high-density screens.
    const QSize pixels(int(std::ceil(image.width() * ratio)), int(std::ceil(image.height() * ratio)));
    if (const Thumbnail* t = m_browser.ThumbnailAt(index.row(), pixels);
        t != nullptr && !t->image.isNull()) {
      // Fitted inside the area with its aspect kept and centred; a 200 x 100 image in a 100 x 100
      // area becomes 100 x 50.
      const QSize fitted = t->image.size().scaled(image.size(), Qt::KeepAspectRatio);
      QRect target(QPoint(), fitted);
      target.moveCenter(image.center());
      // The shadow shows only right of and below the opaque thumbnail.
      const QColor shadow(0, 0, 0, 80);
      painter->fillRect(QRect(target.right() + 1, target.top() + 2, 2, target.height()), shadow);
      painter->fillRect(QRect(target.left() + 2, target.bottom() + 1, target.width() - 2, 2),
                        shadow);
      // Smooth scaling is used only when the image is actually resized.
      if (t->image.size() != fitted) painter->setRenderHint(QPainter::SmoothPixmapTransform);
      painter->drawImage(target, t->image);
    }

    const QString text = option.fontMetrics.elidedText(
        index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, title.width() - 8);
    if (selected) {
      // The underlay is the text's bounding box widened by 6 on each side, drawn as a pill with
      // radius half its height.
      QRect under = option.fontMetrics.boundingRect(text).adjusted(-6, 0, 6, 0);
      under.moveCenter(title.center());
      painter->setRenderHint(QPainter::Antialiasing);
      painter->setPen(Qt::NoPen);
      painter->setBrush(m_browser.m_selectionColor);
      painter->drawRoundedRect(under, under.height() / 2.0, under.height() / 2.0);
    }
    // White text on a dark background or on the selection underlay, black otherwise.
    const bool dark = m_browser.m_backgroundColor.lightness() < 128 || selected;
    painter->setPen(dark ? Qt::white : Qt::black);
    painter->drawText(title, Qt::AlignCenter, text);
    painter->restore();
  }

 private:
  ImageBrowserView& m_browser;
};

ImageBrowserView::ImageBrowserView(QWidget* parent) : QListView(parent) {
  setViewMode(QListView::IconMode);
  setMovement(QListView::Static);
  setFlow(QListView::LeftToRight);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  setUniformItemSizes(true);
  setSpacing(0);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(false);
  setSelectionRectVisible(false);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // The model and the cell painter are parented to the view, which deletes them.
  m_model = new Model(*this);
  setModel(m_model);
  setItemDelegate(new CellPainter(*this));
  // Only the deselected part is passed, since SelectionChanged needs it to put back a selection
  // that became empty.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection&, const QItemSelection& deselected) {
            SelectionChanged(deselected);
          });
  setBackgroundColor(m_backgroundColor);
  // Sized last, once the view's font and settings are in place, since the grid height includes a
  // line of text.
  ApplyGrid();
}

ImageBrowserView::~ImageBrowserView() {
  m_dataSource = nullptr;
  m_delegate = nullptr;
}

void ImageBrowserView::setDataSource(ImageBrowserDataSource* dataSource) {
  m_dataSource = dataSource;
}

void ImageBrowserView::setDelegate(ImageBrowserDelegate* delegate) {
  m_delegate = delegate;
}

// --- settings ---

void ImageBrowserView::setCellSize(const QSizeF& size) {
  m_cellSize = size;
  ApplyGrid();
}

void ImageBrowserView::ApplyGrid() {
  const int width = int(std::ceil(m_cellSize.width())) + 2 * kBrowserCellMargin;
  // The grid rounds the cell up while ImageArea rounds to nearest, so the thumbnail area never
  // overflows its grid cell; a 100.4 cell gives an area of 100 in a grid of 117.
  const int height = int(std::ceil(m_cellSize.height())) + 2 * kBrowserCellMargin +
                     kBrowserTitleGap + fontMetrics().height();
  setGridSize(QSize(width, height));
}

QRect ImageBrowserView::ImageArea(const QRect& cell) const {
  return QRect(cell.x() + kBrowserCellMargin, cell.y() + kBrowserCellMargin,
               int(std::lround(m_cellSize.width())), int(std::lround(m_cellSize.height())));
}

void ImageBrowserView::setAllowsMultipleSelection(bool allows) {
  setSelectionMode(allows ? QAbstractItemView::ExtendedSelection
                          : QAbstractItemView::SingleSelection);
}

bool ImageBrowserView::allowsMultipleSelection() const {
  return selectionMode() != QAbstractItemView::SingleSelection;
}

void ImageBrowserView::setBackgroundColor(const QColor& color) {
  m_backgroundColor = color;
  QPalette colors = palette();
  // Base fills the list's viewport and Window fills the rest of the widget, so both take the
  // background colour.
  colors.setColor(QPalette::Base, color);
  colors.setColor(QPalette::Window, color);
  setPalette(colors);
  viewport()->update();
}

void ImageBrowserView::setCellOutlineColor(const QColor& color) {
  m_outlineColor = color;
  viewport()->update();
}

void ImageBrowserView::setSelectionColor(const QColor& color) {
  m_selectionColor = color;
  viewport()->update();
}

// --- content ---

void ImageBrowserView::reloadData() {
  const int32_t count =
      m_dataSource != nullptr ? std::max(0, m_dataSource->numberOfItemsInImageBrowser(*this)) : 0;
  m_model->Reload(count);
  viewport()->update();
}

std::vector<int32_t> ImageBrowserView::selectionIndexes() const {
  std::vector<int32_t> indexes;
  for (const QModelIndex& index : selectionModel()->selectedIndexes())
    indexes.push_back(index.row());
  // Sorted so the result is ascending whatever order the selection model reports.
  std::sort(indexes.begin(), indexes.end());
  return indexes;
}

void ImageBrowserView::setSelectionIndexes(const std::vector<int32_t>& indexes,
                                           bool byExtendingSelection) {
  QItemSelection selection;
  for (const int32_t i : indexes)
    if (i >= 0 && i < m_count) selection.select(m_model->index(i), m_model->index(i));
  // A replacement that would leave nothing selected is refused when empty selection is not
  // allowed.
  if (selection.isEmpty() && !byExtendingSelection && !m_allowsEmptySelection) return;
  selectionModel()->select(selection, byExtendingSelection
                                          ? QItemSelectionModel::Select
                                          : QItemSelectionModel::ClearAndSelect);
  if (!selection.isEmpty())
    selectionModel()->setCurrentIndex(selection.indexes().front(), QItemSelectionModel::NoUpdate);
}

void ImageBrowserView::scrollIndexToVisible(int32_t index) {
  if (index >= 0 && index < m_count) scrollTo(m_model->index(index), QAbstractItemView::EnsureVisible);
}

QRect ImageBrowserView::itemFrameAtIndex(int32_t index) const {
  return index >= 0 && index < m_count ? visualRect(m_model->index(index)) : QRect();
}

QRect ImageBrowserView::imageFrameAtIndex(int32_t index) const {
  const QRect cell = itemFrameAtIndex(index);
  return cell.isEmpty() ? QRect() : ImageArea(cell);
}

QImage ImageBrowserView::thumbnailAtIndex(int32_t index) const {
  // A cell that keeps no thumbnail holds a null image, so the result is null there as well as out
  // of range.
  return index >= 0 && size_t(index) < m_thumbnails.size() ? m_thumbnails[size_t(index)].image
                                                           : QImage();
}

uint64_t ImageBrowserView::thumbnailVersionAtIndex(int32_t index) const {
  if (index < 0 || size_t(index) >= m_thumbnails.size()) return 0;
  const Thumbnail& t = m_thumbnails[size_t(index)];
  return t.made ? t.version : 0;
}

// --- thumbnails ---

ImageBrowserItem* ImageBrowserView::ItemAt(int32_t index) {
  if (m_dataSource == nullptr || index < 0 || index >= m_count) return nullptr;
  return m_dataSource->imageBrowserItemAtIndex(*this, index);
}

const ImageBrowserView::Thumbnail* ImageBrowserView::ThumbnailAt(int32_t index,
                                                                 const QSize& pixels) {
  const ImageBrowserItem* item = ItemAt(index);
  if (item == nullptr) return nullptr;
  // Grows the cache when a cell lies past its end, so the reference below stays in range.
  if (size_t(index) >= m_thumbnails.size()) m_thumbnails.resize(size_t(index) + 1);
  Thumbnail& t = m_thumbnails[size_t(index)];
  const QString uid = item->imageUID();
  const uint64_t version = item->imageVersion();
  // Every draw stamps a new, never repeated use number, even on a cache hit, which is what makes
  // the eviction order exact.
  t.lastUse = ++m_uses;
  // A change of identifier, version or pixel size, the last from a new cell size or screen
  // density, makes a new image.
  if (t.made && t.uid == uid && t.version == version && t.pixels == pixels) return &t;
  // Counted only when a cell first keeps a thumbnail, not when an existing one is remade.
  if (!t.made) ++m_keptThumbnails;
  t.image = item->imageRepresentation(pixels);
  t.made = true;
  t.uid = uid;
  t.version = version;
  t.pixels = pixels;
  // The thumbnail just made has the newest stamp and the limit is at least 64, so it is never the
  // one dropped, and the returned pointer stays valid.
  LimitKeptThumbnails();
  return &t;
}

void ImageBrowserView::LimitKeptThumbnails() {
  const QSize grid = gridSize();
  const QSize area = viewport()->size();
  // Columns are rounded up and rows get two extra; a 800 x 600 viewport with a 116 x 140 grid
  // gives 7 columns and 6 rows, so 3 screens keep 126 thumbnails.
  const size_t columns = size_t(std::max(1, (area.width() + grid.width() - 1) / std::max(1, grid.width())));
  const size_t rows = size_t(std::max(1, area.height() / std::max(1, grid.height()) + 2));
  const size_t keep = std::max(kBrowserMinKept, kBrowserKeptScreens * columns * rows);
  if (m_keptThumbnails <= keep) return;
  // Drop the thumbnails drawn longest ago down to what is kept.
  std::vector<uint64_t> uses;
  uses.reserve(m_keptThumbnails);
  for (const Thumbnail& t : m_thumbnails)
    if (t.made) uses.push_back(t.lastUse);
  const size_t drop = uses.size() - keep;
  // Puts the drop-th oldest stamp at position drop - 1. Stamps are unique, so clearing all made
  // entries whose stamp is at or below it removes exactly drop of them; 130 kept against a limit
  // of 126 drops the 4 oldest.
  std::nth_element(uses.begin(), uses.begin() + std::ptrdiff_t(drop - 1), uses.end());
  const uint64_t oldest = uses[drop - 1];
  for (Thumbnail& t : m_thumbnails)
    if (t.made && t.lastUse <= oldest) {
      t = Thumbnail();
      --m_keptThumbnails;
    }
}

// --- selection ---

void ImageBrowserView::SelectionChanged(const QItemSelection& deselected) {
  // Ignores the signal raised by its own re-selection below.
  if (m_restoringSelection) return;
  if (!m_allowsEmptySelection && !selectionModel()->hasSelection() && !deselected.isEmpty()) {
    // A click beside the cells or on the selected cell with a modifier
    // would leave nothing selected: the cell stays selected.
    m_restoringSelection = true;
    // Selecting raises selectionChanged again; the flag makes that call return at once, so the
    // delegate is not told of a change that was undone.
    selectionModel()->select(deselected, QItemSelectionModel::Select);
    m_restoringSelection = false;
    return;
  }
  // The delegate hears of every kept change, including those made through setSelectionIndexes.
  if (m_delegate != nullptr) m_delegate->imageBrowserSelectionDidChange(*this);
}
