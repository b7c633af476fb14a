// Pixel kernels on planes whose samples, geometry and depth come from the
// input: no sample value may read past a table of 2^bits entries, and no
// geometry past its buffers (tables and planes are sized exactly, so the
// sanitizers see any stray access).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/bin_buf.h"
#include "imaging/comp_arith.h"
#include "imaging/layout_kernels.h"
#include "imaging/lut_kernels.h"
#include "lut/lut_apply.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  const uint32_t bits = 1 + in.Byte() % 16;
  const uint32_t comps = 1 + in.Byte() % 6;
  const uint32_t width = 1 + in.Byte() % 40;
  const uint32_t rows = 1 + in.Byte() % 6;
  const uint32_t pad = in.Byte() % 5;
  const uint32_t bitOffset = in.Byte() % 20;
  const int32_t mode = in.Byte() % 4;
  const uint32_t srcComp = in.Byte() % (comps + 1);  // may be out of range on purpose

  // The plane's samples are the rest of the input, repeated.
  const uint32_t rowSamples = width * comps + pad;
  std::vector<uint16_t> src(size_t{rowSamples} * rows);
  for (size_t i = 0; i < src.size(); ++i)
    src[i] = in.size ? static_cast<uint16_t>(in.data[(2 * i) % in.size] |
                                             in.data[(2 * i + 1) % in.size] << 8)
                     : static_cast<uint16_t>(i * 2654435761u);
  const uint32_t srcRowBytes = rowSamples * 2;
  const uint32_t pixels = width * rows;

  // Entry tables hold kMaxComps values an entry, enough for every kernel
  // below (the RGB ones read three).
  constexpr size_t kMaxComps = 6;
  const size_t entries = size_t{1} << bits;
  std::vector<uint8_t> flat8(entries, 7), values8(entries * kMaxComps, 9);
  std::vector<uint16_t> flat16(entries, 11), values16(entries * kMaxComps, 13);
  std::vector<const uint8_t*> entry8(entries);
  std::vector<const uint16_t*> entry16(entries);
  for (size_t v = 0; v < entries; ++v) {
    entry8[v] = &values8[v * kMaxComps];
    entry16[v] = &values16[v * kMaxComps];
  }
  const uint8_t over[4] = {1, 2, 3, 1}, under[4] = {4, 5, 6, 0};

  std::vector<uint8_t> dst8(size_t{width} * kMaxComps * rows);
  std::vector<uint16_t> dst16(size_t{rowSamples} * rows);
  KV_LutApply16To8Comp(dst8.data(), width * comps, src.data(), bits, srcRowBytes, entry8.data(),
                       comps, width, pixels);
  KV_LutApply16To8CompOneTable(dst8.data(), width * comps, src.data(), bits, srcRowBytes,
                               flat8.data(), comps, width, pixels);
  KV_LutApply16Comp(dst16.data(), srcRowBytes, src.data(), srcRowBytes, entry16.data(), comps,
                    bits, width, pixels);
  KV_LutComp16ToRGBExposure(dst8.data(), width * 3, src.data(), comps, bits, srcRowBytes, srcComp,
                            entry8.data(), over, under, width, pixels);
  KV_LutComp16ToCompOneTable(dst8.data(), 5, width * 5, src.data(), comps, bits, srcRowBytes,
                             srcComp, flat8.data(), width, pixels);
  if (comps == 3) {
    KV_LutApply16To8RGBExposure(dst8.data(), width * 3, src.data(), bits, srcRowBytes,
                                entry8.data(), over, under, width, pixels);
    KV_LutApply16To8RGBOneTableOver(dst8.data(), width * 3, src.data(), bits, srcRowBytes,
                                    flat8.data(), over, width, pixels);
  }

  // Painting a mask of the same geometry, from the same bytes.
  const uint32_t maskRowBytes = (bitOffset + width + 7) / 8;
  std::vector<uint8_t> mask(size_t{maskRowBytes} * rows);
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<uint8_t>(src[i % src.size()]);
  const uint16_t colour[6] = {1, 2, 3, 4, 5, 6};
  KV_PaintBinary16Comp(dst16.data(), comps, colour, srcRowBytes, mask.data(), bitOffset,
                       maskRowBytes, width, pixels, mode);

  // Constant arithmetic and reduction with constants from the input.
  const double k[6] = {double(src[0]) / 7.0, 1.5, -2.0, 0.0, 3.0, 1e-9};
  if (bits >= 9) {
    KV_DivideByConst16Comp(dst16.data(), srcRowBytes, src.data(), srcRowBytes, k, comps, bits,
                           width, pixels);
    KV_MultiplyByConst16Comp(dst16.data(), srcRowBytes, src.data(), srcRowBytes, k, comps, bits,
                             width, pixels);
  }
  KV_CompToGray16(dst16.data(), width * 2, src.data(), comps, srcRowBytes, k, width, pixels);
  KV_ConvertBits16To8(dst8.data(), width * comps, src.data(), bits, srcRowBytes, comps, width,
                      pixels);
  return 0;
}
