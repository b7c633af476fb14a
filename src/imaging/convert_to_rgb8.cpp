// Any plane to 8-bit RGB: the display path's entry into the LUT kernels.

#include <cstddef>
#include <new>
#include <type_traits>
#include <vector>

#include "base/result_codes.h"
#include "imaging/dispatch_depth.h"
#include "imaging/layout_kernels.h"
#include "imaging/pic_buf.h"
#include "imaging/pixel_dispatch.h"
#include "lut/lut.h"
#include "lut/lut_apply_mix.h"
#include "lut/rgba_bands.h"

using kv::detail::DepthClass;
using kv::detail::DepthOf;

namespace {

// Visible components of the LUT that the plane has; the first into *first.
// Indices at or past srcComps are not components of this plane.
uint32_t CountVisible(const SKvLut& lut, uint32_t srcComps, uint32_t* first) {
  uint32_t count = 0;
  // `count++ == 0` holds only for the first set bit, so *first gets the lowest visible index and
  // is left as it was when no bit is set; mask bits 1 and 2 with srcComps 3 give count 2 and first
  // 1.
  for (uint32_t c = 0; c < srcComps; ++c)
    if (lut.aCompMask.IsSet(c) && count++ == 0) *first = c;
  return count;
}

// WithLut picks one LUT kernel from the LUT's shape and how many plane components it shows; the
// tests run in order, so the first match wins.
int WithLut(uint8_t* dst, uint32_t dstRowBytes, const void* src, uint32_t srcComps,
            uint32_t srcBits, uint32_t srcRowBytes, uint32_t width, uint32_t pixelCount,
            const SKvLut& lut) {
  // Every kernel below is called with an 8-bit destination, so a LUT with any other output depth
  // is rejected.
  if (lut.uiDstBpc != 8) return KV_ERR_ARGUMENT;
  uint32_t first = 0;
  const uint32_t visible = CountVisible(lut, srcComps, &first);
  if (visible == 0) {
    const uint8_t black[3] = {0, 0, 0};
    // With no visible component the output is black: three zero bytes in every pixel.
    return KV_FillPixels(dst, 3, 8, dstRowBytes, black, width, pixelCount);
  }
  // One component shown: a LUT of per-component RGB tables for this very
  // plane renders it through the banded table kernels, which give the same
  // bytes as the one-component path.
  const bool mixFits = lut.uiSrcComp == srcComps && lut.uiSrcBpc == srcBits && lut.uiDstComp == 3;
  // This path reads only component first; it is skipped when the LUT has per-component parameters
  // or when mixFits holds.
  if (visible == 1 && !lut.pCompParam && !mixFits)
    return KV_LutApplyOneComp(dst, 3, 8, dstRowBytes, src, srcComps, srcBits, srcRowBytes, first,
                              &lut, width, pixelCount);
  // LUTs with several source components go to the mix kernel. So does one visible component
  // without per-component parameters that reached here only because mixFits held.
  if (lut.uiSrcComp != 1 || (visible == 1 && !lut.pCompParam))
    return KV_LutApplyMix(dst, 3, 8, dstRowBytes, src, srcComps, srcBits, srcRowBytes, &lut, width,
                          pixelCount);
  // Reaching here takes uiSrcComp == 1 together with several visible components or per-component
  // parameters; a three-component plane then goes through the convert kernel with 3 components.
  if (srcComps == 3)
    return KV_LutApplyConvert(dst, 8, dstRowBytes, src, srcBits, srcRowBytes, &lut, 3, width,
                              pixelCount);
  // A one-component plane goes through the mono kernel, which is told to write 3 components.
  if (srcComps == 1)
    return KV_LutApplyMono(dst, 3, 8, dstRowBytes, src, srcBits, srcRowBytes, &lut, width,
                           pixelCount);
  // Other shapes, such as a 2- or 4-component plane with a one-source-component LUT, are rejected.
  return KV_ERR_ARGUMENT;
}

// WithoutLut accepts only one- or three-component planes whose depth class is 8 or 16.
int WithoutLut(uint8_t* dst, uint32_t dstRowBytes, const void* src, uint32_t srcComps,
               uint32_t srcBits, uint32_t srcRowBytes, uint32_t width, uint32_t pixelCount) {
  const DepthClass depth = DepthOf(srcBits);
  // 8-bit grey is expanded straight into three equal bytes per pixel.
  if (srcComps == 1 && depth == DepthClass::k8)
    return KV_ExpandGray(dst, 3, dstRowBytes, src, srcRowBytes, 8, width, pixelCount);
  if (srcComps == 1 && depth == DepthClass::k16) {
    // Empty input returns here, before width is used as a divisor below.
    if (width == 0 || pixelCount == 0) return KV_OK;
    std::vector<uint8_t> grey;
    try {
      // The scratch buffer holds whole rows of one byte per pixel, (pixelCount / width) × width
      // bytes; width 100 and pixelCount 300 give 300 bytes. A failed allocation is returned as
      // KV_ERR_NO_MEMORY instead of letting bad_alloc escape.
      grey.resize(size_t{pixelCount / width} * width);
    } catch (const std::bad_alloc&) {
      return KV_ERR_NO_MEMORY;
    }
    // 16-bit grey is first narrowed into the packed scratch (row bytes = width, one component),
    // then expanded to RGB from there. The first failing return code is passed back.
    const int rc =
        KV_ConvertBits(grey.data(), 8, width, src, srcBits, srcRowBytes, 1, width, pixelCount);
    return rc != KV_OK
               ? rc
               : KV_ExpandGray(dst, 3, dstRowBytes, grey.data(), width, 8, width, pixelCount);
  }
  // 16-bit RGB only needs its depth changed, and that is written directly into dst.
  if (srcComps == 3 && depth == DepthClass::k16)
    return KV_ConvertBits(dst, 8, dstRowBytes, src, srcBits, srcRowBytes, 3, width, pixelCount);
  // 8-bit RGB already has the output layout, so it is copied.
  if (srcComps == 3 && depth == DepthClass::k8)
    return KV_CopyPixels(dst, dstRowBytes, static_cast<const uint8_t*>(src), srcRowBytes, 3, 8,
                         width, pixelCount);
  // Every other combination of component count and depth is rejected.
  return KV_ERR_ARGUMENT;
}

}  // namespace

int KV_ConvertToRGB8(uint8_t* dst, uint32_t dstRowBytes, const void* src, uint32_t srcComps,
                     uint32_t srcBits, uint32_t srcRowBytes, uint32_t width, uint32_t pixelCount,
                     const SKvLut* lut) {
  // A null lut selects the LUT-free path; otherwise the LUT is passed on by reference.
  return lut ? WithLut(dst, dstRowBytes, src, srcComps, srcBits, srcRowBytes, width, pixelCount,
                       *lut)
             : WithoutLut(dst, dstRowBytes, src, srcComps, srcBits, srcRowBytes, width, pixelCount);
}

namespace {

// Four-byte pixels of Store: the route KV_ConvertToRGB8 takes into the
// table kernels, which write them themselves, or three-byte pixels widened
// band by band.
template <class Store>
int ToFourBytes(uint8_t* dst, uint32_t dstRowBytes, const void* src, uint32_t srcComps,
                uint32_t srcBits, uint32_t srcRowBytes, uint32_t width, uint32_t pixelCount,
                const SKvLut* lut, const kv::detail::RowsWritten* written = nullptr) {
  uint32_t first = 0;
  // The fast route needs a LUT that matches the plane exactly, with 8-bit, 3-component output, no
  // per-component parameters, a source of at most 16 bits and at least one visible component.
  // Store then decides whether blue is written first.
  if (lut && !lut->pCompParam && lut->uiDstBpc == 8 && lut->uiSrcComp == srcComps &&
      lut->uiSrcBpc == srcBits && lut->uiDstComp == 3 && srcBits <= 16 &&
      CountVisible(*lut, srcComps, &first) > 0)
    return kv::detail::LutApplyMixFourBytes(std::is_same_v<Store, kv::detail::BgraStore>, dst,
                                            dstRowBytes, src, srcComps, srcBits, srcRowBytes, lut,
                                            width, pixelCount, written);
  // With no whole row there is nothing to split into bands, so the call goes to the three-byte
  // converter with the same arguments.
  if (width == 0 || pixelCount / width == 0)
    return KV_ConvertToRGB8(dst, dstRowBytes, src, srcComps, srcBits, srcRowBytes, width,
                            pixelCount, lut);
  // Both pointers are checked here because the band callback computes row addresses from them.
  if (!src || !dst) return KV_ERR_ARGUMENT;
  // rows counts whole rows only, and ConvertInRgbaBands is given that count.
  const size_t rows = pixelCount / width;
  return kv::detail::ConvertInRgbaBands<Store>(
      dst, dstRowBytes, width, rows,
      [&](size_t y, size_t n) {
        // The band starting at row y with n rows is converted into dst at that row as three-byte
        // pixels. For example, y 16, n 16 and width 640 give pixelCount 10240 from source offset
        // 16 × srcRowBytes.
        return KV_ConvertToRGB8(dst + y * dstRowBytes, dstRowBytes,
                                static_cast<const uint8_t*>(src) + y * srcRowBytes, srcComps,
                                srcBits, srcRowBytes, width, static_cast<uint32_t>(n * width), lut);
      },
      written);
}

}  // namespace

int KV_ConvertToRGBA8(uint8_t* dst, uint32_t dstRowBytes, const void* src, uint32_t srcComps,
                      uint32_t srcBits, uint32_t srcRowBytes, uint32_t width, uint32_t pixelCount,
                      const SKvLut* lut) {
  // The RGBA and BGRA entry points differ only in Store, and they pass no RowsWritten.
  return ToFourBytes<kv::detail::RgbaStore>(dst, dstRowBytes, src, srcComps, srcBits, srcRowBytes,
                                            width, pixelCount, lut);
}

int KV_ConvertToBGRA8(uint8_t* dst, uint32_t dstRowBytes, const void* src, uint32_t srcComps,
                      uint32_t srcBits, uint32_t srcRowBytes, uint32_t width, uint32_t pixelCount,
                      const SKvLut* lut) {
  return ToFourBytes<kv::detail::BgraStore>(dst, dstRowBytes, src, srcComps, srcBits, srcRowBytes,
                                            width, pixelCount, lut);
}

int kv::detail::ConvertToFourBytes(bool blueFirst, uint8_t* dst, uint32_t dstRowBytes,
                                   const void* src, uint32_t srcComps, uint32_t srcBits,
                                   uint32_t srcRowBytes, uint32_t width, uint32_t pixelCount,
                                   const SKvLut* lut, const RowsWritten* written) {
  // blueFirst selects BgraStore. written is forwarded both to the fast kernel and to the band
  // converter.
  return blueFirst ? ToFourBytes<BgraStore>(dst, dstRowBytes, src, srcComps, srcBits, srcRowBytes,
                                            width, pixelCount, lut, written)
                   : ToFourBytes<RgbaStore>(dst, dstRowBytes, src, srcComps, srcBits, srcRowBytes,
                                            width, pixelCount, lut, written);
}
