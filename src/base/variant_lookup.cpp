/*
 * Answers read-only questions about a variant's children: how many there are, which one sits at a
 * position or has a name, where a path of names leads, whether a value is among them and how deep
 * they nest. Every lookup starts from ListData, so a variant that holds no list behaves as one
 * with no children. The scans hold the ListGuard on ListLock only while they read one list's
 * m_items. A missing item comes back as nullptr, or as SharedEmpty from the getters that return a
 * reference.
 */
#include "base/variant.h"

#include <deque>

using kv::detail::HasName;
using kv::detail::ListGuard;
using kv::detail::ListLock;

// -1 tells a variant that holds no list apart from an empty list, which gives 0.
int CKvVariant::GetItemCount() const {
  const CKvVariantDataCKvListVariant* list = ListData();
  return list ? static_cast<int>(list->List().GetCount()) : -1;
}

CKvVariant* CKvVariant::GetItemPtrAt(int index) {
  const CKvVariantDataCKvListVariant* list = ListData();
  if (!list || index < 0) return nullptr;
  return list->List().GetAt(static_cast<kv_uint32>(index));
}

CKvVariant& CKvVariant::GetItemAt(int index) {
  CKvVariant* item = GetItemPtrAt(index);
  return item ? *item : SharedEmpty();
}

const CKvVariant& CKvVariant::GetItemAt(int index) const {
  return const_cast<CKvVariant*>(this)->GetItemAt(index);
}

const CKvVariant* CKvVariant::FindItem(const wchar_t* name) const {
  const CKvVariantDataCKvListVariant* list = ListData();
  if (!list || !name) return nullptr;
  ListGuard guard(ListLock());
  // The first child with the name wins, so later children with the same name are never reached.
  for (const auto& item : list->List().m_items)
    if (HasName(*item, name)) return item.get();
  return nullptr;
}

CKvVariant* CKvVariant::FindItem(const wchar_t* name) {
  return const_cast<CKvVariant*>(static_cast<const CKvVariant*>(this)->FindItem(name));
}

CKvVariant& CKvVariant::GetItem(const wchar_t* name) {
  CKvVariant* item = FindItem(name);
  return item ? *item : SharedEmpty();
}

const CKvVariant& CKvVariant::GetItem(const wchar_t* name) const {
  const CKvVariant* item = FindItem(name);
  return item ? *item : SharedEmpty();
}

int CKvVariant::GetItemIndex(const CKvStringW& name) const {
  const CKvVariantDataCKvListVariant* list = ListData();
  if (!list) return -1;
  ListGuard guard(ListLock());
  const auto& items = list->List().m_items;
  for (size_t i = 0; i < items.size(); ++i)
    if (HasName(*items[i], name.GetString())) return static_cast<int>(i);
  // -9 means a list without that name and -1 (above) means no list at all, so callers that test
  // index < 0 treat both as absent.
  return -9;
}

CKvVariant* CKvVariant::FindPath(const wchar_t* const* names) const {
  if (!names[0]) return nullptr;
  const CKvVariant* node = this;
  for (; *names && node; ++names) node = node->FindItem(*names);
  return const_cast<CKvVariant*>(node);
}

CKvVariant* CKvVariant::SearchPath(const wchar_t* const* names) const {
  if (!names[0]) return nullptr;
  const CKvVariant* node = this;
  std::deque<const CKvVariant*> queue;
  // Breadth-first: each name is sought from the previous match, and that match is itself the first
  // candidate, so {"a","a"} can return the same node twice; the shallowest match wins, and at
  // equal depth the one earliest in list order.
  for (; *names; ++names) {
    queue.clear();
    queue.push_back(node);
    node = nullptr;
    while (!queue.empty()) {
      const CKvVariant* candidate = queue.front();
      queue.pop_front();
      if (HasName(*candidate, *names)) {
        node = candidate;
        break;
      }
      if (const CKvVariantDataCKvListVariant* list = candidate->ListData()) {
        ListGuard guard(ListLock());
        for (const auto& item : list->List().m_items) queue.push_back(item.get());
      }
    }
    if (!node) return nullptr;
  }
  return const_cast<CKvVariant*>(node);
}

bool CKvVariant::ContainsValue(const CKvVariant& value) const {
  const CKvVariantDataCKvListVariant* list = ListData();
  if (!list) return false;
  ListGuard guard(ListLock());
  // Only direct children are compared; grandchildren are not searched.
  for (const auto& item : list->List().m_items)
    if (*item == value) return true;
  return false;
}

bool CKvVariant::NestsDeeperThan(int levels) const {
  // levels counts this node as 1: a leaf gives false for 1, and a list holding one leaf gives true
  // for 1 and false for 2.
  if (levels < 1) return true;
  const int count = GetItemCount();
  for (int i = 0; i < count; ++i)
    if (GetItemAt(i).NestsDeeperThan(levels - 1)) return true;
  return false;
}
