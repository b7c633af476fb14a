/*
 * Turns the planes of one loop of the document's input file into three RGBA views: XY, ZY (Z x Y,
 * one column per plane) and XZ (X x Z, one row per plane). The views are either slices through the
 * selected x, y and z, or Max or Min projections along the loop. createImages drives each build in
 * order: Configure takes the file's geometry and drops cached data when it changes, and KeepPlanes
 * may hold the whole loop in one block for slices. Plane then reads planes on demand and notes in
 * m_readable whether the file gave each. BuildSlices or BuildProjection point m_shown at samples,
 * Render converts them through the LUT, and views of unreadable planes are blackened last.
 */
#include "views/sliced_images.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <sys/mman.h>

#include "app/document/hlv_document.h"
#include "app/document/sequence_index.h"
#include "base/result_codes.h"

namespace sliced_images {

// Float filler for the pixels of planes the file cannot give; KeepBand writes it into every float
// component of its empty pixel.
const float kNoNumber = std::numeric_limits<float>::quiet_NaN();

// Opaque black over a rectangle of the image.
void Blacken(RgbaImage& image, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  // Both loops clip to the image, so a rectangle reaching past the right or bottom edge is cut
  // there.
  if (image.isNull()) return;
  for (uint32_t row = y; row < y + height && row < image.height; ++row) {
    uint8_t* out = image.pixels.get() + uint64_t{row} * image.bytesPerRow + uint64_t{x} * 4;
    for (uint32_t i = 0; i < width && x + i < image.width; ++i, out += 4) {
      out[0] = out[1] = out[2] = 0;
      out[3] = 255;
    }
  }
}

// n pixels from src, srcStep bytes apart (0: one pixel again and again),
// to dst, dstStep bytes apart; the pixel size known at compile time where
// it is common.
template <uint32_t kBytes>
void CopyPixelsOf(uint8_t* dst, uint64_t dstStep, const uint8_t* src, uint64_t srcStep, uint32_t n,
                  uint32_t pixelBytes) {
  // With kBytes fixed, each memcpy has a constant length; kBytes 0 is the generic path that uses
  // pixelBytes.
  const uint32_t bytes = kBytes != 0 ? kBytes : pixelBytes;
  for (uint32_t i = 0; i < n; ++i) std::memcpy(dst + i * dstStep, src + i * srcStep, bytes);
}

void CopyPixels(uint8_t* dst, uint64_t dstStep, const uint8_t* src, uint64_t srcStep, uint32_t n,
                uint32_t pixelBytes) {
  // One 8-bit, two 8-bit or one 16-bit, or four-byte pixels take fixed copies; a 3-component 8-bit
  // pixel (3 bytes) takes the generic one.
  switch (pixelBytes) {
    case 1:
      return CopyPixelsOf<1>(dst, dstStep, src, srcStep, n, pixelBytes);
    case 2:
      return CopyPixelsOf<2>(dst, dstStep, src, srcStep, n, pixelBytes);
    case 4:
      return CopyPixelsOf<4>(dst, dstStep, src, srcStep, n, pixelBytes);
    default:
      return CopyPixelsOf<0>(dst, dstStep, src, srcStep, n, pixelBytes);
  }
}

// A block for the loop's planes. The side images read a sample from every
// row of every plane, all over the block: in huge pages (where the system
// gives them) that walk costs a few page-table misses instead of one per
// row.
uint8_t* AllocPlanes(uint64_t bytes) {
  constexpr uint64_t kHugePage = uint64_t{2} << 20;
  // Rounded up to whole 2 MiB pages, since aligned_alloc takes a size that is a multiple of the
  // alignment: 5 MiB becomes 6 MiB.
  const uint64_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  // A rounded size below bytes means the sum wrapped; above SIZE_MAX it cannot be passed as a
  // size_t.
  if (rounded < bytes || rounded > SIZE_MAX) return nullptr;
  void* block = std::aligned_alloc(kHugePage, rounded);
#ifdef MADV_HUGEPAGE
  // madvise is only advice: its result is ignored and the block is usable either way.
  if (block != nullptr) madvise(block, rounded, MADV_HUGEPAGE);
#endif
  return static_cast<uint8_t*>(block);
}

}  // namespace sliced_images

// Releases blocks from AllocPlanes; std::free is what matches aligned_alloc.
void SlicedImageSource::FreeBlock::operator()(uint8_t* block) const {
  std::free(block);
}

// The loop's size clamped to the file's frame count, e.g. a loop of 120 over 100 frames gives 100;
// 0 with no file or an index out of range.
int32_t SlicedLoopPlanes(HLVDocument& document, int32_t loopIndex) {
  const InputFileProtocol* file = document.inputFile();
  const std::vector<NDLoopData>& loops = document.ndControlData().loops;
  if (file == nullptr || loopIndex < 0 || size_t(loopIndex) >= loops.size()) return 0;
  const int64_t frames = file->imageAttributes()->uiSequenceCount;
  return static_cast<int32_t>(std::clamp<int64_t>(loops[size_t(loopIndex)].loopSize, 0, frames));
}

SlicedImageSource::SlicedImageSource(HLVDocument& document, uint64_t planeCacheLimit)
    : m_document(document), m_cacheLimit(planeCacheLimit) {}

SlicedImageSource::~SlicedImageSource() = default;

// NaN never counts, so a range fed only NaN keeps any false; the first number sets both bounds.
void SlicedImageSource::Range::Add(float v) {
  if (std::isnan(v)) return;
  if (!any) {
    lo = hi = v;
    any = true;
  } else {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
}

bool SlicedImageSource::Configure() {
  const InputFileProtocol* file = m_document.inputFile();
  if (file == nullptr) return false;
  const SKvImageAttributes& a = *file->imageAttributes();
  const bool isFloat = a.ePixelType == KV_PIXEL_TYPE_FLOAT;
  uint32_t bytes = 0;
  // Floats must be 32 bits in memory and integers 8 or 16; anything else leaves bytes 0 and fails
  // below.
  if (isFloat)
    bytes = a.uiBpcInMemory == 32 ? 4 : 0;
  else if (a.uiBpcInMemory == 8 || a.uiBpcInMemory == 16)
    bytes = a.uiBpcInMemory / 8;
  // Width and height must fit int32 because the display conversion takes int32 sizes, and a row
  // must hold width x comps samples.
  if (bytes == 0 || a.uiWidth == 0 || a.uiHeight == 0 || a.uiComp == 0 || a.uiWidth > INT32_MAX ||
      a.uiHeight > INT32_MAX || uint64_t{a.uiWidthBytes} < uint64_t{a.uiWidth} * a.uiComp * bytes)
    return false;
  // The kernels read whole samples: rows must start on them (as the
  // display conversion asks of float rows).
  if (a.uiWidthBytes % bytes != 0) return false;
  // Any change of layout makes kept planes, projection and scratch buffer wrong; the new
  // generation also misses the cached XY render.
  if (a.uiWidthBytes != m_rowBytes || a.uiWidth != m_width || a.uiHeight != m_height ||
      a.uiComp != m_comps || bytes != m_sampleBytes) {
    m_kept = m_projected = false;
    ++m_keptGeneration;
    m_planes.reset();
    m_planesCapacity = 0;
    m_scratch.reset();
  }
  m_width = a.uiWidth;
  m_height = a.uiHeight;
  m_comps = a.uiComp;
  m_sampleBytes = bytes;
  m_rowBytes = a.uiWidthBytes;
  m_memoryBits = bytes * 8;
  m_bits = a.uiBpcSignificant;
  m_float = isFloat;
  // Bytes of one plane as the file gives it; every kept slot, read and scratch buffer has this
  // size.
  m_planeBytes = KvPlaneBytes(a);
  return true;
}

std::vector<int32_t> SlicedImageSource::SequencesOf(int32_t loop, int32_t planes) const {
  const std::vector<NDLoopData>& loops = m_document.ndControlData().loops;
  std::vector<int32_t> sequences(static_cast<size_t>(planes));
  // Sequence indices may lie outside the file; ReadPlane handles them.
  for (int32_t j = 0; j < planes; ++j) sequences[size_t(j)] = SequenceIndexOfLoops(loops, loop, j);
  return sequences;
}

bool SlicedImageSource::ReadPlane(int32_t sequence, uint8_t* into) {
  InputFileProtocol& file = *m_document.inputFile();
  const SKvImageAttributes& a = *file.imageAttributes();
  // Sequences outside the file read as zeros, return false and are not counted as reads.
  if (sequence < 0 || uint32_t(sequence) >= a.uiSequenceCount) {
    std::memset(into, 0, m_planeBytes);
    return false;
  }
  ++m_planesRead;
  return file.dataAtSeqenceIndex(sequence, into) != nullptr;
}

void SlicedImageSource::KeepPlanes(const std::vector<int32_t>& sequences) {
  // Keep state is dropped before anything can fail, so a failure leaves m_kept false and slices go
  // through the scratch buffer.
  if (m_kept && m_keptSequences == sequences) return;
  m_kept = false;
  ++m_keptGeneration;
  m_keptSequences.clear();
  // The band is cut from the kept block, so it goes stale with the block.
  m_bandColumns = 0;
  const uint64_t total = m_planeBytes * sequences.size();
  // total is tested first, so the division never sees an empty list; e.g. a 1 GiB limit over 100
  // planes keeps planes of at most about 10.7 MB.
  if (total == 0 || m_planeBytes > m_cacheLimit / sequences.size()) {
    m_planes.reset();
    m_planesCapacity = 0;
    return;
  }
  // A block of exactly the needed size is reused; any other size is freed before the new
  // allocation.
  if (m_planesCapacity != total) {
    m_planes.reset();
    m_planes.reset(sliced_images::AllocPlanes(total));
    m_planesCapacity = m_planes ? total : 0;
    if (!m_planes) return;
  }
  // Planes are read when first asked for.
  m_keptReadable.assign(sequences.size(), 0);
  m_loaded.assign(sequences.size(), 0);
  m_keptSequences = sequences;
  m_kept = true;
}

// Needs m_readable sized to sequences and j in range. A kept slot is read once per keep, while the
// scratch plane is read over by the next call, so its pointer holds only until then.
const uint8_t* SlicedImageSource::Plane(const std::vector<int32_t>& sequences, int32_t j) {
  const auto at = static_cast<size_t>(j);
  if (m_useKept) {
    uint8_t* slot = m_planes.get() + m_planeBytes * at;
    if (!m_loaded[at]) {
      m_keptReadable[at] = ReadPlane(sequences[at], slot);
      m_loaded[at] = 1;
    }
    m_readable[at] = m_keptReadable[at];
    return m_readable[at] ? slot : nullptr;
  }
  // The scratch buffer is made lazily and freed by Configure when the layout changes.
  if (!m_scratch) m_scratch.reset(new (std::nothrow) uint8_t[m_planeBytes]);
  if (!m_scratch) return nullptr;
  m_readable[at] = ReadPlane(sequences[at], m_scratch.get());
  return m_readable[at] ? m_scratch.get() : nullptr;
}

bool SlicedImageSource::Alloc(Picture& picture, uint32_t width, uint32_t height) {
  return KV_PicBufAlloc(&picture, width, height, 0, m_memoryBits, m_comps, false) == KV_OK;
}

bool SlicedImageSource::KeepBand(const std::vector<int32_t>& sequences, int32_t x) {
  // A band covering x is reused; KeepPlanes clears m_bandColumns whenever the kept sequences
  // change.
  if (m_bandColumns > 0 && uint32_t(x) >= m_bandStart && uint32_t(x) < m_bandStart + m_bandColumns)
    return true;
  const auto planes = static_cast<uint32_t>(sequences.size());
  const uint32_t pixelBytes = m_comps * m_sampleBytes;
  // The columns that share the selected column's cache line: reading one
  // from every row of every plane costs as much as reading them all. Each
  // becomes a ZY image of its own, rows of Z pixels.
  const uint32_t columns = std::max<uint32_t>(1, 64 / pixelBytes);
  // The band starts on a multiple of columns and stops at the right edge: width 100, 16 columns, x
  // 99 gives first 96, count 4.
  const uint32_t first = uint32_t(x) / columns * columns;
  const uint32_t count = std::min(columns, m_width - first);
  const uint64_t run = uint64_t{count} * pixelBytes;
  const uint64_t zyRowBytes = uint64_t{planes} * pixelBytes;
  const uint64_t imageBytes = zyRowBytes * m_height;
  // The band buffer only grows; a failed allocation leaves no band.
  if (m_bandCapacity < imageBytes * count) {
    m_band.reset(new (std::nothrow) uint8_t[imageBytes * count]);
    m_bandCapacity = m_band ? imageBytes * count : 0;
    if (!m_band) return false;
  }
  std::vector<uint8_t> rows(run * planes);
  // Every plane is loaded first so m_readable is complete; KeepBand is called only with m_useKept,
  // so these land in the kept block.
  for (uint32_t j = 0; j < planes; ++j) Plane(sequences, int32_t(j));
  // Unreadable planes give zero pixels, or NaN in every component for floats.
  std::vector<uint8_t> none(pixelBytes, 0);
  if (m_float)
    for (uint32_t i = 0; i < pixelBytes; i += 4)
      std::memcpy(&none[i], &sliced_images::kNoNumber, 4);
  // Row by row: the columns of every plane side by side, then turned into
  // row y of each column's image.
  for (uint32_t y = 0; y < m_height; ++y) {
    for (uint32_t j = 0; j < planes; ++j) {
      const uint8_t* row = m_planes.get() + m_planeBytes * j + uint64_t{y} * m_rowBytes;
      if (m_readable[j])
        std::memcpy(&rows[run * j], row + uint64_t{first} * pixelBytes, run);
      else
        sliced_images::CopyPixels(&rows[run * j], pixelBytes, none.data(), 0, count, pixelBytes);
    }
    // Pixel k of each plane's run becomes pixel j of row y in column k's image, so each image has
    // Z pixels per row.
    for (uint32_t k = 0; k < count; ++k)
      sliced_images::CopyPixels(m_band.get() + imageBytes * k + zyRowBytes * y, pixelBytes,
                                &rows[uint64_t{k} * pixelBytes], run, planes, pixelBytes);
  }
  // The band is recorded only once it is complete.
  m_bandStart = first;
  m_bandColumns = count;
  return true;
}

void SlicedImageSource::BuildSlices(const std::vector<int32_t>& sequences, int32_t x, int32_t y,
                                    int32_t z) {
  const auto planes = static_cast<uint32_t>(sequences.size());
  const uint32_t pixelBytes = m_comps * m_sampleBytes;
  Picture& zy = m_slice[1];
  Picture& xz = m_slice[2];
  // Column x of kept planes comes from the band of columns around it;
  // otherwise it is cut from each plane as it is read.
  const bool banded = m_useKept && KeepBand(sequences, x);
  // XZ needs one row per plane; ZY is built here only without a band.
  if (!Alloc(xz, m_width, planes) || (!banded && !Alloc(zy, planes, m_height))) return;
  // A plane the file cannot give leaves no number behind (NaN for floats).
  ProjectionStart(&xz, kSliceModeMax, m_float);
  if (!banded) ProjectionStart(&zy, kSliceModeMax, m_float);
  auto* zyData = static_cast<uint8_t*>(zy.pData);
  auto* xzData = static_cast<uint8_t*>(xz.pData);
  for (uint32_t j = 0; j < planes; ++j) {
    const uint8_t* plane = Plane(sequences, int32_t(j));
    // An unreadable plane leaves its XZ row and ZY column at the start value.
    if (plane == nullptr) continue;
    std::memcpy(xzData + uint64_t{j} * xz.uiWidthBytes, plane + uint64_t(y) * m_rowBytes,
                uint64_t{m_width} * pixelBytes);
    // Column x of plane j goes to ZY column j, stepping one plane row per output row.
    if (!banded)
      sliced_images::CopyPixels(zyData + uint64_t{j} * pixelBytes, zy.uiWidthBytes,
                                plane + uint64_t(x) * pixelBytes, m_rowBytes, m_height, pixelBytes);
    // Only plane z feeds XY; if z is out of range m_xyBlack stays as createImages set it.
    if (int32_t(j) != z) continue;
    m_xyBlack = false;
    if (m_useKept) {
      // A kept plane can be shown in place; a scratch plane is overwritten by the next read, so it
      // is copied into m_slice[0].
      m_shown[0] = {plane, m_width, m_height, m_rowBytes};
    } else if (Alloc(m_slice[0], m_width, m_height)) {
      for (uint32_t r = 0; r < m_height; ++r)
        std::memcpy(static_cast<uint8_t*>(m_slice[0].pData) + uint64_t{r} * m_slice[0].uiWidthBytes,
                    plane + uint64_t{r} * m_rowBytes, uint64_t{m_width} * pixelBytes);
      m_shown[0] = {static_cast<const uint8_t*>(m_slice[0].pData), m_width, m_height,
                    m_slice[0].uiWidthBytes};
    } else {
      m_xyBlack = true;
    }
  }
  if (banded) {
    const uint64_t imageBytes = uint64_t{planes} * pixelBytes * m_height;
    // Column x's image is the (x - m_bandStart)th in the band.
    m_shown[1] = {m_band.get() + imageBytes * (uint32_t(x) - m_bandStart), planes, m_height,
                  planes * pixelBytes};
  } else {
    m_shown[1] = {zyData, planes, m_height, zy.uiWidthBytes};
  }
  m_shown[2] = {xzData, m_width, planes, xz.uiWidthBytes};
  // Snapshot of readability, used to blacken the views of missing planes.
  m_shownReadable = m_readable;
}

void SlicedImageSource::BuildProjection(const std::vector<int32_t>& sequences, int32_t mode) {
  Picture* p = m_projection;
  // The last projection is reused only when it finished for the same mode and sequences; Configure
  // clears m_projected on a layout change.
  const bool fresh = !m_projected || m_projectedMode != mode || m_projectedSequences != sequences;
  if (fresh) {
    // Cleared first so a failed allocation or an interrupted build is never taken as done.
    m_projected = false;
    const auto planes = static_cast<uint32_t>(sequences.size());
    if (!Alloc(p[0], m_width, m_height) || !Alloc(p[1], planes, m_height) ||
        !Alloc(p[2], m_width, planes))
      return;
    for (Picture& picture : m_projection) ProjectionStart(&picture, mode, m_float);
    // Copied from the XY picture so size, components and depth match; only row bytes and size take
    // the file's layout.
    SKvPicBuf plane = p[0];
    plane.uiWidthBytes = m_rowBytes;
    plane.uiSize = m_planeBytes;
    m_projectionEmpty = true;
    // Each plane is folded into XY, XZ row j and ZY column j while it is in the buffer; the
    // kernels take XZ before ZY.
    for (uint32_t j = 0; j < planes; ++j) {
      plane.pData = const_cast<uint8_t*>(Plane(sequences, int32_t(j)));
      if (plane.pData == nullptr) continue;
      m_projectionEmpty = false;
      if (mode == kSliceModeMax)
        ProjectMax3(&p[0], &p[2], &p[1], &plane, int32_t(j), m_float);
      else
        ProjectMin3(&p[0], &p[2], &p[1], &plane, int32_t(j), m_float);
    }
    m_projected = true;
    m_projectedMode = mode;
    m_projectedSequences = sequences;
    m_projectionReadable = m_readable;
  }
  // m_shown is set on every call, reused or not.
  for (int i = 0; i < 3; ++i)
    m_shown[i] = {static_cast<const uint8_t*>(p[i].pData), p[i].uiWidth, p[i].uiHeight,
                  p[i].uiWidthBytes};
  // The float range is recomputed only for a new projection; a reused one keeps its range.
  if (fresh) {
    m_projectionRange = Range();
    if (m_float)
      for (const SliceSamples& samples : m_shown) AddRange(samples, m_projectionRange);
  }
  m_xyBlack = m_projectionEmpty;
  m_shownReadable = m_projectionReadable;
}

// Reads samples as floats, so it is called only for float data.
void SlicedImageSource::AddRange(const SliceSamples& samples, Range& range) const {
  if (samples.data == nullptr) return;
  const uint64_t count = uint64_t{samples.width} * m_comps;
  for (uint32_t y = 0; y < samples.height; ++y) {
    const auto* row = reinterpret_cast<const float*>(samples.data + uint64_t{y} * samples.rowBytes);
    for (uint64_t i = 0; i < count; ++i) range.Add(row[i]);
  }
}

RgbaImage SlicedImageSource::Render(const SliceSamples& samples, uint32_t width, uint32_t height,
                                    float fMin, float fMax, const SKvLut* lut) {
  RgbaImage image;
  const uint32_t rowBytes = KV_GetWidthBytes(width, 8, 4, 4);
  // The conversion takes int32 sizes.
  if (rowBytes == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return image;
  image.pixels.reset(new (std::nothrow) uint8_t[uint64_t{rowBytes} * height]);
  if (!image.pixels) return image;
  image.width = width;
  image.height = height;
  image.bytesPerRow = rowBytes;
  image.blueFirst = true;
  // No samples give a black image of the asked size.
  if (samples.data == nullptr) {
    sliced_images::Blacken(image, 0, 0, width, height);
    return image;
  }
  const uint8_t* source = samples.data;
  uint64_t sourceRowBytes = samples.rowBytes;
  // E.g. a stored 300 becomes 255; the narrow buffer only grows and its rows are packed.
  if (m_memoryBits == 16 && m_bits <= 8) {
    // Samples of at most 8 bits held in 16: the conversion reads such
    // samples as bytes, so they become bytes (a larger value saturates).
    const uint64_t count = uint64_t{width} * m_comps;
    const uint64_t bytes = count * height;
    if (m_narrowBytes < bytes) {
      m_narrow.reset(new (std::nothrow) uint8_t[bytes]);
      m_narrowBytes = m_narrow ? bytes : 0;
    }
    if (!m_narrow) {
      sliced_images::Blacken(image, 0, 0, width, height);
      return image;
    }
    for (uint32_t y = 0; y < height; ++y) {
      const auto* in =
          reinterpret_cast<const uint16_t*>(samples.data + uint64_t{y} * samples.rowBytes);
      uint8_t* out = m_narrow.get() + count * y;
      for (uint64_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(std::min<uint16_t>(in[i], 255));
    }
    source = m_narrow.get();
    sourceRowBytes = count;
  }
  // Any conversion failure leaves the whole image black.
  if (sourceRowBytes > INT32_MAX ||
      SimpleLUTs::convertBufferToDisplayPixels(source, image.pixels.get(), int32_t(width),
                                               int32_t(height), int32_t(sourceRowBytes),
                                               int32_t(rowBytes), int32_t(m_comps),
                                               int32_t(m_bits), m_float, fMin, fMax,
                                               lut) != KV_OK)
    sliced_images::Blacken(image, 0, 0, width, height);
  return image;
}

RgbaImage SlicedImageSource::RenderSliceXy(int32_t z, float fMin, float fMax, const SKvLut* lut) {
  // Only a kept plane stays unchanged between builds (the scratch plane
  // is read over).
  if (!m_useKept || m_xyBlack) {
    m_keptXy = RgbaImage();
    return Render(m_xyBlack ? SliceSamples{} : m_shown[0], m_width, m_height, fMin, fMax, lut);
  }
  const SimpleLUTs* luts = m_document.luts();
  // The render is reused only while the kept block, z, LUT, LUT generation, bits and display range
  // are all unchanged.
  const XyKey key{m_keptGeneration, z,    lut,  luts != nullptr ? luts->viewLutGeneration() : 0,
                  m_bits,           fMin, fMax};
  if (m_keptXy.isNull() || !(key == m_keptXyKey)) {
    m_keptXy = Render(m_shown[0], m_width, m_height, fMin, fMax, lut);
    m_keptXyKey = key;
  }
  // A copy is returned so the cached render stays with the source.
  RgbaImage image;
  if (m_keptXy.isNull()) return image;
  const uint64_t bytes = uint64_t{m_keptXy.bytesPerRow} * m_keptXy.height;
  image.pixels.reset(new (std::nothrow) uint8_t[bytes]);
  if (!image.pixels) return image;
  std::memcpy(image.pixels.get(), m_keptXy.pixels.get(), bytes);
  image.width = m_keptXy.width;
  image.height = m_keptXy.height;
  image.bytesPerRow = m_keptXy.bytesPerRow;
  image.blueFirst = m_keptXy.blueFirst;
  return image;
}

SlicedImages SlicedImageSource::createImages(const SlicedViewState& state) {
  SlicedImages out;
  // Cleared before Configure so a failed configuration returns empty images.
  for (SliceSamples& shown : m_shown) shown = {};
  m_shownReadable.clear();
  m_xyBlack = true;
  if (!Configure()) return out;
  const int32_t planes = SlicedLoopPlanes(m_document, state.activeLoopIndex);
  SimpleLUTs* luts = m_document.luts();
  const SKvLut* lut = luts != nullptr ? luts->viewLutData() : nullptr;
  if (planes == 0) {
    // With no planes the views are black, with the Z side one pixel thick.
    out.xy = Render({}, m_width, m_height, 0, 0, lut);
    out.zy = Render({}, 1, m_height, 0, 0, lut);
    out.xz = Render({}, m_width, 1, 0, 0, lut);
    return out;
  }
  const bool projecting =
      state.projectionMode == kSliceModeMax || state.projectionMode == kSliceModeMin;
  Range range;
  try {
    const std::vector<int32_t> sequences = SequencesOf(state.activeLoopIndex, planes);
    // Slices keep the loop's planes for the moves of the selection; a
    // projection reads each plane into one buffer and works on it while it
    // is fresh in the cache (kept planes of the same loop serve it too).
    if (!projecting) KeepPlanes(sequences);
    m_useKept = m_kept && m_keptSequences == sequences;
    // Plane writes m_readable by index, so it is sized before any read.
    m_readable.assign(sequences.size(), 0);
    if (state.z >= 0 && state.z < planes) out.selectedSequence = sequences[size_t(state.z)];
    if (projecting) {
      BuildProjection(sequences, state.projectionMode);
      range = m_projectionRange;
    } else {
      // Configure makes width and height at least 1 and within int32, so these clamps are valid.
      const int32_t x = std::clamp<int32_t>(state.x, 0, int32_t(m_width) - 1);
      const int32_t y = std::clamp<int32_t>(state.y, 0, int32_t(m_height) - 1);
      BuildSlices(sequences, x, y, state.z);
      // Float display bounds come from the three shown views; integer views keep out's defaults.
      if (m_float)
        for (int i = 0; i < 3; ++i)
          if (i > 0 || !m_xyBlack) AddRange(m_shown[i], range);
    }
  } catch (const std::bad_alloc&) {
    for (SliceSamples& shown : m_shown) shown = {};
    m_xyBlack = true;
    range = Range();
  }
  if (range.any) {
    out.fMin = range.lo;
    out.fMax = range.hi;
  }
  if (m_xyBlack) m_shown[0] = {};
  const auto z = static_cast<uint32_t>(planes);
  out.xy = projecting ? Render(m_shown[0], m_width, m_height, out.fMin, out.fMax, lut)
                      : RenderSliceXy(state.z, out.fMin, out.fMax, lut);
  out.zy = Render(m_shown[1], z, m_height, out.fMin, out.fMax, lut);
  out.xz = Render(m_shown[2], m_width, z, out.fMin, out.fMax, lut);
  // m_shownReadable is empty after a failure, so then every plane's column and row is blackened.
  for (uint32_t j = 0; j < z; ++j)
    if (j >= m_shownReadable.size() || !m_shownReadable[j]) {
      sliced_images::Blacken(out.zy, j, 0, 1, m_height);
      sliced_images::Blacken(out.xz, 0, j, m_width, 1);
    }
  return out;
}
