// Limits of the occupied range, the mean bin and the energy shares of a
// histogram; two small array helpers.

#include <algorithm>
#include <new>
#include <type_traits>
#include <vector>

#include "lut/histo_analysis.h"
#include "lut/histo_shape.h"

using namespace kv::detail;

namespace {

// The first bin from 0 upward (or from max downward) at which hit(run)
// holds, where run is the bin's own count or the count summed from the scan's
// start; -1 when none.
template <bool kCumulative, bool kUp, class TB, class Hit>
int64_t Scan(const TB* bins, uint32_t max, Hit hit) {
  // Loops max + 1 times; max is 2^uiBpc - 1 with uiBpc at most 16, so i cannot wrap. Downward, i =
  // 0 maps to v = max, so each direction visits every bin once.
  uint64_t run = 0;
  for (uint32_t i = 0; i <= max; ++i) {
    const uint32_t v = kUp ? i : max - i;
    // Example with bins 0..3 = 2,0,5,1 and the test run >= 3. Per-bin upward stops at bin 2, where
    // the count is 5. Cumulative upward sums 2,2,7 and also stops at bin 2. Cumulative downward
    // sums 1,6 and stops at bin 2.
    run = kCumulative ? run + bins[v] : bins[v];
    if (hit(run)) return v;
  }
  return -1;
}

// A -1 from Scan becomes the fallback. Found bins are at most 65535, so the cast keeps them whole.
uint32_t Or(int64_t found, uint32_t fallback) {
  return found < 0 ? fallback : static_cast<uint32_t>(found);
}

// The shared loop of the three limit forms: per component, the low limit by
// scanning up with lowHit, the high one down with highHit.
// Arrays are given as null when their count or fraction asks for nothing.
template <bool kCumulative, class LowHit, class HighHit>
int Limits(const SKvHisto* h, uint32_t* lows, uint32_t* highs, LowHit lowHit, HighHit highHit) {
  // When neither array is wanted, the record is not even checked. A zero count or fraction on both
  // sides therefore succeeds without reading the bins.
  if (!lows && !highs) return KV_OK;
  if (!HistoIsShaped(h)) return KV_ERR_INVALID_DATA;
  // Highest bin value, e.g. 255 when uiBpc is 8.
  const uint32_t max = (1u << h->uiBpc) - 1;
  return WithBinType(h->uiElemSize, [&](auto* type) {
    using TB = std::remove_cv_t<std::remove_pointer_t<decltype(type)>>;
    for (uint32_t c = 0; c < h->uiComp; ++c) {
      const TB* bins = HistoComp<TB>(h, c);
      // When nothing qualifies, the fallbacks invert the range: low becomes max and high becomes
      // 0. An empty result therefore shows as low > high.
      if (lows) lows[c] = Or(Scan<kCumulative, true>(bins, max, lowHit), max);
      if (highs) highs[c] = Or(Scan<kCumulative, false>(bins, max, highHit), 0);
    }
    return KV_OK;
  });
}

// trunc(area x fraction + 0.5), at least 1, held below 2^64.
uint64_t FractionTarget(uint64_t area, double fraction) {
  // Example: area 100 and fraction 0.05 give 5.5, which truncates to 5; the added 0.5 rounds to
  // nearest.
  const double t = static_cast<double>(area) * fraction + 0.5;
  // Written as !(t >= 1) so that NaN, negative and tiny fractions all give the minimum target 1.
  if (!(t >= 1.0)) return 1;
  // The literal rounds to 2^64 as a double, so any t too large for uint64_t saturates instead of
  // converting out of range.
  return t >= 18446744073709551615.0 ? UINT64_MAX : static_cast<uint64_t>(t);
}

}  // namespace

int KV_HistoGetLimitsByCount(const SKvHisto* histo, uint32_t* lows, uint32_t* highs,
                             uint32_t lowCount, uint32_t highCount) {
  // A null histo or no output array is an argument error. A zero count only drops its own side,
  // leaving that array untouched.
  if (!histo || (!lows && !highs)) return KV_ERR_ARGUMENT;
  // Per-bin test: low is the first bin from 0 holding at least lowCount, high the first such bin
  // from the top. Counts 0,2,5 with lowCount 3 give low 2.
  return Limits<false>(
      histo, lowCount ? lows : nullptr, highCount ? highs : nullptr,
      [=](uint64_t n) { return n >= lowCount; }, [=](uint64_t n) { return n >= highCount; });
}

int KV_HistoGetLimitsByCumulativeCount(const SKvHisto* histo, uint32_t* lows, uint32_t* highs,
                                       uint32_t lowCount, uint32_t highCount) {
  if (!histo || (!lows && !highs)) return KV_ERR_ARGUMENT;
  // Same as above, but on running sums, so at least lowCount pixels lie at or below low. Counts
  // 1,1,1 with lowCount 3 give low 2.
  return Limits<true>(
      histo, lowCount ? lows : nullptr, highCount ? highs : nullptr,
      [=](uint64_t n) { return n >= lowCount; }, [=](uint64_t n) { return n >= highCount; });
}

int KV_HistoGetLimitsByFraction(const SKvHisto* histo, uint32_t* lows, uint32_t* highs,
                                double lowFraction, double highFraction) {
  if (!histo || (!lows && !highs)) return KV_ERR_ARGUMENT;
  // Targets are shares of width x height, not of the bin total. The 64-bit product of two 32-bit
  // fields cannot overflow.
  const uint64_t area = uint64_t{histo->uiWidth} * histo->uiHeight;
  const uint64_t lowTarget = FractionTarget(area, lowFraction);
  const uint64_t highTarget = FractionTarget(area, highFraction);
  // Non-positive or NaN fractions drop their side.
  if (!(lowFraction > 0.0)) lows = nullptr;
  if (!(highFraction > 0.0)) highs = nullptr;
  // The tests are strict: with area 100 and fraction 0.05, low is the first bin whose running sum
  // passes 5.
  return Limits<true>(
      histo, lows, highs, [=](uint64_t n) { return n > lowTarget; },
      [=](uint64_t n) { return n > highTarget; });
}

int KV_HistoGetCompLimits(uint32_t* low, uint32_t* high, uint32_t comp, uint64_t count,
                          const SKvHisto* histo) {
  if (!histo || (!low && !high) || comp >= histo->uiComp) return KV_ERR_ARGUMENT;
  if (!HistoIsShaped(histo)) return KV_ERR_INVALID_DATA;
  const uint32_t max = (1u << histo->uiBpc) - 1;
  // Both ends use one running-sum test: the first bin from each side whose cumulative count
  // exceeds count.
  const auto beyond = [=](uint64_t n) { return n > count; };
  return WithBinType(histo->uiElemSize, [&](auto* type) {
    using TB = std::remove_cv_t<std::remove_pointer_t<decltype(type)>>;
    const TB* bins = HistoComp<TB>(histo, comp);
    uint32_t lo = Or(Scan<true, true>(bins, max, beyond), max);
    uint32_t hi = Or(Scan<true, false>(bins, max, beyond), 0);
    // A one-bin result is widened only when both outputs are wanted: lo = hi = 0 gives 0..1, and
    // lo = hi = 200 gives 199..200. A result with lo > hi, as from the fallbacks, passes through
    // unchanged.
    if (low && high && lo == hi) {
      if (hi == 0)
        hi = 1;
      else
        lo = hi - 1;
    }
    if (low) *low = lo;
    if (high) *high = hi;
    return KV_OK;
  });
}

int KV_HistoGetMean(const SKvHisto* histo, uint32_t comp) {
  if (!histo || comp >= histo->uiComp) return KV_ERR_ARGUMENT;
  if (!HistoIsShaped(histo)) return KV_ERR_INVALID_DATA;
  const uint32_t bins = 1u << histo->uiBpc;
  return WithBinType(histo->uiElemSize, [&](auto* type) {
    using TB = std::remove_cv_t<std::remove_pointer_t<decltype(type)>>;
    const TB* b = HistoComp<TB>(histo, comp);
    // The sums are 128-bit because 65536 bins of 64-bit counts, times values up to 65535, exceed
    // 64 bits.
    unsigned __int128 moment = 0, total = 0;
    for (uint32_t v = 0; v < bins; ++v) {
      moment += static_cast<unsigned __int128>(v) * b[v];
      total += b[v];
    }
    // The mean is truncated: one count at bin 0 and one at bin 3 give 3 / 2 = 1. An empty
    // component gives 0. The int result also carries negative error codes.
    return total == 0 ? 0 : static_cast<int>(moment / total);
  });
}

int KV_HistoGetEnergyShares(const SKvHisto* histo, double* shares) {
  if (!histo || !shares) return KV_ERR_ARGUMENT;
  // An unshaped record returns success with shares untouched.
  if (!HistoIsShaped(histo)) return KV_OK;
  const uint32_t bins = 1u << histo->uiBpc;
  std::vector<double> energy(histo->uiComp);
  WithBinType(histo->uiElemSize, [&](auto* type) {
    using TB = std::remove_cv_t<std::remove_pointer_t<decltype(type)>>;
    for (uint32_t c = 0; c < histo->uiComp; ++c) {
      const TB* b = HistoComp<TB>(histo, c);
      // Energy is count x value^2, accumulated in double, so bin 0 adds nothing.
      for (uint32_t v = 0; v < bins; ++v) energy[c] += static_cast<double>(b[v]) * v * v;
    }
    return KV_OK;
  });
  double total = 0.0;
  for (double e : energy) total += e;
  for (uint32_t c = 0; c < histo->uiComp; ++c)
    shares[c] = total > 0.0 ? energy[c] / total : 1.0 / histo->uiComp;
  return KV_OK;
}

double KV_DotProduct(const double* a, const double* b, uint32_t n) {
  double sum = 0.0;
  if (!a || !b) return sum;
  for (uint32_t i = 0; i < n; ++i) sum += a[i] * b[i];
  return sum;
}

int KV_ReverseCopy64(uint64_t* dst, const uint64_t* src, uint32_t n) {
  // n = 0 succeeds before the null checks.
  if (n == 0) return KV_OK;
  if (!dst || !src) return KV_ERR_ARGUMENT;
  // Tests whether the half-open ranges intersect. Reversing through an overlap would read values
  // already overwritten, so src is copied first.
  if (dst < src + n && src < dst + n) {  // overlapping: reverse a copy
    try {
      const std::vector<uint64_t> copy(src, src + n);
      // dst[0] receives src[n-1].
      std::reverse_copy(copy.begin(), copy.end(), dst);
    } catch (const std::bad_alloc&) {
      // If the temporary cannot be allocated, dst is left unchanged.
      return KV_ERR_NO_MEMORY;
    }
  } else {
    std::reverse_copy(src, src + n, dst);
  }
  return KV_OK;
}
