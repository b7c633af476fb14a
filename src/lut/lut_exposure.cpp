// Over- and under-exposure colours of a display LUT.

#include <cstring>

#include "base/memory.h"
#include "base/result_codes.h"
#include "lut/lut.h"

namespace {

// Deepest destination the colours are stored for; values above 8 bits use 16-bit storage.
constexpr uint32_t kMaxDepth = 16;

// Colours are always given room for four 16-bit values, so a reader that
// takes them at either value width stays inside the block.
constexpr uint64_t kColourBytes = 4 * sizeof(uint16_t);

// For 8-bit colours only the first 4 bytes of the block are written; the rest stays zero from the
// allocation.
template <class V>
void Store(void* colour, const uint32_t (&values)[4]) {
  V* out = static_cast<V*>(colour);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<V>(values[i]);
}

// The old colour is always freed first, so a null or zero colour clears it and a later failure
// leaves no colour. The three low bytes go out from bits 16-23 down and are scaled to depth d; the
// top byte is stored unscaled. Example: d 10, byte 255: (255 << 10) / 256 = 1020.
int SetColour(SKvLut* lut, void** slot, const uint32_t* colour) {
  if (!lut) return KV_ERR_ARGUMENT;
  KV_FreeAndNull(slot);
  if (!colour || *colour == 0) return KV_OK;
  const uint32_t d = lut->uiDstBpc;
  if (lut->uiDstComp != 3 || d < 1 || d > kMaxDepth) return KV_ERR_NOT_SUPPORTED;
  auto scaled = [d](uint32_t byte) { return (byte << d) / 256; };
  const uint32_t c = *colour;
  const uint32_t values[4] = {scaled(c >> 16 & 0xFF), scaled(c >> 8 & 0xFF), scaled(c & 0xFF),
                              c >> 24};
  *slot = KV_Alloc(KV_ALLOC_ZERO, kColourBytes);
  if (!*slot) return KV_ERR_NO_MEMORY;
  if (d <= 8) {
    Store<uint8_t>(*slot, values);
  } else {
    Store<uint16_t>(*slot, values);
  }
  return KV_OK;
}

// All four values of a colour of `bytes`-byte values are zero.
bool IsNone(const void* colour, size_t bytes) {
  const auto* p = static_cast<const uint8_t*>(colour);
  for (size_t i = 0; i < 4 * bytes; ++i)
    if (p[i]) return false;
  return true;
}

// depth picks 1- or 2-byte values. An all-zero colour clears the slot as in SetColour; an existing
// block is reused, since every block has room for either width.
int CopyColour(SKvLut* lut, void** slot, const void* colour, uint32_t depth) {
  if (!lut) return KV_ERR_ARGUMENT;
  const size_t bytes = depth <= 8 ? 1 : 2;
  if (!colour || IsNone(colour, bytes)) {
    KV_FreeAndNull(slot);
    return KV_OK;
  }
  // The stored width follows the LUT's destination depth, so the copied colour must have that
  // depth.
  if (depth != lut->uiDstBpc) return KV_ERR_ARGUMENT;
  if (lut->uiDstComp != 3 || depth < 1 || depth > kMaxDepth) return KV_ERR_NOT_SUPPORTED;
  if (!*slot) *slot = KV_Alloc(KV_ALLOC_ZERO, kColourBytes);
  if (!*slot) return KV_ERR_NO_MEMORY;
  std::memcpy(*slot, colour, 4 * bytes);
  return KV_OK;
}

}  // namespace

// When lut is null the slot is null, and SetColour returns before using it.
int KV_LutSetOverExpColor(SKvLut* lut, const uint32_t* colour) {
  return SetColour(lut, lut ? &lut->pOverExpColor : nullptr, colour);
}

int KV_LutSetUnderExpColor(SKvLut* lut, const uint32_t* colour) {
  return SetColour(lut, lut ? &lut->pUnderExpColor : nullptr, colour);
}

int KV_LutCopyOverExpColor(SKvLut* lut, const void* colour, uint32_t depth) {
  return CopyColour(lut, lut ? &lut->pOverExpColor : nullptr, colour, depth);
}

int KV_LutCopyUnderExpColor(SKvLut* lut, const void* colour, uint32_t depth) {
  return CopyColour(lut, lut ? &lut->pUnderExpColor : nullptr, colour, depth);
}
