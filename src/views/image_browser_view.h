#pragma once

// A grid of titled thumbnails over a data source of items, in the manner of
// an image browser: a Qt list view in icon mode whose cells are drawn here.
// The browser knows nothing of documents. It asks its data source for the
// number of items when it is told to reload, and for an item only when it
// draws that item's cell, so only visible cells cost anything. Each cell
// keeps the thumbnail it drew with the item's identifier and version; an
// item whose identifier or version differs is asked for a new image, at the
// cell's size in device pixels. Selection changes go to the delegate.
//
// Main thread only.

#include <QColor>
#include <QImage>
#include <QItemSelection>
#include <QListView>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class ImageBrowserView;

// One item of the browser; the data source owns it.
class ImageBrowserItem {
 public:
  virtual ~ImageBrowserItem() = default;
  virtual QString imageUID() const = 0;
  virtual uint64_t imageVersion() const = 0;
  virtual QString imageTitle() const = 0;
  // The thumbnail, at most pixels in size (aspect kept); may be null.
  virtual QImage imageRepresentation(const QSize& pixels) const = 0;
};

class ImageBrowserDataSource {
 public:
  virtual int32_t numberOfItemsInImageBrowser(ImageBrowserView& browser) = 0;
  // The item of a cell, held by the data source at least until the next
  // call; null for an index it has no item for.
  virtual ImageBrowserItem* imageBrowserItemAtIndex(ImageBrowserView& browser, int32_t index) = 0;

 protected:
  ~ImageBrowserDataSource() = default;
};

class ImageBrowserDelegate {
 public:
  // The selection has changed, by the user or by the program.
  virtual void imageBrowserSelectionDidChange(ImageBrowserView& browser) = 0;

 protected:
  ~ImageBrowserDelegate() = default;
};

class ImageBrowserView final : public QListView {
 public:
  explicit ImageBrowserView(QWidget* parent = nullptr);
  ~ImageBrowserView() override;

  // Both are borrowed and must outlive the browser or be cleared first.
  void setDataSource(ImageBrowserDataSource* dataSource);
  void setDelegate(ImageBrowserDelegate* delegate);

  // --- settings ---
  // The thumbnail area of a cell in points; the title goes below it.
  void setCellSize(const QSizeF& size);
  QSizeF cellSize() const { return m_cellSize; }
  void setAllowsMultipleSelection(bool allows);
  bool allowsMultipleSelection() const;
  void setAllowsEmptySelection(bool allows) { m_allowsEmptySelection = allows; }
  bool allowsEmptySelection() const { return m_allowsEmptySelection; }
  void setBackgroundColor(const QColor& color);
  QColor backgroundColor() const { return m_backgroundColor; }
  void setCellOutlineColor(const QColor& color);
  QColor cellOutlineColor() const { return m_outlineColor; }
  void setSelectionColor(const QColor& color);
  QColor selectionColor() const { return m_selectionColor; }

  // --- content ---
  // Asks the data source for the number of items again and redraws every
  // visible cell (each checks its item's version); the scroll position
  // stays while the number is unchanged.
  void reloadData();
  int32_t numberOfItems() const { return m_count; }
  // Selected indexes, ascending.
  std::vector<int32_t> selectionIndexes() const;
  void setSelectionIndexes(const std::vector<int32_t>& indexes, bool byExtendingSelection);
  void scrollIndexToVisible(int32_t index);
  // The cell of an index in the view's coordinates (empty for none).
  QRect itemFrameAtIndex(int32_t index) const;
  // The thumbnail area of a cell.
  QRect imageFrameAtIndex(int32_t index) const;
  // What a cell keeps: the thumbnail last drawn in it and the item version
  // it was made for (null and 0 when it keeps none).
  QImage thumbnailAtIndex(int32_t index) const;
  uint64_t thumbnailVersionAtIndex(int32_t index) const;

 private:
  class Model;
  class CellPainter;
  struct Thumbnail {
    bool made = false;
    QString uid;
    uint64_t version = 0;
    QSize pixels;
    QImage image;
    uint64_t lastUse = 0;
  };

  // The thumbnail of a cell by the version rule; null without an item.
  const Thumbnail* ThumbnailAt(int32_t index, const QSize& pixels);
  ImageBrowserItem* ItemAt(int32_t index);
  // The thumbnail area of a cell's rectangle.
  QRect ImageArea(const QRect& cell) const;
  // Keeps the thumbnails of a few screens of cells, dropping those drawn
  // longest ago.
  void LimitKeptThumbnails();
  void ApplyGrid();
  void SelectionChanged(const QItemSelection& deselected);

  Model* m_model = nullptr;  // owned by the view
  ImageBrowserDataSource* m_dataSource = nullptr;
  ImageBrowserDelegate* m_delegate = nullptr;
  QSizeF m_cellSize{100, 100};
  bool m_allowsEmptySelection = true;
  bool m_restoringSelection = false;
  QColor m_backgroundColor{Qt::white};
  QColor m_outlineColor{Qt::lightGray};
  QColor m_selectionColor{Qt::blue};
  int32_t m_count = 0;
  std::vector<Thumbnail> m_thumbnails;  // by cell index
  size_t m_keptThumbnails = 0;
  uint64_t m_uses = 0;
};
