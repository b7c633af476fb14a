/*
 * Compares recorded-data settings member by member, drops excluded items from an item list, and
 * tells when a key is forced into recording.
 */
#include "metadata/recorded_data.h"

#include <algorithm>

namespace {

bool ItemsEqual(const std::vector<SKvRecordedDataItem>& a,
                const std::vector<SKvRecordedDataItem>& b) {
  // The four-iterator std::equal also compares lengths, so lists of different sizes are unequal;
  // uiFlags is not compared.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const SKvRecordedDataItem& x, const SKvRecordedDataItem& y) {
                      return x.wsRDKey == y.wsRDKey && x.wsRDDescription == y.wsRDDescription &&
                             x.bRDCheck == y.bRDCheck;
                    });
}

}  // namespace

bool SKvRecordedData::operator==(const SKvRecordedData& other) const {
  return iVersion == other.iVersion && dValFrequnce == other.dValFrequnce &&
         dValTime == other.dValTime && eRecordAngIn == other.eRecordAngIn &&
         eRecordOther == other.eRecordOther && ItemsEqual(VectorRD_Other, other.VectorRD_Other) &&
         ItemsEqual(VectorRD_AngIn, other.VectorRD_AngIn) &&
         ItemsEqual(VectorRD_TTLIn, other.VectorRD_TTLIn);
}

void KV_PurgeRecordedDataItems(std::vector<SKvRecordedDataItem>* items) {
  if (!items) return;
  // erase_if keeps the remaining items in their order.
  std::erase_if(*items, [](const SKvRecordedDataItem& item) {
    return (item.uiFlags & KV_RD_ITEM_EXCLUDED) != 0;
  });
}

namespace kv::detail {

bool RecordedDataCheckForced(const SKvRecordedData& rd, const CKvStringW& key) {
  // Only keys X and Y are forced, and only when eRecordOther is 1; any other mode forces none.
  return rd.eRecordOther == 1 && (key == L"X" || key == L"Y");
}

}  // namespace kv::detail
