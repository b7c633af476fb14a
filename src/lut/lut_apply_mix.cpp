/*
 * Implements the LUT-to-RGB dispatcher. KV_LutApplyMix checks the LUT's format against the
 * arguments, then sends 9..16-bit output to ToRgb16 and byte output to ToRgb8, which uses the
 * colour-mixing kernels when pCompParam is set and the table kernels otherwise. The four-byte
 * entry points skip colour mixing and call TablesToRgb8 with an RGBA or BGRA store. Every table
 * path checks TablesFit, builds a visible-component bitmap, chooses a component count through
 * WithDisplayComps and renders a DisplayJob in row bands through RunBanded. The LUT is only read
 * through const references.
 */
#include "lut/lut_apply_mix.h"

#include "lut/color_mix.h"
#include "lut/display_kernel_core.h"
#include "lut/lut.h"
#include "lut/lut_tables.h"
#include "lut/row_bands.h"

#include <algorithm>

using namespace kv::detail;

namespace {

// The tables must be those the format fields describe: one entry table per
// component (or one shared by all), entries of three values.
bool TablesFit(const SKvLut& lut) {
  // Comparing the recorded allocation shape with the format fields catches a LUT whose fields were
  // changed after its tables were allocated.
  const SKvLut::Shape& s = lut.m_shape;
  if (!lut.pLut || s.uiSrcBpc != lut.uiSrcBpc || s.uiSrcComp != lut.uiSrcComp ||
      s.uiDstBpc != lut.uiDstBpc || s.uiDstComp != lut.uiDstComp)
    return false;
  // One source component means pLut points straight at entry pointers; more components add a level
  // of per-component pointers (private or shared). ComponentTables casts pLut on exactly this
  // assumption.
  return lut.uiSrcComp == 1 ? s.uiLayout == kLutEntries
                            : (s.uiLayout == kLutComponents || s.uiLayout == kLutShared);
}

// Visible components below comps as bitmap words, read from the mask
// without changing it; components past the mask's size are hidden.
struct VisibleWords {
  // Four 64-bit words cover components 0..255; component c is bit c & 63 of word c >> 6, e.g. c =
  // 70 is bit 6 of w[1].
  uint64_t w[4] = {};
  VisibleWords(const CKvRangeMask& mask, uint32_t comps) {
    // The c < 256 bound keeps the word index at 3 or less, whatever comps is.
    for (uint32_t c = 0; c < comps && c < 256; ++c)
      if (mask.IsSet(c)) w[c >> 6] |= uint64_t{1} << (c & 63);
  }
};

// Calls fn with the compile-time component count of the fixed kernels (1..6)
// or a run-time count.
template <class Fn>
int WithDisplayComps(uint32_t n, Fn&& fn) {
  // Counts 1..6 get a fixed Comps<N>; any other count, e.g. 7, goes through Comps<0>{7} and is
  // carried at run time.
  switch (n) {
    case 1:
      return fn(Comps<1>{});
    case 2:
      return fn(Comps<2>{});
    case 3:
      return fn(Comps<3>{});
    case 4:
      return fn(Comps<4>{});
    case 5:
      return fn(Comps<5>{});
    case 6:
      return fn(Comps<6>{});
    default:
      return fn(Comps<0>{n});
  }
}

// Rows per band of the table kernels: bands below this many pixels are not
// worth a thread.
constexpr uint64_t kMinBandPixels = 32768;

// Rows a band renders before it tells a caller of them: few enough to be
// still in the cache.
constexpr size_t kWrittenRows = 16;

// Renders the rows of a call in bands on the shared row pool as Store's
// pixels, telling written (when not null) of each few rows; the row layout
// is checked for the whole plane first, so bands never overlap.
template <class Store = BgrStore, class Job, class TD, class TS>
int RunBanded(const Job& job, TD* dst, uint32_t dstRowBytes, const TS* src, uint32_t srcRowBytes,
              uint32_t comps, uint32_t width, uint32_t pixelCount,
              const RowsWritten* written = nullptr) {
  // Integer division drops a trailing partial row: 1000 pixels at width 300 give 3 rows, and the
  // last 100 pixels are not rendered. Callers rule out width 0.
  const size_t rows = pixelCount / width;
  // Both planes are checked for all rows before any band runs (destination rows of Store::kBytes x
  // width bytes, source rows of comps x width samples), so a failure writes nothing.
  if (!MakeRows(dst, dstRowBytes, Store::kBytes * width).Fits(rows) ||
      !MakeRows(src, srcRowBytes, size_t{comps} * width).Fits(rows))
    return KV_ERR_ARGUMENT;
  // Caps threads and bands at one per 32768 pixels. For example, 100000 pixels give 3, and
  // anything under 65536 pixels gives 1, so the plane renders as a single band.
  const uint64_t byPixels = std::max<uint64_t>(1, uint64_t{pixelCount} / kMinBandPixels);
  const uint32_t threads = static_cast<uint32_t>(std::min<uint64_t>(GetMixThreadCount(), byPixels));
  const auto bands =
      static_cast<uint32_t>(std::min<uint64_t>(BalancedRowBandCount(rows, threads), byPixels));
  RunRowBands(rows, bands, [&](uint32_t, RowBand band) {
    // With a callback, rows go in chunks of 16 so it can be told early. A band of rows 40..90 runs
    // 40-56, 56-72, 72-88 and 88-90. Without a callback, the whole band is one call.
    const size_t step = written != nullptr ? kWrittenRows : band.end - band.first;
    for (size_t first = band.first; first < band.end; first += step) {
      const size_t end = std::min(band.end, first + step);
      // Offsets are taken in bytes because the row strides are byte counts and need not be
      // multiples of the element size.
      TD* d = reinterpret_cast<TD*>(reinterpret_cast<uint8_t*>(dst) + first * dstRowBytes);
      const TS* s =
          reinterpret_cast<const TS*>(reinterpret_cast<const uint8_t*>(src) + first * srcRowBytes);
      job.template Rows<Store>(d, dstRowBytes, s, srcRowBytes, width, end - first);
      // Runs on the band's own thread with the half-open row range just written.
      if (written != nullptr) (*written)(first, end);
    }
  });
  return KV_OK;
}

// For one source component there is no component-pointer level, so single is filled and its
// address stands in for a one-element component array. The caller must keep single alive while the
// returned pointer is used.
template <class TD>
const TD* const* const* ComponentTables(const SKvLut& lut, const TD* const*& single) {
  if (lut.uiSrcComp == 1) {
    single = static_cast<const TD* const*>(lut.pLut);
    return &single;
  }
  return static_cast<const TD* const* const*>(lut.pLut);
}

// The table kernels into 8-bit pixels of Store; entries of linear ramps
// are computed where the LUT's hints match its tables.
template <class Store, class TS>
int TablesToRgb8(uint8_t* dst, uint32_t dstRowBytes, const TS* src, uint32_t srcComps,
                 uint32_t srcBits, uint32_t srcRowBytes, const SKvLut& lut, uint32_t width,
                 uint32_t pixelCount, const RowsWritten* written = nullptr) {
  // Must come before ComponentTables so its casts match the real layout.
  if (!TablesFit(lut)) return KV_ERR_ARGUMENT;
  const VisibleWords visible(lut.aCompMask, srcComps);
  const uint8_t* const* single = nullptr;
  const auto tables = ComponentTables(lut, single);
  // Read as bytes; this path is reached only for destination depths up to 8.
  const auto* over = static_cast<const uint8_t*>(lut.pOverExpColor);
  const auto* under = static_cast<const uint8_t*>(lut.pUnderExpColor);
  return WithDisplayComps(srcComps, [&](auto n) {
    DisplayJob<ScreenFold8, TS, decltype(n)> job(srcBits, n, tables, visible.w, over, under,
                                                 pixelCount);
    // The linear-ramp hints are tried first; when PrepareLinear returns false, the job is prepared
    // for the folding path instead.
    if (!job.PrepareLinear(lut.m_linearRamps.data(), lut.m_linearRamps.size(), srcBits,
                           pixelCount))
      job.PrepareFold(pixelCount);
    // Store is given explicitly because no argument lets it be deduced.
    return RunBanded<Store>(job, dst, dstRowBytes, src, srcRowBytes, srcComps, width, pixelCount,
                            written);
  });
}

template <class TS>
int ToRgb8(uint8_t* dst, uint32_t dstRowBytes, const TS* src, uint32_t srcComps, uint32_t srcBits,
           uint32_t srcRowBytes, const SKvLut& lut, uint32_t width, uint32_t pixelCount) {
  // Colour-mixing records take priority over the tables; the kernel is chosen by source sample
  // size, and both write byte output.
  if (lut.pCompParam) {
    if constexpr (sizeof(TS) == 1)
      return KV_ColorMixToRGB8(dst, dstRowBytes, src, srcBits, srcRowBytes, srcComps, &lut, width,
                               pixelCount);
    else
      return KV_ColorMixToRGB16(dst, dstRowBytes, src, srcBits, srcRowBytes, srcComps, &lut, width,
                                pixelCount);
  }
  return TablesToRgb8<BgrStore>(dst, dstRowBytes, src, srcComps, srcBits, srcRowBytes, lut, width,
                                pixelCount);
}

// Reached only for 9..16-bit source and destination; no exposure colours and no linear-ramp hints
// are used here.
int ToRgb16(uint16_t* dst, uint32_t dstRowBytes, const uint16_t* src, uint32_t srcComps,
            uint32_t srcBits, uint32_t srcRowBytes, const SKvLut& lut, uint32_t width,
            uint32_t pixelCount) {
  if (!TablesFit(lut)) return KV_ERR_ARGUMENT;
  const VisibleWords visible(lut.aCompMask, srcComps);
  const uint16_t* const* single = nullptr;
  const auto tables = ComponentTables(lut, single);
  return WithDisplayComps(srcComps, [&](auto n) {
    using Fold = std::conditional_t<decltype(n)::kFixed == 0, RootFold16, ScreenFold16>;
    const DisplayJob<Fold, uint16_t, decltype(n)> job(srcBits, n, tables, visible.w, nullptr,
                                                      nullptr, pixelCount);
    return RunBanded(job, dst, dstRowBytes, src, srcRowBytes, srcComps, width, pixelCount);
  });
}

}  // namespace

int KV_LutApplyMix(uint8_t* dst, uint32_t dstComps, uint32_t dstBits, uint32_t dstRowBytes,
                   const void* src, uint32_t srcComps, uint32_t srcBits, uint32_t srcRowBytes,
                   const SKvLut* lut, uint32_t width, uint32_t pixelCount) {
  // The LUT must describe exactly this conversion, e.g. a 12-bit, 4-component source needs
  // uiSrcBpc 12 and uiSrcComp 4.
  if (!lut || lut->uiSrcBpc != srcBits || lut->uiSrcComp != srcComps || lut->uiDstBpc != dstBits ||
      lut->uiDstComp != dstComps)
    return KV_ERR_ARGUMENT;
  if (dstComps != 3 || srcBits > 16) return KV_ERR_NOT_SUPPORTED;
  // 16-bit output needs a 9..16-bit source: dstBits 12 with srcBits 8 gives -2, as does dstBits
  // 17.
  if (dstBits > 8 && (dstBits > 16 || srcBits <= 8)) return KV_ERR_NOT_SUPPORTED;
  // Empty work returns 0 before the null checks: pixelCount 50 at width 100 makes zero rows, and
  // null buffers are then accepted.
  if (srcComps == 0 || width == 0 || pixelCount / width == 0) return KV_OK;
  if (!dst || !src) return KV_ERR_ARGUMENT;
  if (dstBits > 8)
    return ToRgb16(reinterpret_cast<uint16_t*>(dst), dstRowBytes, static_cast<const uint16_t*>(src),
                   srcComps, srcBits, srcRowBytes, *lut, width, pixelCount);
  if (srcBits <= 8)
    return ToRgb8(dst, dstRowBytes, static_cast<const uint8_t*>(src), srcComps, srcBits,
                  srcRowBytes, *lut, width, pixelCount);
  return ToRgb8(dst, dstRowBytes, static_cast<const uint16_t*>(src), srcComps, srcBits, srcRowBytes,
                *lut, width, pixelCount);
}

namespace {

// The table path into four-byte pixels of Store.
template <class Store>
int FourByteTables(uint8_t* dst, uint32_t dstRowBytes, const void* src, uint32_t srcComps,
                   uint32_t srcBits, uint32_t srcRowBytes, const SKvLut* lut, uint32_t width,
                   uint32_t pixelCount, const RowsWritten* written = nullptr) {
  // Four-byte output is always built from 8-bit, three-value entries.
  if (!lut || lut->uiSrcBpc != srcBits || lut->uiSrcComp != srcComps || lut->uiDstBpc != 8 ||
      lut->uiDstComp != 3)
    return KV_ERR_ARGUMENT;
  // Colour mixing has no four-byte kernel, so such a LUT is refused here instead of falling back
  // to its tables.
  if (lut->pCompParam || srcBits > 16) return KV_ERR_NOT_SUPPORTED;
  if (srcComps == 0 || width == 0 || pixelCount / width == 0) return KV_OK;
  if (!dst || !src) return KV_ERR_ARGUMENT;
  if (srcBits <= 8)
    return TablesToRgb8<Store>(dst, dstRowBytes, static_cast<const uint8_t*>(src), srcComps,
                               srcBits, srcRowBytes, *lut, width, pixelCount, written);
  return TablesToRgb8<Store>(dst, dstRowBytes, static_cast<const uint16_t*>(src), srcComps, srcBits,
                             srcRowBytes, *lut, width, pixelCount, written);
}

}  // namespace

int KV_LutApplyMixRGBA8(uint8_t* dst, uint32_t dstRowBytes, const void* src, uint32_t srcComps,
                        uint32_t srcBits, uint32_t srcRowBytes, const SKvLut* lut, uint32_t width,
                        uint32_t pixelCount) {
  return FourByteTables<RgbaStore>(dst, dstRowBytes, src, srcComps, srcBits, srcRowBytes, lut,
                                   width, pixelCount);
}

int KV_LutApplyMixBGRA8(uint8_t* dst, uint32_t dstRowBytes, const void* src, uint32_t srcComps,
                        uint32_t srcBits, uint32_t srcRowBytes, const SKvLut* lut, uint32_t width,
                        uint32_t pixelCount) {
  return FourByteTables<BgraStore>(dst, dstRowBytes, src, srcComps, srcBits, srcRowBytes, lut,
                                   width, pixelCount);
}

// blueFirst only chooses the store; the checks and rendering are shared with the two public
// four-byte entry points.
int kv::detail::LutApplyMixFourBytes(bool blueFirst, uint8_t* dst, uint32_t dstRowBytes,
                                     const void* src, uint32_t srcComps, uint32_t srcBits,
                                     uint32_t srcRowBytes, const SKvLut* lut, uint32_t width,
                                     uint32_t pixelCount, const RowsWritten* written) {
  return blueFirst ? FourByteTables<BgraStore>(dst, dstRowBytes, src, srcComps, srcBits,
                                               srcRowBytes, lut, width, pixelCount, written)
                   : FourByteTables<RgbaStore>(dst, dstRowBytes, src, srcComps, srcBits,
                                               srcRowBytes, lut, width, pixelCount, written);
}
