/*
 * Keeps the stream lists of SKvStreamData and converts them to and from their named variant form.
 * AddStream and UpdateStream choose a list by kind code through ListOfKind, then hand back a copy
 * of the touched item and its index through Report. Both variant directions walk the same
 * kVariantLists table, so they agree on the list names and their order. Each item in the variant
 * carries its four texts and iSeqMaxIndex but not its sample count, which LoadStreamData fills in
 * after calling KV_StreamDataFromVariant.
 */
#include "metadata/stream_data.h"

#include "base/variant.h"

namespace {

using StreamList = std::vector<SKvStreamDataItem>;

// Kind codes that are not known fall through to the stream-analog list, the same as
// KIND_STREAM_ANALOG.
StreamList& ListOfKind(SKvStreamData& data, int32_t kind) {
  switch (kind) {
    case SKvStreamData::KIND_STREAM_DIGITAL:
      return data.Vector_StreamDigital;
    case SKvStreamData::KIND_ANALOG:
      return data.Vector_Analog;
    case SKvStreamData::KIND_DIGITAL:
      return data.Vector_Digital;
    case SKvStreamData::KIND_OTHER:
      return data.Vector_Other;
    default:
      return data.Vector_StreamAnalog;
  }
}

// index must be within list. The item is copied out, and the index is narrowed to 32 bits.
void Report(const StreamList& list, size_t index, SKvStreamDataItem* out, uint32_t* outIndex) {
  if (out) *out = list[index];
  if (outIndex) *outIndex = static_cast<uint32_t>(index);
}

// The five lists in the order of the variant form.
struct NamedList {
  const wchar_t* name;
  StreamList SKvStreamData::*list;
};
// Vector_Digital comes before Vector_Other here, unlike the order in which the members are
// declared. Reordering this table changes the order of the variant that is written.
constexpr NamedList kVariantLists[] = {
    {L"Vector_StreamAnalog", &SKvStreamData::Vector_StreamAnalog},
    {L"Vector_StreamDigital", &SKvStreamData::Vector_StreamDigital},
    {L"Vector_Analog", &SKvStreamData::Vector_Analog},
    {L"Vector_Digital", &SKvStreamData::Vector_Digital},
    {L"Vector_Other", &SKvStreamData::Vector_Other},
};

}  // namespace

SKvStreamDataItem::SKvStreamDataItem(const wchar_t* key, const wchar_t* description,
                                     const wchar_t* caption, const wchar_t* unit)
    : wsKey(key), wsDescription(description), wsCaption(caption), wsUnit(unit) {}

int SKvStreamData::AddStream(int32_t kind, const wchar_t* key, const wchar_t* description,
                             const wchar_t* caption, const wchar_t* unit, SKvStreamDataItem* out,
                             uint32_t* index) {
  StreamList& list = ListOfKind(*this, kind);
  try {
    // If emplace_back fails to allocate, the list is left as it was, so -3 means nothing was
    // added.
    list.emplace_back(key, description, caption, unit);
  } catch (const std::bad_alloc&) {
    return -3;
  }
  Report(list, list.size() - 1, out, index);
  return 0;
}

int SKvStreamData::UpdateStream(int32_t kind, const wchar_t* key, const wchar_t* description,
                                const wchar_t* caption, const wchar_t* unit,
                                SKvStreamDataItem* out, uint32_t* index) {
  StreamList& list = ListOfKind(*this, kind);
  const CKvStringW wanted(key);
  for (size_t i = 0; i < list.size(); ++i) {
    SKvStreamDataItem& item = list[i];
    // Keys are compared exactly. With duplicate keys only the first is updated, and *out receives
    // the updated copy.
    if (item.wsKey != wanted) continue;
    if (description) item.wsDescription = description;
    if (caption) item.wsCaption = caption;
    if (unit) item.wsUnit = unit;
    Report(list, i, out, index);
    return 0;
  }
  return -13;
}

bool KV_StreamKeyEquals(const SKvStreamDataItem& a, const SKvStreamDataItem& b) {
  return a.wsKey == b.wsKey;
}

int KV_StreamDataToVariant(const SKvStreamData& source, CKvVariant& destination) {
  // The destination's previous type-change setting is saved here and put back once all five lists
  // are added.
  const bool typeChange = destination.EnableTypeChange(true);
  for (const NamedList& named : kVariantLists) {
    CKvVariant list;
    list.SetName(named.name);
    for (const SKvStreamDataItem& item : source.*named.list) {
      CKvVariant entry;
      entry.EnableTypeChange(true);
      entry.AddItem(CKvVariant(item.wsKey, L"wsKey"));
      entry.AddItem(CKvVariant(item.wsDescription, L"wsDescription"));
      entry.AddItem(CKvVariant(item.wsCaption, L"wsCaption"));
      entry.AddItem(CKvVariant(item.wsUnit, L"wsUnit"));
      // uiSampleCount and uiReserved are not written, and loading recomputes the sample count.
      entry.AddItem(CKvVariant(kv_int32{item.iSeqMaxIndex}, L"iSeqMaxIndex"));
      list.AddItem(entry);
    }
    destination.AddItem(list);
  }
  destination.EnableTypeChange(typeChange);
  return 0;
}

int KV_StreamDataFromVariant(SKvStreamData& destination, const CKvVariant& source) {
  for (const NamedList& named : kVariantLists) {
    const CKvVariant* stored = source.FindItem(named.name);
    // A list that is absent, empty or not a list leaves the destination's list unchanged.
    if (!stored || !stored->GetData()) continue;
    bool isList = false;
    const CKvListVariant& items = stored->GetList(&isList);
    if (!isList) continue;
    StreamList& list = destination.*named.list;
    // The count is that of the children really present.
    try {
      // resize keeps any items already at the front. A child that is null or empty therefore
      // leaves the old item in its slot, or a default item for a new slot.
      list.resize(items.GetCount());
    } catch (const std::bad_alloc&) {
      return -3;
    }
    for (uint32_t i = 0; i < items.GetCount(); ++i) {
      const CKvVariant* child = items.GetAt(i);
      if (!child || !child->GetData()) continue;
      SKvStreamDataItem& item = list[i];
      item.wsKey = child->GetItem(L"wsKey").GetString();
      item.wsDescription = child->GetItem(L"wsDescription").GetString();
      item.wsCaption = child->GetItem(L"wsCaption").GetString();
      item.wsUnit = child->GetItem(L"wsUnit").GetString();
      item.iSeqMaxIndex = child->GetItem(L"iSeqMaxIndex").GetInt32();
    }
  }
  return 0;
}
