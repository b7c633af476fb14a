#pragma once

// The fourteen free texts a user attached to an image, and their stored
// form: field i is the text item "TextInfoItem_<i>".

#include <cstdint>

#include "base/kv_string.h"

class CKvLiteVariantR;
class CKvLiteVariantW;
class CKvVariant;

struct SKvImageTextInfo {
  static constexpr uint32_t kItemCount = 14;

  // Field i in the order below; null past the last field.
  CKvStringW* GetItem(uint32_t index);
  const CKvStringW* GetItem(uint32_t index) const;

  CKvStringW sImageID;      // 0
  CKvStringW sType;         // 1
  CKvStringW sGroup;        // 2
  CKvStringW sSampleID;     // 3
  CKvStringW sAuthor;       // 4
  CKvStringW sDescription;  // 5
  CKvStringW sCapturing;    // 6
  CKvStringW sSampling;     // 7
  CKvStringW sLocation;     // 8
  CKvStringW sDate;         // 9
  CKvStringW sConclusion;   // 10
  CKvStringW sInfo1;        // 11
  CKvStringW sInfo2;        // 12
  CKvStringW sOptics;       // 13
};

// "TextInfoItem_0" .. "TextInfoItem_13"; null past the last field.
const wchar_t* KV_TextInfoItemName(uint32_t index);

// The level "SKvImageTextInfo" holding the fourteen texts in field order; the
// writer's failure code.
int KV_LiteVariantFromImageTextInfo(CKvLiteVariantW* out, const SKvImageTextInfo* in);
// Enters the level "SKvImageTextInfo" of the reader's current level (-9 when
// there is none); each stored item replaces its field, a missing item leaves
// the field as it was. -4 for a null argument.
int KV_ImageTextInfoFromLiteVariant(SKvImageTextInfo* out, CKvLiteVariantR* in);

// A plain list of the fourteen text items in field order.
int KV_VariantFromImageTextInfo(CKvVariant* out, const SKvImageTextInfo* in);
// Each item, searched by name anywhere in the tree, replaces its field; a
// missing item leaves the field as it was. -4 for a null argument.
int KV_ImageTextInfoFromVariant(SKvImageTextInfo* out, const CKvVariant* in);
