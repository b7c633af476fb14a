// Percentile cuts of a histogram's component blocks.

#include <algorithm>
#include <new>
#include <type_traits>
#include <vector>

#include "lut/auto_contrast.h"
#include "lut/histo_shape.h"

using namespace kv::detail;

namespace {

// trunc(percent / 100 x total), at least 1, held below 2^64.
uint64_t PercentTarget(double percent, uint64_t total) {
  // There is no rounding term: 1% of 1000 gives 10, while 0.05% gives 0.5 and becomes 1.
  const double t = percent / 100.0 * static_cast<double>(total);
  if (!(t >= 1.0)) return 1;
  return t >= 18446744073709551615.0 ? UINT64_MAX : static_cast<uint64_t>(t);
}

struct Cut {
  // Signed, so -1 can mark a missing cut and low can sit one past the top bin.
  int64_t low, high, median;
  uint32_t lowComp, highComp;
};

template <class TB>
class Cutter {
 public:
  Cutter(const SKvHisto* h, uint32_t first, uint32_t end, std::vector<uint64_t>& run)
      : m_h(h), m_first(first), m_end(end), m_max((int64_t{1} << h->uiBpc) - 1), m_run(run) {}

  // The first bin, scanning up or down, at which a component's running
  // count reaches the target; -1 when none (*comp untouched).
  int64_t Scan(bool up, uint64_t target, uint32_t* comp) {
    // Running counts restart on each call, one for each component in [first, end).
    std::fill(m_run.begin(), m_run.end(), 0);
    for (int64_t i = 0; i <= m_max; ++i) {
      const int64_t v = up ? i : m_max - i;
      for (uint32_t c = m_first; c < m_end; ++c) {
        uint64_t& run = m_run[c - m_first];
        run += Bin(c, v);
        // Components are tested in order at each bin, so the cut is where any single component
        // first reaches the target, not their sum. With target 10, A at 8 and B at 11 by bin 3
        // gives bin 3 and comp B.
        if (run >= target) {
          *comp = c;
          return v;
        }
      }
    }
    return -1;
  }

  int64_t Median(int64_t low, int64_t high) const {
    uint64_t total = 0;
    // Sums all scanned components over [low, high).
    for (int64_t v = low; v < high; ++v) total += Sum(v);
    if (total < 2) return low;
    uint64_t run = 0;
    for (int64_t v = low;; ++v) {
      if (v + 1 >= high) return v + 1;
      run += Sum(v);
      // Returns the bin after the one where half the total is reached, so the result lies in (low,
      // high]. Sums 3,3 from bin 10 give 11.
      if (run >= total / 2) return v + 1;
    }
  }

 private:
  // Each read goes through the component pointer array. m_run is the caller's vector and must
  // outlive the Cutter.
  uint64_t Bin(uint32_t c, int64_t v) const { return HistoComp<TB>(m_h, c)[v]; }
  uint64_t Sum(int64_t v) const {
    uint64_t s = 0;
    for (uint32_t c = m_first; c < m_end; ++c) s += Bin(c, v);
    return s;
  }

  const SKvHisto* m_h;
  uint32_t m_first, m_end;
  int64_t m_max;
  std::vector<uint64_t>& m_run;
};

}  // namespace

int KV_HistoPercentileCut(const SKvHisto* histo, uint32_t firstComp, uint32_t endComp,
                          uint32_t* low, uint32_t* high, uint32_t* median, uint32_t* lowComp,
                          uint32_t* highComp, double lowPercent, double highPercent) {
  // A null histo fails through HistoIsShaped; having both outputs null is also invalid.
  if (!HistoIsShaped(histo) || (!low && !high) || firstComp >= histo->uiComp ||
      endComp > histo->uiComp)
    return KV_ERR_INVALID_DATA;
  // An endComp below firstComp + 2 scans firstComp alone; e.g. first 1 with end 0 scans component
  // 1.
  const uint32_t end = endComp >= firstComp + 2 ? endComp : firstComp + 1;
  std::vector<uint64_t> run;
  try {
    run.resize(end - firstComp);
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  const int64_t maxval = (int64_t{1} << histo->uiBpc) - 1;
  // Defaults for absent outputs: the full range with median (maxval + 1) / 2, e.g. 0..255 and 128;
  // both components default to firstComp.
  Cut cut{0, maxval, (maxval + 1) / 2, firstComp, firstComp};
  WithBinType(histo->uiElemSize, [&](auto* type) {
    using TB = std::remove_cv_t<std::remove_pointer_t<decltype(type)>>;
    uint64_t total = 0;
    // Percentages are taken of block 0's count, whichever components are scanned.
    for (int64_t v = 0; v <= maxval; ++v) total += HistoComp<TB>(histo, 0)[v];
    Cutter<TB> cutter(histo, firstComp, end, run);
    if (low) {
      cut.low = cutter.Scan(true, PercentTarget(lowPercent, total), &cut.lowComp);
      // If no bin reaches the target, low goes past the top so the fix-up below applies.
      if (cut.low < 0) cut.low = maxval + 1;
    }
    if (high) cut.high = cutter.Scan(false, PercentTarget(highPercent, total), &cut.highComp);
    if (median && cut.low < cut.high) cut.median = cutter.Median(cut.low, cut.high);
    return KV_OK;
  });
  // For an empty or inverted range, a high strictly inside (0, maxval) is kept and low is set one
  // below it, so 200,200 becomes 199,200. Otherwise, including high -1, the full range is used.
  if (cut.low >= cut.high) {
    if (cut.high > 0 && cut.high < maxval) {
      cut.low = cut.high - 1;
    } else {
      cut.low = 0;
      cut.high = maxval;
    }
  }
  // Also bounds the default median when it was not computed.
  cut.median = std::clamp(cut.median, cut.low, cut.high);
  if (low) *low = static_cast<uint32_t>(cut.low);
  if (high) *high = static_cast<uint32_t>(cut.high);
  if (median) *median = static_cast<uint32_t>(cut.median);
  if (lowComp) *lowComp = cut.lowComp;
  if (highComp) *highComp = cut.highComp;
  return KV_OK;
}

int KV_HistoPercentileCutOne(double percent, const SKvHisto* histo, uint32_t firstComp,
                             uint32_t endComp, uint32_t* low, uint32_t* high, uint32_t* median,
                             uint32_t* lowComp, uint32_t* highComp) {
  return KV_HistoPercentileCut(histo, firstComp, endComp, low, high, median, lowComp, highComp,
                               percent, percent);
}
