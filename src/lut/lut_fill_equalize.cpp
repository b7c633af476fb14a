// Histogram equalisation: each source value is mapped to the level its
// cumulative count reaches, so that the levels are used evenly.

#include <vector>

#include "base/result_codes.h"
#include "lut/histo.h"
#include "lut/histo_shape.h"
#include "lut/lut_fill.h"
#include "lut/lut_fill_core.h"

using namespace kv::detail;

namespace {

using Wide = unsigned __int128;  // n x a 64-bit count cannot overflow it

// The levels of an equalised table of n entries from n bins.
template <class TB>
std::vector<uint32_t> EqualisedLevels(const TB* h, uint32_t n) {
  std::vector<uint32_t> table(n);
  Wide total = 0;
  for (uint32_t v = 0; v < n; ++v) total += h[v];
  if (total == 0) {
    // Nothing counted: nothing to even out.
    for (uint32_t v = 0; v < n; ++v) table[v] = v;
    return table;
  }
  Wide acc = Wide{h[0]} * n;
  uint64_t level = 0;
  uint32_t i = 1;
  while (i < n && level < n) {
    while (i < n && acc < total) {
      table[i] = static_cast<uint32_t>(level);
      acc += Wide{h[i]} * n;
      ++i;
    }
    level += static_cast<uint64_t>(acc / total);
    acc %= total;
  }
  // Values the levels ran past before reaching them take the last level.
  for (; i < n; ++i) table[i] = static_cast<uint32_t>(level < n ? level : n - 1);
  table[n - 1] = n - 1;
  return table;
}

}  // namespace

int KV_LutFillEqualize(SKvLut* target, uint32_t comp, const SKvHisto* histo) {
  comp &= 0xFF;
  FillShape f;
  if (!ShapeOf(target, &f) || !HistoIsShaped(histo) || f.srcComp != 1 || f.srcBpc != f.dstBpc ||
      f.srcBpc != histo->uiBpc)
    return KV_ERR_ARGUMENT;
  const bool flat = f.dstComp == 1;
  if (!flat && (comp >= f.dstComp || comp >= histo->uiComp)) return KV_ERR_ARGUMENT;
  std::vector<uint32_t> levels;
  WithBinType(histo->uiElemSize, [&](auto* type) {
    using TB = std::remove_pointer_t<decltype(type)>;
    const TB* bins = flat ? static_cast<const TB*>(histo->pHisto) : HistoComp<TB>(histo, comp);
    levels = EqualisedLevels(bins, f.n);
    return KV_OK;
  });
  WithValueType(f, [&](auto* type) {
    using V = std::remove_pointer_t<decltype(type)>;
    for (uint32_t v = 0; v < f.n; ++v)
      EntryOf<V>(*target, 0, v)[flat ? 0 : comp] = static_cast<V>(levels[v]);
  });
  return KV_OK;
}
