/*
 * Renders planes into 32-bit display pixels through the view LUT, with the binary layers
 * optionally blended over them, and makes thumbnails and read-ahead images for playback.
 * imageAtSequenceIndex allocates a full-size buffer and fills it through drawImageAtSequenceIndex,
 * which checks the target against Conversion, reads the plane, converts it and then draws the
 * binaries. Thumbnails resample the plane first, then convert it and draw the binaries at plane
 * size, reduced to the thumbnail. imageAheadOfPlayback packages the next played plane with a lent
 * LUT and its generation, and takeImageAhead accepts such an image only while those still match.
 * VisitLayers loads each layer's RLE data, which is then painted into a picture or a bit mask.
 */
#include <algorithm>
#include <cstring>
#include <new>

#include "app/document/hlv_document.h"
#include "base/byte_array.h"
#include "base/result_codes.h"
#include "imaging/bin_buf.h"
#include "imaging/pic_buf.h"
#include "imaging/pic_buf_ops.h"
#include "imaging/resample.h"
#include "nd2/binary_metadata.h"
#include "nd2/image_file.h"
#include "nd2/rle_bin.h"
#include "nd2/rle_bin_paint.h"
#include "nd2/rle_bin_record.h"

namespace {

// Opacity of the binary layers drawn over the image.
constexpr double kOverlayOpacity = 0.7;

// Owners of the library records used while painting layers.
struct LayerSet : SKvRleBin {
  // The constructor sizes the set to the plane so that every layer loaded into it has the image's
  // dimensions. The destructor frees it on every return path.
  LayerSet(uint32_t width, uint32_t height) {
    KV_RleBinInit(this, 0, true);
    KV_RleBinSetSize(this, width, height);
  }
  ~LayerSet() { KV_RleBinFree(this); }
};

struct Picture : SKvPicBuf {
  Picture() { KV_PicBufInit(this); }
  ~Picture() { KV_PicBufFree(this); }
};

struct BitMask : SKvBinBuf {
  BitMask() { KV_BinBufInit(this); }
  ~BitMask() { KV_BinBufFree(this); }
};

// Draws the overlay (32-bit pixels 0xAABBGGRR, premultiplied) over the
// image with the source-over operation at the overlay opacity.
void DrawOverlay(const RgbaPixels& image, const SKvPicBuf& overlay) {
  // Overlay bytes 0 to 2 hold red, green and blue. In a blue-first image, red sits at byte 2, so c
  // maps to 2 - c.
  const int red = image.blueFirst ? 2 : 0;  // byte of red in an image pixel
  for (uint32_t y = 0; y < image.height; ++y) {
    const auto* src =
        static_cast<const uint8_t*>(overlay.pData) + uint64_t{y} * overlay.uiWidthBytes;
    uint8_t* dst = image.data + uint64_t{y} * image.bytesPerRow;
    for (uint32_t x = 0; x < image.width; ++x, src += 4, dst += 4) {
      // Fully transparent overlay pixels leave the image untouched.
      if (src[3] == 0) continue;
      // Because the source is premultiplied, the result is src * 0.7 + d * keep. At alpha 255,
      // keep is 0.3, so source 200 over 100 gives 140 + 30 + 0.5, which is 170.
      const double keep = 1.0 - kOverlayOpacity * src[3] / 255.0;
      for (int c = 0; c < 3; ++c) {
        uint8_t& d = dst[red == 0 ? c : 2 - c];
        d = static_cast<uint8_t>(src[c] * kOverlayOpacity + d * keep + 0.5);
      }
    }
  }
}

// Thumbnails: integer planes are area-averaged (KV_Resample mode 5), float
// planes, which have no area average, take the triangle filter.
constexpr uint32_t kThumbnailAreaAverage = 5;
// These values are KV_Resample and KV_FloatResample mode numbers.
constexpr uint32_t kThumbnailFloatFilter = 3;

// Draws the binary layers of seq (a plane of width x height) over the
// image; a smaller image gets the layers area-averaged to its size (their
// pixels are premultiplied, so the average is the reduced overlay).
void DrawBinariesOver(HLVDocument& document, int32_t seq, uint32_t width, uint32_t height,
                      const RgbaPixels& image) {
  Picture overlay;
  if (KV_PicBufAlloc(&overlay, width, height, 0, 32, 1, true) != KV_OK) return;
  // Every layer is painted into this plane-sized picture; its result is not checked.
  document.binariesAtSeqenceIndex(seq, &overlay);
  if (image.width == width && image.height == height) {
    DrawOverlay(image, overlay);
    return;
  }
  Picture reduced;
  // The reduced overlay has image size with 4 components of 8 bits, as in the KV_Resample call
  // below. If the resample fails, no overlay is drawn.
  if (KV_PicBufAlloc(&reduced, image.width, image.height, 0, 32, 1, false) != KV_OK) return;
  if (KV_Resample(reduced.pData, 4, reduced.uiWidthBytes, 8, image.width, image.height,
                  overlay.pData, overlay.uiWidthBytes, width, height, 0, 0, width, height,
                  kThumbnailAreaAverage) == KV_OK)
    DrawOverlay(image, reduced);
}

// Loads, for each binary layer with data for sequence seq, its objects
// into set and hands them with the layer to visit. A layer whose blob is
// missing or damaged is skipped.
template <class Visit>
void VisitLayers(InputFileProtocol& file, uint32_t seq, SKvRleBin& set, Visit visit) {
  CKvBinaryMetadata& layers = *file.binaryMetadata();
  for (uint32_t i = 0; i < layers.GetCount(); ++i) {
    // Each layer's data are looked up by its file tag for this sequence. The blob starts with a
    // capacity of 1024 bytes.
    const SKvBinaryItem* item = layers.GetItem(i);
    CKvByteArray blob(1024);
    if (file.inputFileCore()->GetCustomDataSeq(item->strFileTag.GetString(), seq, &blob) == KV_OK &&
        KV_RleBinFromZip(&set, 0, static_cast<const uint8_t*>(blob.GetData()), blob.GetSize()) ==
            KV_OK)
      visit(*item);
  }
}

}  // namespace

RgbaImage HLVDocument::imageAtSequenceIndex(int32_t seq, bool withBinaries) {
  RgbaImage image;
  if (m_inputFile == nullptr || m_luts == nullptr) return image;
  const SKvImageAttributes& a = *m_inputFile->imageAttributes();
  // Rows hold 4 bytes per pixel aligned to 4; a width too large for a row gives 0.
  const uint32_t rowBytes = KV_GetWidthBytes(a.uiWidth, 8, 4, 4);
  if (rowBytes == 0) return image;
  // nothrow makes a failed allocation leave the pointer null, which the check below turns into an
  // empty image.
  image.pixels.reset(new (std::nothrow) uint8_t[uint64_t{rowBytes} * a.uiHeight]);
  image.width = a.uiWidth;
  image.height = a.uiHeight;
  image.bytesPerRow = rowBytes;
  image.blueFirst = true;
  // Any failure returns an empty image rather than a partly drawn one.
  if (image.pixels == nullptr || !drawImageAtSequenceIndex(seq, withBinaries, image.view()))
    return RgbaImage();
  return image;
}

DisplayConversion HLVDocument::Conversion() const {
  // m_inputFile is dereferenced without a check; each caller here checks it first.
  const SKvImageAttributes& a = *m_inputFile->imageAttributes();
  DisplayConversion c;
  c.width = a.uiWidth;
  c.height = a.uiHeight;
  c.planeBytesPerRow = a.uiWidthBytes;
  c.components = a.uiComp;
  c.significantBits = a.uiBpcSignificant;
  c.isFloat = isFloat();
  // The float range comes from the last float histogram.
  c.min = m_fPicMin;
  c.max = m_fPicMax;
  return c;
}

bool HLVDocument::drawImageAtSequenceIndex(int32_t seq, bool withBinaries,
                                           const RgbaPixels& into) {
  if (m_inputFile == nullptr || m_luts == nullptr) return false;
  const DisplayConversion conversion = Conversion();
  // A target that does not match the plane's conversion is refused before any reading.
  if (!conversion.fits(into)) return false;
  const uint8_t* plane = ReadPlane(seq);
  if (plane == nullptr) return false;
  conversion.run(plane, m_luts->viewLutData(), into);
  if (withBinaries) DrawBinariesOver(*this, seq, conversion.width, conversion.height, into);
  return true;
}

std::unique_ptr<ImageAhead> HLVDocument::imageAheadOfPlayback(uint32_t steps) {
  // No image is prepared ahead for float data, for continuous auto contrast (which changes the LUT
  // for every plane), without a read-ahead, or for zero steps.
  if (m_inputFile == nullptr || m_luts == nullptr || m_readAhead == nullptr || isFloat() ||
      m_luts->autoContrastContinuous() || steps == 0)
    return nullptr;
  const int32_t next = PlayedSequenceIndex(steps);
  // A step round the whole loop would draw the position shown again.
  if (next < 0 ||
      int64_t{steps} >= m_ndControlData.loops[size_t(m_ndControlData.playingLoopIdx)].loopSize)
    return nullptr;
  // The ahead image keeps a share of the LUT; the generation lets takeImageAhead notice later LUT
  // changes.
  std::shared_ptr<const SKvLut> lut = m_luts->lendViewLutData();
  return std::make_unique<ImageAhead>(next, m_readAhead, std::move(lut),
                                      m_luts->viewLutGeneration(), Conversion());
}

bool HLVDocument::takeImageAhead(const ImageAhead& ahead, int32_t seq, bool withBinaries) {
  // Binaries are never drawn ahead, and the sequence must be the one prepared.
  if (m_inputFile == nullptr || m_luts == nullptr || withBinaries || seq != ahead.sequenceIndex())
    return false;
  const bool asStored = m_luts->viewLutData() == nullptr;
  // The ahead image counts only if it was drawn with the same LUT state, generation and
  // conversion.
  if (!ahead.drawnWith(asStored, m_luts->viewLutGeneration(), Conversion())) return false;
  // While playback goes on, the plane is taken from the read-ahead as if
  // the document had drawn it, and the read-ahead moves on.
  if (m_readAhead != nullptr) ReadPlane(seq);
  // true tells the caller to use the ahead image's pixels.
  return true;
}

RgbaImage HLVDocument::thumbnailAtSequenceIndex(int32_t seq, uint32_t maxWidth,
                                                uint32_t maxHeight, bool withBinaries) {
  if (m_inputFile == nullptr || m_luts == nullptr || maxWidth == 0 || maxHeight == 0)
    return RgbaImage();
  const SKvImageAttributes& a = *m_inputFile->imageAttributes();
  if (a.uiWidth == 0 || a.uiHeight == 0 || a.uiComp == 0) return RgbaImage();
  // The scale never exceeds 1. A 2000 x 1000 plane into 200 x 200 gives min(1, 0.1, 0.2) = 0.1,
  // which yields 200 x 100.
  const double scale = std::min({1.0, double(maxWidth) / a.uiWidth, double(maxHeight) / a.uiHeight});
  // Rounding may reach 0 for very narrow images, so the result is held between 1 and the maximum.
  const uint32_t w = std::clamp<uint32_t>(uint32_t(a.uiWidth * scale + 0.5), 1, maxWidth);
  const uint32_t h = std::clamp<uint32_t>(uint32_t(a.uiHeight * scale + 0.5), 1, maxHeight);
  // When no reduction is needed, the full-size image is returned.
  if (w >= a.uiWidth && h >= a.uiHeight) return imageAtSequenceIndex(seq, withBinaries);

  const uint32_t sampleBits = isFloat() ? 32 : a.uiBpcInMemory;
  // Only 8-, 16- and 32-bit samples are resampled here.
  if (sampleBits != 8 && sampleBits != 16 && sampleBits != 32) return RgbaImage();
  const uint32_t reducedRowBytes = KV_GetWidthBytes(w, sampleBits, a.uiComp, 4);
  const uint32_t rowBytes = KV_GetWidthBytes(w, 8, 4, 4);
  if (reducedRowBytes == 0 || rowBytes == 0) return RgbaImage();
  std::unique_ptr<uint8_t[]> reduced(new (std::nothrow) uint8_t[uint64_t{reducedRowBytes} * h]);
  RgbaImage image;
  image.pixels.reset(new (std::nothrow) uint8_t[uint64_t{rowBytes} * h]);
  // The plane is read only once both buffers exist.
  const uint8_t* plane = reduced && image.pixels ? ReadPlane(seq) : nullptr;
  if (plane == nullptr) return RgbaImage();
  const int rc =
      isFloat()
          ? KV_FloatResample(reinterpret_cast<float*>(reduced.get()), a.uiComp, reducedRowBytes, w,
                             h, reinterpret_cast<const float*>(plane), a.uiWidthBytes, a.uiHeight,
                             0, 0, a.uiWidth, a.uiHeight, kThumbnailFloatFilter)
          : KV_Resample(reduced.get(), a.uiComp, reducedRowBytes, sampleBits, w, h, plane,
                        a.uiWidthBytes, a.uiWidth, a.uiHeight, 0, 0, a.uiWidth, a.uiHeight,
                        kThumbnailAreaAverage);
  if (rc != KV_OK) return RgbaImage();
  image.width = w;
  image.height = h;
  image.bytesPerRow = rowBytes;
  image.blueFirst = true;
  // The reduced buffer is converted with the same LUT and float range as the full image.
  SimpleLUTs::convertBufferToDisplayPixels(
      reduced.get(), image.pixels.get(), static_cast<int32_t>(w), static_cast<int32_t>(h),
      static_cast<int32_t>(reducedRowBytes), static_cast<int32_t>(rowBytes),
      static_cast<int32_t>(a.uiComp), a.uiBpcSignificant, isFloat(), m_fPicMin, m_fPicMax,
      m_luts->viewLutData());
  // The binaries are drawn from plane-size layers, which DrawBinariesOver area-averages down to w
  // x h.
  if (withBinaries) DrawBinariesOver(*this, seq, a.uiWidth, a.uiHeight, image.view());
  return image;
}

bool HLVDocument::binariesAtSeqenceIndex(int32_t seq, SKvPicBuf* toPicture) {
  if (toPicture == nullptr) return false;
  // Having nothing to draw counts as success; only a null target gives false.
  if (m_inputFile == nullptr || seq < 0) return true;
  const SKvImageAttributes& a = *m_inputFile->imageAttributes();
  LayerSet set(a.uiWidth, a.uiHeight);
  Picture layer;
  if (KV_PicBufAlloc(&layer, a.uiWidth, a.uiHeight, 0, 32, 1, false) != KV_OK) return true;
  VisitLayers(*m_inputFile, static_cast<uint32_t>(seq), set, [&](const SKvBinaryItem& item) {
    // Each layer is painted opaque in its colour and ORed into the target, so overlapping layers
    // combine bitwise.
    if (KV_RleBinPaintPicBuf(&layer, &set, 0xFF000000u | item.uiColor) == KV_OK)
      KV_PicBufOr(toPicture, &layer);
  });
  return true;
}

bool HLVDocument::binariesAtSeqenceIndexPaint(int32_t seq, SKvPicBuf* paintToPicture) {
  if (paintToPicture == nullptr) return false;
  if (m_inputFile == nullptr || seq < 0) return true;
  const SKvImageAttributes& a = *m_inputFile->imageAttributes();
  LayerSet set(a.uiWidth, a.uiHeight);
  BitMask mask;
  // The mask takes the target's size, not the plane's.
  if (KV_BinBufAlloc(&mask, paintToPicture->uiWidth, paintToPicture->uiHeight, 0, true) != KV_OK)
    return true;
  VisitLayers(*m_inputFile, static_cast<uint32_t>(seq), set, [&](const SKvBinaryItem& item) {
    // Each layer's pixels are painted into the target in the layer's colour.
    if (KV_RleBinPaintBitMask(&mask, &set) == KV_OK)
      KV_PicBufPaintBinary(paintToPicture, &mask, item.uiColor);
  });
  return true;
}
