/*
 * Checks the frame attributes a reader decoded and derives row size and kernel depth from them.
 * KV_ValidateImageAttributes tests the fields in a fixed order: non-zero sizes, the depth and
 * pixel-type pairing through IsHeldDepth, the significant bits, the row stride against
 * KV_ImagePackedRowBytes, then the 64-bit sample and byte caps. It returns the first failure it
 * meets.
 */
#include "metadata/image_attributes.h"

#include "base/result_codes.h"

namespace {

// Only 8 or 16 bits may hold integer samples, and only 32 may hold floats. Any other in-memory
// depth, such as 12 or 24, fails whatever the pixel type.
bool IsHeldDepth(const SKvImageAttributes& a) {
  const bool isFloat = a.ePixelType == KV_PIXEL_TYPE_FLOAT;
  switch (a.uiBpcInMemory) {
    case 8:
    case 16:
      return !isFloat;
    case 32:
      return isFloat;
    default:
      return false;
  }
}

}  // namespace

uint64_t KV_ImagePackedRowBytes(const SKvImageAttributes& attributes) {
  // Two 32-bit factors always fit 64 bits; the third (at most 32 bytes) may
  // not, so an impossible row saturates.
  const uint64_t components = uint64_t{attributes.uiWidth} * attributes.uiComp;
  // Bits are rounded up to whole bytes: 12 bits take 2 bytes and 1 bit takes 1.
  const uint64_t bytesPerComponent = (uint64_t{attributes.uiBpcInMemory} + 7) / 8;
  if (components > UINT64_MAX / 32) return UINT64_MAX;
  return components * bytesPerComponent;
}

uint32_t KV_ImageSampleBits(const SKvImageAttributes& a) {
  // Both depths are compared in whole bytes. With 12 significant bits in 16, both need 2 bytes, so
  // 12 is returned. With 8 in 16, 1 byte differs from 2, so 16 is returned.
  return (uint32_t{a.uiBpcSignificant} + 7) / 8 == (uint32_t{a.uiBpcInMemory} + 7) / 8
             ? a.uiBpcSignificant
             : a.uiBpcInMemory;
}

int KV_ValidateImageAttributes(const SKvImageAttributes* attributes) {
  if (!attributes) return KV_ERR_ARGUMENT;
  const SKvImageAttributes& a = *attributes;
  if (a.uiWidth == 0 || a.uiHeight == 0 || a.uiComp == 0) return KV_ERR_INVALID_DATA;
  if (!IsHeldDepth(a)) return KV_ERR_INVALID_DATA;
  if (a.uiBpcSignificant == 0 || a.uiBpcSignificant > a.uiBpcInMemory) return KV_ERR_INVALID_DATA;
  // A saturated row size of UINT64_MAX always fails here, because uiWidthBytes is only 32 bits.
  if (a.uiWidthBytes < KV_ImagePackedRowBytes(a)) return KV_ERR_INVALID_DATA;
  const uint64_t pixels = uint64_t{a.uiWidth} * a.uiHeight;
  // Pixels are tested alone first. Once pixels is at most 2^32, multiplying by a 32-bit uiComp
  // cannot overflow 64 bits.
  if (pixels > KV_IMAGE_MAX_SAMPLES || pixels * a.uiComp > KV_IMAGE_MAX_SAMPLES)
    return KV_ERR_INVALID_DATA;
  if (uint64_t{a.uiWidthBytes} * a.uiHeight > KV_IMAGE_MAX_FRAME_BYTES) return KV_ERR_INVALID_DATA;
  return KV_OK;
}
