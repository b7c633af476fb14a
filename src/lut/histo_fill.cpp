// The histogram fill kernels and their three dispatchers.

#include <vector>

#include "lut/histo.h"
#include "lut/histo_fill_core.h"
#include "lut/histo_kernels.h"

using namespace kv::detail;

// thread_local gives each thread its own buffer, so fills running on different threads never share
// scratch blocks, while repeated fills on one thread reuse its capacity.
std::vector<uint32_t>& kv::detail::HistoLaneScratch() {
  thread_local std::vector<uint32_t> scratch;
  return scratch;
}

namespace {

// Counts every sampled pixel (AllPixels selects all) through CountHisto; NC fixes the component
// count at compile time, with 0 taking comps at run time, and kMean adds the per-pixel mean into
// combined.
template <class TS, int NC, bool kMean>
int Count(void* const* compBins, void* combined, uint32_t elemSize, const TS* data,
          uint32_t rowBytes, uint32_t comps, uint32_t bits, uint32_t everyX, uint32_t everyY,
          uint32_t width, uint64_t pixelCount) {
  return CountHisto<TS, NC, kMean>(compBins, combined, elemSize, data, rowBytes, comps, bits,
                                   everyX, everyY, width, pixelCount, AllPixels{});
}

// Counts with bin = (sample masked to bits) >> (bits - histoBits), for every pixel and with no
// combined block; for example, bits 12 and histoBits 8 shift by 4, so sample 3000 lands in bin
// 187.
template <class TS, int NC>
int CountShifted(void* const* compBins, uint32_t elemSize, uint32_t histoBits, const TS* data,
                 uint32_t rowBytes, uint32_t comps, uint32_t bits, uint32_t width,
                 uint64_t pixelCount) {
  // Checked here too because the per-depth Shift kernels can be called without the dispatcher; u16
  // samples need 9..16 bits, u32 samples 17..32.
  if (!HistoBitsFit<TS>(bits)) return KV_ERR_NOT_SUPPORTED;
  // A histoBits above bits would make the unsigned shift bits - histoBits wrap around.
  if (histoBits > bits) return KV_ERR_ARGUMENT;
  // Histograms above 16 bits get binCount 0, which turns off both the two-set counting and the
  // banded counting, so they are counted on one thread straight into the target.
  const HistoTarget t{compBins, nullptr, elemSize, HistoLaneBins(histoBits)};
  // Steps of 1: every pixel of every row counts, and the row count is pixelCount / width.
  const HistoArea<TS> area{data, rowBytes, 1, 1, width, pixelCount};
  return FillHisto<TS, Comps<NC>, false>(
      t, area, Comps<NC>{comps}, SampleBin<true>{SampleMask<uint32_t>(bits), bits - histoBits});
}

}  // namespace

// ---------------------------------------------------------------- kernels

int KV_HistoFill8(void* bins, uint32_t elemSize, const uint8_t* data, uint32_t rowBytes,
                  uint32_t everyX, uint32_t everyY, uint32_t width, uint64_t pixelCount) {
  // The single block is passed as a one-entry component array, so component 0 is the histogram and
  // no combined block is used.
  return Count<uint8_t, 1, false>(&bins, nullptr, elemSize, data, rowBytes, 1, 8, everyX, everyY,
                                  width, pixelCount);
}

int KV_HistoFill16(void* bins, uint32_t elemSize, const uint16_t* data, uint32_t rowBytes,
                   uint32_t bits, uint32_t everyX, uint32_t everyY, uint32_t width,
                   uint64_t pixelCount) {
  // CountHisto checks bits against the 16-bit range 9..16, so a 16-bit buffer with 8 significant
  // bits is refused.
  return Count<uint16_t, 1, false>(&bins, nullptr, elemSize, data, rowBytes, 1, bits, everyX,
                                   everyY, width, pixelCount);
}

// Each expansion defines one mean-taking kernel; CompsArg and BitsArg are either empty or one
// extra parameter with its trailing comma, so fixed layouts take no comps or bits parameter and
// pass the constant CompsValue or BitsValue instead.
#define KV_HISTO_MEAN(Name, TS, NC, CompsArg, CompsValue, BitsArg, BitsValue)            \
  int Name(void* const* compBins, void* combined, uint32_t elemSize, const TS* data,     \
           uint32_t rowBytes, KV_UNPAREN CompsArg KV_UNPAREN BitsArg uint32_t everyX,    \
           uint32_t everyY, uint32_t width, uint64_t pixelCount) {                       \
    return Count<TS, NC, true>(compBins, combined, elemSize, data, rowBytes, CompsValue, \
                               BitsValue, everyX, everyY, width, pixelCount);            \
  }

// RGB and RGBA fix 3 and 4 components, and Comp takes the count at run time; the 8-bit kernels fix
// 8 bits, while the 16-bit ones take bits.
KV_HISTO_MEAN(KV_HistoFill8RGBMean, uint8_t, 3, (), 3, (), 8)
KV_HISTO_MEAN(KV_HistoFill8RGBAMean, uint8_t, 4, (), 4, (), 8)
KV_HISTO_MEAN(KV_HistoFill8CompMean, uint8_t, 0, (uint32_t comps, ), comps, (), 8)
KV_HISTO_MEAN(KV_HistoFill16RGBMean, uint16_t, 3, (), 3, (uint32_t bits, ), bits)
KV_HISTO_MEAN(KV_HistoFill16RGBAMean, uint16_t, 4, (), 4, (uint32_t bits, ), bits)
KV_HISTO_MEAN(KV_HistoFill16CompMean, uint16_t, 0, (uint32_t comps, ), comps, (uint32_t bits, ),
              bits)

#define KV_HISTO_COMPS(Name, TS, NC, CompsArg, CompsValue, BitsArg, BitsValue)           \
  int Name(void* const* compBins, uint32_t elemSize, const TS* data, uint32_t rowBytes,  \
           KV_UNPAREN CompsArg KV_UNPAREN BitsArg uint32_t width, uint64_t pixelCount) { \
    return Count<TS, NC, false>(compBins, nullptr, elemSize, data, rowBytes, CompsValue, \
                                BitsValue, 1, 1, width, pixelCount);                     \
  }

KV_HISTO_COMPS(KV_HistoFill8RGB, uint8_t, 3, (), 3, (), 8)
KV_HISTO_COMPS(KV_HistoFill8RGBA, uint8_t, 4, (), 4, (), 8)
KV_HISTO_COMPS(KV_HistoFill8Comp, uint8_t, 0, (uint32_t comps, ), comps, (), 8)
KV_HISTO_COMPS(KV_HistoFill16RGB, uint16_t, 3, (), 3, (uint32_t bits, ), bits)
KV_HISTO_COMPS(KV_HistoFill16RGBA, uint16_t, 4, (), 4, (uint32_t bits, ), bits)
KV_HISTO_COMPS(KV_HistoFill16Comp, uint16_t, 0, (uint32_t comps, ), comps, (uint32_t bits, ), bits)

#define KV_HISTO_SHIFT(Bits, TS)                                                                   \
  int KV_HistoFill##Bits##Shift(void* bins, uint32_t elemSize, uint32_t histoBits, const TS* data, \
                                uint32_t rowBytes, uint32_t bits, uint32_t width,                  \
                                uint64_t pixelCount) {                                             \
    return CountShifted<TS, 1>(&bins, elemSize, histoBits, data, rowBytes, 1, bits, width,         \
                               pixelCount);                                                        \
  }                                                                                                \
  int KV_HistoFill##Bits##RGBShift(void* const* compBins, uint32_t elemSize, uint32_t histoBits,   \
                                   const TS* data, uint32_t rowBytes, uint32_t bits,               \
                                   uint32_t width, uint64_t pixelCount) {                          \
    return CountShifted<TS, 3>(compBins, elemSize, histoBits, data, rowBytes, 3, bits, width,      \
                               pixelCount);                                                        \
  }                                                                                                \
  int KV_HistoFill##Bits##CompShift(void* const* compBins, uint32_t elemSize, uint32_t histoBits,  \
                                    const TS* data, uint32_t rowBytes, uint32_t comps,             \
                                    uint32_t bits, uint32_t width, uint64_t pixelCount) {          \
    return CountShifted<TS, 0>(compBins, elemSize, histoBits, data, rowBytes, comps, bits, width,  \
                               pixelCount);                                                        \
  }

KV_HISTO_SHIFT(16, uint16_t)
KV_HISTO_SHIFT(32, uint32_t)

// ---------------------------------------------------------------- dispatch

int KV_HistoFill(void* const* compBins, void* combinedBins, uint32_t elemSize, const void* data,
                 uint32_t rowBytes, uint32_t comps, uint32_t bits, uint32_t everyX, uint32_t everyY,
                 uint32_t width, uint64_t pixelCount) {
  // A null buffer is refused before the empty-area shortcut, so it fails even when nothing would
  // be counted.
  if (!data) return KV_ERR_INVALID_DATA;
  // An empty area is a success with the bins untouched.
  if (width == 0 || pixelCount == 0) return KV_OK;
  // The depth picks the sample type: 8 bits reads bytes, 9..16 reads 16-bit samples, and every
  // other depth, below 8 or above 16, is unsupported.
  if (bits == 8) {
    const auto* d = static_cast<const uint8_t*>(data);
    switch (comps) {
      // One component counts only into combinedBins; compBins is not read, so it may be null here.
      case 1:
        return KV_HistoFill8(combinedBins, elemSize, d, rowBytes, everyX, everyY, width,
                             pixelCount);
      // Three and four components count each component block and the mean of the pixel's bins into
      // combinedBins; both arrays must be given.
      case 3:
        return KV_HistoFill8RGBMean(compBins, combinedBins, elemSize, d, rowBytes, everyX, everyY,
                                    width, pixelCount);
      case 4:
        return KV_HistoFill8RGBAMean(compBins, combinedBins, elemSize, d, rowBytes, everyX, everyY,
                                     width, pixelCount);
      // Any other count, two or five and more, takes the run-time component loop with the mean.
      default:
        return KV_HistoFill8CompMean(compBins, combinedBins, elemSize, d, rowBytes, comps, everyX,
                                     everyY, width, pixelCount);
    }
  }
  if (bits >= 9 && bits <= 16) {
    const auto* d = static_cast<const uint16_t*>(data);
    switch (comps) {
      case 1:
        return KV_HistoFill16(combinedBins, elemSize, d, rowBytes, bits, everyX, everyY, width,
                              pixelCount);
      case 3:
        return KV_HistoFill16RGBMean(compBins, combinedBins, elemSize, d, rowBytes, bits, everyX,
                                     everyY, width, pixelCount);
      case 4:
        return KV_HistoFill16RGBAMean(compBins, combinedBins, elemSize, d, rowBytes, bits, everyX,
                                      everyY, width, pixelCount);
      default:
        return KV_HistoFill16CompMean(compBins, combinedBins, elemSize, d, rowBytes, comps, bits,
                                      everyX, everyY, width, pixelCount);
    }
  }
  return KV_ERR_NOT_SUPPORTED;
}

int KV_HistoFillComps(void* const* compBins, uint32_t elemSize, const void* data, uint32_t rowBytes,
                      uint32_t comps, uint32_t bits, uint32_t width, uint64_t pixelCount) {
  // compBins is required here because the one-component cases read compBins[0] before any kernel
  // check.
  if (!data || !compBins) return KV_ERR_INVALID_DATA;
  if (width == 0 || pixelCount == 0) return KV_OK;
  if (bits == 8) {
    const auto* d = static_cast<const uint8_t*>(data);
    switch (comps) {
      case 1:
        // Steps are fixed at 1 in this dispatcher; one component counts into the first block with
        // no mean.
        return KV_HistoFill8(compBins[0], elemSize, d, rowBytes, 1, 1, width, pixelCount);
      case 3:
        // No combined block: only the per-component blocks are counted.
        return KV_HistoFill8RGB(compBins, elemSize, d, rowBytes, width, pixelCount);
      case 4:
        return KV_HistoFill8RGBA(compBins, elemSize, d, rowBytes, width, pixelCount);
      default:
        return KV_HistoFill8Comp(compBins, elemSize, d, rowBytes, comps, width, pixelCount);
    }
  }
  if (bits >= 9 && bits <= 16) {
    const auto* d = static_cast<const uint16_t*>(data);
    switch (comps) {
      case 1:
        return KV_HistoFill16(compBins[0], elemSize, d, rowBytes, bits, 1, 1, width, pixelCount);
      case 3:
        return KV_HistoFill16RGB(compBins, elemSize, d, rowBytes, bits, width, pixelCount);
      case 4:
        return KV_HistoFill16RGBA(compBins, elemSize, d, rowBytes, bits, width, pixelCount);
      default:
        return KV_HistoFill16Comp(compBins, elemSize, d, rowBytes, comps, bits, width, pixelCount);
    }
  }
  return KV_ERR_NOT_SUPPORTED;
}

int KV_HistoFillShift(void* const* compBins, uint32_t elemSize, uint32_t histoBits,
                      const void* data, uint32_t rowBytes, uint32_t comps, uint32_t bits,
                      uint32_t width, uint64_t pixelCount) {
  if (!data || !compBins) return KV_ERR_INVALID_DATA;
  if (width == 0 || pixelCount == 0) return KV_OK;
  // Shifting starts at 9 bits: 8-bit data has no shifting kernel and falls through to unsupported.
  if (bits >= 9 && bits <= 16) {
    const auto* d = static_cast<const uint16_t*>(data);
    switch (comps) {
      case 1:
        return KV_HistoFill16Shift(compBins[0], elemSize, histoBits, d, rowBytes, bits, width,
                                   pixelCount);
      case 3:
        return KV_HistoFill16RGBShift(compBins, elemSize, histoBits, d, rowBytes, bits, width,
                                      pixelCount);
      // There is no RGBA shifting kernel, so four components, like every count but 1 and 3, take
      // the run-time loop.
      default:
        return KV_HistoFill16CompShift(compBins, elemSize, histoBits, d, rowBytes, comps, bits,
                                       width, pixelCount);
    }
  }
  // Depths of 17..32 bits read 32-bit samples; bins still come out as sample >> (bits -
  // histoBits), so histoBits sets the block size.
  if (bits >= 17 && bits <= 32) {
    const auto* d = static_cast<const uint32_t*>(data);
    switch (comps) {
      case 1:
        return KV_HistoFill32Shift(compBins[0], elemSize, histoBits, d, rowBytes, bits, width,
                                   pixelCount);
      case 3:
        return KV_HistoFill32RGBShift(compBins, elemSize, histoBits, d, rowBytes, bits, width,
                                      pixelCount);
      default:
        return KV_HistoFill32CompShift(compBins, elemSize, histoBits, d, rowBytes, comps, bits,
                                       width, pixelCount);
    }
  }
  // Depths below 9 or above 32 are unsupported.
  return KV_ERR_NOT_SUPPORTED;
}
