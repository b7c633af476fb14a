// Label-conditioned copies, pixel replacement and the 2-D byte table.

#include <cstring>

#include "imaging/layout_kernels.h"
#include "imaging/pixel_rows.h"

using namespace kv::detail;

namespace {

template <bool kWhereEqual, class L>
int CopyWhereLabel(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                   const L* labels, uint32_t labelRowBytes, uint32_t label, uint32_t comps,
                   uint32_t bpc, uint32_t width, uint32_t pixelCount) {
  const size_t pixelBytes = size_t{BytesPerComponent(bpc)} * comps;
  return ForEachRow(
      width, pixelCount,
      [&](uint8_t* d, const uint8_t* s, const L* l) {
        for (size_t x = 0; x < width; ++x)
          if ((l[x] == label) == kWhereEqual)
            std::memcpy(d + x * pixelBytes, s + x * pixelBytes, pixelBytes);
      },
      MakeRows(dst, dstRowBytes, pixelBytes * width),
      MakeRows(src, srcRowBytes, pixelBytes * width), MakeRows(labels, labelRowBytes, width));
}

template <class T>
int ReplacePixels(T* data, uint32_t comps, uint32_t rowBytes, const T* newPixel, const T* oldPixel,
                  uint32_t width, uint32_t pixelCount) {
  return WithComps(comps, [&](auto n) {
    return ForEachPixelInPlace(data, n, rowBytes, width, pixelCount, [&](T* p) {
      for (uint32_t c = 0; c < n.get(); ++c)
        if (p[c] != oldPixel[c]) return;
      for (uint32_t c = 0; c < n.get(); ++c) p[c] = newPixel[c];
    });
  });
}

}  // namespace

#define KV_DEFINE_LABEL_COPY(Name, Equal, L)                                                       \
  int Name(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,           \
           const L* labels, uint32_t labelRowBytes, uint32_t label, uint32_t comps, uint32_t bpc,  \
           uint32_t width, uint32_t pixelCount) {                                                  \
    return CopyWhereLabel<Equal>(dst, dstRowBytes, src, srcRowBytes, labels, labelRowBytes, label, \
                                 comps, bpc, width, pixelCount);                                   \
  }
KV_DEFINE_LABEL_COPY(KV_CopyPixelsWhereLabel8, true, uint8_t)
KV_DEFINE_LABEL_COPY(KV_CopyPixelsWhereLabel16, true, uint16_t)
KV_DEFINE_LABEL_COPY(KV_CopyPixelsWhereNotLabel8, false, uint8_t)
KV_DEFINE_LABEL_COPY(KV_CopyPixelsWhereNotLabel16, false, uint16_t)

int KV_ReplacePixels8(uint8_t* data, uint32_t comps, uint32_t rowBytes, const uint8_t* newPixel,
                      const uint8_t* oldPixel, uint32_t width, uint32_t pixelCount) {
  return ReplacePixels(data, comps, rowBytes, newPixel, oldPixel, width, pixelCount);
}
int KV_ReplacePixels16(uint16_t* data, uint32_t comps, uint32_t rowBytes, const uint16_t* newPixel,
                       const uint16_t* oldPixel, uint32_t width, uint32_t pixelCount) {
  return ReplacePixels(data, comps, rowBytes, newPixel, oldPixel, width, pixelCount);
}

int KV_CombineRows2D(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                     const uint8_t* table, uint32_t comps, uint32_t bpc, uint32_t width,
                     uint32_t pixelCount) {
  const int rc =
      ForEachSample(dst, dstRowBytes, src, srcRowBytes, BytesPerComponent(bpc) * comps, width,
                    pixelCount, [table](uint8_t& d, uint8_t s) { d = table[d * 256 + s]; });
  if (rc != KV_OK) ReportFailure();
  return rc;
}
