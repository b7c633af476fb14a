/*
 * Converts SKvImageAttributes to and from the two stored forms, the version 2 variant list and the
 * version 3 lite record, and normalizes and checks them around writing and reading. Both readers
 * pass depths through DepthField, so a stored value above 255 becomes 0 instead of wrapping. Both
 * readers leave a field as it was when its item is missing, except that the lite reader gives
 * defaults for compression and pixel type. Both writers add uiVirtualComponents only for a nonzero
 * component count.
 */
#include "nd2/nd2_attributes.h"

#include <algorithm>

#include "base/kv_string.h"
#include "base/lite_variant_reader.h"
#include "base/lite_variant_writer.h"
#include "base/result_codes.h"
#include "base/variant.h"

namespace kv::detail {

namespace {

// A stored depth that does not fit the 8-bit field reads as 0, which no
// reader accepts, rather than as its low bits.
uint8_t DepthField(uint64_t stored) {
  // E.g. 264 gives 0, where a plain cast would give 8.
  return stored <= 0xFF ? static_cast<uint8_t>(stored) : 0;
}

}  // namespace

bool SameImageAttributes(const SKvImageAttributes& a, const SKvImageAttributes& b) {
  // The parameter is compared with ==, so two NaN compression parameters count as different.
  return a.uiWidth == b.uiWidth && a.uiWidthBytes == b.uiWidthBytes && a.uiHeight == b.uiHeight &&
         a.uiComp == b.uiComp && a.uiBpcInMemory == b.uiBpcInMemory &&
         a.uiBpcSignificant == b.uiBpcSignificant && a.ePixelType == b.ePixelType &&
         a.uiSequenceCount == b.uiSequenceCount && a.uiTileWidth == b.uiTileWidth &&
         a.uiTileHeight == b.uiTileHeight && a.eCompression == b.eCompression &&
         a.dCompressionParam == b.dCompressionParam;
}

void NormalizeAttributesForWriting(SKvImageAttributes* a) {
  // Widening before adding 7 keeps 250 to 255 from wrapping; e.g. 12 becomes 16, while 250 becomes
  // 256, which DepthField turns into 0.
  a->uiBpcInMemory = DepthField((uint32_t{a->uiBpcInMemory} + 7) / 8 * 8);
  if (a->uiTileWidth == 0) a->uiTileWidth = a->uiWidth;
  if (a->uiTileHeight == 0) a->uiTileHeight = a->uiHeight;
  // Bytes per sample x width x components in 64 bits, e.g. 16 bits, 1000 wide, 3 components: 2 x
  // 1000 x 3 = 6000. Row bytes below that are raised, never lowered, and capped at UINT32_MAX.
  const uint64_t packed = uint64_t{a->uiBpcInMemory} / 8 * a->uiWidth * a->uiComp;
  if (packed > a->uiWidthBytes)
    a->uiWidthBytes = static_cast<uint32_t>(std::min<uint64_t>(packed, UINT32_MAX));
}

int AttributesToVariant(const SKvImageAttributes& a, CKvVariant* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  out->Clear();
  out->EnableTypeChange(true);
  const auto u32 = [out](uint32_t value, const wchar_t* name) {
    out->AddItem(CKvVariant(kv_uint32{value}, CKvStringW(name)));
  };
  u32(a.uiWidth, L"uiWidth");
  u32(a.uiWidthBytes, L"uiWidthBytes");
  u32(a.uiHeight, L"uiHeight");
  u32(a.uiComp, L"uiComp");
  u32(a.uiBpcInMemory, L"uiBpcInMemory");
  u32(a.uiBpcSignificant, L"uiBpcSignificant");
  u32(a.uiSequenceCount, L"uiSequenceCount");
  u32(a.uiTileWidth, L"uiTileWidth");
  u32(a.uiTileHeight, L"uiTileHeight");
  out->AddItem(CKvVariant(kv_int32{a.eCompression}, CKvStringW(L"eCompression")));
  out->AddItem(CKvVariant(a.dCompressionParam, CKvStringW(L"dCompressionParam")));
  if (a.uiComp != 0) u32(a.uiComp, L"uiVirtualComponents");
  return KV_OK;
}

void AttributesFromVariant(const CKvVariant& tree, SKvImageAttributes* out) {
  const auto u32 = [&tree](const wchar_t* name, uint32_t* field) {
    if (const CKvVariant* item = tree.SearchItemByPath(name)) *field = item->GetUInt32();
  };
  const auto depth = [&tree](const wchar_t* name, uint8_t* field) {
    if (const CKvVariant* item = tree.SearchItemByPath(name))
      *field = DepthField(item->GetUInt32());
  };
  u32(L"uiWidth", &out->uiWidth);
  u32(L"uiWidthBytes", &out->uiWidthBytes);
  u32(L"uiHeight", &out->uiHeight);
  u32(L"uiComp", &out->uiComp);
  depth(L"uiBpcInMemory", &out->uiBpcInMemory);
  depth(L"uiBpcSignificant", &out->uiBpcSignificant);
  u32(L"uiSequenceCount", &out->uiSequenceCount);
  u32(L"uiTileWidth", &out->uiTileWidth);
  u32(L"uiTileHeight", &out->uiTileHeight);
  // Compression is read as signed and its parameter as a double; the other nine fields go through
  // the two lambdas above.
  if (const CKvVariant* item = tree.SearchItemByPath(L"eCompression"))
    out->eCompression = item->GetInt32();
  if (const CKvVariant* item = tree.SearchItemByPath(L"dCompressionParam"))
    out->dCompressionParam = item->GetDouble();
}

int AttributesToLite(CKvLiteVariantW* out, const SKvImageAttributes& a) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  if (out->StartLevel(L"SKvImageAttributes") != KV_OK) return KV_ERR_INVALID_DATA;
  out->AddUInt32(a.uiWidth, L"uiWidth");
  out->AddUInt32(a.uiWidthBytes, L"uiWidthBytes");
  out->AddUInt32(a.uiHeight, L"uiHeight");
  out->AddUInt32(a.uiComp, L"uiComp");
  out->AddInt32(a.uiBpcInMemory, L"uiBpcInMemory");
  out->AddInt32(a.uiBpcSignificant, L"uiBpcSignificant");
  out->AddUInt32(a.uiSequenceCount, L"uiSequenceCount");
  out->AddUInt32(a.uiTileWidth, L"uiTileWidth");
  out->AddUInt32(a.uiTileHeight, L"uiTileHeight");
  out->AddInt32(a.eCompression, L"eCompression");
  out->AddDouble(a.dCompressionParam, L"dCompressionParam");
  out->AddInt32(a.ePixelType, L"ePixelType");
  if (a.uiComp != 0) out->AddUInt32(a.uiComp, L"uiVirtualComponents");
  // The result of closing the level is the result of the whole record; the items added above are
  // not checked one by one.
  return out->EndLevel();
}

int AttributesFromLite(CKvLiteVariantR* in, SKvImageAttributes* out) {
  if (in == nullptr || out == nullptr) return KV_ERR_ARGUMENT;
  // Starting from the beginning means an earlier read that moved the reader cannot hide the
  // record.
  in->Rewind();
  if (in->EnterLevelByName(L"SKvImageAttributes", nullptr) != KV_OK) return KV_ERR_INVALID_DATA;
  // Each field's current value is the default, so an absent item leaves it unchanged.
  out->uiWidth = in->GetUInt32(L"uiWidth", out->uiWidth);
  out->uiWidthBytes = in->GetUInt32(L"uiWidthBytes", out->uiWidthBytes);
  out->uiHeight = in->GetUInt32(L"uiHeight", out->uiHeight);
  out->uiComp = in->GetUInt32(L"uiComp", out->uiComp);
  out->uiBpcInMemory = DepthField(in->GetUInt32(L"uiBpcInMemory", out->uiBpcInMemory));
  out->uiBpcSignificant = DepthField(in->GetUInt32(L"uiBpcSignificant", out->uiBpcSignificant));
  out->uiSequenceCount = in->GetUInt32(L"uiSequenceCount", out->uiSequenceCount);
  out->uiTileWidth = in->GetUInt32(L"uiTileWidth", out->uiTileWidth);
  out->uiTileHeight = in->GetUInt32(L"uiTileHeight", out->uiTileHeight);
  out->eCompression = in->GetInt32(L"eCompression", 0);
  out->dCompressionParam = in->GetDouble(L"dCompressionParam", out->dCompressionParam);
  out->ePixelType = in->GetInt32(L"ePixelType", 1);
  in->LeaveLevel();
  return KV_OK;
}

int CheckAttributesForReading(const SKvImageAttributes& attributes, bool pixelTypeStored) {
  // The validator gets a copy, so the pixel type guessed below never changes the caller's record.
  if (attributes.uiComp > kMaxPlaneComponents) return KV_ERR_INVALID_DATA;
  SKvImageAttributes judged = attributes;
  if (!pixelTypeStored)
    judged.ePixelType = attributes.uiBpcInMemory == 32 ? KV_PIXEL_TYPE_FLOAT : 0;
  return KV_ValidateImageAttributes(&judged);
}

}  // namespace kv::detail
