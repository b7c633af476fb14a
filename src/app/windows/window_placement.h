#pragma once

// Where a new view window opens. Document windows cascade: each new one
// opens a step (about a title bar) right of and below the last one still
// open, and starts again at the top-left corner of the screen's free area
// when the next step would leave it. A document's other views cascade the
// same way from its main window, one step per window the document has
// already, so no window of a document hides another. Every frame is then
// moved onto the free area; it keeps its size, and a frame larger than the
// area starts at the area's top-left corner.

#include <QPoint>
#include <QRect>

// The offset between cascaded windows, in pixels.
inline constexpr int kWindowCascadeStep = 24;

// The frame's top-left corner steps cascade steps beyond from, for a
// frame of size in the area.
QPoint CascadedWindowCorner(const QPoint& from, int steps, const QSize& size, const QRect& area);

// The frame moved to lie in the area, or to start at its top-left corner
// where the frame is larger.
QRect WindowFrameFittedToArea(const QRect& frame, const QRect& area);
