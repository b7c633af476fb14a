/*
 * Allocates display LUTs filled from a seeded generator, and reads or writes single entries. Each
 * access picks 8- or 16-bit storage from the destination depth, and flat or per-component
 * addressing from the table's layout.
 */
#include "support/display_luts.h"

#include <random>

#include "base/result_codes.h"
#include "lut/lut_tables.h"

namespace kvtest {

namespace {

template <class V>
V* EntryOf(const SKvLut& lut, uint32_t c, uint32_t v) {
  // A flat table ignores the component: the entry of sample v starts at element v of the table.
  if (lut.m_shape.uiLayout == kv::detail::kLutFlat) return static_cast<V*>(lut.pLut) + v;
  return kv::detail::LutEntryPointers<V>(lut, c)[v];
}

}  // namespace

bool MakeDisplayLut(SKvLut& lut, uint32_t srcBits, uint32_t comps, uint32_t dstBits,
                    uint32_t maxValue, uint32_t seed) {
  if (KV_LutAlloc(&lut, srcBits, comps, dstBits, 3) != KV_OK) return false;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<uint32_t> dist(0, maxValue);
  // Same seed and same format give the same fill order and so the same values with a given
  // standard library.
  for (uint32_t c = 0; c < comps; ++c)
    for (uint32_t v = 0; v < (1u << srcBits); ++v)
      for (uint32_t k = 0; k < 3; ++k) SetLutEntry(lut, c, v, k, dist(rng));
  return true;
}

uint32_t LutEntry(const SKvLut& lut, uint32_t c, uint32_t v, uint32_t k) {
  return lut.uiDstBpc > 8 ? EntryOf<uint16_t>(lut, c, v)[k] : EntryOf<uint8_t>(lut, c, v)[k];
}

void SetLutEntry(SKvLut& lut, uint32_t c, uint32_t v, uint32_t k, uint32_t value) {
  if (lut.uiDstBpc > 8) {
    // Values are cut to the entry width: 300 written to an 8-bit table reads back as 44.
    EntryOf<uint16_t>(lut, c, v)[k] = static_cast<uint16_t>(value);
  } else {
    EntryOf<uint8_t>(lut, c, v)[k] = static_cast<uint8_t>(value);
  }
}

}  // namespace kvtest
