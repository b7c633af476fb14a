#pragma once

// A scroll view: a clip area showing part of a document view, with
// scrollers drawn over its edges that show themselves only while the
// document is larger than the clip in their direction (so the clip always
// has the scroll view's whole size). The document view's frame and the
// scroll origin are kept here in points from the top-left corner.

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>

class QScrollBar;

class ScrollView : public QWidget {
 public:
  explicit ScrollView(QWidget* parent = nullptr);

  // The document view (the scroll view owns it from then on).
  void setDocumentView(QWidget* view);
  QWidget* documentView() const { return m_document; }
  // The document view's frame; changing it keeps the scroll origin within
  // the new document.
  void setDocumentFrame(const QRectF& frame);
  QRectF documentFrame() const { return m_documentFrame; }
  // The document's frame, at least the clip's size in each direction.
  QRectF documentRect() const;
  // The size of the clip (the whole scroll view).
  QSizeF contentSize() const { return QSizeF(width(), height()); }
  // The part of the document on screen: the scroll origin and the clip size.
  QRectF documentVisibleRect() const;
  QPointF scrollOrigin() const { return m_origin; }
  // Scrolls to the origin, held within the document; runs onBoundsChanged
  // when the origin moves.
  void scrollToPoint(const QPointF& origin);
  // Brings the scrollers in line with the document and the origin.
  void reflectScrolledClipView();

  // Runs after every move of the scroll origin (scrollers, code).
  std::function<void()> onBoundsChanged;

  QScrollBar* horizontalScroller() const { return m_horizontal; }
  QScrollBar* verticalScroller() const { return m_vertical; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointF Clamped(const QPointF& origin) const;
  void PlaceDocument();

  QPointer<QWidget> m_document;
  QRectF m_documentFrame;
  QPointF m_origin;
  QScrollBar* m_horizontal;
  QScrollBar* m_vertical;
  bool m_reflecting = false;
};
