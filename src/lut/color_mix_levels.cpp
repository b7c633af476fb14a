// Levels of the three colour sums of the float mix, for auto-contrast: from
// the largest sums or from the colour histograms.

#include <algorithm>
#include <cfloat>

#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "lut/color_mix.h"
#include "lut/color_mix_entries.h"
#include "lut/color_mix_flags.h"
#include "lut/histo.h"
#include "lut/histo_analysis.h"

using kv::detail::FlagsToMasks;
using kv::detail::MixMasks;

namespace {

// A clipping fraction: percent / 100, at least the double epsilon; a
// negative percentage clips nothing.
double Fraction(double percent) {
  // Maps a percentage to the fraction the limit search takes: 50 gives 0.5 and 0 gives
  // DBL_EPSILON, so a zero percentage still passes a positive fraction; any negative percentage
  // gives -1 for that side.
  return percent >= 0.0 ? std::max(percent / 100.0, DBL_EPSILON) : -1.0;
}

// The histogram of a 3-component 8-bit picture of width x rows, 32-bit bins.
class ColourHistogram {
 public:
  ColourHistogram() { KV_HistoInit(&m_histo); }
  ~ColourHistogram() { KV_HistoFree(&m_histo); }
  ColourHistogram(const ColourHistogram&) = delete;
  ColourHistogram& operator=(const ColourHistogram&) = delete;

  // Describes a width x rows picture of three 8-bit components for the histogram allocator and
  // then clears the bins, because the histogram kernels add their counts to whatever the bins
  // already hold; false when the allocation fails or leaves no component blocks.
  bool Shape(uint32_t width, uint32_t rows) {
    SKvPicBuf pic;
    KV_PicBufInit(&pic);
    pic.uiWidth = width;
    pic.uiHeight = rows;
    pic.uiBpc = 8;
    pic.uiComp = 3;
    pic.uiWidthBytes = KV_GetWidthBytes(width, 8, 3, 4);
    pic.uiSize = uint64_t{pic.uiWidthBytes} * rows;
    if (KV_HistoAlloc32(&m_histo, &pic) != KV_OK || !m_histo.ppHistoComps) return false;
    KV_HistoClear(&m_histo);
    return true;
  }
  // Raw 256 bins of component c, valid only after Shape succeeded.
  uint32_t* Block(uint32_t c) { return static_cast<uint32_t*>(m_histo.ppHistoComps[c]); }
  SKvHisto* Get() { return &m_histo; }

 private:
  SKvHisto m_histo;
};

// The two ways to levels, over a kernel pair: maxima(double[3]) gives the
// largest blue, green and red sums; histogram(h0, h1, h2) counts them.
template <class Maxima, class Histogram>
int Levels(double low[3], double high[3], uint32_t width, uint32_t count, double lowPercent,
           double highPercent, Maxima&& maxima, Histogram&& histogram) {
  // With no clipping asked on either side, low is 0 and high is each colour's largest sum; maxima
  // come blue, green, red, so reversing them leaves low and high in red, green, blue order, the
  // same order the histogram path yields.
  if (lowPercent <= 0.0 && highPercent <= 0.0) {
    std::fill_n(low, 3, 0.0);
    double m[3];
    const int rc = maxima(m);
    if (rc != KV_OK) return rc;
    for (int c = 0; c < 3; ++c) high[c] = m[2 - c];
    return KV_OK;
  }
  ColourHistogram histo;
  // The histogram covers count / width whole rows, and a zero width gives zero rows rather than a
  // division by zero.
  if (!histo.Shape(width, width ? count / width : 0)) return KV_ERR_INVALID_DATA;
  // Blocks go in reverse because the kernel fills h0 with blue and h2 with red, which leaves red
  // in block 0, matching index 0 of low and high.
  const int rc = histogram(histo.Block(2), histo.Block(1), histo.Block(0));
  if (rc != KV_OK) return rc;
  // Defaults of the full 0..255 range, kept for any limit the search leaves unset.
  uint32_t lows[3] = {0, 0, 0}, highs[3] = {255, 255, 255};
  KV_HistoGetLimitsByFraction(histo.Get(), lows, highs, Fraction(lowPercent),
                              Fraction(highPercent));
  for (int c = 0; c < 3; ++c) {
    low[c] = lows[c];
    high[c] = highs[c];
  }
  return KV_OK;
}

}  // namespace

int KV_ColorMixGetLevels(double low[3], double high[3], const float* src, uint32_t rowBytes,
                         uint32_t comps, uint32_t width, uint32_t count, const SKvLut* lut,
                         float min, float max, double lowPercent, double highPercent) {
  // Nulls are refused before any setup or allocation happens.
  if (!src || !low || !high) return KV_ERR_INVALID_DATA;
  return Levels(
      low, high, width, count, lowPercent, highPercent,
      [&](double m[3]) {
        return KV_ColorMixMaxRGB(m, src, rowBytes, comps, width, count, lut, min, max);
      },
      [&](uint32_t* h0, uint32_t* h1, uint32_t* h2) {
        return KV_ColorMixHistogram(h0, h1, h2, src, rowBytes, comps, width, count, lut, min,
                                    max);
      });
}

int KV_ColorMixGetLevelsMasked(double low[3], double high[3], const float* src, uint32_t rowBytes,
                               uint32_t comps, uint32_t width, uint32_t count,
                               const uint8_t* colours, const uint32_t* flags, float min, float max,
                               double factor, double lowPercent, double highPercent) {
  if (!src || !low || !high) return KV_ERR_INVALID_DATA;
  MixMasks masks;
  // Flags must convert into one mask per component; the masked kernels then read masks.data() in
  // place of the flags.
  if (!colours || !FlagsToMasks(masks, flags, comps)) return KV_ERR_ARGUMENT;
  return Levels(
      low, high, width, count, lowPercent, highPercent,
      [&](double m[3]) {
        return KV_ColorMixMaxRGBMasked(m, src, rowBytes, comps, width, count, colours,
                                       masks.data(), min, max, factor);
      },
      [&](uint32_t* h0, uint32_t* h1, uint32_t* h2) {
        return KV_ColorMixHistogramMasked(h0, h1, h2, src, rowBytes, comps, width, count,
                                          colours, masks.data(), min, max, factor);
      });
}
