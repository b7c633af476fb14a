#pragma once

// Include flags of the colour forms of the float entry points turned into
// the sample masks their kernels take.

#include <array>
#include <cstdint>

#include "lut/lut_data_spectral.h"

namespace kv::detail {

using MixMasks = std::array<uint32_t, KV_LUT_MAX_COMPONENTS>;

// All ones for a non-zero flag, 0 otherwise; false for null flags or more
// components than the masks hold.
inline bool FlagsToMasks(MixMasks& masks, const uint32_t* flags, uint32_t comps) {
  if (!flags || comps > KV_LUT_MAX_COMPONENTS) return false;
  for (uint32_t c = 0; c < comps; ++c) masks[c] = flags[c] ? ~0u : 0u;
  return true;
}

}  // namespace kv::detail
