/*
 * Writes and reads the device setup in the lite key-value form. bIgnoreSetup comes first. Each
 * list follows as a named level holding a "size" count and a "values" level with one unnamed level
 * per item, whose keys follow the field tables. Reading mirrors this layout, bounds each list by
 * the items really stored, and turns an allocation failure into an error code.
 */
#include "metadata/experiment_dq_fields.h"
#include "metadata/lite_codec_helpers.h"

using kv::detail::DQField;
using kv::detail::LiteReadLevel;
using kv::detail::LiteWriteLevel;
using kv::detail::Overloaded;

namespace {

template <typename Item, size_t N>
void WriteItem(CKvLiteVariantW* out, const Item& item, const std::array<DQField<Item>, N>& fields) {
  for (const DQField<Item>& f : fields) {
    std::visit(Overloaded{
                   [&](bool Item::*m) { out->AddBool(item.*m, f.key); },
                   [&](int32_t Item::*m) { out->AddInt32(item.*m, f.key); },
                   [&](uint32_t Item::*m) { out->AddUInt32(item.*m, f.key); },
                   [&](double Item::*m) { out->AddDouble(item.*m, f.key); },
                   [&](wchar_t(Item::*m)[256]) { out->AddString(item.*m, f.key); },
                   [&](CKvStringW Item::*m) { out->AddString((item.*m).GetString(), f.key); },
                   [&](CKvByteArray Item::*m) { out->AddByteArray(item.*m, f.key); },
               },
               f.member);
  }
}

template <typename Item, size_t N>
void ReadItem(CKvLiteVariantR* in, Item& item, const std::array<DQField<Item>, N>& fields) {
  for (const DQField<Item>& f : fields) {
    std::visit(
        Overloaded{
            [&](bool Item::*m) { item.*m = in->GetBool(f.key, f.liteDefault != 0); },
            [&](int32_t Item::*m) { item.*m = in->GetInt32(f.key, int32_t(f.liteDefault)); },
            [&](uint32_t Item::*m) { item.*m = in->GetUInt32(f.key, uint32_t(f.liteDefault)); },
            [&](double Item::*m) { item.*m = in->GetDouble(f.key, f.liteDefault); },
            [&](wchar_t(Item::*m)[256]) { kv::detail::ReadFixedText(in, f.key, item.*m); },
            [&](CKvStringW Item::*m) { item.*m = kv::detail::ReadText(in, f.key); },
            // A missing block leaves the item's block as it was.
            [&](CKvByteArray Item::*m) { in->GetByteArray(f.key, item.*m); },
        },
        f.member);
  }
}

template <typename Item, size_t N>
void WriteList(CKvLiteVariantW* out, const wchar_t* name, const std::vector<Item>& items,
               const std::array<DQField<Item>, N>& fields) {
  LiteWriteLevel list(out, name);
  // The size is written before "values" and counts every item, including any whose level fails to
  // open below. Readers then bound the list by what "values" really holds.
  out->AddInt32(int32_t(items.size()), L"size");
  LiteWriteLevel values(out, L"values");
  for (const Item& item : items) {
    LiteWriteLevel level(out, L"");
    if (level) WriteItem(out, item, fields);
  }
}

// A negative size is refused; otherwise the list gets as many items as the
// "values" level really holds, at most the size.
template <typename Item, size_t N>
void ReadList(CKvLiteVariantR* in, const wchar_t* name, std::vector<Item>& items,
              const std::array<DQField<Item>, N>& fields) {
  LiteReadLevel list(in, name);
  // A missing list level or a negative size returns before the resize, so items keeps whatever it
  // already held.
  if (!list) return;
  const int32_t size = in->GetInt32(L"size", 0);
  if (size < 0) return;
  LiteReadLevel values(in, L"values");
  const uint32_t count = kv::detail::BoundedCount(uint32_t(size), values.count());
  // resize keeps existing items at the front, so a reused item keeps its old byte arrays where the
  // stored item has none. New items start from the struct's initializers.
  items.resize(count);
  kv::detail::ForEachChildLevel(in, count, [&](uint32_t i) { ReadItem(in, items[i], fields); });
}

}  // namespace

int KV_ExperimentDQToLiteVariant(CKvLiteVariantW* out, const SKvExperimentDQ* dq) {
  if (!out || !dq) return KV_ERR_ARGUMENT;
  out->AddBool(dq->bIgnoreSetup, L"bIgnoreSetup");
  WriteList(out, L"VectorDQSetupInputs", dq->VectorDQSetupInputs, kv::detail::DQInputFields());
  WriteList(out, L"VectorDQSetupOutputs", dq->VectorDQSetupOutputs, kv::detail::DQOutputFields());
  return KV_OK;
}

int KV_ExperimentDQFromLiteVariant(SKvExperimentDQ* dq, CKvLiteVariantR* in) {
  if (!dq || !in) return KV_ERR_ARGUMENT;
  // After a bad_alloc, fields already read stay in dq; nothing is rolled back.
  try {
    dq->bIgnoreSetup = in->GetBool(L"bIgnoreSetup", false);
    ReadList(in, L"VectorDQSetupInputs", dq->VectorDQSetupInputs, kv::detail::DQInputFields());
    ReadList(in, L"VectorDQSetupOutputs", dq->VectorDQSetupOutputs, kv::detail::DQOutputFields());
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  return KV_OK;
}
