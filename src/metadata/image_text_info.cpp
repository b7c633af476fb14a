/*
 * Ties the fourteen text fields to their stored item names through two tables indexed by field
 * number, so GetItem and every codec reach a field by its index. The lite writer opens one level
 * and adds each string in order. The lite reader enters that level and reads each item, using the
 * field's current text as the default. The variant writer builds a flat list of named strings. The
 * variant reader looks each name up by path and overwrites only the fields it finds.
 */
#include "metadata/image_text_info.h"

#include "base/lite_variant.h"
#include "base/result_codes.h"
#include "base/variant.h"

namespace {

// Entry i must stay in step with kFields[i], or texts would be stored under another field's name.
constexpr const wchar_t* kItemNames[SKvImageTextInfo::kItemCount] = {
    L"TextInfoItem_0",  L"TextInfoItem_1", L"TextInfoItem_2",  L"TextInfoItem_3",
    L"TextInfoItem_4",  L"TextInfoItem_5", L"TextInfoItem_6",  L"TextInfoItem_7",
    L"TextInfoItem_8",  L"TextInfoItem_9", L"TextInfoItem_10", L"TextInfoItem_11",
    L"TextInfoItem_12", L"TextInfoItem_13"};

// These are pointers to members, so GetItem can return field i of any instance.
constexpr CKvStringW SKvImageTextInfo::*kFields[SKvImageTextInfo::kItemCount] = {
    &SKvImageTextInfo::sImageID,   &SKvImageTextInfo::sType,       &SKvImageTextInfo::sGroup,
    &SKvImageTextInfo::sSampleID,  &SKvImageTextInfo::sAuthor,     &SKvImageTextInfo::sDescription,
    &SKvImageTextInfo::sCapturing, &SKvImageTextInfo::sSampling,   &SKvImageTextInfo::sLocation,
    &SKvImageTextInfo::sDate,      &SKvImageTextInfo::sConclusion, &SKvImageTextInfo::sInfo1,
    &SKvImageTextInfo::sInfo2,     &SKvImageTextInfo::sOptics};

}  // namespace

CKvStringW* SKvImageTextInfo::GetItem(uint32_t index) {
  return index < kItemCount ? &(this->*kFields[index]) : nullptr;
}

const CKvStringW* SKvImageTextInfo::GetItem(uint32_t index) const {
  return index < kItemCount ? &(this->*kFields[index]) : nullptr;
}

const wchar_t* KV_TextInfoItemName(uint32_t index) {
  return index < SKvImageTextInfo::kItemCount ? kItemNames[index] : nullptr;
}

int KV_LiteVariantFromImageTextInfo(CKvLiteVariantW* out, const SKvImageTextInfo* in) {
  if (!out || !in) return KV_ERR_ARGUMENT;
  int result = out->StartLevel(L"SKvImageTextInfo");
  if (result != 0) return result;
  // Writing stops at the first failing AddString. The level is still closed, and that first error
  // is returned in place of the closing result.
  for (uint32_t i = 0; result == 0 && i < SKvImageTextInfo::kItemCount; ++i)
    result = out->AddString(in->GetItem(i)->GetString(), kItemNames[i]);
  const int closed = out->EndLevel();
  return result != 0 ? result : closed;
}

int KV_ImageTextInfoFromLiteVariant(SKvImageTextInfo* out, CKvLiteVariantR* in) {
  if (!out || !in) return KV_ERR_ARGUMENT;
  if (in->EnterLevelByName(L"SKvImageTextInfo", nullptr) != 0) return KV_ERR_INVALID_DATA;
  for (uint32_t i = 0; i < SKvImageTextInfo::kItemCount; ++i) {
    CKvStringW* field = out->GetItem(i);
    // The current text is copied first because GetString writes into *field while its default
    // would otherwise point into that same string.
    const CKvStringW current(*field);
    // The result of each read is ignored, so an item that cannot be read keeps its earlier text.
    in->GetString(*field, kItemNames[i], current.GetString());
  }
  // The level is always left, and the function reports success once the level was entered.
  in->LeaveLevel();
  return KV_OK;
}

int KV_VariantFromImageTextInfo(CKvVariant* out, const SKvImageTextInfo* in) {
  if (!out || !in) return KV_ERR_ARGUMENT;
  CKvListVariant items;
  for (uint32_t i = 0; i < SKvImageTextInfo::kItemCount; ++i)
    items.Append(CKvVariant(*in->GetItem(i), kItemNames[i]));
  out->SetList(items);
  return KV_OK;
}

int KV_ImageTextInfoFromVariant(SKvImageTextInfo* out, const CKvVariant* in) {
  if (!out || !in) return KV_ERR_ARGUMENT;
  for (uint32_t i = 0; i < SKvImageTextInfo::kItemCount; ++i) {
    // A name that is absent from the tree leaves the field unchanged.
    if (const CKvVariant* item = in->SearchItemByPath(kItemNames[i], nullptr))
      *out->GetItem(i) = item->GetString();
  }
  return KV_OK;
}
