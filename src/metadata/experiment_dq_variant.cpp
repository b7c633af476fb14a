/*
 * Converts the device setup to and from the tree variant. Each list becomes a named variant whose
 * children are list-typed entries, with one named child per table row in table order. Reading
 * looks every field up by key, so it does not depend on that order, and unlike the lite reader it
 * takes no defaults from the table.
 */
#include "metadata/experiment_dq_fields.h"
#include "metadata/variant_codec_helpers.h"

using kv::detail::DQField;
using kv::detail::HasValue;
using kv::detail::Overloaded;

namespace {

template <typename Item, size_t N>
CKvVariant ItemVariant(const Item& item, const std::array<DQField<Item>, N>& fields) {
  CKvVariant entry(CKvRunType("CKvListVariant"));
  for (const DQField<Item>& f : fields) {
    // The kv_int32 and kv_uint32 wrappers select the constructor for that exact integer type.
    entry.AddItem(std::visit(
        Overloaded{
            [&](bool Item::*m) { return CKvVariant(item.*m, f.key); },
            [&](int32_t Item::*m) { return CKvVariant(kv_int32{item.*m}, f.key); },
            [&](uint32_t Item::*m) { return CKvVariant(kv_uint32{item.*m}, f.key); },
            [&](double Item::*m) { return CKvVariant(item.*m, f.key); },
            [&](wchar_t(Item::*m)[256]) { return CKvVariant(CKvStringW(item.*m), f.key); },
            [&](CKvStringW Item::*m) { return CKvVariant(item.*m, f.key); },
            [&](CKvByteArray Item::*m) { return CKvVariant(item.*m, f.key); },
        },
        f.member));
  }
  return entry;
}

template <typename Item, size_t N>
void ReadItem(Item& item, const CKvVariant& entry, const std::array<DQField<Item>, N>& fields) {
  for (const DQField<Item>& f : fields) {
    // Each field is fetched by key, so an entry whose children are stored in another order reads
    // the same.
    const CKvVariant& v = entry.GetItem(f.key);
    std::visit(Overloaded{
                   [&](bool Item::*m) { item.*m = v.GetBool(); },
                   [&](int32_t Item::*m) { item.*m = v.GetInt32(); },
                   [&](uint32_t Item::*m) { item.*m = v.GetUInt32(); },
                   [&](double Item::*m) { item.*m = v.GetDouble(); },
                   [&](wchar_t(Item::*m)[256]) { kv::detail::StoreMemberText(item.*m, v); },
                   [&](CKvStringW Item::*m) { item.*m = v.GetString(); },
                   [&](CKvByteArray Item::*m) { item.*m = v.GetByteArray(); },
               },
               f.member);
  }
}

// An empty list is stored as a named member without a value.
template <typename Item, size_t N>
CKvVariant ListVariant(const std::vector<Item>& items, const wchar_t* name,
                       const std::array<DQField<Item>, N>& fields) {
  CKvVariant list;
  list.SetName(name);
  for (const Item& item : items) list.AddItem(ItemVariant(item, fields));
  return list;
}

template <typename Item, size_t N>
void ReadList(std::vector<Item>& items, const CKvVariant* in, const wchar_t* name,
              const std::array<DQField<Item>, N>& fields) {
  const CKvVariant* list = in->FindItem(name);
  // A missing list, a list stored without a value (which is how an empty list is written) or a
  // negative count returns early, so items keeps its current contents rather than being emptied.
  if (!list || !HasValue(*list) || list->GetItemCount() < 0) return;
  items.resize(kv::detail::EntryCount(*list));
  for (size_t i = 0; i < items.size(); ++i) {
    const CKvVariant& entry = list->GetItemAt(int(i));
    // An entry without a value leaves that item as it was: a default item when the vector grew,
    // the old item otherwise.
    if (HasValue(entry)) ReadItem(items[i], entry, fields);
  }
}

}  // namespace

int KV_ExperimentDQToVariant(CKvVariant* out, const SKvExperimentDQ* dq) {
  if (!out || !dq) return KV_ERR_ARGUMENT;
  kv::detail::TypeChangeScope typeChange(out);
  // The three members are appended to whatever out already holds.
  out->AddItem(CKvVariant(dq->bIgnoreSetup, L"bIgnoreSetup"));
  out->AddItem(
      ListVariant(dq->VectorDQSetupInputs, L"VectorDQSetupInputs", kv::detail::DQInputFields()));
  out->AddItem(
      ListVariant(dq->VectorDQSetupOutputs, L"VectorDQSetupOutputs", kv::detail::DQOutputFields()));
  return KV_OK;
}

int KV_ExperimentDQFromVariant(SKvExperimentDQ* dq, const CKvVariant* in) {
  if (!dq || !in) return KV_ERR_ARGUMENT;
  try {
    // bIgnoreSetup is read before the lists. A bad_alloc from a resize returns KV_ERR_NO_MEMORY
    // and keeps the fields read so far.
    dq->bIgnoreSetup = in->GetItem(L"bIgnoreSetup").GetBool();
    ReadList(dq->VectorDQSetupInputs, in, L"VectorDQSetupInputs", kv::detail::DQInputFields());
    ReadList(dq->VectorDQSetupOutputs, in, L"VectorDQSetupOutputs", kv::detail::DQOutputFields());
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  return KV_OK;
}
