/*
 * Implements the keyed list as an intrusive doubly linked chain: each item stores its neighbours
 * and its owning list, and the list keeps head, tail and count. Link and Unlink do the pointer
 * work and assume the caller already holds m_mutex. Every public method takes that recursive
 * mutex, so on one thread methods may call each other and callbacks may call back into the list.
 * Items are made with nothrow new, so running out of memory yields null rather than an exception.
 * An item deleted while still linked detaches itself first, through its destructor.
 */
#include "base/keyed_list.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "base/failure.h"
#include "base/result_codes.h"

CKvKeyedListItem::~CKvKeyedListItem() {
  // Detach takes the list's lock, so the chain stays consistent. After Remove or Detach, m_pList
  // is already null and this does nothing.
  if (m_pList) m_pList->Detach(this);
}

CKvKeyedListItem* CKvKeyedListItem::GetNext() const {
  if (!m_pList) return nullptr;
  // Locked so the neighbour pointer is not read while another thread relinks the item.
  std::lock_guard<std::recursive_mutex> lock(m_pList->m_mutex);
  return m_pNext;
}

CKvKeyedListItem* CKvKeyedListItem::GetPrev() const {
  if (!m_pList) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(m_pList->m_mutex);
  return m_pPrev;
}

int CKvKeyedListItem::GetIndex() const {
  if (!m_pList) return KV_ERR_INVALID_DATA;
  std::lock_guard<std::recursive_mutex> lock(m_pList->m_mutex);
  // Counts by walking back to the head, so the cost grows with the position; the head gives 0.
  int index = 0;
  for (const CKvKeyedListItem* p = m_pPrev; p; p = p->m_pPrev) ++index;
  return index;
}

CKvKeyedList* CKvKeyedListItem::GetList() const {
  return m_pList;
}

CKvKeyedList::CKvKeyedList(uint32_t keyType) : m_uiKeyType(keyType) {}

CKvKeyedList::CKvKeyedList(uint32_t count, const uint64_t* values) : CKvKeyedList() {
  for (uint32_t i = 0; values && i < count; ++i) AddTail(values[i]);
}

CKvKeyedList::CKvKeyedList(const CKvKeyedList& other) : CKvKeyedList() {
  CopyItems(other);
}

CKvKeyedList& CKvKeyedList::operator=(const CKvKeyedList& other) {
  if (this == &other) return *this;
  // Both locks are taken together, in an order that cannot deadlock, before the old items go.
  // CopyItems and AddTail take them again, which the recursive mutexes allow.
  std::scoped_lock lock(m_mutex, other.m_mutex);
  RemoveAll();
  CopyItems(other);
  return *this;
}

CKvKeyedList::~CKvKeyedList() {
  RemoveAll();
}

void CKvKeyedList::CopyItems(const CKvKeyedList& other) {
  Guard lock(other.m_mutex);
  // The key type follows the source, and each item is copied with its key and value in the same
  // order.
  m_uiKeyType = other.m_uiKeyType;
  for (const CKvKeyedListItem* p = other.m_pFirst; p; p = p->m_pNext) AddTail(p->m_key, p->m_value);
}

uint32_t CKvKeyedList::GetCount() const {
  Guard lock(m_mutex);
  return m_uiCount;
}

uint32_t CKvKeyedList::GetKeyType() const {
  Guard lock(m_mutex);
  return m_uiKeyType;
}

void CKvKeyedList::SetKeyType(uint32_t keyType) {
  Guard lock(m_mutex);
  if (m_uiCount != 0) kv::detail::PrintFailure();
  m_uiKeyType = keyType;
}

CKvKeyedListItem* CKvKeyedList::GetHead() const {
  Guard lock(m_mutex);
  return m_pFirst;
}

CKvKeyedListItem* CKvKeyedList::GetTail() const {
  Guard lock(m_mutex);
  return m_pLast;
}

// Links item before `before` (at the end when before is null).
void CKvKeyedList::Link(CKvKeyedListItem* item, CKvKeyedListItem* before) {
  // The caller holds m_mutex and item is in no list.
  item->m_pList = this;
  item->m_pNext = before;
  // With before null the item goes after m_pLast; in an empty list m_pPrev is then null, so the
  // item becomes both m_pFirst and m_pLast.
  item->m_pPrev = before ? before->m_pPrev : m_pLast;
  (item->m_pPrev ? item->m_pPrev->m_pNext : m_pFirst) = item;
  (before ? before->m_pPrev : m_pLast) = item;
  ++m_uiCount;
}

void CKvKeyedList::Unlink(CKvKeyedListItem* item) {
  (item->m_pPrev ? item->m_pPrev->m_pNext : m_pFirst) = item->m_pNext;
  (item->m_pNext ? item->m_pNext->m_pPrev : m_pLast) = item->m_pPrev;
  // Clearing the links and the owner lets the item be attached again and keeps its destructor from
  // detaching it a second time.
  item->m_pNext = item->m_pPrev = nullptr;
  item->m_pList = nullptr;
  --m_uiCount;
}

CKvKeyedListItem* CKvKeyedList::AddTail(uint64_t value) {
  return AddTail(CKvKeyedListKey(), value);
}

CKvKeyedListItem* CKvKeyedList::AddTail(const CKvKeyedListKey& key, uint64_t value) {
  // Allocated before the lock is taken, so a failed allocation returns without touching the list.
  auto* item = new (std::nothrow) CKvKeyedListItem(value, key);
  if (!item) return nullptr;
  Guard lock(m_mutex);
  Link(item, nullptr);
  return item;
}

CKvKeyedListItem* CKvKeyedList::AddHead(uint64_t value) {
  Guard lock(m_mutex);
  return InsertBefore(m_pFirst, value);
}

CKvKeyedListItem* CKvKeyedList::InsertBefore(CKvKeyedListItem* before, uint64_t value) {
  Guard lock(m_mutex);
  if (before && before->m_pList != this) return nullptr;
  auto* item = new (std::nothrow) CKvKeyedListItem(value);
  if (!item) return nullptr;
  // Here a null before means the front, unlike in Link, where null means the end.
  Link(item, before ? before : m_pFirst);
  return item;
}

CKvKeyedListItem* CKvKeyedList::InsertAt(uint32_t index, uint64_t value) {
  Guard lock(m_mutex);
  // Appending goes through AddTail because InsertBefore cannot aim at the end. With a count of 3,
  // index 3 appends, index 1 goes before the second item, and index 7 goes to the front.
  if (index == m_uiCount) return AddTail(value);
  return InsertBefore(index < m_uiCount ? GetItemAt(index) : m_pFirst, value);
}

CKvKeyedListItem* CKvKeyedList::Attach(CKvKeyedListItem* item) {
  // An item already in any list, this one included, is refused.
  if (!item || item->m_pList) return nullptr;
  Guard lock(m_mutex);
  Link(item, nullptr);
  return item;
}

CKvKeyedListItem* CKvKeyedList::Detach(CKvKeyedListItem* item) {
  Guard lock(m_mutex);
  if (!item || item->m_pList != this) return nullptr;
  Unlink(item);
  return item;
}

bool CKvKeyedList::Remove(CKvKeyedListItem* item) {
  if (!Detach(item)) return false;
  // Detach has already cleared m_pList, so the destructor does not unlink the item again.
  delete item;
  return true;
}

void CKvKeyedList::RemoveAll() {
  // Removing the head over and over empties the list from front to back and deletes each item.
  Guard lock(m_mutex);
  while (m_pFirst) Remove(m_pFirst);
}

CKvKeyedListItem* CKvKeyedList::Find(const CKvKeyedListKey& key) const {
  Guard lock(m_mutex);
  // The key passed in decides how items compare. A number key matches only by number; any other
  // key compares texts, so a probe with empty text also matches keyless items.
  for (CKvKeyedListItem* p = m_pFirst; p; p = p->m_pNext)
    if (key == p->m_key) return p;
  return nullptr;
}

CKvKeyedListItem* CKvKeyedList::FindValue(uint64_t value) const {
  Guard lock(m_mutex);
  for (CKvKeyedListItem* p = m_pFirst; p; p = p->m_pNext)
    if (p->m_value == value) return p;
  return nullptr;
}

int CKvKeyedList::FindValueIndex(uint64_t value) const {
  Guard lock(m_mutex);
  int index = 0;
  for (const CKvKeyedListItem* p = m_pFirst; p; p = p->m_pNext, ++index)
    if (p->m_value == value) return index;
  return KV_ERR_INVALID_DATA;
}

CKvKeyedListItem* CKvKeyedList::GetItemAt(uint32_t index) const {
  Guard lock(m_mutex);
  CKvKeyedListItem* p = m_pFirst;
  // Stops at the end of the chain, so an index at or past the count gives null.
  for (uint32_t i = 0; p && i < index; ++i) p = p->m_pNext;
  return p;
}

uint64_t CKvKeyedList::GetValueAt(uint32_t index) const {
  Guard lock(m_mutex);
  const CKvKeyedListItem* item = GetItemAt(index);
  return item ? item->m_value : 0;
}

void CKvKeyedList::SortValues(int (*compare)(const void*, const void*)) {
  if (!compare) return;
  Guard lock(m_mutex);
  std::vector<uint64_t> values;
  values.reserve(m_uiCount);
  // Values are copied out, sorted as a flat array, and written back into the existing items in
  // order. The items and their keys keep their positions; only the values move.
  for (const CKvKeyedListItem* p = m_pFirst; p; p = p->m_pNext) values.push_back(p->m_value);
  std::qsort(values.data(), values.size(), sizeof(uint64_t), compare);
  size_t i = 0;
  for (CKvKeyedListItem* p = m_pFirst; p; p = p->m_pNext) p->m_value = values[i++];
}

void CKvKeyedList::ForEach(const std::function<void(uint64_t)>& action) const {
  Guard lock(m_mutex);
  // The action runs with the lock held. Other threads' calls on this list wait until it returns,
  // while the same thread may call back into the list.
  for (const CKvKeyedListItem* p = m_pFirst; p; p = p->m_pNext) action(p->m_value);
}

uint64_t CKvKeyedList::FindFirst(const std::function<bool(uint64_t)>& test) const {
  Guard lock(m_mutex);
  for (const CKvKeyedListItem* p = m_pFirst; p; p = p->m_pNext)
    if (test(p->m_value)) return p->m_value;
  return 0;
}

uint64_t CKvKeyedList::FindLast(const std::function<bool(uint64_t)>& test) const {
  Guard lock(m_mutex);
  // Walks from the tail, so the match nearest the end is returned.
  for (const CKvKeyedListItem* p = m_pLast; p; p = p->m_pPrev)
    if (test(p->m_value)) return p->m_value;
  return 0;
}
