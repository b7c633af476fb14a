#pragma once

// Small pieces shared by the variant codecs of the metadata records.

#include <algorithm>
#include <cstdint>

#include "base/result_codes.h"
#include "base/variant.h"
#include "metadata/record_arrays.h"
#include "metadata/record_codec.h"

namespace kv::detail {

// Type change on for the life of the object, then back as it was.
class TypeChangeScope {
 public:
  explicit TypeChangeScope(CKvVariant* v) : m_v(v), m_old(v->EnableTypeChange(true)) {}
  ~TypeChangeScope() { m_v->EnableTypeChange(m_old); }
  TypeChangeScope(const TypeChangeScope&) = delete;
  TypeChangeScope& operator=(const TypeChangeScope&) = delete;

 private:
  CKvVariant* m_v;
  bool m_old;
};

// List entry names: "%03u" and "item_%05u".
inline CKvStringW IndexName(uint32_t i) {
  return CKvStringW().Format(L"%03u", i);
}
inline CKvStringW ItemName(uint32_t i) {
  return CKvStringW().Format(L"item_%05u", i);
}

// Appends a copy of item to list and names it.
inline void AppendNamed(CKvVariant& list, const CKvVariant& item, const CKvStringW& name) {
  if (CKvVariant* added = list.AddItem(item)) added->SetName(name);
}

// Entries of a member that should be a list; 0 for anything else.
inline uint32_t EntryCount(const CKvVariant& v) {
  return uint32_t(std::max(v.GetItemCount(), 0));
}

// The member exists and holds a value.
inline bool HasValue(const CKvVariant& v) {
  return v.GetData() != nullptr;
}

// A member's text into a fixed array, cut to its capacity.
template <size_t N>
void StoreMemberText(wchar_t (&dst)[N], const CKvVariant& member) {
  StoreFixedText(dst, member.GetString().GetString());
}

}  // namespace kv::detail
