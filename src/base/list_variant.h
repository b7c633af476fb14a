#pragma once

#include "base/kv_types.h"
#include "base/variant_data.h"

#include <memory>
#include <mutex>
#include <vector>

class CKvVariant;

namespace kv::detail {

// The one recursive lock around every child list of the process. Each list
// operation holds it for its own duration; nested list operations on the
// same thread take it again.
std::recursive_mutex& ListLock();
using ListGuard = std::lock_guard<std::recursive_mutex>;

// A new value object holding a copy of source's value (lists deeply); null
// for null.
CKvVariantData* CopyValueObject(const CKvVariantData* source);

}  // namespace kv::detail

// The ordered children of a list variant. Each child is a separate heap copy
// owned by the list.
class CKvListVariant {
 public:
  CKvListVariant() = default;
  // Deep copies.
  CKvListVariant(const CKvListVariant& other);
  CKvListVariant& operator=(const CKvListVariant& other);
  ~CKvListVariant();

  // Appends a copy of item and returns the copy.
  CKvVariant* Append(const CKvVariant& item);
  // Inserts a copy of item before index (index == count appends) and returns
  // it; null, with nothing changed, when index > count.
  CKvVariant* InsertAt(const CKvVariant& item, kv_uint32 index);
  // Deletes the child at index; false when index >= count.
  bool RemoveAt(kv_uint32 index);
  void Clear();
  // Replaces the children by copies of source's (source may lie inside this
  // list's own subtree).
  void Assign(const CKvListVariant& source);
  // Same count; the k-th child of a name equals the k-th child of other
  // with that name, each "no_name" child the child of other at its
  // position.
  bool IsEqual(const CKvListVariant& other) const;
  // The children's text forms joined by single blanks.
  CKvStringW ToString() const;

  kv_uint32 GetCount() const;
  // The child at index, null outside the list.
  CKvVariant* GetAt(kv_uint32 index) const;

 private:
  friend class CKvVariant;
  using Items = std::vector<std::unique_ptr<CKvVariant>>;

  // Takes over a child the caller has made (already a copy).
  CKvVariant* Adopt(std::unique_ptr<CKvVariant> item);
  static Items CopyItems(const Items& source);

  Items m_items;
};

// The list value: the children and the list's own run type, "CKvListVariant"
// for a plain list or a registered record name.
class CKvVariantDataCKvListVariant final : public CKvVariantData {
 public:
  CKvVariantDataCKvListVariant();
  explicit CKvVariantDataCKvListVariant(const CKvListVariant& items);

  // The children joined by blanks; always true.
  bool ToString(CKvStringW& out) const override;
  // A list has no text form to parse: false.
  bool FromString(const CKvStringW& text) override;
  bool FromString(const wchar_t* text) override;
  bool IsEqual(const CKvVariantData* other) const override;
  void* GetData() override { return &m_list; }
  // Deep copy of the children; dst keeps its run type.
  void CopyValueTo(CKvVariantData* dst) const override;
  // An empty plain list for a plain list; a copy of the registered template
  // for a record; an empty plain list for a run type that is not registered
  // as a list.
  CKvVariantData* CreateNew() const override;
  const CKvRunType& GetRunType() const override { return m_runType; }
  int SetRunType(const CKvRunType& runType) override;
  bool IsList() const override { return true; }

  // A full copy: deep copies of the children under this list's run type, or
  // as a plain list when that run type is not registered as a list.
  CKvVariantDataCKvListVariant* Clone() const;
  bool IsPlain() const;

  CKvListVariant& List() { return m_list; }
  const CKvListVariant& List() const { return m_list; }

 private:
  CKvListVariant m_list;
  CKvRunType m_runType;
};
