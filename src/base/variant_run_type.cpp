#include "base/variant.h"

#include <utility>

namespace {

// Gives target (already of shape's structure) the list run types of shape at
// every level and the names of shape's children below the top.
void Relabel(CKvVariant& target, const CKvVariant& shape) {
  CKvVariantData* data = target.GetData();
  if (!data || !data->IsList()) return;
  data->SetRunType(shape.GetRunType());
  const int count = target.GetItemCount();
  for (int i = 0; i < count; ++i) {
    CKvVariant& child = target.GetItemAt(i);
    const CKvVariant& model = shape.GetItemAt(i);
    child.SetName(model.GetName());
    Relabel(child, model);
  }
}

// Values of source's children move into target's children of the same name
// and run type; nested records with members carry over member by member.
void CarryOver(CKvVariant& target, const CKvVariant& source) {
  const int count = target.GetItemCount();
  for (int i = 0; i < count; ++i) {
    CKvVariant& to = target.GetItemAt(i);
    const int index = source.GetItemIndex(to.GetName());
    if (index < 0) continue;
    const CKvVariant& from = source.GetItemAt(index);
    if (to.GetItemCount() >= 1 && from.GetItemCount() >= 1)
      CarryOver(to, from);
    else if (to.GetRunType() == from.GetRunType())
      to.AssignValue(from);
  }
}

}  // namespace

int CKvVariant::CompareStructure(const CKvVariant& other, bool recursive) const {
  const int count = GetItemCount();
  if (count != other.GetItemCount()) return -1;
  if (count < 0 || !recursive) return GetRunType() == other.GetRunType() ? 0 : -1;
  for (int i = 0; i < count; ++i)
    if (GetItemAt(i).CompareStructure(other.GetItemAt(i), true) != 0) return -1;
  return 0;
}

int CKvVariant::SetRunType(const CKvRunType& runType) {
  if (GetRunType() == runType) return 0;
  if (!m_bTypeChange || m_bSealed) return -9;
  CKvVariant fresh(runType);
  if (!fresh.m_pData) return -4;
  if (CompareStructure(fresh, true) == 0)
    Relabel(*this, fresh);
  else
    std::swap(m_pData, fresh.m_pData);
  return 0;
}

int CKvVariant::SetRunTypeKeepValues(const CKvRunType& runType) {
  if (GetRunType() == runType) return 0;
  if (!m_bTypeChange || m_bSealed) return -9;
  CKvVariant fresh(runType);
  if (!fresh.m_pData) return -4;
  if (CompareStructure(fresh, true) == 0) {
    Relabel(*this, fresh);
  } else {
    CarryOver(fresh, *this);
    std::swap(m_pData, fresh.m_pData);
  }
  return 0;
}

CKvVariant CKvVariant::MakeRecordOf(const CKvRunType& runType, const CKvStringW& name,
                                    const CKvVariant* const* items) {
  CKvVariant record(runType, name);
  for (; *items && (*items)->m_pData; ++items) {
    if (CKvVariant* member = record.FindItem((*items)->m_sName.GetString()))
      member->AssignValue(**items);
  }
  return record;
}
