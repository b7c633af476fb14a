#include "base/variant.h"

#include <memory>

CKvVariantDataCKvListVariant& CKvVariant::PlainListForAdding() {
  CKvVariantDataCKvListVariant* list = ListData();
  if (!list) {
    list = new CKvVariantDataCKvListVariant();
    ReplaceData(list);
  } else if (!list->IsPlain()) {
    // A record with a changed member list is no longer its template.
    list->SetRunType(kv::detail::BuiltInRunType(kv::detail::ValueKind::List));
  }
  return *list;
}

CKvVariant* CKvVariant::AddItem(const CKvVariant& item) {
  if (RefuseWrite()) return this;
  // Copied before this variant changes: item may be this variant or lie
  // inside it.
  auto copy = std::make_unique<CKvVariant>(item);
  return PlainListForAdding().List().Adopt(std::move(copy));
}

CKvVariant* CKvVariant::InsertItem(const CKvVariant& item, kv_uint32 index) {
  if (RefuseWrite()) return nullptr;
  const CKvVariant copy(item);
  return PlainListForAdding().List().InsertAt(copy, index);
}

bool CKvVariant::RemoveItem(kv_uint32 index) {
  CKvVariantDataCKvListVariant* list = ListData();
  if (!list) return false;
  PlainListForAdding();
  return list->List().RemoveAt(index);
}

CKvVariant CKvVariant::MakeListOf(const CKvStringW& name, const CKvVariant* const* items) {
  CKvVariant list(CKvListVariant(), name);
  for (; *items && (*items)->m_pData; ++items) list.AddItem(**items);
  return list;
}

int CKvVariant::MakeEmptyList() {
  CKvVariantDataCKvListVariant* list = ListData();
  if (list && list->IsPlain()) {
    if (RefuseWrite()) return -9;
    list->List().Clear();
    return 0;
  }
  return SetRunType(kv::detail::BuiltInRunType(kv::detail::ValueKind::List));
}

CKvVariant& CKvVariant::SetList(const CKvListVariant& items) {
  if (RefuseWrite()) return *this;
  CKvVariantDataCKvListVariant* list = ListData();
  if (list && list->IsPlain())
    list->List().Assign(items);
  else
    ReplaceData(new CKvVariantDataCKvListVariant(items));
  return *this;
}

namespace {

// What GetList answers for a variant holding no list; never destroyed, as
// static variants of other files may ask for it while they go.
const CKvListVariant& EmptyList() {
  static const CKvListVariant* const empty = new CKvListVariant;
  return *empty;
}

// Made while the library loads, as base/fork_locks.h asks.
[[maybe_unused]] const bool kEmptyListMade = (EmptyList(), true);

}  // namespace

const CKvListVariant& CKvVariant::GetList(bool* ok) const {
  const CKvVariantDataCKvListVariant* list = ListData();
  if (ok) *ok = list != nullptr;
  return list ? list->List() : EmptyList();
}

bool operator==(const CKvVariant& a, const CKvListVariant& items) {
  const CKvVariantData* data = a.GetData();
  if (!data || !data->IsList()) return false;
  const auto* list = static_cast<const CKvVariantDataCKvListVariant*>(data);
  return list->IsPlain() && list->List().IsEqual(items);
}

bool operator!=(const CKvVariant& a, const CKvListVariant& items) {
  return !(a == items);
}
