// Float and integer picture filters, arithmetic, statistics and conversions
// on small pictures whose geometry, parameters and samples (any float bit
// pattern: NaN, infinities, subnormals) come from the input. Pictures are
// sized exactly, so the sanitizers see any stray access; no call may crash,
// hang or convert an out-of-range float to an integer.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/box_filter.h"
#include "imaging/float_arith.h"
#include "imaging/float_filters.h"
#include "imaging/float_kernels.h"
#include "imaging/float_pic_buf.h"
#include "imaging/float_stats.h"
#include "imaging/pic_buf_filters.h"
#include "imaging/tone_map.h"

namespace {

// Reads the input from the front. Once it runs out, Byte gives 0, so even a short input sets every
// parameter below and each run is repeatable.
struct Input {
  const uint8_t* data;
  size_t size;
  uint8_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  // Builds a big-endian word: bytes 0x80, 0, 0, 1 give 0x80000001, which reads as a negative
  // int32.
  int32_t Int() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return static_cast<int32_t>(v);
  }
};

// The wrappers initialise in the constructor so that the destructor's free is sound on every path,
// including the early return after a failed allocation.
struct FloatPic : SKvFloatPicBuf {
  FloatPic() { KV_FloatPicBufInit(this); }
  ~FloatPic() { KV_FloatPicBufFree(this); }
};
struct Pic : SKvPicBuf {
  Pic() { KV_PicBufInit(this); }
  ~Pic() { KV_PicBufFree(this); }
};

// Window sizes: mostly small, sometimes anything at all.
int32_t Size(Input& in) {
  // Bytes below 200 give -1 to 10 (b = 0 gives -1, b = 11 gives 10). Bytes from 200 up read a
  // whole int, so negative and huge windows reach the filters too.
  const uint8_t b = in.Byte();
  return b < 200 ? static_cast<int32_t>(b % 12) - 1 : in.Int();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  // Width and height are 1 to 24 and components 1 to 4, never zero.
  const uint32_t w = 1 + in.Byte() % 24, h = 1 + in.Byte() % 24, comps = 1 + in.Byte() % 4;
  // Up to two extra floats per source row, so the source stride differs from width times
  // components.
  const uint32_t pad = in.Byte() % 3;
  const int32_t s1 = Size(in), s2 = Size(in);
  const uint32_t mode = in.Byte() % 4;
  float gain;
  // The gain's raw bits, so it can be NaN, infinite or subnormal.
  const uint32_t gainBits = static_cast<uint32_t>(in.Int());
  std::memcpy(&gain, &gainBits, 4);
  const bool flag = in.Byte() & 1;

  FloatPic src, dst, one, oneOut;
  if (KV_FloatPicBufAlloc(&src, w, h, (w * comps + pad) * 4, comps, true) != 0 ||
      KV_FloatPicBufAlloc(&dst, w, h, 0, comps, true) != 0 ||
      KV_FloatPicBufAlloc(&one, w, h, 0, 1, true) != 0 ||
      KV_FloatPicBufAlloc(&oneOut, w, h, 0, 1, true) != 0)
    return 0;
  // Counts every float in the source, padding included: w = 3, comps = 2, pad = 1, h = 2 gives 2 *
  // 7 = 14. Filling stops when fewer than four bytes remain, and later floats keep what allocation
  // left.
  const size_t values = size_t{h} * (w * comps + pad);
  for (size_t i = 0; i < values && in.size >= 4; ++i) {
    uint32_t bits = static_cast<uint32_t>(in.Int());
    std::memcpy(&src.pData[i], &bits, 4);
  }
  // Component 0 is copied into the one-component picture that the single-channel filters below
  // use.
  KV_ExtractComponentFloat(one.pData, one.uiWidthBytes, src.pData, comps, src.uiWidthBytes, 0, w,
                           uint64_t{w} * h);

  // Filters, one picture into another and in place.
  KV_FloatPicBufMeanFilter(&dst, &src, s1);
  KV_MeanFilterFloat(&oneOut, &one, s1);
  KV_FloatPicBufMeanFilterMasked(&oneOut, &one, static_cast<uint32_t>(s2));
  KV_FloatPicBufConvolve(&dst, &src, mode, s1);
  KV_FloatPicBufConvolve(&dst, &dst, mode, s2);
  KV_FloatPicBufMedianFilter(&dst, &src, s2);
  KV_FloatPicBufVarianceBoost(&dst, &src);
  KV_FloatPicBufLocalContrast(&dst, &src, s1, flag, gain);
  // Passed by address and reused, so whatever the checked call leaves there reaches the tiled
  // call.
  int32_t checked = s2;
  KV_FloatPicBufLocalContrastChecked(&dst, &dst, &checked, flag, gain);
  KV_FloatPicBufLocalContrastTiled(&dst, &src, &checked, !flag, gain);
  KV_FloatPicBufTaperEdges(&dst, s1);
  KV_FloatPicBufDenoise(&dst, &src, mode);
  KV_FloatPicBufTiledPaddedFilter(&oneOut, &one, mode, gain);

  // Arithmetic and statistics.
  KV_FloatPicBufDivide(&dst, &src, &dst);
  KV_FloatPicBufReciprocalScaled(&dst, &src, gain);
  KV_FloatPicBufSubtractMin(&dst);
  KV_FloatPicBufColorMatrix(&dst, &src, s1, s2, 0, 1, 2, 3, 4, 5, 100);
  KV_FloatPicBufSwapRB(&dst, &dst);
  // Five arrays of comps floats each, handed out by offset in the region below.
  std::vector<float> stats(5 * comps);
  // The remainder keeps the sign, so a negative s1 or s2 gives negative region values (s1 = -1
  // gives -1).
  SKvFloatRegionStats region{
      0,         s1 % 30,       s2 % 30,           s2 % 31,           s1 % 31,
      &stats[0], &stats[comps], &stats[2 * comps], &stats[3 * comps], &stats[4 * comps]};
  KV_FloatPicBufRegionStats(&region, &src);
  std::vector<double> sigmas(comps);
  KV_FloatPicBufEstimateNoise(&src, sigmas.data());

  // Conversions and tone mapping into integers.
  const uint32_t bits = 1 + static_cast<uint32_t>(s1 & 15);
  Pic out, outOne;
  if (KV_PicBufAlloc(&out, w, h, 0, bits, comps, true) == 0 &&
      KV_PicBufAlloc(&outOne, w, h, 0, bits, 1, true) == 0) {
    // The limits are passed only when flag is set. hi may become infinite when gain is large.
    const float lo = gain, hi = gain * 2;
    KV_FloatPicBufToPicBuf(&out, &src, flag ? &lo : nullptr, flag ? &hi : nullptr, !flag);
    KV_FloatPicBufFromPicBuf(&dst, &out);
    float mn, mx;
    KV_FloatPicBufGetMinMaxMasked(&src, &mn, &mx, &outOne, flag);
    KV_PicBufMeanFilter(&out, &out, s1);
    KV_PicBufMeanFilterHSI(&out, &out, s2, flag, gain);
    // Depths up to 8 use the 8-bit routines and deeper ones the 16-bit routines.
    if (bits <= 8) {
      KV_MeanFilter8(&outOne, &outOne, s1);
      KV_LocalContrast8(&outOne, &outOne, s2, flag, gain);
    } else {
      KV_MeanFilter16(&outOne, &outOne, s1);
      KV_LocalContrast16(&outOne, &outOne, s2, flag, gain);
    }
  }
  const uint64_t pixels = uint64_t{w} * h;
  // Tightly packed outputs whose row bytes are w * comps, doubled for 16-bit samples.
  std::vector<uint16_t> tone16(pixels * comps);
  std::vector<uint8_t> tone8(pixels * comps);
  KV_ToneMapLog16(tone16.data(), w * comps * 2, bits, src.pData, src.uiWidthBytes, comps, w,
                  pixels);
  KV_ToneMapRational16(tone16.data(), w * comps * 2, bits, src.pData, src.uiWidthBytes, comps, w,
                       pixels);
  KV_ToneMapRationalFixed8(tone8.data(), w * comps, src.pData, src.uiWidthBytes, comps, w, pixels,
                           static_cast<uint32_t>(s2));
  KV_FloatToU16(tone16.data(), w * comps * 2, s1, src.pData, comps, src.uiWidthBytes, w, pixels);
  KV_FloatToU8(tone8.data(), w * comps, src.pData, comps, src.uiWidthBytes, w, pixels);
  return 0;
}
