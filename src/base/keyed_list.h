#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <mutex>

#include "base/kv_string.h"

// Key of a keyed-list item: none, a number or a wide text.
class CKvKeyedListKey {
 public:
  enum : uint32_t { KEY_NONE = 0, KEY_NUMBER = 1, KEY_TEXT = 2 };

  CKvKeyedListKey() = default;
  explicit CKvKeyedListKey(uint32_t number) : m_uiKind(KEY_NUMBER), m_uiNumber(number) {}
  explicit CKvKeyedListKey(const wchar_t* text) : m_uiKind(KEY_TEXT), m_sText(text) {}

  // A number key matches by number; any other key by text (a keyless item has
  // an empty text).
  bool operator==(const CKvKeyedListKey& other) const {
    return m_uiKind == KEY_NUMBER ? m_uiNumber == other.m_uiNumber : m_sText == other.m_sText;
  }

  uint32_t m_uiKind = KEY_NONE;
  uint32_t m_uiNumber = 0;
  CKvStringW m_sText;
};

class CKvKeyedList;

// One value of a keyed list. An item deleted while still in a list first
// leaves it.
class CKvKeyedListItem {
 public:
  explicit CKvKeyedListItem(uint64_t value, const CKvKeyedListKey& key = CKvKeyedListKey())
      : m_key(key), m_value(value) {}
  ~CKvKeyedListItem();
  CKvKeyedListItem(const CKvKeyedListItem&) = delete;
  CKvKeyedListItem& operator=(const CKvKeyedListItem&) = delete;

  const CKvKeyedListKey& GetKey() const { return m_key; }
  uint64_t GetValue() const { return m_value; }
  uint64_t* GetValuePtr() { return &m_value; }
  CKvKeyedListItem* GetNext() const;
  CKvKeyedListItem* GetPrev() const;
  // The number of items before this one; -9 when it is in no list.
  int GetIndex() const;
  CKvKeyedList* GetList() const;

 private:
  friend class CKvKeyedList;
  CKvKeyedListKey m_key;
  uint64_t m_value;
  CKvKeyedListItem* m_pNext = nullptr;
  CKvKeyedListItem* m_pPrev = nullptr;
  CKvKeyedList* m_pList = nullptr;
};

// A thread-safe doubly linked list of 64-bit values, each optionally keyed.
// Every operation holds the list's recursive mutex, also while the functions
// handed to iteration and search run.
class CKvKeyedList {
 public:
  explicit CKvKeyedList(uint32_t keyType = CKvKeyedListKey::KEY_NONE);
  CKvKeyedList(uint32_t count, const uint64_t* values);
  // Keyless items for the values up to the first 0.
  template <std::convertible_to<uint64_t>... V>
  CKvKeyedList(uint64_t first, uint64_t second, V... rest) : CKvKeyedList() {
    for (uint64_t v : {first, second, uint64_t(rest)...}) {
      if (v == 0) break;
      AddTail(v);
    }
  }
  CKvKeyedList(const CKvKeyedList& other);
  CKvKeyedList& operator=(const CKvKeyedList& other);
  ~CKvKeyedList();

  uint32_t GetCount() const;
  uint32_t GetKeyType() const;
  // Prints "\nFailure!" when the list is not empty; sets the type anyway.
  void SetKeyType(uint32_t keyType);
  CKvKeyedListItem* GetHead() const;
  CKvKeyedListItem* GetTail() const;

  // New items; null when out of memory or when a given neighbour is not in
  // this list.
  CKvKeyedListItem* AddTail(uint64_t value);
  CKvKeyedListItem* AddTail(const CKvKeyedListKey& key, uint64_t value);
  CKvKeyedListItem* AddHead(uint64_t value);
  CKvKeyedListItem* InsertBefore(CKvKeyedListItem* before, uint64_t value);
  // index == count appends; index < count inserts before that item; a larger
  // index inserts at the front.
  CKvKeyedListItem* InsertAt(uint32_t index, uint64_t value);

  // Links an item that is in no list at the end; null when it is in one.
  CKvKeyedListItem* Attach(CKvKeyedListItem* item);
  // Unlinks an item of this list without deleting it; null for other items.
  CKvKeyedListItem* Detach(CKvKeyedListItem* item);
  // Unlinks and deletes an item of this list; false for null or other items.
  bool Remove(CKvKeyedListItem* item);
  void RemoveAll();

  CKvKeyedListItem* Find(const CKvKeyedListKey& key) const;
  CKvKeyedListItem* FindValue(uint64_t value) const;
  // Index of the first item holding value; -9 when none does.
  int FindValueIndex(uint64_t value) const;
  CKvKeyedListItem* GetItemAt(uint32_t index) const;
  // 0 when there is no such item.
  uint64_t GetValueAt(uint32_t index) const;

  // Sorts the values with qsort's comparison of two uint64_t pointers; the
  // keys stay with their items.
  void SortValues(int (*compare)(const void*, const void*));
  void ForEach(const std::function<void(uint64_t)>& action) const;
  // The first value from the front (or back) for which test is true; 0 when
  // none is.
  uint64_t FindFirst(const std::function<bool(uint64_t)>& test) const;
  uint64_t FindLast(const std::function<bool(uint64_t)>& test) const;

 private:
  friend class CKvKeyedListItem;
  using Guard = std::lock_guard<std::recursive_mutex>;
  void Link(CKvKeyedListItem* item, CKvKeyedListItem* before);
  void Unlink(CKvKeyedListItem* item);
  void CopyItems(const CKvKeyedList& other);

  uint32_t m_uiCount = 0;
  CKvKeyedListItem* m_pFirst = nullptr;
  CKvKeyedListItem* m_pLast = nullptr;
  uint32_t m_uiKeyType;
  mutable std::recursive_mutex m_mutex;
};
