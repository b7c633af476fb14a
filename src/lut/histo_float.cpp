// The histogram of a float picture over its value range.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "imaging/float_pic_buf.h"
#include "lut/histo_analysis.h"
#include "lut/histo_shape.h"

using namespace kv::detail;

namespace {

// The stride is in bytes, so the byte offset is divided by 4 to index floats.
const float* FloatRow(const SKvFloatPicBuf& pic, uint64_t y) {
  return pic.pData + uint64_t{pic.uiWidthBytes} * y / 4;
}

// Smallest and largest sample (NaN never counts); FLT_MAX and -FLT_MAX when
// there is none.
void ScanRange(const SKvFloatPicBuf& pic, float* min, float* max) {
  *min = FLT_MAX;
  *max = -FLT_MAX;
  // Each row is scanned as one run of width * comps samples, so all components share one range.
  const uint64_t samples = uint64_t{pic.uiWidth} * pic.uiComp;
  for (uint32_t y = 0; y < pic.uiHeight; ++y) {
    const float* row = FloatRow(pic, y);
    for (uint64_t i = 0; i < samples; ++i) {
      if (row[i] < *min) *min = row[i];
      if (row[i] > *max) *max = row[i];
    }
  }
}

// A height of 1 needs no stride check. For example, width 10 with 3 components gives 120-byte
// rows, and height 4 at stride 128 needs uiSize of at least 3 * 128 + 120 = 504.
bool PictureFits(const SKvFloatPicBuf& pic) {
  if (pic.uiWidth == 0 || pic.uiHeight == 0) return true;
  const uint64_t row = uint64_t{pic.uiWidth} * pic.uiComp * 4;
  if (pic.uiHeight > 1 && pic.uiWidthBytes < row) return false;
  return pic.uiSize >= uint64_t{pic.uiHeight - 1} * pic.uiWidthBytes + row;
}

// Bin of a value: trunc((v - lo) / span x last), or -1 outside the blocks
// (NaN included); a zero span puts everything in bin 0.
struct FloatBinner {
  double lo, span, last;
  int64_t operator()(double v) const {
    if (span == 0.0) return 0;
    const double t = (v - lo) / span * last;
    // The interval (-1, last + 1) truncates to bins 0 to last. For example, lo 0, span 1 and last
    // 255 put 0.5 in bin 127 and 1.0 in bin 255; a slightly negative value still lands in bin 0.
    // The negated test also rejects NaN.
    if (!(t > -1.0 && t < last + 1.0)) return -1;
    return static_cast<int64_t>(t);
  }
};

template <class TB>
void CountFloat(SKvHisto* h, const SKvFloatPicBuf& pic, uint32_t x0, uint32_t y0, uint32_t width,
                uint32_t height, const FloatBinner& bin) {
  const uint32_t comps = pic.uiComp;
  TB* combined = static_cast<TB*>(h->pHisto);
  auto count = [](TB* block, int64_t b) {
    if (b >= 0) ++block[b];
  };
  for (uint64_t y = y0; y < uint64_t{y0} + height; y += h->uiEveryY) {
    const float* row = FloatRow(pic, y);
    for (uint64_t x = x0; x < uint64_t{x0} + width; x += h->uiEveryX) {
      const float* p = row + x * comps;
      // A single component is counted only in the combined block.
      if (comps == 1) {
        count(combined, bin(p[0]));
        continue;
      }
      double sum = 0.0;
      for (uint32_t c = 0; c < comps; ++c) {
        count(static_cast<TB*>(h->ppHistoComps[c]), bin(p[c]));
        sum += p[c];
      }
      // The combined block counts the mean of the raw samples, binned like any single sample.
      count(combined, bin(sum / comps));
    }
  }
}

}  // namespace

int KV_HistoComputeFloat(SKvHisto* histo, SKvFloatPicBuf* pic, bool clear) {
  if (!histo || !pic || !pic->pData || !PictureFits(*pic)) return KV_ERR_INVALID_DATA;
  if (!HistoIsShaped(histo) || histo->uiComp != pic->uiComp) return KV_ERR_INVALID_DATA;
  if (histo->uiEveryX == 0 || histo->uiEveryY == 0) return KV_ERR_ARGUMENT;
  // The whole bin area is zeroed before anything else, so even the early return for a region
  // outside the picture leaves empty blocks.
  std::memset(histo->pHisto, 0, histo->m_uiBinBytes);

  // A range of 0 to 0 is taken as unset and is filled by scanning, which writes the range back
  // into the picture.
  if (pic->fMin == 0.0f && pic->fMax == 0.0f) ScanRange(*pic, &pic->fMin, &pic->fMax);
  // The lower edge never exceeds 0. For example, a range of 2 to 10 is binned over 0 to 10.
  const double lo = pic->fMin > 0.0f ? 0.0 : pic->fMin;
  const FloatBinner bin{lo, static_cast<double>(pic->fMax) - lo,
                        static_cast<double>((uint32_t{1} << histo->uiBpc) - 1)};

  uint32_t x = 0, y = 0, width = pic->uiWidth, height = pic->uiHeight;
  // In mode 1 the region starts at uiX, uiY and is clipped to the picture's right and bottom
  // edges.
  if (histo->uiMode == 1) {
    if (histo->uiX >= pic->uiWidth || histo->uiY >= pic->uiHeight) return KV_OK;
    x = histo->uiX;
    y = histo->uiY;
    width = std::min(histo->uiWidth, pic->uiWidth - x);
    height = std::min(histo->uiHeight, pic->uiHeight - y);
  }
  // The lambda takes the counter type from the pointer type it receives.
  return WithBinType(histo->uiElemSize, [&](auto* type) {
    using TB = std::remove_cv_t<std::remove_pointer_t<decltype(type)>>;
    CountFloat<TB>(histo, *pic, x, y, width, height, bin);
    return KV_OK;
  });
}
