// Resampling with geometry from the input: rectangles that may reach past
// their picture, windows anywhere in (or outside) their virtual picture,
// buffers holding any part of the source, every mode. Pictures end exactly
// after their last row's samples, so the sanitizers see any stray access.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/resample.h"

namespace {

// Input hands out the fuzzer's bytes in order and returns zeros once they run out, so every draw
// below is defined whatever the input length.
struct Input {
  const uint8_t* data;
  size_t size;
  uint32_t Byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  // Below(n) gives a value in [0, n), so n must be nonzero. Every call here passes a constant or a
  // value of at least 1.
  uint32_t Below(uint32_t n) { return Byte() % n; }
};

// rows of rowSamples samples, rowSamples + pad apart; the last row unpadded.
template <class T>
std::vector<T> Picture(uint32_t rowSamples, uint32_t pad, uint32_t rows, uint32_t seed) {
  // Row count times stride, minus the last row's padding: rowSamples 6, pad 2, rows 3 gives 8*2+6
  // = 22 samples. rows must be at least 1, or rows - 1 wraps.
  std::vector<T> v(size_t{rowSamples + pad} * (rows - 1) + rowSamples);
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = static_cast<T>((i + 1) * (seed | 1) * 2654435761u >> 7);
  return v;
}

template <class T>
void Integer(Input& in, uint32_t bits) {
  const uint32_t comps = 1 + in.Below(5);
  const uint32_t srcW = 1 + in.Below(48), srcH = 1 + in.Below(48), pad = in.Below(3);
  // The rectangle's corner lies inside the picture, but its width and height, up to 64, may reach
  // past a source of at most 48.
  const uint32_t rectX = in.Below(srcW), rectY = in.Below(srcH);
  const uint32_t rectW = 1 + in.Below(64), rectH = 1 + in.Below(64);
  const uint32_t dstW = 1 + in.Below(64), dstH = 1 + in.Below(64);
  const uint32_t mode = in.Below(8);
  const std::vector<T> src = Picture<T>(srcW * comps, pad, srcH, in.Byte());
  const uint32_t srcRowBytes = (srcW * comps + pad) * sizeof(T);
  std::vector<T> dst(size_t{dstW} * dstH * comps);
  // The source pointer is the rectangle's first sample. For srcW 4, comps 3, pad 1, rectX 2, rectY
  // 1, it is 1*13 + 2*3 = 19.
  KV_Resample(dst.data(), comps, dstW * comps * sizeof(T), bits, dstW, dstH,
              &src[size_t{rectY} * (srcW * comps + pad) + size_t{rectX} * comps], srcRowBytes, srcW,
              srcH, rectX, rectY, rectW, rectH, mode);

  // A window of a virtual picture from a buffer holding part of the source.
  const uint32_t fullW = 1 + in.Below(96), fullH = 1 + in.Below(96);
  const uint32_t winX = in.Below(fullW), winY = in.Below(fullH);
  const uint32_t winW = 1 + in.Below(fullW), winH = 1 + in.Below(fullH);
  // srcX and srcY may lie up to 7 past the source, and bufW or bufH may be 0.
  const uint32_t srcX = in.Below(srcW + 8), srcY = in.Below(srcH + 8);
  const uint32_t bufW = in.Below(srcW + 1), bufH = in.Below(srcH + 1);
  const std::vector<T> fill(comps, static_cast<T>(in.Byte()));
  std::vector<T> win(size_t{winW} * winH * comps);
  // A zero-sized buffer is never built by Picture (its rows - 1 would wrap). It stays empty and is
  // passed as null.
  const std::vector<T> buf =
      bufW && bufH ? Picture<T>(bufW * comps, pad, bufH, in.Byte()) : std::vector<T>();
  KV_ResampleWindow(win.data(), winW, winH, comps, winW * comps * sizeof(T), bits, fullW, fullH,
                    winX, winY, buf.empty() ? nullptr : buf.data(), srcX, srcY, bufW, bufH, srcW,
                    srcH, (bufW * comps + pad) * sizeof(T), static_cast<int32_t>(in.Below(6)) - 1,
                    fill.data());
}

void Float(Input& in) {
  const uint32_t comps = 1 + in.Below(4);
  const uint32_t width = 1 + in.Below(48), srcH = 1 + in.Below(48);
  const uint32_t rectX = in.Below(width), rectY = in.Below(srcH);
  const uint32_t rectW = 1 + in.Below(64), rectH = 1 + in.Below(64);
  const uint32_t dstW = 1 + in.Below(64), dstH = 1 + in.Below(64);
  const uint32_t mode = in.Below(6);
  std::vector<float> src = Picture<float>(width * comps, 0, srcH, in.Byte());
  // Steps of 1 to 8 mark samples as missing, starting with sample 0.
  for (size_t i = 0; i < src.size(); i += 1 + in.Below(8)) src[i] = kKvMissingSample;
  std::vector<float> dst(size_t{dstW} * dstH * comps);
  const float* first = &src[(size_t{rectY} * width + rectX) * comps];
  KV_FloatResample(dst.data(), comps, dstW * comps * 4, dstW, dstH, first, width * comps * 4, srcH,
                   rectX, rectY, rectW, rectH, mode);
  // The masked call is given one component per pixel, so the rectangle's x is passed in samples,
  // as rectX * comps.
  KV_FloatResampleMasked(dst.data(), 1, dstW * 4, dstW, dstH, first, width * comps * 4, srcH,
                         rectX * comps, rectY, rectW, rectH, mode);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  // Depths 0 to 8 use 8-bit samples and 9 to 17 use 16-bit ones.
  const uint32_t bits = in.Byte() % 18;
  if (bits <= 8)
    Integer<uint8_t>(in, bits);
  else
    Integer<uint16_t>(in, bits);
  // Float draws its values from whatever bytes Integer left.
  Float(in);
  return 0;
}
