#pragma once

// The images a window shows while its position moves, drawn in turn into
// two frames whose pixels are kept: a fresh display image at every position
// would be faulted in page by page (and its pages shot down again when
// freed), which costs milliseconds a position. A position is drawn into the
// frame that is not shown, so the image a view paints is never written
// while it is shown, and a frame still held anywhere else (a copy someone
// kept) is never written at all: a new one is made in its place. The
// frames keep the pixel format of the document's images as the Qt layer
// adopts them.

#include <QImage>
#include <cstdint>

class HLVDocument;

class DisplayFrames {
 public:
  // The document's image of seq (with the binary layers when asked):
  // drawn into a frame of the image's size that nothing else holds, or
  // made anew. Null when the plane cannot be read.
  QImage draw(HLVDocument& document, int32_t seq, bool withBinaries);

 private:
  QImage m_frames[2];
  int m_next = 0;  // the frame drawn into next when both are free
};
