#pragma once

// Display LUTs for the tests of the display kernels and their dispatch:
// tables filled with reproducible values and read back entry by entry.

#include <cstdint>

#include "lut/lut.h"

namespace kvtest {

// Allocates a LUT of this format (1..255 source components, three
// destination values an entry) and fills every entry value with random
// values up to maxValue. false when the allocation fails.
bool MakeDisplayLut(SKvLut& lut, uint32_t srcBits, uint32_t comps, uint32_t dstBits,
                    uint32_t maxValue, uint32_t seed);

// Value k of the entry of sample v of component c (a flat table: value v,
// k 0), and its setter.
uint32_t LutEntry(const SKvLut& lut, uint32_t c, uint32_t v, uint32_t k);
void SetLutEntry(SKvLut& lut, uint32_t c, uint32_t v, uint32_t k, uint32_t value);

}  // namespace kvtest
