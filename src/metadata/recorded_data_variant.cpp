/*
 * Converts SKvRecordedData to and from a CKvVariant tree of named members, with each list a named
 * member holding one CKvListVariant entry per item. The reader first resets every scalar to its
 * default, then takes only members that exist and hold a value. Lists are treated differently: a
 * list that is absent or has no value keeps its old items. kLists and ListOf share the indexes 0
 * to 2, and index 0 alone gets the forced check marks.
 */
#include "metadata/recorded_data.h"
#include "metadata/variant_codec_helpers.h"

using kv::detail::HasValue;

namespace {

constexpr const wchar_t* kLists[] = {L"VectorRD_Other", L"VectorRD_AngIn", L"VectorRD_TTLIn"};

std::vector<SKvRecordedDataItem>& ListOf(SKvRecordedData& rd, int i) {
  // Any index other than 0 or 1 selects the TTL list.
  return i == 0 ? rd.VectorRD_Other : i == 1 ? rd.VectorRD_AngIn : rd.VectorRD_TTLIn;
}

// An empty vector is stored as a named member without a value.
CKvVariant ListVariant(const std::vector<SKvRecordedDataItem>& items, const wchar_t* name) {
  CKvVariant list;
  list.SetName(name);
  for (const SKvRecordedDataItem& item : items) {
    CKvVariant entry(CKvRunType("CKvListVariant"));
    entry.AddItem(CKvVariant(item.wsRDKey, L"wsRDKey"));
    entry.AddItem(CKvVariant(item.wsRDDescription, L"wsRDDescription"));
    entry.AddItem(CKvVariant(item.bRDCheck, L"bRDCheck"));
    list.AddItem(entry);
  }
  return list;
}

}  // namespace

int KV_RecordedDataToVariant(CKvVariant* out, const SKvRecordedData* rd) {
  if (!out || !rd) return KV_ERR_ARGUMENT;
  kv::detail::TypeChangeScope typeChange(out);
  out->AddItem(CKvVariant(kv_int32{rd->iVersion}, L"iVersion"));
  out->AddItem(CKvVariant(rd->dValTime, L"dValTime"));
  out->AddItem(CKvVariant(rd->dValFrequnce, L"dValFrequnce"));
  out->AddItem(CKvVariant(kv_int32{rd->eRecordOther}, L"eRecordOther"));
  out->AddItem(CKvVariant(kv_int32{rd->eRecordAngIn}, L"eRecordAngIn"));
  out->AddItem(ListVariant(rd->VectorRD_Other, kLists[0]));
  out->AddItem(ListVariant(rd->VectorRD_AngIn, kLists[1]));
  out->AddItem(ListVariant(rd->VectorRD_TTLIn, kLists[2]));
  return KV_OK;
}

int KV_RecordedDataFromVariant(SKvRecordedData* rd, const CKvVariant* in) {
  if (!rd || !in) return KV_ERR_ARGUMENT;
  // Scalars are reset so that absent members never keep values from an earlier read; lists are not
  // reset.
  rd->dValTime = 100.0;
  rd->dValFrequnce = 1.0;
  rd->eRecordOther = 1;
  rd->eRecordAngIn = 1;
  rd->iVersion = 0;
  const auto present = [&](const wchar_t* name) {
    const CKvVariant* member = in->FindItem(name);
    // A named member without a value counts as absent. So an empty list written by ListVariant
    // leaves the target vector unchanged when read back.
    return member && HasValue(*member) ? member : nullptr;
  };
  // The scalars are read before the lists because RecordedDataCheckForced below reads rd.
  if (const CKvVariant* v = present(L"iVersion")) rd->iVersion = v->GetInt32();
  if (const CKvVariant* v = present(L"eRecordOther")) rd->eRecordOther = v->GetInt32();
  if (const CKvVariant* v = present(L"eRecordAngIn")) rd->eRecordAngIn = v->GetInt32();
  if (const CKvVariant* v = present(L"dValTime")) rd->dValTime = v->GetDouble();
  if (const CKvVariant* v = present(L"dValFrequnce")) rd->dValFrequnce = v->GetDouble();
  try {
    for (int l = 0; l < 3; ++l) {
      const CKvVariant* list = present(kLists[l]);
      if (!list || list->GetItemCount() < 0) continue;
      std::vector<SKvRecordedDataItem>& items = ListOf(*rd, l);
      // The vector is resized to the entry count. Kept positions hold their old values until
      // overwritten, and new positions start with empty strings, no check and flags 0.
      items.resize(kv::detail::EntryCount(*list));
      for (size_t i = 0; i < items.size(); ++i) {
        const CKvVariant& entry = list->GetItemAt(int(i));
        // An entry without a value leaves its item as it was, old or default.
        if (!HasValue(entry)) continue;
        SKvRecordedDataItem& item = items[i];
        item.wsRDKey = entry.GetItem(L"wsRDKey").GetString();
        item.wsRDDescription = entry.GetItem(L"wsRDDescription").GetString();
        // For the other values, a forced key short-circuits, so bRDCheck is not read.
        item.bRDCheck = (l == 0 && kv::detail::RecordedDataCheckForced(*rd, item.wsRDKey)) ||
                        entry.GetItem(L"bRDCheck").GetBool();
      }
    }
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  return KV_OK;
}
