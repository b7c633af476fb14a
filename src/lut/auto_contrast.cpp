// Auto-contrast of the LUT parameters record from a histogram cut.

#include <cmath>

#include "lut/auto_contrast.h"
#include "lut/histo_shape.h"
#include "lut/lut_param.h"

using namespace kv::detail;

namespace {

// Which outputs to request from the cut; an end that is not asked for gets a null pointer, and the
// cut then gives its default.
struct Asked {
  bool low, high, gamma;
};

struct CutFractions {
  double low, high, median;  // cut positions / maxval
  double step;               // 1 / maxval
};

// Cuts components [first, end) and converts the positions to fractions of maxval = 2^uiBpc - 1.
// With 8 bits, a high of 200 gives 200 / 255, about 0.784. Out of memory passes through unchanged;
// every other cut failure becomes -9.
int CutRange(const SKvHisto* h, uint32_t first, uint32_t end, Asked asked, double lowPercent,
             double highPercent, CutFractions* out) {
  uint32_t low = 0, high = 0, median = 0;
  const int rc = KV_HistoPercentileCut(
      h, first, end, asked.low ? &low : nullptr, asked.high ? &high : nullptr,
      asked.gamma ? &median : nullptr, nullptr, nullptr, lowPercent, highPercent);
  if (rc != KV_OK) return rc == KV_ERR_NO_MEMORY ? rc : KV_ERR_INVALID_DATA;
  const double maxval = std::ldexp(1.0, static_cast<int>(h->uiBpc)) - 1.0;
  *out = {low / maxval, high / maxval, median / maxval, 1.0 / maxval};
  return KV_OK;
}

struct Window {
  double min, max, gamma;
};

// The window of one target from the cut: `present` holds its current
// maximum (a fraction) and gamma, fixedLow a fixed low as a fraction (< 0:
// none).
Window Contrast(const CutFractions& cut, bool autoLow, bool autoHigh, bool autoGamma,
                double fixedLow, const Window& present) {
  // Starts from the present window, so anything not recomputed below stays as it was before being
  // clamped.
  Window w = present;
  if (autoHigh) w.max = cut.high;
  // The negated test also catches NaN; the maximum is held to step .. 1.
  if (!(w.max >= cut.step)) w.max = cut.step;
  if (w.max > 1.0) w.max = 1.0;
  // The minimum is the fixed low when one is given (>= 0), otherwise the cut's low, and 0 without
  // autoLow. It is then kept at least one step below the maximum: max 0.5, step 1/255 and low 0.6
  // give about 0.4961.
  w.min = autoLow ? (fixedLow >= 0.0 ? fixedLow : cut.low) : 0.0;
  if (w.min < 0.0)
    w.min = 0.0;
  else if (w.min > w.max - cut.step)
    w.min = w.max - cut.step;
  // Solves t^gamma = 0.5 for t, the median's relative place in the window: t = 0.25 gives 0.5 and
  // t = 0.5 gives 1. The clamp below also applies to a gamma that is kept rather than recomputed.
  if (autoGamma) w.gamma = std::log(0.5) / std::log((cut.median - w.min) / (w.max - w.min));
  // NaN (a median outside the window) and both infinities land on the ends.
  if (!(w.gamma >= 0.5)) w.gamma = 0.5;
  if (w.gamma > 2.0) w.gamma = 2.0;
  return w;
}

}  // namespace

int KV_AutoContrast(SKvLutParam* param, const SKvHisto* histo, const uint32_t* fixedLows,
                    bool autoLow, bool autoHigh, bool autoGamma, double lowPercent,
                    double highPercent) {
  if (!param || !HistoIsShaped(histo)) return KV_ERR_INVALID_DATA;
  CutFractions cut;
  // Given fixed lows, the cut's low is not requested, because the fixed lows replace it.
  const Asked asked{autoLow && !fixedLows, autoHigh, autoGamma};
  // One cut over every component, 0 .. uiComp.
  if (const int rc = CutRange(histo, 0, histo->uiComp, asked, lowPercent, highPercent, &cut))
    return rc;
  double fixedLow = -1.0;
  if (fixedLows) {
    uint64_t sum = 0;
    // A 64-bit sum, then an integer (truncating) mean: lows 10 and 11 give 21 / 2 = 10.
    for (uint32_t c = 0; c < histo->uiComp; ++c) sum += fixedLows[c];
    fixedLow = static_cast<double>(sum / histo->uiComp) * cut.step;
  }
  // A float window is itself the range the fractions refer to: its present
  // maximum is all of it.
  const double presentMax = param->bIsFloat ? 1.0 : param->GetMaxSrc();
  const Window w =
      Contrast(cut, autoLow, autoHigh, autoGamma, fixedLow, {0.0, presentMax, param->dGammaSrc});
  double min = w.min, max = w.max;
  // Maps the fractions onto the present float window: fMinSrc -1 and fMaxSrc 3 turn 0.25 into 0.
  if (param->bIsFloat) {
    const double lo = param->fMinSrc, span = static_cast<double>(param->fMaxSrc) - lo;
    min = lo + w.min * span;
    max = lo + w.max * span;
  }
  param->SetMaxSrc(max);
  param->SetMinSrc(min);
  param->SetGammaSrc(w.gamma);
  return KV_OK;
}

int KV_AutoContrastCompsEx(SKvLutParam* param, uint32_t firstComp, uint32_t endComp,
                           const SKvHisto* histo, const uint32_t* fixedLows, bool autoLow,
                           bool autoHigh, bool autoGamma, double lowPercent, double highPercent) {
  if (!param || !HistoIsShaped(histo)) return KV_ERR_INVALID_DATA;
  CutFractions cut;
  const Asked asked{autoLow && !fixedLows, autoHigh, autoGamma};
  if (const int rc = CutRange(histo, firstComp, endComp, asked, lowPercent, highPercent, &cut))
    return rc;
  // Each component shares the one cut but keeps its own present maximum and gamma, and takes its
  // own fixed low rather than the mean used by KV_AutoContrast.
  for (uint32_t c = firstComp; c < endComp; ++c) {
    const double fixedLow = fixedLows ? fixedLows[c] * cut.step : -1.0;
    const Window w = Contrast(cut, autoLow, autoHigh, autoGamma, fixedLow,
                              {0.0, param->GetCompMaxSrc(c), param->GetCompGammaSrc(c)});
    param->SetCompMaxSrc(c, w.max);
    param->SetCompMinSrc(c, w.min);
    param->SetCompGammaSrc(c, w.gamma);
  }
  return KV_OK;
}

// The same as the Ex form with no fixed lows.
int KV_AutoContrastComps(SKvLutParam* param, uint32_t firstComp, uint32_t endComp,
                         const SKvHisto* histo, bool autoLow, bool autoHigh, bool autoGamma,
                         double lowPercent, double highPercent) {
  return KV_AutoContrastCompsEx(param, firstComp, endComp, histo, nullptr, autoLow, autoHigh,
                                autoGamma, lowPercent, highPercent);
}
