/*
 * Implements the list variant: an ordered vector of owned child variants, plus the variant-data
 * wrapper that lets a list be the value of a CKvVariant and carry a run type. All lists share one
 * process-wide recursive lock. Operations on lists nested inside each other therefore need no lock
 * ordering, and the fork handling keeps that lock consistent. Copies are deep, with each child
 * copied through CKvVariant's copy constructor. Equality pairs named children by name and
 * occurrence, and no_name children by position.
 */
#include "base/list_variant.h"

#include "base/fork_locks.h"
#include "base/variant.h"

#include <cwchar>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using kv::detail::ListGuard;
using kv::detail::ListLock;
using kv::detail::ValueKind;

namespace kv::detail {

// Made at load by kListLockMade below. It is recursive because copying or freeing a child list
// takes it again on the same thread.
std::recursive_mutex& ListLock() {
  // Never destroyed: lists held by static variants are freed after it.
  static std::recursive_mutex& lock = NewRecursiveLockKeptAcrossFork(LockRank::kListVariants);
  return lock;
}

CKvVariantData* CopyValueObject(const CKvVariantData* source) {
  if (!source) return nullptr;
  // A list is cloned so that it keeps its run type where that type's sample is a list. Any other
  // value gets a fresh object of its own kind, with the value copied into it.
  if (source->IsList()) return static_cast<const CKvVariantDataCKvListVariant*>(source)->Clone();
  CKvVariantData* copy = source->CreateNew();
  source->CopyValueTo(copy);
  return copy;
}

}  // namespace kv::detail

namespace {

// Made while the library loads, as base/fork_locks.h asks.
[[maybe_unused]] const bool kListLockMade = (ListLock(), true);

bool SameValue(const CKvVariant& a, const CKvVariant& b) {
  const CKvVariantData* da = a.GetData();
  const CKvVariantData* db = b.GetData();
  // Two empty variants are equal; one empty and one set are not.
  if (!da || !db) return !da && !db;
  return da->IsEqual(db);
}

// Children with this name are paired by position instead of by name.
constexpr const wchar_t* kNoName = L"no_name";

// Lists longer than this find named partners through a hash of names
// instead of scanning.
constexpr size_t kLinearMatchLimit = 16;

template <class Items>
const CKvVariant* NthNamed(const Items& items, const wchar_t* name, size_t n) {
  for (const auto& item : items) {
    // n counts down only on matches, so n = 1 skips the first item with that name and returns the
    // second.
    if (kv::detail::HasName(*item, name) && n-- == 0) return item.get();
  }
  return nullptr;
}

}  // namespace

CKvListVariant::CKvListVariant(const CKvListVariant& other) {
  ListGuard guard(ListLock());
  // The other list's children are read under the shared lock, so no other thread changes them
  // during the copy.
  m_items = CopyItems(other.m_items);
}

CKvListVariant& CKvListVariant::operator=(const CKvListVariant& other) {
  Assign(other);
  return *this;
}

CKvListVariant::~CKvListVariant() {
  Clear();
}

CKvListVariant::Items CKvListVariant::CopyItems(const Items& source) {
  Items copy;
  copy.reserve(source.size());
  // Each child is copied through CKvVariant's copy constructor, so nested lists are copied deeply
  // too.
  for (const auto& item : source) copy.push_back(std::make_unique<CKvVariant>(*item));
  return copy;
}

// Takes ownership. The returned pointer stays valid until that child is removed or the list is
// cleared: the vector moves only the unique pointers, never the children.
CKvVariant* CKvListVariant::Adopt(std::unique_ptr<CKvVariant> item) {
  ListGuard guard(ListLock());
  m_items.push_back(std::move(item));
  return m_items.back().get();
}

CKvVariant* CKvListVariant::Append(const CKvVariant& item) {
  return Adopt(std::make_unique<CKvVariant>(item));
}

CKvVariant* CKvListVariant::InsertAt(const CKvVariant& item, kv_uint32 index) {
  ListGuard guard(ListLock());
  // An index equal to the count appends; any larger index gives null and copies nothing.
  if (index > m_items.size()) return nullptr;
  auto copy = std::make_unique<CKvVariant>(item);
  CKvVariant* inserted = copy.get();
  m_items.insert(m_items.begin() + index, std::move(copy));
  return inserted;
}

bool CKvListVariant::RemoveAt(kv_uint32 index) {
  ListGuard guard(ListLock());
  if (index >= m_items.size()) return false;
  // Moved out first, so the child is destroyed only after the vector no longer holds it, and still
  // under the lock, since the guard outlives removed.
  std::unique_ptr<CKvVariant> removed = std::move(m_items[index]);
  m_items.erase(m_items.begin() + index);
  return true;
}

void CKvListVariant::Clear() {
  ListGuard guard(ListLock());
  Items old;
  // The children are destroyed when old leaves scope. By then m_items is already empty and the
  // lock is still held, so a child destructor that touches lists sees consistent state.
  old.swap(m_items);
}

void CKvListVariant::Assign(const CKvListVariant& source) {
  if (&source == this) return;
  ListGuard guard(ListLock());
  // The copies are complete before the old children go, so source may be a
  // list inside one of them.
  Items copy = CopyItems(source.m_items);
  // The old children move into copy and are destroyed, under the lock, when it leaves scope.
  m_items.swap(copy);
}

bool CKvListVariant::IsEqual(const CKvListVariant& other) const {
  ListGuard guard(ListLock());
  const size_t count = m_items.size();
  if (count != other.m_items.size()) return false;
  // Named children pair up by name and occurrence (the k-th "a" here with
  // the k-th "a" there), so the order of named children does not matter
  // and a list with repeated names equals its copy. Long lists index the
  // names of other instead of scanning it.
  const bool indexed = count > kLinearMatchLimit;
  // The keys view the names stored in the items. They stay valid because the lock keeps both lists
  // unchanged for the whole comparison.
  std::unordered_map<std::wstring_view, std::vector<const CKvVariant*>> othersByName;
  std::unordered_map<std::wstring_view, size_t> seen;
  if (indexed) {
    for (const auto& item : other.m_items)
      othersByName[item->GetName().GetString()].push_back(item.get());
  }
  for (size_t i = 0; i < count; ++i) {
    const CKvVariant& child = *m_items[i];
    const wchar_t* name = child.GetName().GetString();
    const CKvVariant* partner = nullptr;
    if (std::wcscmp(name, kNoName) == 0) {
      // A no_name child must equal the child at the same index in other.
      partner = other.m_items[i].get();
    } else if (indexed) {
      // occurrence is the number of earlier children here with this name. In [a:1, b:2, a:3] the
      // second a gets 1 and meets the second a of other, so [b:2, a:1, a:3] compares equal.
      const size_t occurrence = seen[name]++;
      const auto found = othersByName.find(name);
      if (found != othersByName.end() && occurrence < found->second.size())
        partner = found->second[occurrence];
    } else {
      size_t occurrence = 0;
      // Counting the earlier children with this name costs time quadratic in the length, which
      // kLinearMatchLimit keeps small.
      for (size_t j = 0; j < i; ++j) occurrence += kv::detail::HasName(*m_items[j], name);
      partner = NthNamed(other.m_items, name, occurrence);
    }
    // A name missing from other, or used fewer times there, leaves partner null and the lists
    // unequal.
    if (!partner || !SameValue(child, *partner)) return false;
  }
  return true;
}

CKvStringW CKvListVariant::ToString() const {
  ListGuard guard(ListLock());
  std::wstring joined;
  CKvStringW text;
  for (size_t i = 0; i < m_items.size(); ++i) {
    if (i > 0) joined += L' ';
    // A child whose ToString fails still gets its separator, so [1, failing, 3] gives "1  3" with
    // two spaces.
    if (m_items[i]->ToString(text)) joined += text.GetString();
  }
  return CKvStringW(joined.c_str());
}

kv_uint32 CKvListVariant::GetCount() const {
  ListGuard guard(ListLock());
  return static_cast<kv_uint32>(m_items.size());
}

CKvVariant* CKvListVariant::GetAt(kv_uint32 index) const {
  ListGuard guard(ListLock());
  // The list owns the child and the lock ends on return, so the pointer is good only while no
  // other thread removes that child.
  return index < m_items.size() ? m_items[index].get() : nullptr;
}

CKvVariantDataCKvListVariant::CKvVariantDataCKvListVariant()
    : CKvVariantData(ValueKind::List), m_runType(kv::detail::BuiltInRunType(ValueKind::List)) {}

CKvVariantDataCKvListVariant::CKvVariantDataCKvListVariant(const CKvListVariant& items)
    : CKvVariantData(ValueKind::List),
      m_list(items),
      m_runType(kv::detail::BuiltInRunType(ValueKind::List)) {}

bool CKvVariantDataCKvListVariant::ToString(CKvStringW& out) const {
  out = m_list.ToString();
  return true;
}

// Lists have no text form to parse, so both overloads always fail and leave the value unchanged.
bool CKvVariantDataCKvListVariant::FromString(const CKvStringW&) {
  return false;
}

bool CKvVariantDataCKvListVariant::FromString(const wchar_t*) {
  return false;
}

bool CKvVariantDataCKvListVariant::IsEqual(const CKvVariantData* other) const {
  if (!other || !other->IsList()) return false;
  const auto* list = static_cast<const CKvVariantDataCKvListVariant*>(other);
  // Both the run type and the children must match, so the same children under different run types
  // compare unequal.
  return m_runType == list->m_runType && m_list.IsEqual(list->m_list);
}

void CKvVariantDataCKvListVariant::CopyValueTo(CKvVariantData* dst) const {
  // Only a list target receives the children; a null target or any other kind is left unchanged.
  if (dst && dst->IsList()) static_cast<CKvVariantDataCKvListVariant*>(dst)->m_list.Assign(m_list);
}

bool CKvVariantDataCKvListVariant::IsPlain() const {
  return m_runType == kv::detail::BuiltInRunType(ValueKind::List);
}

CKvVariantData* CKvVariantDataCKvListVariant::CreateNew() const {
  // A typed list starts from the children of the sample registered for its run type. When that
  // sample is empty or not a list, a plain empty list is made and the run type is dropped.
  if (!IsPlain()) {
    const CKvVariant& sample = CKvVariant::GetRunTypeSample(m_runType);
    if (sample.GetData() && sample.GetData()->IsList()) {
      const auto* templ = static_cast<const CKvVariantDataCKvListVariant*>(sample.GetData());
      auto* instance = new CKvVariantDataCKvListVariant(templ->m_list);
      instance->m_runType = m_runType;
      return instance;
    }
  }
  return new CKvVariantDataCKvListVariant();
}

CKvVariantDataCKvListVariant* CKvVariantDataCKvListVariant::Clone() const {
  auto* copy = new CKvVariantDataCKvListVariant(m_list);
  // The children are always copied. The run type is kept only when its registered sample is a
  // list; otherwise the clone stays plain.
  if (!IsPlain()) {
    const CKvVariant& sample = CKvVariant::GetRunTypeSample(m_runType);
    if (sample.GetData() && sample.GetData()->IsList()) copy->m_runType = m_runType;
  }
  return copy;
}

int CKvVariantDataCKvListVariant::SetRunType(const CKvRunType& runType) {
  // Stored without any check; the call always returns 0.
  m_runType = runType;
  return 0;
}
