// Fills, single-component writes and component copies.

#include <cstring>

#include "imaging/layout_kernels.h"
#include "imaging/pixel_rows.h"

using namespace kv::detail;

namespace {

// FillPixels copies the comps samples at pixel into every pixel of dst. WithComps hands the lambda
// an n whose get() is the loop bound, and ForEachPixelInPlace walks the pixels by width, rowBytes
// and pixelCount.
template <class T>
int FillPixels(T* dst, uint32_t comps, uint32_t rowBytes, const T* pixel, uint32_t width,
               uint32_t pixelCount) {
  // A zero component count has nothing to write, so it returns KV_OK before WithComps is reached.
  if (comps == 0) return KV_OK;
  return WithComps(comps, [&](auto n) {
    return ForEachPixelInPlace(dst, n, rowBytes, width, pixelCount, [&](T* d) {
      // Each destination pixel gets all n.get() samples of the pattern; comps 3 and pixel {10, 20,
      // 30} make every pixel 10, 20, 30.
      for (uint32_t c = 0; c < n.get(); ++c) d[c] = pixel[c];
    });
  });
}

template <class T>
int SetComponent(T* dst, uint32_t comps, uint32_t rowBytes, uint32_t comp, T value, uint32_t width,
                 uint32_t pixelCount) {
  // comp must fall inside the pixel; comp == comps would address the first sample of the next
  // pixel.
  if (comp >= comps) return KV_ERR_ARGUMENT;
  return WithComps(comps, [&](auto n) {
    // dst is advanced by comp, so each pointer the visitor gets already sits on the chosen sample
    // while n keeps the full pixel stride; comps 4 and comp 3 write elements 3, 7, 11 and so on of
    // a row.
    return ForEachPixelInPlace(dst + comp, n, rowBytes, width, pixelCount,
                               [value](T* d) { *d = value; });
  });
}

template <class T>
int CopyComponent(T* dst, uint32_t dstComps, uint32_t dstRowBytes, uint32_t dstComp, const T* src,
                  uint32_t srcComps, uint32_t srcRowBytes, uint32_t srcComp, uint32_t width,
                  uint32_t pixelCount) {
  // Both indices must lie inside their own pixel, because the base pointers below are offset by
  // them.
  if (dstComp >= dstComps || srcComp >= srcComps) return KV_ERR_ARGUMENT;
  return WithComps(dstComps, [&](auto dn) {
    return WithComps(srcComps, [&](auto sn) {
      // dn and sn give each side its own pixel stride, and the one-sample lambda moves just the
      // selected sample. For example, srcComps 4 with srcComp 1 and dstComps 1 with dstComp 0 pull
      // the second channel out into a one-component plane.
      return ForEachPixel(dst + dstComp, dn, dstRowBytes, src + srcComp, sn, srcRowBytes, width,
                          pixelCount, [](T* d, const T* s) { *d = *s; });
    });
  });
}

}  // namespace

// The exported 8- and 16-bit functions only fix the sample type; argument checks and return codes
// come from the templates above.
int KV_FillPixels8(uint8_t* dst, uint32_t comps, uint32_t rowBytes, const uint8_t* pixel,
                   uint32_t width, uint32_t pixelCount) {
  return FillPixels(dst, comps, rowBytes, pixel, width, pixelCount);
}
int KV_FillPixels16(uint16_t* dst, uint32_t comps, uint32_t rowBytes, const uint16_t* pixel,
                    uint32_t width, uint32_t pixelCount) {
  return FillPixels(dst, comps, rowBytes, pixel, width, pixelCount);
}
int KV_SetComponent8(uint8_t* dst, uint32_t comps, uint32_t rowBytes, uint32_t comp, uint8_t value,
                     uint32_t width, uint32_t pixelCount) {
  return SetComponent(dst, comps, rowBytes, comp, value, width, pixelCount);
}
int KV_SetComponent16(uint16_t* dst, uint32_t comps, uint32_t rowBytes, uint32_t comp,
                      uint16_t value, uint32_t width, uint32_t pixelCount) {
  return SetComponent(dst, comps, rowBytes, comp, value, width, pixelCount);
}
int KV_CopyComponent8(uint8_t* dst, uint32_t dstComps, uint32_t dstRowBytes, uint32_t dstComp,
                      const uint8_t* src, uint32_t srcComps, uint32_t srcRowBytes, uint32_t srcComp,
                      uint32_t width, uint32_t pixelCount) {
  return CopyComponent(dst, dstComps, dstRowBytes, dstComp, src, srcComps, srcRowBytes, srcComp,
                       width, pixelCount);
}
int KV_CopyComponent16(uint16_t* dst, uint32_t dstComps, uint32_t dstRowBytes, uint32_t dstComp,
                       const uint16_t* src, uint32_t srcComps, uint32_t srcRowBytes,
                       uint32_t srcComp, uint32_t width, uint32_t pixelCount) {
  return CopyComponent(dst, dstComps, dstRowBytes, dstComp, src, srcComps, srcRowBytes, srcComp,
                       width, pixelCount);
}
