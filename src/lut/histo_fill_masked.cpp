// Masked twins of the histogram fill kernels, and joint histograms of two
// components, over the fill core's sampling and pixel selection.

#include "lut/histo_masked.h"

#include "base/result_codes.h"
#include "lut/histo_fill_core.h"

using namespace kv::detail;

namespace {

// Pairs the mask pointer with its own row stride, so mask rows are addressed apart from data rows;
// every masked entry point in this file builds its selector here.
template <class TM>
MaskedPixels<TM> MaskOf(const TM* mask, uint32_t rowBytes) {
  return MaskedPixels<TM>{mask, rowBytes};
}

// The joint fill: bin (a << shift) + b for each selected sampled pixel.
template <class TB, class TS, class Sel>
void CountJoint(TB* bins, const HistoArea<TS>& area, size_t rows, uint32_t comps, uint32_t compA,
                uint32_t compB, uint32_t shift, uint32_t mask, const Sel& sel) {
  // Rows are reached through a byte pointer because rowBytes is a stride in bytes, not in samples.
  const auto* base = reinterpret_cast<const uint8_t*>(area.data);
  // Rows start at 0 and step by everyY, and columns start at 0 and step by everyX, so only the
  // sampled grid is counted.
  for (size_t r = 0; r < rows; r += area.everyY) {
    const TS* row = reinterpret_cast<const TS*>(base + r * area.rowBytes);
    for (size_t x = 0; x < area.width; x += area.everyX) {
      // The selector is asked with the pixel's row and column in the full picture, not with sample
      // indices, so a mask lines up with the picture whatever the sampling steps.
      if (!sel.Keep(r, x)) continue;
      const TS* p = row + x * comps;
      // Each sample is masked to its significant bits before the pair is packed. For example, with
      // bits 8, shift 8, a = 3 and b = 7, the index is 3 * 256 + 7 = 775. A shift equal to bits
      // gives each pair its own bin, and a smaller shift lets different pairs share bins.
      ++bins[(uint64_t{p[compA] & mask} << shift) + (p[compB] & mask)];
    }
  }
}

// Upper bound on the shift of the first component; FillJoint refuses anything larger.
constexpr uint32_t kJointMaxShift = 16;

// Checks all arguments in a fixed order and then hands one picture description to CountJoint with
// the counter width chosen by elemSize. The order fixes which code a bad call returns: null
// pointers come first, then unsupported bits, then arguments. An empty picture returns success
// before elemSize, alignment and mask are checked.
template <class TS, class Sel>
int FillJoint(void* bins, uint32_t elemSize, uint64_t binCount, const TS* data, uint32_t rowBytes,
              uint32_t comps, uint32_t bits, uint32_t compA, uint32_t compB, uint32_t shift,
              uint32_t everyX, uint32_t everyY, uint32_t width, uint64_t pixelCount,
              const Sel& sel) {
  if (!data || !bins) return KV_ERR_INVALID_DATA;
  if (!HistoBitsFit<TS>(bits)) return KV_ERR_NOT_SUPPORTED;
  // Both components must exist in the pixel, and zero sampling steps are refused because the loops
  // would never advance.
  if (compA >= comps || compB >= comps || shift > kJointMaxShift || everyX == 0 || everyY == 0)
    return KV_ERR_ARGUMENT;
  const uint32_t mask = SampleMask<uint32_t>(bits);
  // The largest index CountJoint can form must lie inside the bins. For example, bits 8 and shift
  // 8 give (255 << 8) + 255 = 65535, so binCount must be at least 65536.
  if ((uint64_t{mask} << shift) + mask >= binCount) return KV_ERR_ARGUMENT;
  // Fewer pixels than one row means no whole row, so nothing is counted and the call succeeds.
  if (width == 0 || pixelCount < width) return KV_OK;
  if (elemSize != 4 && elemSize != 8) return KV_ERR_NOT_SUPPORTED;
  // Samples are read through const TS pointers, so a misaligned data pointer is refused.
  if (reinterpret_cast<uintptr_t>(data) % alignof(TS) != 0) return KV_ERR_ARGUMENT;
  // Only whole rows are counted. For example, pixelCount 1050 with width 100 gives 10 rows, and
  // the last 50 pixels are ignored.
  const size_t rows = static_cast<size_t>(pixelCount / width);
  // The row geometry is checked for the whole-row count alone, so a trailing partial row never
  // matters.
  if (!Rows<const TS>{data, rowBytes, size_t{comps} * width}.Fits(rows)) return KV_ERR_ARGUMENT;
  // The plain selector has no mask data, so the mask pointer and its extent are checked only for
  // masked selectors.
  if constexpr (!std::is_same_v<Sel, AllPixels>) {
    if (!sel.data) return KV_ERR_INVALID_DATA;
    if (!sel.Fits(rows, width)) return KV_ERR_ARGUMENT;
  }
  // The area carries the sampling steps and geometry that CountJoint walks.
  const HistoArea<TS> area{data, rowBytes, everyX, everyY, width, pixelCount};
  // elemSize picks 32-bit or 64-bit counters; the earlier checks leave only these two sizes.
  if (elemSize == 4)
    CountJoint(static_cast<uint32_t*>(bins), area, rows, comps, compA, compB, shift, mask, sel);
  else
    CountJoint(static_cast<uint64_t*>(bins), area, rows, comps, compA, compB, shift, mask, sel);
  return KV_OK;
}

}  // namespace

// Defines, for one mask sample type, a masked twin of each KV_HistoFill kernel plus the two joint
// fills, with Suffix appended to each name. Each twin forwards to CountHisto, with the component
// count as a template argument (0 meaning a run-time count) and a flag for the mean block. The
// one-component kernels pass the address of their single block as a one-entry block list, with no
// combined block. The 8-bit kernels fix bits at 8.
#define KV_HISTO_DEFINE_MASKED(Suffix, TM)                                                       \
  int KV_HistoFill8##Suffix(void* bins, uint32_t elemSize, const uint8_t* data,                  \
                            uint32_t rowBytes, uint32_t everyX, uint32_t everyY, uint32_t width, \
                            uint64_t pixelCount, const TM* mask, uint32_t maskRowBytes) {         \
    return CountHisto<uint8_t, 1, false>(&bins, nullptr, elemSize, data, rowBytes, 1, 8, everyX, \
                                         everyY, width, pixelCount, MaskOf(mask, maskRowBytes)); \
  }                                                                                              \
  int KV_HistoFill16##Suffix(void* bins, uint32_t elemSize, const uint16_t* data,                \
                             uint32_t rowBytes, uint32_t bits, uint32_t everyX, uint32_t everyY,  \
                             uint32_t width, uint64_t pixelCount, const TM* mask,                 \
                             uint32_t maskRowBytes) {                                             \
    return CountHisto<uint16_t, 1, false>(&bins, nullptr, elemSize, data, rowBytes, 1, bits,     \
                                          everyX, everyY, width, pixelCount,                      \
                                          MaskOf(mask, maskRowBytes));                            \
  }                                                                                              \
  int KV_HistoFill8RGBMean##Suffix(void* const* compBins, void* combined, uint32_t elemSize,     \
                                   const uint8_t* data, uint32_t rowBytes, uint32_t everyX,       \
                                   uint32_t everyY, uint32_t width, uint64_t pixelCount,          \
                                   const TM* mask, uint32_t maskRowBytes) {                       \
    return CountHisto<uint8_t, 3, true>(compBins, combined, elemSize, data, rowBytes, 3, 8,      \
                                        everyX, everyY, width, pixelCount,                        \
                                        MaskOf(mask, maskRowBytes));                              \
  }                                                                                              \
  int KV_HistoFill8RGBAMean##Suffix(void* const* compBins, void* combined, uint32_t elemSize,    \
                                    const uint8_t* data, uint32_t rowBytes, uint32_t everyX,      \
                                    uint32_t everyY, uint32_t width, uint64_t pixelCount,         \
                                    const TM* mask, uint32_t maskRowBytes) {                      \
    return CountHisto<uint8_t, 4, true>(compBins, combined, elemSize, data, rowBytes, 4, 8,      \
                                        everyX, everyY, width, pixelCount,                        \
                                        MaskOf(mask, maskRowBytes));                              \
  }                                                                                              \
  int KV_HistoFill8CompMean##Suffix(void* const* compBins, void* combined, uint32_t elemSize,    \
                                    const uint8_t* data, uint32_t rowBytes, uint32_t comps,       \
                                    uint32_t everyX, uint32_t everyY, uint32_t width,             \
                                    uint64_t pixelCount, const TM* mask, uint32_t maskRowBytes) { \
    return CountHisto<uint8_t, 0, true>(compBins, combined, elemSize, data, rowBytes, comps, 8,  \
                                        everyX, everyY, width, pixelCount,                        \
                                        MaskOf(mask, maskRowBytes));                              \
  }                                                                                              \
  int KV_HistoFill16RGBMean##Suffix(void* const* compBins, void* combined, uint32_t elemSize,    \
                                    const uint16_t* data, uint32_t rowBytes, uint32_t bits,       \
                                    uint32_t everyX, uint32_t everyY, uint32_t width,             \
                                    uint64_t pixelCount, const TM* mask, uint32_t maskRowBytes) { \
    return CountHisto<uint16_t, 3, true>(compBins, combined, elemSize, data, rowBytes, 3, bits,  \
                                         everyX, everyY, width, pixelCount,                       \
                                         MaskOf(mask, maskRowBytes));                             \
  }                                                                                              \
  int KV_HistoFill16RGBAMean##Suffix(void* const* compBins, void* combined, uint32_t elemSize,   \
                                     const uint16_t* data, uint32_t rowBytes, uint32_t bits,      \
                                     uint32_t everyX, uint32_t everyY, uint32_t width,            \
                                     uint64_t pixelCount, const TM* mask,                         \
                                     uint32_t maskRowBytes) {                                     \
    return CountHisto<uint16_t, 4, true>(compBins, combined, elemSize, data, rowBytes, 4, bits,  \
                                         everyX, everyY, width, pixelCount,                       \
                                         MaskOf(mask, maskRowBytes));                             \
  }                                                                                              \
  int KV_HistoFill16CompMean##Suffix(void* const* compBins, void* combined, uint32_t elemSize,   \
                                     const uint16_t* data, uint32_t rowBytes, uint32_t comps,     \
                                     uint32_t bits, uint32_t everyX, uint32_t everyY,             \
                                     uint32_t width, uint64_t pixelCount, const TM* mask,         \
                                     uint32_t maskRowBytes) {                                     \
    return CountHisto<uint16_t, 0, true>(compBins, combined, elemSize, data, rowBytes, comps,    \
                                         bits, everyX, everyY, width, pixelCount,                 \
                                         MaskOf(mask, maskRowBytes));                             \
  }                                                                                              \
  int KV_HistoFillJoint8##Suffix(void* bins, uint32_t elemSize, uint64_t binCount,               \
                                 const uint8_t* data, uint32_t rowBytes, uint32_t comps,         \
                                 uint32_t compA, uint32_t compB, uint32_t shift,                 \
                                 uint32_t everyX, uint32_t everyY, uint32_t width,               \
                                 uint64_t pixelCount, const TM* mask, uint32_t maskRowBytes) {    \
    return FillJoint(bins, elemSize, binCount, data, rowBytes, comps, 8, compA, compB, shift,    \
                     everyX, everyY, width, pixelCount, MaskOf(mask, maskRowBytes));              \
  }                                                                                              \
  int KV_HistoFillJoint16##Suffix(void* bins, uint32_t elemSize, uint64_t binCount,              \
                                  const uint16_t* data, uint32_t rowBytes, uint32_t comps,       \
                                  uint32_t bits, uint32_t compA, uint32_t compB, uint32_t shift, \
                                  uint32_t everyX, uint32_t everyY, uint32_t width,              \
                                  uint64_t pixelCount, const TM* mask, uint32_t maskRowBytes) {   \
    return FillJoint(bins, elemSize, binCount, data, rowBytes, comps, bits, compA, compB, shift, \
                     everyX, everyY, width, pixelCount, MaskOf(mask, maskRowBytes));              \
  }

// Two sets of functions: one for 8-bit mask samples (suffix Mask8) and one for 16-bit mask samples
// (suffix Mask16).
KV_HISTO_DEFINE_MASKED(Mask8, uint8_t)
KV_HISTO_DEFINE_MASKED(Mask16, uint16_t)

int KV_HistoFillJoint8(void* bins, uint32_t elemSize, uint64_t binCount, const uint8_t* data,
                       uint32_t rowBytes, uint32_t comps, uint32_t compA, uint32_t compB,
                       uint32_t shift, uint32_t everyX, uint32_t everyY, uint32_t width,
                       uint64_t pixelCount) {
  // The unmasked joint fill selects every pixel, so FillJoint skips its mask checks.
  return FillJoint(bins, elemSize, binCount, data, rowBytes, comps, 8, compA, compB, shift, everyX,
                   everyY, width, pixelCount, AllPixels{});
}

int KV_HistoFillJoint16(void* bins, uint32_t elemSize, uint64_t binCount, const uint16_t* data,
                        uint32_t rowBytes, uint32_t comps, uint32_t bits, uint32_t compA,
                        uint32_t compB, uint32_t shift, uint32_t everyX, uint32_t everyY,
                        uint32_t width, uint64_t pixelCount) {
  // Same as the 8-bit joint fill, with the caller's significant bits in place of the fixed 8.
  return FillJoint(bins, elemSize, binCount, data, rowBytes, comps, bits, compA, compB, shift,
                   everyX, everyY, width, pixelCount, AllPixels{});
}

namespace {

// KV_HistoFill's order of kernels with one mask type.
template <class TM>
int DispatchMasked(void* const* compBins, void* combined, uint32_t elemSize, const void* data,
                   uint32_t rowBytes, uint32_t comps, uint32_t bits, uint32_t everyX,
                   uint32_t everyY, uint32_t width, uint64_t pixelCount, const TM* mask,
                   uint32_t maskRowBytes) {
  // One selector serves every branch below.
  const MaskedPixels<TM> sel = MaskOf(mask, maskRowBytes);
  // bits 8 reads the data as bytes, and bits 9 to 16 read it as 16-bit samples. Any other bit
  // depth falls through to not supported.
  if (bits == 8) {
    const auto* d = static_cast<const uint8_t*>(data);
    switch (comps) {
      case 1:
        // A single component is counted straight into the combined block, which serves as its only
        // block; compBins is not passed here.
        return CountHisto<uint8_t, 1, false>(&combined, nullptr, elemSize, d, rowBytes, 1, 8,
                                             everyX, everyY, width, pixelCount, sel);
      case 3:
        // Three and four components use kernels with the count fixed at compile time.
        return CountHisto<uint8_t, 3, true>(compBins, combined, elemSize, d, rowBytes, 3, 8,
                                            everyX, everyY, width, pixelCount, sel);
      case 4:
        return CountHisto<uint8_t, 4, true>(compBins, combined, elemSize, d, rowBytes, 4, 8,
                                            everyX, everyY, width, pixelCount, sel);
      // Any other component count goes to the kernel that takes the count at run time.
      default:
        return CountHisto<uint8_t, 0, true>(compBins, combined, elemSize, d, rowBytes, comps, 8,
                                            everyX, everyY, width, pixelCount, sel);
    }
  }
  if (bits >= 9 && bits <= 16) {
    const auto* d = static_cast<const uint16_t*>(data);
    switch (comps) {
      case 1:
        return CountHisto<uint16_t, 1, false>(&combined, nullptr, elemSize, d, rowBytes, 1, bits,
                                              everyX, everyY, width, pixelCount, sel);
      case 3:
        return CountHisto<uint16_t, 3, true>(compBins, combined, elemSize, d, rowBytes, 3, bits,
                                             everyX, everyY, width, pixelCount, sel);
      case 4:
        return CountHisto<uint16_t, 4, true>(compBins, combined, elemSize, d, rowBytes, 4, bits,
                                             everyX, everyY, width, pixelCount, sel);
      default:
        return CountHisto<uint16_t, 0, true>(compBins, combined, elemSize, d, rowBytes, comps,
                                             bits, everyX, everyY, width, pixelCount, sel);
    }
  }
  // Bit depths of 1 to 7, or above 16, have no kernel here.
  return KV_ERR_NOT_SUPPORTED;
}

}  // namespace

// Chooses the mask sample type from maskBits and then dispatches on bits and comps as KV_HistoFill
// does.
int KV_HistoFillMasked(void* const* compBins, void* combinedBins, uint32_t elemSize,
                       const void* data, uint32_t rowBytes, uint32_t comps, uint32_t bits,
                       uint32_t everyX, uint32_t everyY, uint32_t width, uint64_t pixelCount,
                       const void* mask, uint32_t maskBits, uint32_t maskRowBytes) {
  if (!data) return KV_ERR_INVALID_DATA;
  // An empty picture succeeds before maskBits is looked at, so the mask is not checked in that
  // case.
  if (width == 0 || pixelCount == 0) return KV_OK;
  if (maskBits == 8)
    return DispatchMasked(compBins, combinedBins, elemSize, data, rowBytes, comps, bits, everyX,
                          everyY, width, pixelCount, static_cast<const uint8_t*>(mask),
                          maskRowBytes);
  if (maskBits == 16)
    return DispatchMasked(compBins, combinedBins, elemSize, data, rowBytes, comps, bits, everyX,
                          everyY, width, pixelCount, static_cast<const uint16_t*>(mask),
                          maskRowBytes);
  // Masks with sample sizes other than 8 or 16 bits are not supported.
  return KV_ERR_NOT_SUPPORTED;
}
