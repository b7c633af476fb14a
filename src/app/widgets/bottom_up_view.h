#pragma once

// A view whose subviews are framed from its bottom-left corner, y growing
// upwards, and follow its size by autoresizing rules: the layout the view
// windows are written in. A subview keeps its frame (in points, from the
// bottom) until it is set again or the rules move it; Qt's own geometry
// (from the top) is derived from it whenever this view or the frame
// changes.

#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <vector>

class BottomUpView : public QWidget {
 public:
  // Which parts of a subview's frame take up a change of this view's size;
  // none: the left and bottom margins and the size stay.
  enum Autoresizing : unsigned {
    kNotSizable = 0,
    kMinXMargin = 1,      // the left margin grows
    kWidthSizable = 2,    // the width grows
    kMaxXMargin = 4,      // the right margin grows
    kMinYMargin = 8,      // the bottom margin grows
    kHeightSizable = 16,  // the height grows
    kMaxYMargin = 32,     // the top margin grows
  };

  explicit BottomUpView(QWidget* parent = nullptr);

  // Makes view a subview (re-parenting it) with the frame and rules.
  void addSubview(QWidget* view, const QRectF& frame, unsigned autoresizing = kNotSizable);
  // Takes view out of this view's layout and hides it; the caller keeps it.
  void removeSubview(QWidget* view);
  bool hasSubview(const QWidget* view) const;
  void setFrame(QWidget* view, const QRectF& frame);
  // The subview's frame from the bottom; an empty rectangle for a view that
  // is not a subview.
  QRectF frameOf(const QWidget* view) const;
  QRectF bounds() const { return QRectF(0, 0, width(), height()); }

  // Sets a view's size keeping its origin from the bottom when its parent
  // is a bottom-up view; otherwise resizes it.
  static void setFrameSize(QWidget* view, const QSizeF& size);

  // Called after each resize of this view, once the rules have moved the
  // subviews.
  std::function<void(const QSize& previous)> onResize;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Subview {
    QPointer<QWidget> view;
    QRectF frame;
    unsigned autoresizing = kNotSizable;
  };
  Subview* Find(const QWidget* view);
  const Subview* Find(const QWidget* view) const;
  void Place(const Subview& subview);

  std::vector<Subview> m_subviews;
};
