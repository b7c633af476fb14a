/*
 * Reads the Thumbnail record from the start of a lite variant reader into a KvThumbnail. It then
 * checks the sizes against the pixel bytes, so that rows of uiWidthBytes can be indexed within
 * pData.
 */
#include "nd2/nd2_thumbnail.h"

#include "base/lite_variant_reader.h"
#include "base/result_codes.h"

namespace kv::detail {

namespace {

// Bytes of one component: 1, 2, or 4 for 17 to 32 bits.
uint64_t BytesPerComponent(uint32_t bits) {
  // Bits 1 to 8 take 1 byte, 9 to 16 take 2.
  return bits <= 8 ? 1 : bits <= 16 ? 2 : 4;
}

}  // namespace

int DecodeThumbnail(CKvLiteVariantR* reader, KvThumbnail* out) {
  if (reader == nullptr || out == nullptr) return KV_ERR_ARGUMENT;
  // Rewound so the record is found wherever earlier reads left the reader.
  reader->Rewind();
  uint32_t count = 0;
  if (reader->EnterLevelByName(L"Thumbnail", &count) != KV_OK) return KV_ERR_INVALID_DATA;
  // Missing numeric items read as 0 and are caught by the zero checks below.
  out->uiComp = reader->GetUInt32(L"uiComp", 0);
  out->uiBpc = reader->GetUInt32(L"uiBpc", 0);
  out->uiWidthBytes = reader->GetUInt32(L"uiWidthBytes", 0);
  out->uiHeight = reader->GetUInt32(L"uiHeight", 0);
  out->uiWidth = reader->GetUInt32(L"uiWidth", 0);
  if (reader->GetByteArray(L"pData", out->pixels) != KV_OK) return KV_ERR_INVALID_DATA;
  if (out->uiWidth == 0 || out->uiHeight == 0 || out->uiComp == 0 || out->uiBpc == 0 ||
      out->uiBpc > 32)
    return KV_ERR_INVALID_DATA;
  // Example: width 10, 3 components of 12 bits need 10 x 3 x 2 = 60 bytes, so uiWidthBytes must be
  // at least 60.
  const uint64_t rowNeeds = uint64_t(out->uiWidth) * out->uiComp * BytesPerComponent(out->uiBpc);
  if (rowNeeds > out->uiWidthBytes) return KV_ERR_INVALID_DATA;
  // Extra bytes after the last row are allowed.
  if (out->pixels.GetSize() < uint64_t(out->uiWidthBytes) * out->uiHeight)
    return KV_ERR_INVALID_DATA;
  return KV_OK;
}

}  // namespace kv::detail
