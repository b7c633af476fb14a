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
//
// While a loop plays, the next position is drawn ahead into the frame not
// shown on a thread of its own, while the current one is painted; the next
// position change then only takes that frame, provided it is still the
// document's image of the position asked for (any other change, a step
// elsewhere, a LUT edited, the layers switched on, throws it away).

#include <QImage>
#include <cstdint>
#include <memory>

#include "app/document/image_ahead.h"
#include "app/windows/background_task.h"

class HLVDocument;

class DisplayFrames {
 public:
  DisplayFrames() = default;
  // Waits for a frame being drawn ahead.
  ~DisplayFrames();
  DisplayFrames(const DisplayFrames&) = delete;
  DisplayFrames& operator=(const DisplayFrames&) = delete;

  // The document's image of seq (with the binary layers when asked): the
  // frame drawn ahead when it is that image, else drawn into a frame of
  // the image's size that nothing else holds, or made anew. Null when the
  // plane cannot be read.
  QImage draw(HLVDocument& document, int32_t seq, bool withBinaries);
  // Once the image draw gave is shown (and the frame before let go): starts
  // drawing the position playback shows next into the other frame; nothing
  // when no loop plays, the document cannot draw ahead, or the binary
  // layers are shown (they are read through the document's own reader,
  // which serves the main thread alone).
  void drawAhead(HLVDocument& document, bool withBinaries);
  // Waits for a frame being drawn ahead and throws it away.
  void dropAhead();
  // The sequence being (or last) drawn ahead and not yet taken, -1 none.
  int32_t aheadSequenceIndex() const { return m_ahead ? m_ahead->sequenceIndex() : -1; }

 private:
  QImage m_frames[2];
  int m_next = 0;  // the frame drawn into next when both are free
  // The drawing ahead, into m_frames[m_aheadFrame], and whether it drew:
  // the worker has them until it is waited for.
  std::unique_ptr<ImageAhead> m_ahead;
  int m_aheadFrame = 0;
  bool m_aheadDrawn = false;
  BackgroundTask m_worker;  // last: gone (waited for) first
};
