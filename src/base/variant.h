#pragma once

// The whole variant API: named, typed values and trees of them (CKvVariant),
// their value objects (variant_data.h), child lists (list_variant.h), run
// types and the run-type registry.

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/kv_types.h"
#include "base/list_variant.h"
#include "base/run_type.h"
#include "base/variant_data.h"
#include "base/variant_depth.h"

#include <type_traits>

class CKvVariant {
 public:
  // Construction. Every constructor but the copy repairs the name
  // (MakeValidName) and leaves type change off.
  CKvVariant();
  CKvVariant(kv_int32 value, const CKvStringW& name = CKvStringW());
  CKvVariant(kv_uint32 value, const CKvStringW& name = CKvStringW());
  CKvVariant(kv_int64 value, const CKvStringW& name = CKvStringW());
  CKvVariant(kv_uint64 value, const CKvStringW& name = CKvStringW());
  CKvVariant(double value, const CKvStringW& name = CKvStringW());
  CKvVariant(bool value, const CKvStringW& name = CKvStringW());
  CKvVariant(void* value, const CKvStringW& name = CKvStringW());
  CKvVariant(const CKvStringW& value, const CKvStringW& name = CKvStringW());
  CKvVariant(const wchar_t* value, const CKvStringW& name = CKvStringW());
  // The narrow text widened under the process locale.
  CKvVariant(const char* value, const CKvStringW& name = CKvStringW());
  CKvVariant(const CKvByteArray& value, const CKvStringW& name = CKvStringW());
  // A plain list holding deep copies of items.
  CKvVariant(const CKvListVariant& items, const CKvStringW& name = CKvStringW());
  // A fresh instance of a registered run type: the type's default value, or
  // a copy of a record template; empty when runType is not registered.
  CKvVariant(const CKvRunType& runType, const CKvStringW& name = CKvStringW());
  // Deep copy of value, name and type-change flag.
  CKvVariant(const CKvVariant& source);
  CKvVariant& operator=(const CKvVariant& source);
  ~CKvVariant();

  // Deletes the value (and subtree); name and flag stay.
  void Clear();
  // Sets the type-change flag; returns its previous value.
  bool EnableTypeChange(bool enable);

  // Names: at least one character; first A-Z, a-z or '_'; then also 0-9,
  // '.' and '-'. Repair replaces every other character by '_' and an empty
  // name by "no_name"; true when it changed anything.
  static bool MakeValidName(CKvStringW& name);
  bool SetName(const CKvStringW& name);
  const CKvStringW& GetName() const { return m_sName; }

  // Raw value access.
  const CKvRunType& GetRunType() const;
  CKvVariantData* GetData() { return m_pData; }
  const CKvVariantData* GetData() const { return m_pData; }
  void* GetDataPtr();
  bool ToString(CKvStringW& out) const;
  // Parses text into the existing value (its type stays); false when empty
  // or when text is not a value of that type.
  bool FromString(const CKvStringW& text);
  bool FromString(const wchar_t* text);

  // Children. A lookup that returns a reference and finds nothing returns
  // the shared empty variant: it has no value, and writes into it are
  // refused (printing "\nFailure!"), so it stays empty for every caller.
  int GetItemCount() const;
  CKvVariant& GetItemAt(int index);
  const CKvVariant& GetItemAt(int index) const;
  CKvVariant* GetItemPtrAt(int index);
  CKvVariant* FindItem(const wchar_t* name);
  const CKvVariant* FindItem(const wchar_t* name) const;
  CKvVariant& GetItem(const wchar_t* name);
  const CKvVariant& GetItem(const wchar_t* name) const;
  // -1 when this variant holds no list, -9 when no child has the name.
  int GetItemIndex(const CKvStringW& name) const;
  // One level down per name; the names end with nullptr.
  template <class... Names>
  CKvVariant* FindItemByPath(const wchar_t* name, Names... more);
  template <class... Names>
  const CKvVariant* FindItemByPath(const wchar_t* name, Names... more) const;
  // Breadth-first search below the node found for the previous name (this
  // variant itself first); the names end with nullptr.
  template <class... Names>
  CKvVariant* SearchItemByPath(const wchar_t* name, Names... more);
  template <class... Names>
  const CKvVariant* SearchItemByPath(const wchar_t* name, Names... more) const;
  bool ContainsValue(const CKvVariant& value) const;
  // Whether the tree nests more than levels levels, this variant counting as
  // one; it looks no deeper than that.
  bool NestsDeeperThan(int levels) const;

  // Run-type registry.
  static int RegisterRunType(const CKvVariant& sample);
  static void RegisterBuiltInRunTypes();
  // -1 for an unregistered name (0, the index of "unknown", with report).
  static int GetRunTypeIndex(const CKvRunType& runType, bool report);
  // The registered sample; an empty variant for an unregistered name.
  static const CKvVariant& GetRunTypeSample(const CKvRunType& runType);
  // 0 (also when the run type is already runType); -9 while type change is
  // off; -4 when runType is not registered or has an empty sample.
  int SetRunType(const CKvRunType& runType);
  int SetRunTypeKeepValues(const CKvRunType& runType);
  // 0 when this variant has the shape of other, else -1.
  int CompareStructure(const CKvVariant& other, bool recursive) const;
  // A fresh instance of runType whose members named like the given variants
  // take their values; the variants end with an empty variant.
  template <class... More>
  static CKvVariant MakeRecord(const CKvRunType& runType, const CKvStringW& name,
                               const CKvVariant& first, const More&... more);

  // Typed getters: *ok (when given) tells whether the value converts; on
  // failure the result is -1 for the signed integers, else 0, false, null or
  // empty.
  bool GetBool(bool* ok = nullptr) const;
  kv_int32 GetInt32(bool* ok = nullptr) const;
  kv_uint32 GetUInt32(bool* ok = nullptr) const;
  kv_int64 GetInt64(bool* ok = nullptr) const;
  kv_uint64 GetUInt64(bool* ok = nullptr) const;
  double GetDouble(bool* ok = nullptr) const;
  void* GetVoidPtr(bool* ok = nullptr) const;
  CKvByteArray GetByteArray(bool* ok = nullptr) const;
  CKvStringW GetString(bool* ok = nullptr) const;

  // Typed setters: replace the value object when its type differs, whatever
  // the type-change flag says.
  CKvVariant& SetBool(const bool& value);
  CKvVariant& SetInt32(const kv_int32& value);
  CKvVariant& SetUInt32(const kv_uint32& value);
  CKvVariant& SetInt64(const kv_int64& value);
  CKvVariant& SetUInt64(const kv_uint64& value);
  CKvVariant& SetDouble(const double& value);
  CKvVariant& SetVoidPtr(void* const& value);
  CKvVariant& SetString(const CKvStringW& value);
  CKvVariant& SetByteArray(const CKvByteArray& value);

  // Copies source's value (not its name or flag); an empty source empties
  // this variant.
  CKvVariant& AssignValue(const CKvVariant& source);
  // Assigns item's value to the child of that name and returns its index;
  // else appends item under that name and returns -1 or -9.
  int SetItemByName(const CKvStringW& name, CKvVariant& item);

  // Lists.
  // Appends a copy of item and returns it; a variant without a list becomes
  // a plain list first, a record becomes a plain list.
  CKvVariant* AddItem(const CKvVariant& item);
  // Inserts a copy before index; null when index is beyond the count.
  CKvVariant* InsertItem(const CKvVariant& item, kv_uint32 index);
  bool RemoveItem(kv_uint32 index);
  // A plain list named name with copies of the given variants, which end
  // with an empty variant.
  template <class... More>
  static CKvVariant MakeList(const CKvStringW& name, const CKvVariant& first, const More&... more);
  int MakeEmptyList();
  CKvVariant& SetList(const CKvListVariant& items);
  // The children; an empty list (ok false) for a variant holding no list.
  const CKvListVariant& GetList(bool* ok = nullptr) const;

 private:
  struct SealedTag {};
  struct AdoptTag {};
  explicit CKvVariant(SealedTag);
  // Takes data over and repairs name.
  CKvVariant(AdoptTag, CKvVariantData* data, const CKvStringW& name);
  static CKvVariant& SharedEmpty();
  // Makes SharedEmpty() while the library loads, as base/fork_locks.h asks.
  static const bool s_bSharedEmptyMade;
  // A new value object of a registered run type (null when there is none).
  static CKvVariantData* FreshValue(const CKvRunType& runType);

  // True (after printing "\nFailure!") when this is the shared empty variant.
  bool RefuseWrite() const;
  void ReplaceData(CKvVariantData* data);
  CKvVariantDataCKvListVariant* ListData() const;
  CKvVariantDataCKvListVariant& PlainListForAdding();
  template <class Leaf>
  CKvVariant& SetLeaf(const typename Leaf::Value& value);

  CKvVariant* FindPath(const wchar_t* const* names) const;
  CKvVariant* SearchPath(const wchar_t* const* names) const;
  static CKvVariant MakeListOf(const CKvStringW& name, const CKvVariant* const* items);
  static CKvVariant MakeRecordOf(const CKvRunType& runType, const CKvStringW& name,
                                 const CKvVariant* const* items);

  CKvVariantData* m_pData = nullptr;
  CKvStringW m_sName;
  bool m_bTypeChange = false;
  bool m_bSealed = false;  // only the shared empty variant
};

// Value equality (names are not compared): two empty variants are equal.
bool operator==(const CKvVariant& a, const CKvVariant& b);
bool operator!=(const CKvVariant& a, const CKvVariant& b);
// The variant is a plain list whose children equal items.
bool operator==(const CKvVariant& a, const CKvListVariant& items);
bool operator!=(const CKvVariant& a, const CKvListVariant& items);

// The variant's value, read by the getter of T, equals value (doubles within
// 4 units in the last place); false when the getter fails.
bool operator==(const CKvVariant& a, const bool& value);
bool operator==(const CKvVariant& a, const double& value);
bool operator==(const CKvVariant& a, const kv_uint64& value);
bool operator==(const CKvVariant& a, const kv_int64& value);
bool operator==(const CKvVariant& a, const kv_uint32& value);
bool operator==(const CKvVariant& a, const kv_int32& value);
bool operator==(const CKvVariant& a, void* const& value);
bool operator==(const CKvVariant& a, const CKvStringW& value);
bool operator==(const CKvVariant& a, const CKvByteArray& value);
// The variant side is deduced, never converted: otherwise `int != enum`
// would find this operator through the variant's value constructors.
template <class V, class T>
requires(std::is_same_v<V, CKvVariant> && !std::is_same_v<T, CKvVariant> &&
         !std::is_same_v<T, CKvListVariant>) bool operator!=(const V& a, const T& value) {
  return !(a == value);
}
// A text literal would otherwise compare as a bool.
bool operator==(const CKvVariant& a, const wchar_t* value) = delete;
bool operator==(const CKvVariant& a, const char* value) = delete;

namespace kv::detail {

template <class... Names>
constexpr bool kAllNames = (std::is_convertible_v<Names, const wchar_t*> && ...);
template <class... More>
constexpr bool kAllVariants = (std::is_same_v<More, CKvVariant> && ...);

// Exact name comparison. Names are short, so an inline loop beats a library
// call on the lookup path.
inline bool HasName(const CKvVariant& item, const wchar_t* name) {
  const wchar_t* own = item.GetName().GetString();
  while (*own && *own == *name) {
    ++own;
    ++name;
  }
  return *own == *name;
}

}  // namespace kv::detail

template <class... Names>
CKvVariant* CKvVariant::FindItemByPath(const wchar_t* name, Names... more) {
  static_assert(kv::detail::kAllNames<Names...>, "path names are wide texts ending with nullptr");
  const wchar_t* const names[] = {name, static_cast<const wchar_t*>(more)..., nullptr};
  return FindPath(names);
}

template <class... Names>
const CKvVariant* CKvVariant::FindItemByPath(const wchar_t* name, Names... more) const {
  static_assert(kv::detail::kAllNames<Names...>, "path names are wide texts ending with nullptr");
  const wchar_t* const names[] = {name, static_cast<const wchar_t*>(more)..., nullptr};
  return FindPath(names);
}

template <class... Names>
CKvVariant* CKvVariant::SearchItemByPath(const wchar_t* name, Names... more) {
  static_assert(kv::detail::kAllNames<Names...>, "path names are wide texts ending with nullptr");
  const wchar_t* const names[] = {name, static_cast<const wchar_t*>(more)..., nullptr};
  return SearchPath(names);
}

template <class... Names>
const CKvVariant* CKvVariant::SearchItemByPath(const wchar_t* name, Names... more) const {
  static_assert(kv::detail::kAllNames<Names...>, "path names are wide texts ending with nullptr");
  const wchar_t* const names[] = {name, static_cast<const wchar_t*>(more)..., nullptr};
  return SearchPath(names);
}

template <class... More>
CKvVariant CKvVariant::MakeList(const CKvStringW& name, const CKvVariant& first,
                                const More&... more) {
  static_assert(kv::detail::kAllVariants<More...>, "list members are CKvVariant objects");
  const CKvVariant* const items[] = {&first, &more..., nullptr};
  return MakeListOf(name, items);
}

template <class... More>
CKvVariant CKvVariant::MakeRecord(const CKvRunType& runType, const CKvStringW& name,
                                  const CKvVariant& first, const More&... more) {
  static_assert(kv::detail::kAllVariants<More...>, "record members are CKvVariant objects");
  const CKvVariant* const items[] = {&first, &more..., nullptr};
  return MakeRecordOf(runType, name, items);
}
