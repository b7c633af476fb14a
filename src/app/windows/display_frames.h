#pragma once

// The images a window shows while its position moves, drawn in turn into
// a few frames whose pixels are kept: a fresh display image at every
// position would be faulted in page by page (and its pages shot down again
// when freed), which costs milliseconds a position. A position is drawn
// into a frame that is not shown, so the image a view paints is never
// written while it is shown, and a frame still held anywhere else (a copy
// someone kept) is never written at all: a new one is made in its place.
// The frames keep the pixel format of the document's images as the Qt layer
// adopts them.
//
// While a loop plays, the next positions are drawn ahead into frames not
// shown, each on a thread of its own, while the current one is painted: two
// at once, so that the cores stay busy while one drawing waits for its
// plane. A position change then only takes the frame drawn for it, provided
// it is still the document's image of the position asked for (any other
// change, a step elsewhere, a LUT edited, the layers switched on, throws it
// away). A drawing ahead also reduces its frame to the device pixels the
// view paints it on (bilinear samples), so that painting each frame of
// playback does not smooth the full image on the main thread.

#include <QImage>
#include <QSize>
#include <cstdint>
#include <memory>

#include "app/document/image_ahead.h"
#include "app/windows/background_task.h"

class HLVDocument;

class DisplayFrames {
 public:
  // Positions drawn ahead while a loop plays.
  static constexpr int kAhead = 2;
  // Frames used in turn while playing: the one shown and those drawn ahead.
  static constexpr int kFrames = kAhead + 1;

  DisplayFrames() = default;
  // Waits for the frames being drawn ahead.
  ~DisplayFrames();
  DisplayFrames(const DisplayFrames&) = delete;
  DisplayFrames& operator=(const DisplayFrames&) = delete;

  // The document's image of seq (with the binary layers when asked): the
  // frame drawn ahead when it is that image, else drawn into a frame of
  // the image's size that nothing else holds, or made anew. Null when the
  // plane cannot be read. A non-null reduced gets the image reduced when
  // it was drawn ahead and reduced, else a null image.
  QImage draw(HLVDocument& document, int32_t seq, bool withBinaries, QImage* reduced = nullptr);
  // Once the image draw gave is shown (and the frame before let go): starts
  // drawing the positions playback shows next, each into a frame of its
  // own, and reduced to reducedSize unless that is empty; a drawing under
  // way of a position still foreseen goes on. Nothing when no loop plays, the document cannot draw
  // ahead, or the binary layers are shown (they are read through the document's own reader, which
  // serves the main thread alone).
  void drawAhead(HLVDocument& document, bool withBinaries, QSize reducedSize = QSize());
  // Waits for the frames being drawn ahead and throws them away.
  void dropAhead();
  // The nearest sequence being (or last) drawn ahead and not yet taken, -1
  // none.
  int32_t aheadSequenceIndex() const;

 private:
  // A frame and its reduction, both held by the view while shown.
  struct Frame {
    QImage image;
    QImage reduced;
  };
  // A drawing ahead into m_frames[frame], whether it drew, and whether it
  // reduced: its worker has them until it is waited for.
  struct Drawing {
    std::unique_ptr<ImageAhead> image;
    int frame = 0;
    bool drawn = false;
    bool reduced = false;
    uint64_t started = 0;  // drawings start in the order playback shows them
    BackgroundTask worker;
  };

  // Waits for the drawing and throws it away.
  static void Drop(Drawing& drawing);
  // Whether a drawing under way writes the frame.
  bool DrawnAhead(int frame) const;
  // A frame no drawing ahead writes, of that size and held by no one else
  // when there is one, else made anew; -1 when none can be had.
  int FreeFrame(uint32_t width, uint32_t height);

  Frame m_frames[kFrames];
  uint64_t m_started = 0;      // drawings ahead started
  Drawing m_drawings[kAhead];  // last: gone (waited for) first
};
