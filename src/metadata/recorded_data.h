#pragma once

// Which quantities were recorded beside the images: "other" values, analog
// and TTL inputs, each a list of keyed entries with a check mark.

#include <cstdint>
#include <vector>

#include "base/kv_string.h"

class CKvLiteVariantW;
class CKvLiteVariantR;
class CKvVariant;

// uiFlags bit 0: left out of the lite form (other values only) and dropped
// by KV_PurgeRecordedDataItems.
constexpr uint32_t KV_RD_ITEM_EXCLUDED = 1;

struct SKvRecordedDataItem {
  CKvStringW wsRDKey;
  CKvStringW wsRDDescription;
  uint32_t uiFlags = 0;  // never stored
  bool bRDCheck = false;
};

struct SKvRecordedData {
  std::vector<SKvRecordedDataItem> VectorRD_Other;
  std::vector<SKvRecordedDataItem> VectorRD_AngIn;
  std::vector<SKvRecordedDataItem> VectorRD_TTLIn;
  double dValTime = 100.0;
  double dValFrequnce = 1.0;
  int32_t eRecordOther = 1;  // 1: the items "X" and "Y" of VectorRD_Other are always checked
  int32_t eRecordAngIn = 1;
  int32_t iVersion = 0;

  // Equality ignores uiFlags; a NaN double is never equal.
  bool operator==(const SKvRecordedData& other) const;
};

void KV_PurgeRecordedDataItems(std::vector<SKvRecordedDataItem>* items);

int KV_RecordedDataToLiteVariant(CKvLiteVariantW* out, const SKvRecordedData* rd);
int KV_RecordedDataFromLiteVariant(SKvRecordedData* rd, CKvLiteVariantR* in);
int KV_RecordedDataToVariant(CKvVariant* out, const SKvRecordedData* rd);
int KV_RecordedDataFromVariant(SKvRecordedData* rd, const CKvVariant* in);

namespace kv::detail {
// The check-mark rule of both readers for an item of VectorRD_Other.
bool RecordedDataCheckForced(const SKvRecordedData& rd, const CKvStringW& key);
}  // namespace kv::detail
