/*
 * Decodes JPEG 2000 frames into caller buffers: whole, as a window scaled from a reduced
 * resolution, as one component, or as an RGB tile preview. Each public entry opens the frame's
 * first code-stream and runs its work inside Jp2Guarded, so thrown errors become result codes,
 * then closes the code-stream. DecodeRegion calls DecodeCodestream once, or once per code-stream
 * when the components are split across code-streams, inserting each result into the interleaved
 * output. DecodeCodestream decodes tile by tile, reorders three-channel pixels to blue, green, red
 * (converting sYCC first), and clamps samples with the table BuildClampTable fills.
 */
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "imaging/pixel_dispatch.h"
#include "imaging/resample.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_input_file.h"
#include "jp2/kdu_region_decompressor.h"
#include "jp2/reduced_coordinate.h"

// Where one code-stream's samples go and how they are reported.
struct CKvJP2InputFile::DecodeTarget {
  // Top-left sample of the delivered region; rows are rowBytes apart.
  uint8_t* out = nullptr;
  uint64_t rowBytes = 0;
  kdu_dims full;         // the area on the full-resolution grid
  int32_t discard = 0;   // resolution levels dropped
  kdu_coords size;       // of the region delivered
  int32_t channels = 0;  // interleaved per pixel
  // Asks for the significant-bit clamp table to be applied. DecodeWholeCodestream leaves it false.
  bool clamp = false;
  KvScaledImageProgress progress = nullptr;
  void* user = nullptr;
  // done and total count samples, not pixels, so progress runs smoothly across split code-streams.
  double done = 0;   // samples delivered before this code-stream
  double total = 1;  // samples of the whole region
};

namespace {

// Rows padded to a multiple of 4 bytes. Example: width 5 with 3 channels of 1 byte gives 15,
// padded to 16.
uint64_t Jp2DecodeRowBytes(int64_t width, int64_t channels, int64_t bytes) {
  return (uint64_t(width) * uint64_t(channels) * uint64_t(bytes) + 3) & ~uint64_t(3);
}

// An area of the full-resolution grid on the grid with levels dropped.
kdu_dims Jp2ReducedDims(const kdu_dims& full, int32_t levels) {
  kdu_dims reduced;
  using kv::detail::ReducedCoordinate;
  reduced.pos = {int32_t(ReducedCoordinate(full.pos.y, levels)),
                 int32_t(ReducedCoordinate(full.pos.x, levels))};
  reduced.size = {int32_t(ReducedCoordinate(int64_t(full.pos.y) + full.size.y, levels)) - reduced.pos.y,
                  int32_t(ReducedCoordinate(int64_t(full.pos.x) + full.size.x, levels)) - reduced.pos.x};
  return reduced;
}

// Out-of-memory is kept and unsupported-id folds into not-supported. Every other decoder failure
// is reported as invalid data.
int Jp2DecoderCode(int code) {
  if (code == KV_ERR_NO_MEMORY) return code;
  if (code == KV_ERR_NOT_SUPPORTED || code == KV_ERR_UNSUPPORTED_ID) return KV_ERR_NOT_SUPPORTED;
  return KV_ERR_INVALID_DATA;
}

struct Jp2RowProgress {
  KvScaledImageProgress progress;
  void* user;
  double before;
  double per_row;
  double total;
};

// The fraction of the whole region done: samples before this tile plus finished rows times samples
// per row, over the total, capped at 1.
bool Jp2ReportRows(void* user, int32_t rows) {
  const Jp2RowProgress* p = static_cast<const Jp2RowProgress*>(user);
  return p->progress(p->user, std::min(1.0, (p->before + rows * p->per_row) / p->total));
}

// Replaces each sample in place by its table entry. The table needs an entry for every value T can
// hold, as BuildClampTable's 2^bits entries provide.
template <typename T>
void Jp2ClampRows(uint8_t* out, uint64_t rowBytes, int32_t rows, int64_t samples,
                  const uint32_t* table) {
  for (int32_t y = 0; y < rows; ++y) {
    T* row = reinterpret_cast<T*>(out + uint64_t(y) * rowBytes);
    for (int64_t i = 0; i < samples; ++i) row[i] = T(table[row[i]]);
  }
}

// Three-component pixels are held blue, green, red: the reverse of the
// code-stream's component order. Luminance and colour differences (sYCC)
// of bits-bit samples become red, green and blue first, computed as
// OpenJPEG's tools compute them.
template <typename T>
void Jp2HoldTriples(uint8_t* out, uint64_t rowBytes, int32_t rows, int64_t pixels, bool ycc,
                    int32_t bits) {
  // offset is the chroma midpoint and top the largest sample; for 8 bits these are 128 and 255.
  const int32_t offset = 1 << (bits - 1), top = (1 << bits) - 1;
  for (int32_t y = 0; y < rows; ++y) {
    T* p = reinterpret_cast<T*>(out + uint64_t(y) * rowBytes);
    for (int64_t i = 0; i < pixels; ++i, p += 3) {
      if (ycc) {
        const int32_t luma = p[0], cb = int32_t(p[1]) - offset, cr = int32_t(p[2]) - offset;
        p[0] = T(std::clamp(luma + int32_t(1.402 * float(cr)), 0, top));
        p[1] = T(std::clamp(luma - int32_t(0.344 * float(cb) + 0.714 * float(cr)), 0, top));
        p[2] = T(std::clamp(luma + int32_t(1.772 * float(cb)), 0, top));
      }
      // The swap runs for every pixel, sYCC or not, moving the third component first.
      std::swap(p[0], p[2]);
    }
  }
}

// Runs f, turning what the layers below throw into result codes.
template <typename F>
int Jp2Guarded(F f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  } catch (const CKvJP2ErrorException& e) {
    return e.GetCode() == KV_ERR_NO_MEMORY ? KV_ERR_NO_MEMORY : KV_ERR_INVALID_DATA;
  }
}

}  // namespace

// Picks the largest power-of-two reduction, up to maxLevels and 31, that still leaves at least the
// target size, and writes the reduced size back. Example: full 4000x3000, target 900x700,
// maxLevels 5. Halving gives 2000x1500, then 1000x750, and 500 < 900 stops, so k is 2, the size
// 1000x750, and the return 4. A target larger than the full size gives the full size and 1.
uint32_t KV_ReductionForSize(uint32_t* w, uint32_t* h, uint32_t fullW, uint32_t fullH,
                             uint32_t maxLevels) {
  const uint32_t tw = *w, th = *h;
  if (tw > fullW || th > fullH) {
    *w = fullW;
    *h = fullH;
    return 1;
  }
  uint32_t k = 0;
  while (k < maxLevels && k < 31 && (fullW >> (k + 1)) >= tw && (fullH >> (k + 1)) >= th) ++k;
  *w = fullW >> k;
  *h = fullH >> k;
  return uint32_t(1) << k;
}

// Built once. Every in-memory value maps to itself, capped at the largest significant value.
// Skipped when the significant bits fill the memory width, or for widths other than 8 and 16.
// Example: 16 bits in memory with 12 significant gives 65536 entries, and values over 4095 become
// 4095.
void CKvJP2InputFile::BuildClampTable() {
  if (m_pDecodeBuffer || m_attributes.uiBpcInMemory == m_attributes.uiBpcSignificant ||
      (m_attributes.uiBpcInMemory != 8 && m_attributes.uiBpcInMemory != 16))
    return;
  const uint32_t entries = 1u << m_attributes.uiBpcInMemory;
  const uint32_t top = (1u << m_attributes.uiBpcSignificant) - 1;
  m_pDecodeBuffer.reset(new uint32_t[entries]);
  for (uint32_t v = 0; v < entries; ++v) m_pDecodeBuffer[v] = std::min(v, top);
}

// A code-stream whose full size differs from the file's recorded width and height is refused,
// because every output buffer is sized from those attributes.
int CKvJP2InputFile::OpenFrameCodestream(uint32_t index) {
  const int opened = OpenCodestream(index);
  if (opened != KV_OK) return opened;
  const kdu_dims whole = m_codestream->get_dims(-1);
  return whole.size.x == int32_t(m_attributes.uiWidth) &&
                 whole.size.y == int32_t(m_attributes.uiHeight)
             ? int(KV_OK)
             : int(KV_ERR_INVALID_DATA);
}

// Decodes the open code-stream into the target, tile by tile in raster order.
int CKvJP2InputFile::DecodeCodestream(const DecodeTarget& target) {
  kdu_channel_mapping mapping;
  // A JP2 file takes its channels and colour from the header boxes of m_jp2Source. A raw
  // code-stream maps its own components directly.
  if (m_bJP2) {
    if (!mapping.configure(m_jp2Source, *m_codestream)) return KV_ERR_INVALID_DATA;
  } else {
    mapping.configure(*m_codestream);
  }
  const int32_t depth = mapping.get_bit_depth(*m_codestream);
  if (depth > 16) return KV_ERR_NOT_SUPPORTED;
  // Depths above 8 bits are held in two bytes; depths above 16 were refused above.
  const int32_t bytes = depth <= 8 ? 1 : 2;
  // Every code-stream of the file must fit the layout of the first.
  const kdu_dims whole = m_codestream->get_dims(-1);
  if (mapping.num_channels != target.channels || bytes * 8 != m_attributes.uiBpcInMemory ||
      whole.size.x != int32_t(m_attributes.uiWidth) ||
      whole.size.y != int32_t(m_attributes.uiHeight))
    return KV_ERR_INVALID_DATA;

  kdu_region_decompressor decompressor;
  // The decompressor gets the full-resolution area and the number of levels to drop. get_region
  // reports the region it will produce.
  int result = decompressor.start(*m_codestream, mapping, target.discard, target.full);
  if (result != KV_OK) return Jp2DecoderCode(result);
  const kdu_dims decoded = decompressor.get_region();
  kdu_dims deliver = decoded;
  // Delivery is cut to the caller's requested size, so at most target.size samples per axis are
  // written.
  deliver.size = {std::min(decoded.size.y, target.size.y), std::min(decoded.size.x, target.size.x)};
  // Samples come as coded: the significant bits a document records never
  // scale them (a file may record fewer than its code-streams carry); the
  // clamp table below holds them to those bits.
  const int32_t precision = std::clamp<int32_t>(depth, 1, 8 * bytes);
  const int64_t pixel_bytes = int64_t(target.channels) * bytes;

  // before starts at the samples of earlier code-streams and grows by each finished tile. per_row
  // is set for each tile.
  Jp2RowProgress report{target.progress, target.user, target.done, 0, target.total};
  const kdu_dims tiles = m_codestream->get_valid_tiles();
  for (int32_t ty = 0; ty < tiles.size.y; ++ty)
    for (int32_t tx = 0; tx < tiles.size.x; ++tx) {
      const kdu_dims t = m_codestream->get_tile_dims({ty, tx});
      // Each tile is moved to the reduced grid and cut to the delivery window; tiles outside the
      // window are skipped.
      const kdu_dims part = Jp2ReducedDims(t, target.discard).intersection(deliver);
      if (part.area() == 0) continue;
      // The tile part's offset from the window's top-left, so each tile lands in its own place in
      // out.
      uint8_t* at = target.out + uint64_t(part.pos.y - deliver.pos.y) * target.rowBytes +
                    uint64_t(part.pos.x - deliver.pos.x) * uint64_t(pixel_bytes);
      report.per_row = double(part.size.x) * target.channels;
      result = decompressor.process(part, at, int64_t(target.rowBytes), bytes, precision,
                                    target.progress != nullptr ? Jp2ReportRows : nullptr, &report);
      if (result == 1) return KV_ERR_NO_MORE;
      if (result != KV_OK) return KV_ERR_INVALID_DATA;
      report.before += double(part.area()) * target.channels;
    }
  // Reordering and clamping run after all tiles, over the whole delivered window.
  if (target.channels == 3) {
    const bool ycc = mapping.colour.exists() && mapping.colour.get_space() == JP2_sYCC_SPACE;
    if (bytes == 1)
      Jp2HoldTriples<uint8_t>(target.out, target.rowBytes, deliver.size.y, deliver.size.x, ycc,
                              precision);
    else
      Jp2HoldTriples<uint16_t>(target.out, target.rowBytes, deliver.size.y, deliver.size.x, ycc,
                               precision);
  }
  // Runs only when the caller asked for it and a table exists, that is, when the significant bits
  // are narrower than an 8- or 16-bit memory width.
  if (target.clamp && m_pDecodeBuffer) {
    const int64_t samples = int64_t(deliver.size.x) * target.channels;
    if (bytes == 1)
      Jp2ClampRows<uint8_t>(target.out, target.rowBytes, deliver.size.y, samples,
                            m_pDecodeBuffer.get());
    else
      Jp2ClampRows<uint16_t>(target.out, target.rowBytes, deliver.size.y, samples,
                             m_pDecodeBuffer.get());
  }
  decompressor.finish();
  return KV_OK;
}

// Counts how many doublings of the region it takes until neither axis is within the full area,
// subtracts one, and caps the result at the code-stream's fewest wavelet levels. Example: region
// 1000x750 of full 4000x3000 doubles to 2000x1500, 4000x3000 and then 8000x6000, which is 3
// doublings, so 2 levels are dropped. An equal region drops none.
int32_t CKvJP2InputFile::DiscardLevels(const kdu_dims& region, const kdu_dims& fullRegion) const {
  if (region == fullRegion) return 0;
  int64_t w = region.size.x, h = region.size.y;
  int32_t doublings = 0;
  while (doublings < 32 && (w <= fullRegion.size.x || h <= fullRegion.size.y)) {
    ++doublings;
    w *= 2;
    h *= 2;
  }
  return std::min(std::max(doublings - 1, 0), m_codestream->get_min_dwt_levels());
}

// Asks the code-stream whether the area can be decoded at this level. For a whole frame with split
// components, it also refuses a reduced area whose samples, counted over all components, would
// pass the decode sample limit.
int CKvJP2InputFile::CheckDecodeRegion(const kdu_dims& fullRegion, int32_t discard,
                                       bool wholeFrame) const {
  const int checked = m_codestream->check_region(fullRegion, discard);
  if (checked != KV_OK) return Jp2DecoderCode(checked);
  if (!wholeFrame || !SplitComponents()) return KV_OK;
  const uint64_t area = uint64_t(Jp2ReducedDims(fullRegion, discard).area());
  return area > uint64_t(SKvJ2kDecodeLimits().iMaxSamples) / m_uiVirtualComponents
             ? KV_ERR_NOT_SUPPORTED
             : KV_OK;
}

// region is the window on the reduced grid and fullRegion the same area at full resolution. The
// number of levels to drop comes from their ratio.
int CKvJP2InputFile::DecodeRegion(uint32_t seq, const kdu_dims& region, const kdu_dims& fullRegion,
                                  uint8_t* dst, uint64_t dstRowBytes,
                                  KvScaledImageProgress progress, void* user) {
  if (region.area() == 0 || fullRegion.area() == 0) return KV_ERR_ARGUMENT;
  BuildClampTable();
  DecodeTarget target;
  target.full = fullRegion;
  target.size = region.size;
  target.clamp = true;
  target.progress = progress;
  target.user = user;
  target.discard = DiscardLevels(region, fullRegion);
  const bool split = SplitComponents();
  // Split components mean one single-channel code-stream per virtual component. Each is decoded
  // into a packed work buffer and then inserted into dst as channel k.
  const uint32_t streams = split ? m_uiVirtualComponents : 1;
  target.channels = split ? 1 : int32_t(m_attributes.uiComp);
  target.total = double(region.area()) * (split ? m_uiVirtualComponents : m_attributes.uiComp);
  if (!split) {
    target.out = dst;
    target.rowBytes = dstRowBytes;
    return DecodeCodestream(target);
  }

  const uint32_t bytes = m_attributes.uiBpcInMemory / 8;
  // The work buffer holds one component with 4-byte-aligned rows and is reused for each
  // code-stream.
  target.rowBytes = Jp2DecodeRowBytes(region.size.x, 1, bytes);
  if (dstRowBytes > UINT32_MAX || target.rowBytes > UINT32_MAX) return KV_ERR_NOT_SUPPORTED;
  std::vector<uint8_t> work(size_t(target.rowBytes * uint64_t(region.size.y)));
  target.out = work.data();
  uint32_t first = 0;
  // The frame's first code-stream is already open from the caller; later ones are opened here as
  // first + k.
  FirstCodestreamOf(seq, &first);
  for (uint32_t k = 0; k < streams; ++k) {
    if (k > 0) {
      if (uint64_t(first) + k > UINT32_MAX) return KV_ERR_JP2_NO_CODESTREAM;
      const int opened = OpenFrameCodestream(first + k);
      if (opened != KV_OK) return opened;
    }
    int result = DecodeCodestream(target);
    if (result != KV_OK) return result;
    result = KV_InsertComponent(dst, m_uiVirtualComponents, uint32_t(dstRowBytes), k, work.data(),
                                uint32_t(target.rowBytes), m_attributes.uiBpcInMemory,
                                uint32_t(region.size.x),
                                uint32_t(region.size.x) * uint32_t(region.size.y));
    if (result != KV_OK) return result;
    // done grows by one component's samples, so progress continues across the code-streams.
    target.done += double(region.area());
  }
  return KV_OK;
}

// Decodes the whole frame at full resolution into dst, with the row stride from the file's image
// attributes. The code-stream is closed whether decoding returned or threw.
int CKvJP2InputFile::ReadFrame(uint32_t seq, uint8_t* dst, KvScaledImageProgress progress,
                               void* user) {
  if (dst == nullptr) return KV_ERR_ARGUMENT;
  uint32_t first = 0;
  if (seq >= m_uiSequenceCount || !FirstCodestreamOf(seq, &first)) return KV_ERR_JP2_FRAME_INDEX;
  SKvImageAttributes layout;
  GetImageAttributes(&layout);
  const int result = Jp2Guarded([&] {
    const int opened = OpenFrameCodestream(first);
    if (opened != KV_OK) return opened;
    const kdu_dims whole = m_codestream->get_dims(-1);
    kdu_dims region;
    region.size = whole.size;
    return DecodeRegion(seq, region, whole, dst, layout.uiWidthBytes, progress, user);
  });
  CloseCodestream();
  return result;
}

// Frame 0.
int CKvJP2InputFile::ReadFrame(uint8_t* dst, KvScaledImageProgress progress, void* user) {
  return ReadFrame(0, dst, progress, user);
}

// Whole frame without progress reporting.
int CKvJP2InputFile::GetImage(uint32_t seq, void* dst) {
  return ReadFrame(seq, static_cast<uint8_t*>(dst), nullptr, nullptr);
}

// The whole open code-stream at full resolution into rows of out, in the
// decoded layout of its components; no clamp, no progress.
int CKvJP2InputFile::DecodeWholeCodestream(uint8_t* out, uint64_t rowBytes) {
  DecodeTarget target;
  target.full = m_codestream->get_dims(-1);
  target.size = target.full.size;
  target.channels = SplitComponents() ? 1 : int32_t(m_attributes.uiComp);
  target.rowBytes = rowBytes;
  target.out = out;
  return DecodeCodestream(target);
}

// Copies one component of one frame, at full resolution, into channel 0 of a dstComps-channel
// buffer. A component index at or past the virtual count returns KV_OK without writing. With split
// components the code-stream index is seq times the component count plus comp; otherwise seq
// itself is the code-stream index.
int CKvJP2InputFile::GetImageToBuffer(uint32_t seq, uint32_t comp, void* dst, uint32_t dstRowBytes,
                                      uint32_t dstComps) {
  if (comp >= m_uiVirtualComponents) return KV_OK;
  if (dst == nullptr || dstComps == 0) return KV_ERR_ARGUMENT;
  const uint64_t index = SplitComponents() ? uint64_t(seq) * m_uiVirtualComponents + comp : seq;
  if (index > UINT32_MAX) return KV_ERR_JP2_NO_CODESTREAM;
  const uint32_t bytes = m_attributes.uiBpcInMemory / 8;
  // Each dst row must hold the full width at dstComps channels.
  if (uint64_t(dstRowBytes) < uint64_t(m_attributes.uiWidth) * dstComps * bytes)
    return KV_ERR_ARGUMENT;
  const int result = Jp2Guarded([&]() -> int {
    const int opened = OpenFrameCodestream(uint32_t(index));
    if (opened != KV_OK) return opened;
    const kdu_dims whole = m_codestream->get_dims(-1);
    const int checked = CheckDecodeRegion(whole, 0, false);
    if (checked != KV_OK) return checked;
    const uint32_t srcComps = SplitComponents() ? 1 : m_attributes.uiComp;
    // One channel into one: decoding goes straight into dst, with no work buffer.
    if (srcComps == 1 && dstComps == 1)
      return DecodeWholeCodestream(static_cast<uint8_t*>(dst), dstRowBytes);
    const uint64_t rowBytes = Jp2DecodeRowBytes(whole.size.x, srcComps, bytes);
    if (rowBytes > UINT32_MAX) return KV_ERR_NOT_SUPPORTED;
    std::vector<uint8_t> work(size_t(rowBytes * uint64_t(whole.size.y)));
    const int decoded = DecodeWholeCodestream(work.data(), rowBytes);
    if (decoded != KV_OK) return decoded;
    // From a single-channel work buffer channel 0 is taken; from interleaved samples, channel
    // comp.
    return KV_CopyComponent(dst, dstComps, dstRowBytes, 0, work.data(), srcComps,
                            uint32_t(rowBytes), SplitComponents() ? 0 : comp,
                            m_attributes.uiBpcInMemory, m_attributes.uiWidth,
                            m_attributes.uiWidth * m_attributes.uiHeight);
  });
  CloseCodestream();
  return result;
}

// Renders the window x, y, w, h of the frame scaled to scaledW x scaledH. The frame is decoded at
// the smallest power-of-two reduction still at least the scaled size, over only the part covering
// the window, and then resampled. When no resampling is needed and the region matches the window,
// decoding goes straight into dst.
int CKvJP2InputFile::GetScaledImage(uint32_t seq, uint32_t scaledW, uint32_t scaledH, uint32_t x,
                                    uint32_t y, uint32_t w, uint32_t h, void* dst,
                                    uint32_t dstRowBytes, int32_t mode,
                                    KvScaledImageProgress progress, void* user) {
  if (dst == nullptr || scaledW == 0 || scaledH == 0 || w == 0 || h == 0) return KV_ERR_ARGUMENT;
  uint32_t first = 0;
  if (seq >= m_uiSequenceCount || !FirstCodestreamOf(seq, &first)) return KV_ERR_JP2_FRAME_INDEX;
  const int result = Jp2Guarded([&]() -> int {
    const int opened = OpenFrameCodestream(first);
    if (opened != KV_OK) return opened;
    const kdu_dims whole = m_codestream->get_dims(-1);
    const uint64_t W = uint64_t(whole.size.x), H = uint64_t(whole.size.y);
    uint32_t Wr = scaledW, Hr = scaledH;
    KV_ReductionForSize(&Wr, &Hr, uint32_t(W), uint32_t(H),
                        uint32_t(m_codestream->get_min_dwt_levels()));
    // The window at the reduced resolution, and the same area at full size.
    const uint64_t xr = uint64_t(Wr) * x / scaledW, yr = uint64_t(Hr) * y / scaledH;
    const uint64_t wr = ((x - uint64_t(scaledW) * xr / Wr + w) * Wr + scaledW - 1) / scaledW;
    const uint64_t hr = ((y - uint64_t(scaledH) * yr / Hr + h) * Hr + scaledH - 1) / scaledH;
    // A window starting past the scaled image is rejected.
    if (xr >= Wr || yr >= Hr) return KV_ERR_ARGUMENT;
    kdu_dims region;
    region.pos = {int32_t(yr), int32_t(xr)};
    // Clipped at the edge of the reduced image.
    region.size = {int32_t(std::min<uint64_t>(hr, Hr - yr)),
                   int32_t(std::min<uint64_t>(wr, Wr - xr))};
    kdu_dims full;
    full.pos = {int32_t(whole.pos.y + yr * H / Hr), int32_t(whole.pos.x + xr * W / Wr)};
    full.size = {int32_t(std::min<uint64_t>(uint64_t(region.size.y) * H / Hr, H - yr * H / Hr)),
                 int32_t(std::min<uint64_t>(uint64_t(region.size.x) * W / Wr, W - xr * W / Wr))};
    const uint32_t V = m_uiVirtualComponents;
    const uint32_t bits = m_attributes.uiBpcInMemory;
    const uint64_t row = Jp2DecodeRowBytes(region.size.x, V, m_attributes.uiBpcInMemory / 8);
    // Equal sizes mean the reduction hit the scaled size exactly, so no rescaling is needed.
    if (Wr == scaledW && Hr == scaledH) {
      // The window is the decoded region itself; the caller's rows must hold it.
      if (dstRowBytes < uint64_t(w) * V * (m_attributes.uiBpcInMemory / 8)) return KV_ERR_ARGUMENT;
      if (uint32_t(region.size.x) == w && uint32_t(region.size.y) == h)
        return DecodeRegion(seq, region, full, static_cast<uint8_t*>(dst), dstRowBytes, progress,
                            user);
    }
    // Otherwise the region is decoded into a temporary V-channel picture buffer and resampled into
    // dst. The buffer is freed after resampling, whatever the result.
    const int checked = CheckDecodeRegion(full, DiscardLevels(region, full), true);
    if (checked != KV_OK) return checked;
    SKvPicBuf decoded;
    KV_PicBufInit(&decoded);
    if (row > UINT32_MAX ||
        KV_PicBufAlloc(&decoded, uint32_t(region.size.x), uint32_t(region.size.y), uint32_t(row),
                       m_attributes.uiBpcInMemory, V, false) != KV_OK)
      return KV_ERR_NO_MEMORY;
    int decodedResult = DecodeRegion(seq, region, full, static_cast<uint8_t*>(decoded.pData),
                                     decoded.uiWidthBytes, progress, user);
    if (decodedResult == KV_OK) {
      const uint8_t fill[8] = {};
      decodedResult =
          KV_ResampleWindow(dst, w, h, V, dstRowBytes, bits, scaledW, scaledH, x, y, decoded.pData,
                            uint32_t(xr), uint32_t(yr), uint32_t(region.size.x),
                            uint32_t(region.size.y), Wr, Hr, decoded.uiWidthBytes, mode, fill);
    }
    KV_PicBufFree(&decoded);
    return decodedResult;
  });
  CloseCodestream();
  return result;
}

// Opens the frame's first code-stream around DecodeTilePreviewOpen and closes it afterwards,
// turning throws into codes.
int CKvJP2InputFile::DecodeTilePreview(uint32_t seq, uint32_t tileX, uint32_t tileY, uint32_t w,
                                       uint32_t h, uint8_t* dst, KvScaledImageProgress progress,
                                       void* user) {
  if (dst == nullptr || w == 0 || h == 0) return KV_ERR_ARGUMENT;
  uint32_t first = 0;
  if (seq >= m_uiSequenceCount || !FirstCodestreamOf(seq, &first)) return KV_ERR_JP2_FRAME_INDEX;
  const int result = Jp2Guarded([&] {
    const int opened = OpenFrameCodestream(first);
    if (opened != KV_OK) return opened;
    return DecodeTilePreviewOpen(seq, tileX, tileY, w, h, dst, progress, user);
  });
  CloseCodestream();
  return result;
}

int CKvJP2InputFile::DecodeTilePreview(uint32_t tileX, uint32_t tileY, uint32_t w, uint32_t h,
                                       uint8_t* dst) {
  return DecodeTilePreview(0, tileX, tileY, w, h, dst, nullptr, nullptr);
}

// The tile decoded at the reduced size that covers w x h, turned into 8-bit
// RGB (grey repeated, 16-bit samples cut to their top 8 significant bits)
// and resampled to w x h.
int CKvJP2InputFile::DecodeTilePreviewOpen(uint32_t seq, uint32_t tileX, uint32_t tileY, uint32_t w,
                                           uint32_t h, uint8_t* dst, KvScaledImageProgress progress,
                                           void* user) {
  const uint32_t V = m_uiVirtualComponents;
  // Previews only one-channel or three-channel images.
  if (V != 1 && V != 3) return KV_ERR_NOT_SUPPORTED;
  if (tileX > INT32_MAX || tileY > INT32_MAX) return KV_ERR_ARGUMENT;
  const kdu_dims tile = m_codestream->get_tile_dims({int32_t(tileY), int32_t(tileX)});
  if (tile.area() == 0) return KV_ERR_ARGUMENT;
  uint32_t Wr = w, Hr = h;
  KV_ReductionForSize(&Wr, &Hr, uint32_t(tile.size.x), uint32_t(tile.size.y),
                      uint32_t(m_codestream->get_min_dwt_levels()));
  // The same halving count as KV_ReductionForSize, without its cap by the wavelet levels. For a
  // target bigger than the tile, Wr and Hr are the tile size and the count is 0.
  const int32_t levels = [&] {
    int32_t k = 0;
    while ((uint32_t(tile.size.x) >> (k + 1)) >= Wr && (uint32_t(tile.size.y) >> (k + 1)) >= Hr &&
           k < 31)
      ++k;
    return k;
  }();
  const kdu_dims region = Jp2ReducedDims(tile, levels);
  const int checked = CheckDecodeRegion(tile, DiscardLevels(region, tile), true);
  if (checked != KV_OK) return checked;
  const uint32_t bytes = m_attributes.uiBpcInMemory / 8;
  const uint64_t row = Jp2DecodeRowBytes(region.size.x, V, bytes);
  std::vector<uint8_t> decoded(size_t(row * uint64_t(region.size.y)));
  int result = DecodeRegion(seq, region, tile, decoded.data(), row, progress, user);
  if (result != KV_OK) return result;

  const uint64_t rgbRow = Jp2DecodeRowBytes(region.size.x, 3, 1);
  std::vector<uint8_t> rgb(size_t(rgbRow * uint64_t(region.size.y)));
  // 16-bit samples drop their low significant bits; with 12 significant bits the shift is 4, so
  // 4095 becomes 255. 8-bit samples pass unchanged.
  const int32_t shift = bytes == 2 ? std::max(int32_t(m_attributes.uiBpcSignificant) - 8, 0) : 0;
  for (int32_t yy = 0; yy < region.size.y; ++yy)
    for (int32_t xx = 0; xx < region.size.x; ++xx)
      for (uint32_t c = 0; c < 3; ++c) {
        // With one channel the same sample is read for all three RGB bytes, repeating grey.
        const uint64_t sample = uint64_t(yy) * row + (uint64_t(xx) * V + (V == 3 ? c : 0)) * bytes;
        const uint32_t v =
            bytes == 1
                ? decoded[sample]
                : uint32_t(reinterpret_cast<const uint16_t*>(decoded.data() + sample)[0]) >> shift;
        // Values still above 255 after the shift are capped.
        rgb[size_t(uint64_t(yy) * rgbRow + uint64_t(xx) * 3 + c)] = uint8_t(std::min(v, 255u));
      }
  const uint64_t dstRow = Jp2DecodeRowBytes(w, 3, 1);
  if (dstRow > UINT32_MAX || rgbRow > UINT32_MAX) return KV_ERR_NOT_SUPPORTED;
  // The whole decoded tile is resampled to w x h as 8-bit RGB with 4-byte-aligned rows.
  return KV_Resample(dst, 3, uint32_t(dstRow), 8, w, h, rgb.data(), uint32_t(rgbRow),
                     uint32_t(region.size.x), uint32_t(region.size.y), 0, 0,
                     uint32_t(region.size.x), uint32_t(region.size.y), 1);
}
