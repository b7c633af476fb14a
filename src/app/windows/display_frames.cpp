#include "app/windows/display_frames.h"

#include "app/document/hlv_document.h"
#include "imaging/bilinear_reduce.h"
#include "metadata/image_attributes.h"

namespace {

// An image that can take the next drawing: of its size, and held by no one
// else (writing it would change an image someone shows or keeps; Qt would
// copy it first anyway).
bool Reusable(const QImage& image, uint32_t width, uint32_t height) {
  return !image.isNull() && image.isDetached() && uint32_t(image.width()) == width &&
         uint32_t(image.height()) == height;
}

// Whether someone else holds the image: replacing it leaves it to them.
bool HeldElsewhere(const QImage& image) {
  return !image.isNull() && !image.isDetached();
}

// An image that can take the next drawing, made anew when the one there
// cannot; false when none can be had.
bool MakeReusable(QImage& image, int width, int height) {
  if (!Reusable(image, uint32_t(width), uint32_t(height)))
    image = QImage(width, height, QImage::Format_RGB32);
  return !image.isNull();
}

// The image's pixels as the document draws them; bits() does not copy an
// image that nothing else holds.
RgbaPixels PixelsOf(QImage& image) {
  return {image.bits(), uint32_t(image.width()), uint32_t(image.height()),
          static_cast<uint32_t>(image.bytesPerLine()), image.format() == QImage::Format_RGB32};
}

}  // namespace

DisplayFrames::~DisplayFrames() {
  dropAhead();
}

void DisplayFrames::Drop(Drawing& drawing) {
  drawing.worker.wait();
  drawing.image.reset();
}

void DisplayFrames::dropAhead() {
  for (Drawing& drawing : m_drawings) Drop(drawing);
}

int32_t DisplayFrames::aheadSequenceIndex() const {
  const Drawing* nearest = nullptr;
  for (const Drawing& drawing : m_drawings)
    if (drawing.image != nullptr && (nearest == nullptr || drawing.started < nearest->started))
      nearest = &drawing;
  return nearest != nullptr ? nearest->image->sequenceIndex() : -1;
}

bool DisplayFrames::DrawnAhead(int frame) const {
  for (const Drawing& drawing : m_drawings)
    if (drawing.image != nullptr && drawing.frame == frame) return true;
  return false;
}

int DisplayFrames::FreeFrame(uint32_t width, uint32_t height) {
  // A frame to reuse, else one nobody holds (none yet, or of another size),
  // else one whose image is left to its holder.
  int free = -1;
  for (int k = 0; k < kFrames; ++k) {
    if (DrawnAhead(k)) continue;
    if (Reusable(m_frames[k].image, width, height)) return k;
    if (free < 0 || (HeldElsewhere(m_frames[free].image) && !HeldElsewhere(m_frames[k].image)))
      free = k;
  }
  if (free >= 0 && !MakeReusable(m_frames[free].image, int(width), int(height))) return -1;
  return free;
}

QImage DisplayFrames::draw(HLVDocument& document, int32_t seq, bool withBinaries, QImage* reduced) {
  if (reduced != nullptr) *reduced = QImage();
  for (Drawing& drawing : m_drawings) {
    if (drawing.image == nullptr || drawing.image->sequenceIndex() != seq) continue;
    drawing.worker.wait();
    const bool taken = drawing.drawn && document.takeImageAhead(*drawing.image, seq, withBinaries);
    drawing.image.reset();
    if (!taken) break;
    const Frame& frame = m_frames[drawing.frame];
    if (reduced != nullptr && drawing.reduced) *reduced = frame.reduced;
    return frame.image;
  }
  const InputFileProtocol* file = document.inputFile();
  if (file == nullptr) return QImage();
  const SKvImageAttributes& a = *file->imageAttributes();
  const int k = FreeFrame(a.uiWidth, a.uiHeight);
  if (k < 0) return QImage();
  QImage& frame = m_frames[k].image;
  if (!document.drawImageAtSequenceIndex(seq, withBinaries, PixelsOf(frame))) return QImage();
  return frame;
}

void DisplayFrames::drawAhead(HLVDocument& document, bool withBinaries, QSize reducedSize) {
  const InputFileProtocol* file = document.inputFile();
  std::unique_ptr<ImageAhead> wanted[kAhead];
  if (file != nullptr && !withBinaries)
    for (int k = 0; k < kAhead; ++k) wanted[k] = document.imageAheadOfPlayback(uint32_t(k + 1));
  // A drawing of a position still foreseen, drawn as it would be now, goes
  // on; any other is thrown away.
  for (Drawing& drawing : m_drawings) {
    if (drawing.image == nullptr) continue;
    bool foreseen = false;
    for (std::unique_ptr<ImageAhead>& next : wanted)
      if (next != nullptr && next->drawsAs(*drawing.image)) {
        next.reset();
        foreseen = true;
      }
    if (!foreseen) Drop(drawing);
  }
  if (file == nullptr) return;
  const SKvImageAttributes& a = *file->imageAttributes();
  for (std::unique_ptr<ImageAhead>& next : wanted) {
    if (next == nullptr) continue;
    Drawing* idle = nullptr;
    for (Drawing& drawing : m_drawings)
      if (drawing.image == nullptr) idle = &drawing;
    const int frame = idle != nullptr ? FreeFrame(a.uiWidth, a.uiHeight) : -1;
    if (frame < 0) return;
    QImage& reduced = m_frames[frame].reduced;
    const bool reducing =
        !reducedSize.isEmpty() && MakeReusable(reduced, reducedSize.width(), reducedSize.height());
    const RgbaPixels pixels = PixelsOf(m_frames[frame].image);
    const RgbaPixels small = reducing ? PixelsOf(reduced) : RgbaPixels{};
    Drawing& drawing = *idle;
    drawing.image = std::move(next);
    drawing.frame = frame;
    drawing.drawn = drawing.reduced = false;
    drawing.started = ++m_started;
    ImageAhead* image = drawing.image.get();
    if (!drawing.worker.run([&drawing, image, pixels, small] {
          if (small.data == nullptr) {
            drawing.drawn = image->draw(pixels);
            return;
          }
          // Rows are reduced as soon as the conversion has written them.
          kv::detail::BilinearReduction reduction(pixels.data, pixels.bytesPerRow, pixels.width,
                                                  pixels.height, small.data, small.bytesPerRow,
                                                  small.width, small.height);
          const kv::detail::RowsWritten written = [&reduction](size_t first, size_t end) {
            reduction.RowsWritten(first, end);
          };
          drawing.drawn = image->draw(pixels, &written);
          if (!drawing.drawn || !reduction.ok()) return;
          reduction.Finish();
          drawing.reduced = true;
        }))
      drawing.image.reset();
  }
}
