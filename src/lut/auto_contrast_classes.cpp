// Auto-contrast of the RGB and multichannel parameter classes.

#include <cmath>

#include "lut/auto_contrast.h"
#include "lut/histo_shape.h"
#include "lut/lut_param_classes.h"

using namespace kv::detail;

namespace {

// A cut position as a level of the class's depth.
uint32_t AtClassDepth(uint32_t cut, uint32_t histoBits, uint32_t classBits) {
  // Rescales the cut from the histogram depth to the class depth and rounds by adding 0.5 and
  // truncating. With 16 to 8 bits, 65535 gives 255.5, so 255; 32768 gives about 127.5 + 0.5, so
  // 128.
  const double v = cut / (std::ldexp(1.0, static_cast<int>(histoBits)) - 1.0) *
                       (std::ldexp(1.0, static_cast<int>(classBits)) - 1.0) +
                   0.5;
  // The negated test maps 0, negatives and NaN (for example histoBits 0, which gives 0 / 0) to 0.
  if (!(v > 0.0)) return 0;
  // Saturates at UINT32_MAX instead of overflowing the cast.
  return v >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(v);
}

// One cut over [first, end) into channels [chFirst, chEnd) of the class.
template <class Cls>
int CutInto(Cls* param, const SKvHisto* histo, uint32_t first, uint32_t end, uint32_t chFirst,
            uint32_t chEnd, bool autoLow, bool autoHigh, double lowPercent, double highPercent) {
  uint32_t low = 0, high = 0;
  // Any failure of the cut, out of memory included, becomes -9.
  if (KV_HistoPercentileCut(histo, first, end, autoLow ? &low : nullptr, autoHigh ? &high : nullptr,
                            nullptr, nullptr, nullptr, lowPercent, highPercent) != KV_OK)
    return KV_ERR_INVALID_DATA;
  // Every channel in the range gets the same values, and only the ends that were asked for are
  // written.
  for (uint32_t ch = chFirst; ch < chEnd; ++ch) {
    if (autoLow) param->SetMin(ch, AtClassDepth(low, histo->uiBpc, param->GetBpc()));
    if (autoHigh) param->SetMax(ch, AtClassDepth(high, histo->uiBpc, param->GetBpc()));
  }
  return KV_OK;
}

}  // namespace

int KV_AutoContrastLutParamRGB(CKvLutParamRGB* param, const SKvHisto* histo, bool autoLow,
                               bool autoHigh, double lowPercent, double highPercent) {
  if (!param) return KV_ERR_INVALID_DATA;
  // Histogram components 0..2 go into channels 0..2 in a single cut.
  return CutInto(param, histo, 0, 3, 0, 3, autoLow, autoHigh, lowPercent, highPercent);
}

int KV_AutoContrastLutParamMCH(CKvLutParamMCH* param, const SKvHisto* histo, bool autoLow,
                               bool autoHigh, double lowPercent, double highPercent) {
  // The per-channel component counts in puiComp are needed to find each channel's run.
  if (!param || !param->puiComp) return KV_ERR_INVALID_DATA;
  uint64_t first = 0;
  for (uint32_t ch = 0; ch < param->GetChannelCount(); ++ch) {
    // Channels take consecutive runs of components. The end is summed in 64 bits, and a run that
    // passes UINT32_MAX is rejected.
    const uint64_t end = first + param->puiComp[ch];
    if (end > UINT32_MAX) return KV_ERR_INVALID_DATA;
    // Stops at the first failing channel; earlier channels keep what was written.
    if (const int rc =
            CutInto(param, histo, static_cast<uint32_t>(first), static_cast<uint32_t>(end), ch,
                    ch + 1, autoLow, autoHigh, lowPercent, highPercent))
      return rc;
    first = end;
  }
  return KV_OK;
}
