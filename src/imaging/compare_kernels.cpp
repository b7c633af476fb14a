// Row and component comparisons.

#include <cstring>

#include "imaging/layout_kernels.h"
#include "imaging/pixel_rows.h"

using namespace kv::detail;

namespace {

template <class T>
int CompareComponent(const T* a, uint32_t aComps, uint32_t aRowBytes, uint32_t aComp, const T* b,
                     uint32_t bComps, uint32_t bRowBytes, uint32_t bComp, uint32_t width,
                     uint32_t pixelCount) {
  // Component indices must lie inside each picture's component count.
  if (aComp >= aComps || bComp >= bComps) return KV_ERR_ARGUMENT;
  // Only the first differing pair counts: the result is a's value minus b's, so 200 against 50
  // gives 150. It is 0 when all pairs match, and ForEachPixel's code when the walk fails. Later
  // pixels are still visited but ignored.
  int diff = 0;
  const int rc = ForEachPixel(a + aComp, Comps<0>{aComps}, aRowBytes, b + bComp, Comps<0>{bComps},
                              bRowBytes, width, pixelCount, [&diff](const T* x, const T* y) {
                                if (diff == 0) diff = int{*x} - int{*y};
                              });
  return rc != KV_OK ? rc : diff;
}

}  // namespace

int KV_CompareRows(const uint8_t* a, uint32_t aRowBytes, const uint8_t* b, uint32_t bRowBytes,
                   uint32_t comps, uint32_t bpc, uint32_t width, uint32_t pixelCount) {
  // Only width x comps components per row are compared, so row padding beyond them plays no part.
  const size_t bytes = size_t{BytesPerComponent(bpc)} * comps * width;
  int order = 0;
  const int rc = ForEachRow(
      width, pixelCount,
      [&](const uint8_t* x, const uint8_t* y) {
        // The first unequal row decides the result. memcmp's byte order is reduced to -1, 0 or 1,
        // and later rows are passed over.
        if (order == 0) {
          const int c = std::memcmp(x, y, bytes);
          order = (c > 0) - (c < 0);
        }
      },
      MakeRows(a, aRowBytes, bytes), MakeRows(b, bRowBytes, bytes));
  // A failing walk returns its code in place of the order.
  return rc != KV_OK ? rc : order;
}

int KV_CompareComponent8(const uint8_t* a, uint32_t aComps, uint32_t aRowBytes, uint32_t aComp,
                         const uint8_t* b, uint32_t bComps, uint32_t bRowBytes, uint32_t bComp,
                         uint32_t width, uint32_t pixelCount) {
  return CompareComponent(a, aComps, aRowBytes, aComp, b, bComps, bRowBytes, bComp, width,
                          pixelCount);
}
int KV_CompareComponent16(const uint16_t* a, uint32_t aComps, uint32_t aRowBytes, uint32_t aComp,
                          const uint16_t* b, uint32_t bComps, uint32_t bRowBytes, uint32_t bComp,
                          uint32_t width, uint32_t pixelCount) {
  return CompareComponent(a, aComps, aRowBytes, aComp, b, bComps, bRowBytes, bComp, width,
                          pixelCount);
}
