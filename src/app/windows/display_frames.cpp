#include "app/windows/display_frames.h"

#include "app/document/hlv_document.h"
#include "app/windows/qt_images.h"
#include "metadata/image_attributes.h"

namespace {

// A frame that can take the next image: of its size, and held by no one
// else (writing it would change an image someone shows or keeps; Qt would
// copy it first anyway).
bool Reusable(const QImage& frame, uint32_t width, uint32_t height) {
  return !frame.isNull() && frame.isDetached() && uint32_t(frame.width()) == width &&
         uint32_t(frame.height()) == height;
}

// The frame's pixels as the document draws them; bits() does not copy a
// frame that nothing else holds.
RgbaPixels PixelsOf(QImage& frame) {
  return {frame.bits(), uint32_t(frame.width()), uint32_t(frame.height()),
          static_cast<uint32_t>(frame.bytesPerLine()), frame.format() == QImage::Format_RGB32};
}

}  // namespace

DisplayFrames::~DisplayFrames() {
  dropAhead();
}

void DisplayFrames::dropAhead() {
  m_worker.wait();
  m_ahead.reset();
}

QImage DisplayFrames::draw(HLVDocument& document, int32_t seq, bool withBinaries) {
  if (m_ahead != nullptr) {
    m_worker.wait();
    const bool taken = m_aheadDrawn && document.takeImageAhead(*m_ahead, seq, withBinaries);
    m_ahead.reset();
    if (taken) {
      m_next = 1 - m_aheadFrame;
      return m_frames[m_aheadFrame];
    }
  }
  const InputFileProtocol* file = document.inputFile();
  if (file == nullptr) return QImage();
  const SKvImageAttributes& a = *file->imageAttributes();
  for (int k = 0; k < 2; ++k) {
    QImage& frame = m_frames[(m_next + k) % 2];
    if (!Reusable(frame, a.uiWidth, a.uiHeight)) continue;
    if (!document.drawImageAtSequenceIndex(seq, withBinaries, PixelsOf(frame))) return QImage();
    m_next = (m_next + k + 1) % 2;
    return frame;
  }
  QImage made = toQImage(document.imageAtSequenceIndex(seq, withBinaries));
  if (made.isNull()) return made;
  m_frames[m_next] = made;
  m_next = (m_next + 1) % 2;
  return made;
}

void DisplayFrames::drawAhead(HLVDocument& document, bool withBinaries) {
  dropAhead();
  const InputFileProtocol* file = document.inputFile();
  if (file == nullptr || withBinaries) return;
  std::unique_ptr<ImageAhead> ahead = document.imageAheadOfPlayback();
  if (ahead == nullptr) return;
  const SKvImageAttributes& a = *file->imageAttributes();
  // The frame not shown; one still held elsewhere is left to its holder.
  QImage& frame = m_frames[m_next];
  if (!Reusable(frame, a.uiWidth, a.uiHeight))
    frame = QImage(int(a.uiWidth), int(a.uiHeight), QImage::Format_RGB32);
  if (frame.isNull()) return;
  const RgbaPixels pixels = PixelsOf(frame);
  m_ahead = std::move(ahead);
  m_aheadFrame = m_next;
  m_aheadDrawn = false;
  ImageAhead* drawing = m_ahead.get();
  if (!m_worker.run([this, drawing, pixels] { m_aheadDrawn = drawing->draw(pixels); }))
    m_ahead.reset();
}
