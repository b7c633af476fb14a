// Label-conditioned copies, pixel replacement and the 2-D byte table.

#include <cstring>

#include "imaging/layout_kernels.h"
#include "imaging/pixel_rows.h"

using namespace kv::detail;

namespace {

// Calls move(x, d, s) for every pixel x of the rows whose label equals
// label (kWhereEqual) or differs from it; dstSamples and srcSamples bytes of
// a row must lie inside each buffer's row.
template <bool kWhereEqual, class L, class Move>
int ForLabelledPixels(uint8_t* dst, uint32_t dstRowBytes, size_t dstRow, const uint8_t* src,
                      uint32_t srcRowBytes, size_t srcRow, const L* labels, uint32_t labelRowBytes,
                      uint32_t label, uint32_t width, uint32_t pixelCount, Move&& move) {
  // The destination, source and label rows advance together, one row per step of ForEachRow.
  return ForEachRow(
      width, pixelCount,
      [&](uint8_t* d, const uint8_t* s, const L* l) {
        // true selects matching labels and false selects the rest. An 8-bit label never equals a
        // label above 255, so in that case every pixel counts as differing.
        for (size_t x = 0; x < width; ++x)
          if ((l[x] == label) == kWhereEqual) move(x, d, s);
      },
      MakeRows(dst, dstRowBytes, dstRow), MakeRows(src, srcRowBytes, srcRow),
      MakeRows(labels, labelRowBytes, width));
}

// Copies whole selected pixels; unselected destination pixels keep their values.
template <bool kWhereEqual, class L>
int CopyWhereLabel(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                   const L* labels, uint32_t labelRowBytes, uint32_t label, uint32_t comps,
                   uint32_t bpc, uint32_t width, uint32_t pixelCount) {
  // For example, 2-byte samples with 3 components give 6 bytes, so pixel x starts at byte x * 6.
  const size_t pixelBytes = size_t{BytesPerComponent(bpc)} * comps;
  return ForLabelledPixels<kWhereEqual>(
      dst, dstRowBytes, pixelBytes * width, src, srcRowBytes, pixelBytes * width, labels,
      labelRowBytes, label, width, pixelCount, [pixelBytes](size_t x, uint8_t* d, const uint8_t* s) {
        std::memcpy(d + x * pixelBytes, s + x * pixelBytes, pixelBytes);
      });
}

// One component of each selected pixel: dstComp of dstComps from srcComp
// of srcComps, samples of ((bpc + 7) / 8) bytes.
template <bool kWhereEqual, class L>
int CopyComponentWhereLabel(uint8_t* dst, uint32_t dstComps, uint32_t dstRowBytes,
                            uint32_t dstComp, const uint8_t* src, uint32_t srcComps,
                            uint32_t srcRowBytes, uint32_t srcComp, const L* labels,
                            uint32_t labelRowBytes, uint32_t label, uint32_t bpc, uint32_t width,
                            uint32_t pixelCount) {
  const size_t sample = BytesPerComponent(bpc);
  // Rejects a zero sample size or a component index past its pixel before any row is touched.
  if (sample == 0 || dstComp >= dstComps || srcComp >= srcComps) return KV_ERR_ARGUMENT;
  // With 1-byte samples, dstComps 4 and dstComp 3, pixel x's target byte is x * 4 + 3.
  const size_t dstPixel = sample * dstComps, srcPixel = sample * srcComps;
  return ForLabelledPixels<kWhereEqual>(
      dst, dstRowBytes, dstPixel * width, src, srcRowBytes, srcPixel * width, labels,
      labelRowBytes, label, width, pixelCount, [&](size_t x, uint8_t* d, const uint8_t* s) {
        std::memcpy(d + x * dstPixel + dstComp * sample, s + x * srcPixel + srcComp * sample,
                    sample);
      });
}

// Replaces a pixel with newPixel only when all of its comps components equal oldPixel; newPixel
// and oldPixel each supply comps values.
template <class T>
int ReplacePixels(T* data, uint32_t comps, uint32_t rowBytes, const T* newPixel, const T* oldPixel,
                  uint32_t width, uint32_t pixelCount) {
  // WithComps hands the component count in as n, whose get() bounds both loops.
  return WithComps(comps, [&](auto n) {
    return ForEachPixelInPlace(data, n, rowBytes, width, pixelCount, [&](T* p) {
      // This return leaves only the current pixel; the next pixel is still checked.
      for (uint32_t c = 0; c < n.get(); ++c)
        if (p[c] != oldPixel[c]) return;
      // Writing starts only after every component has matched, so a pixel is never half replaced.
      for (uint32_t c = 0; c < n.get(); ++c) p[c] = newPixel[c];
    });
  });
}

}  // namespace

// Each expansion defines an exported function that forwards to the template; Equal selects
// matching or non-matching labels.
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

#define KV_DEFINE_LABEL_COMPONENT_COPY(Name, Equal, L)                                           \
  int Name(uint8_t* dst, uint32_t dstComps, uint32_t dstRowBytes, uint32_t dstComp,              \
           const uint8_t* src, uint32_t srcComps, uint32_t srcRowBytes, uint32_t srcComp,        \
           const L* labels, uint32_t labelRowBytes, uint32_t label, uint32_t bpc,                \
           uint32_t width, uint32_t pixelCount) {                                                \
    return CopyComponentWhereLabel<Equal>(dst, dstComps, dstRowBytes, dstComp, src, srcComps,   \
                                          srcRowBytes, srcComp, labels, labelRowBytes, label,    \
                                          bpc, width, pixelCount);                               \
  }
KV_DEFINE_LABEL_COMPONENT_COPY(KV_CopyComponentWhereLabel8, true, uint8_t)
KV_DEFINE_LABEL_COMPONENT_COPY(KV_CopyComponentWhereLabel16, true, uint16_t)
KV_DEFINE_LABEL_COMPONENT_COPY(KV_CopyComponentWhereNotLabel8, false, uint8_t)
KV_DEFINE_LABEL_COMPONENT_COPY(KV_CopyComponentWhereNotLabel16, false, uint16_t)

int KV_ReplacePixels8(uint8_t* data, uint32_t comps, uint32_t rowBytes, const uint8_t* newPixel,
                      const uint8_t* oldPixel, uint32_t width, uint32_t pixelCount) {
  return ReplacePixels(data, comps, rowBytes, newPixel, oldPixel, width, pixelCount);
}
int KV_ReplacePixels16(uint16_t* data, uint32_t comps, uint32_t rowBytes, const uint16_t* newPixel,
                       const uint16_t* oldPixel, uint32_t width, uint32_t pixelCount) {
  return ReplacePixels(data, comps, rowBytes, newPixel, oldPixel, width, pixelCount);
}

// Every byte becomes table[d * 256 + s], where d is the old destination byte and s the source
// byte, so the table must hold 65536 bytes. For example, d = 2 and s = 3 read table[515]. The
// lookup works byte by byte whatever bpc is.
int KV_CombineRows2D(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                     const uint8_t* table, uint32_t comps, uint32_t bpc, uint32_t width,
                     uint32_t pixelCount) {
  const int rc =
      ForEachSample(dst, dstRowBytes, src, srcRowBytes, BytesPerComponent(bpc) * comps, width,
                    pixelCount, [table](uint8_t& d, uint8_t s) { d = table[d * 256 + s]; });
  // Reports the failure before passing the code back.
  if (rc != KV_OK) ReportFailure();
  return rc;
}
