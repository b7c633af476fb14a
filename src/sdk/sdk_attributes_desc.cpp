// Attributes, free texts and pictures between the SDK records and the
// library's records.

#include <cwchar>
#include <iterator>

#include "base/kv_string.h"
#include "base/result_codes.h"
#include "imaging/pic_buf.h"
#include "metadata/image_attributes.h"
#include "metadata/image_text_info.h"
#include "sdk/sdk_descriptors.h"

namespace {

// The parameter in percent, rounded; values that have no u32 form are held
// at the nearest end (a NaN gives 0).
uint32_t PercentFromParam(double param) {
  // Adding 0.5 before truncating rounds halves up: a parameter of 0.854 gives 85.4 + 0.5 = 85.9,
  // stored as 85.
  const double percent = param * 100.0 + 0.5;
  // Written as a negated comparison so that a NaN, for which every comparison is false, also lands
  // here and gives 0.
  if (!(percent >= 0.0)) return 0;
  // Clamped before the cast, because converting a double beyond the u32 range to uint32_t is
  // undefined behaviour.
  if (percent >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(percent);
}

// Visits the fourteen text fields in the order of SKvImageTextInfo, each as
// the array it is (so that its capacity travels with it).
template <class Desc, class Visit>
void ForEachTextField(Desc& d, Visit&& visit) {
  // The indices are the GetItem indices of SKvImageTextInfo, so reordering these calls would swap
  // texts between fields.
  visit(0, d.wsImageID);
  visit(1, d.wsType);
  visit(2, d.wsGroup);
  visit(3, d.wsSampleID);
  visit(4, d.wsAuthor);
  visit(5, d.wsDescription);
  visit(6, d.wsCapturing);
  visit(7, d.wsSampling);
  visit(8, d.wsLocation);
  visit(9, d.wsDate);
  visit(10, d.wsConclusion);
  visit(11, d.wsInfo1);
  visit(12, d.wsInfo2);
  visit(13, d.wsOptics);
}

}  // namespace

int AttributesToDesc(SKvAttributesDesc* out, const SKvImageAttributes* in) {
  if (out == nullptr || in == nullptr) return KV_ERR_ARGUMENT;
  out->uiWidth = in->uiWidth;
  out->uiWidthBytes = in->uiWidthBytes;
  out->uiHeight = in->uiHeight;
  out->uiComp = in->uiComp;
  out->uiBpcInMemory = in->uiBpcInMemory;
  out->uiBpcSignificant = in->uiBpcSignificant;
  out->uiSequenceCount = in->uiSequenceCount;
  out->uiTileWidth = in->uiTileWidth;
  out->uiTileHeight = in->uiTileHeight;
  out->uiCompression = static_cast<uint32_t>(in->eCompression);
  out->uiCompressionParam = PercentFromParam(in->dCompressionParam);
  return KV_OK;
}

int DescToAttributes(SKvImageAttributes* out, const SKvAttributesDesc* in) {
  if (out == nullptr || in == nullptr) return KV_ERR_ARGUMENT;
  // Checked before any field is written, so a bad kind returns -4 with out untouched.
  static constexpr int32_t kCompression[] = {0, 1, 2};
  if (in->uiCompression >= std::size(kCompression)) return KV_ERR_ARGUMENT;
  out->uiWidth = in->uiWidth;
  out->uiWidthBytes = in->uiWidthBytes;
  out->uiHeight = in->uiHeight;
  out->uiComp = in->uiComp;
  out->uiBpcInMemory = static_cast<uint8_t>(in->uiBpcInMemory);
  out->uiBpcSignificant = static_cast<uint8_t>(in->uiBpcSignificant);
  out->ePixelType = 1;
  out->uiSequenceCount = in->uiSequenceCount;
  out->uiTileWidth = 0;
  out->uiTileHeight = 0;
  out->eCompression = kCompression[in->uiCompression];
  // The inverse of PercentFromParam: 85 percent becomes 0.85.
  out->dCompressionParam = in->uiCompressionParam / 100.0;
  return KV_OK;
}

int TextInfoToDesc(SKvTextInfoDesc* out, const SKvImageTextInfo* in) {
  if (out == nullptr || in == nullptr) return KV_ERR_ARGUMENT;
  // field binds to the array itself, so std::size gives its capacity (256, or 4096 for the
  // description and capturing fields) and CopyToBuffer never writes past it.
  ForEachTextField(*out, [in](uint32_t i, auto& field) {
    in->GetItem(i)->CopyToBuffer(field, static_cast<uint32_t>(std::size(field)));
  });
  return KV_OK;
}

int DescToTextInfo(SKvImageTextInfo* out, const SKvTextInfoDesc* in) {
  if (out == nullptr || in == nullptr) return KV_ERR_ARGUMENT;
  ForEachTextField(*in, [out](uint32_t i, const auto& field) {
    *out->GetItem(i) = TextFromField(field, static_cast<uint32_t>(std::size(field)));
  });
  return KV_OK;
}

CKvStringW TextFromField(const wchar_t* field, uint32_t capacity) {
  CKvStringW text;
  // wcsnlen stops at capacity, so a field filled to its end without a 0 is taken whole and no
  // further.
  if (field != nullptr) text.AppendChars(field, static_cast<uint32_t>(wcsnlen(field, capacity)));
  return text;
}

SKvPicBuf PicBufFromPictureDesc(const SKvPictureDesc& picture) {
  SKvPicBuf buf;
  // The buffer's other fields get their defaults first; pData borrows the picture's block and does
  // not own it.
  KV_PicBufInit(&buf);
  buf.uiWidth = picture.uiWidth;
  buf.uiHeight = picture.uiHeight;
  buf.uiWidthBytes = picture.uiWidthBytes;
  buf.uiBpc = static_cast<uint8_t>(picture.uiBitsPerComp);
  buf.uiComp = picture.uiComponents;
  buf.uiSize = picture.uiSize;
  buf.pData = picture.pImageData;
  return buf;
}

void TextToField(const wchar_t* text, wchar_t* field, uint32_t capacity) {
  if (field == nullptr || capacity == 0) return;
  // capacity - 1 leaves room for the terminator, and the return above rules out capacity 0, so it
  // cannot wrap. A 300-character text in a 256-character field keeps 255 characters and a 0.
  const size_t length = text != nullptr ? wcsnlen(text, capacity - 1) : 0;
  if (length != 0) wmemcpy(field, text, length);
  field[length] = 0;
}

uint32_t PictureRowBytes(uint32_t width, uint32_t bits, uint32_t components) {
  // Inputs that would overflow the row size are rejected here, before KV_GetWidthBytes computes
  // the size, so 0 signals no usable row size.
  if (bits > 64 || uint64_t{width} * components > UINT32_MAX) return 0;
  return KV_GetWidthBytes(width, bits, components, 4);
}
