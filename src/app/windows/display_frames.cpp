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

}  // namespace

QImage DisplayFrames::draw(HLVDocument& document, int32_t seq, bool withBinaries) {
  const InputFileProtocol* file = document.inputFile();
  if (file == nullptr) return QImage();
  const SKvImageAttributes& a = *file->imageAttributes();
  for (int k = 0; k < 2; ++k) {
    QImage& frame = m_frames[(m_next + k) % 2];
    if (!Reusable(frame, a.uiWidth, a.uiHeight)) continue;
    // bits() does not copy a frame that nothing else holds.
    const RgbaPixels pixels{frame.bits(), a.uiWidth, a.uiHeight,
                            static_cast<uint32_t>(frame.bytesPerLine()),
                            frame.format() == QImage::Format_RGB32};
    if (!document.drawImageAtSequenceIndex(seq, withBinaries, pixels)) return QImage();
    m_next = (m_next + k + 1) % 2;
    return frame;
  }
  QImage made = toQImage(document.imageAtSequenceIndex(seq, withBinaries));
  if (made.isNull()) return made;
  m_frames[m_next] = made;
  m_next = (m_next + 1) % 2;
  return made;
}
