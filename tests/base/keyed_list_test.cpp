/*
 * Tests for CKvKeyedList, a linked list of uint64_t values whose items may carry a number or text
 * key. Items are reached by index, by value, by key or by walking next and previous links, and
 * they can be detached, attached to another list, removed or deleted outright. The tests also
 * cover copying, predicate searches, sorting values under fixed keys, and a list changed from
 * several threads at once.
 */
#include "base/keyed_list.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Collects the values in list order through ForEach.
std::vector<uint64_t> Values(const CKvKeyedList& list) {
  std::vector<uint64_t> values;
  list.ForEach([&](uint64_t v) { values.push_back(v); });
  return values;
}

// The variadic constructor stops at the first 0, so 5, 7, 9, 0, 4 keeps only 5, 7, 9. The array
// constructor takes a count and keeps an inner 0. Assignment copies the key type, and
// self-assignment keeps the single item.
TEST(KeyedList, Construction) {
  EXPECT_EQ(Values(CKvKeyedList(5, 7, 0)), (std::vector<uint64_t>{5, 7}));
  EXPECT_EQ(Values(CKvKeyedList(5, 7, 9, 0, 4)), (std::vector<uint64_t>{5, 7, 9}));
  const uint64_t values[] = {1, 0, 2};
  CKvKeyedList list(3, values);
  EXPECT_EQ(Values(list), (std::vector<uint64_t>{1, 0, 2}));
  CKvKeyedList copy(list);
  EXPECT_EQ(Values(copy), Values(list));
  CKvKeyedList other(CKvKeyedListKey::KEY_TEXT);
  other.AddTail(CKvKeyedListKey(L"k"), 9);
  copy = other;
  EXPECT_EQ(copy.GetKeyType(), CKvKeyedListKey::KEY_TEXT);
  EXPECT_EQ(copy.Find(CKvKeyedListKey(L"k"))->GetValue(), 9u);
  copy = copy;
  EXPECT_EQ(copy.GetCount(), 1u);
}

// Trace: 1; then 1,2; index 9 is past the end, so 3 goes to the front: 3,1,2; then 3,4,1,2; then
// 5,3,4,1,2; a null position inserts at the head, giving 6,5,3,4,1,2.
TEST(KeyedList, Inserting) {
  CKvKeyedList list;
  list.InsertAt(0, 1);  // index == count appends
  list.AddTail(2);
  list.InsertAt(9, 3);  // past the end: at the front
  list.InsertAt(1, 4);
  list.AddHead(5);
  list.InsertBefore(nullptr, 6);
  EXPECT_EQ(Values(list), (std::vector<uint64_t>{6, 5, 3, 4, 1, 2}));
  EXPECT_EQ(list.GetItemAt(3)->GetIndex(), 3);
  EXPECT_EQ(list.GetValueAt(5), 2u);
  // Out of range, GetValueAt gives 0, GetItemAt gives null and FindValueIndex gives -9.
  EXPECT_EQ(list.GetValueAt(6), 0u);
  EXPECT_EQ(list.GetItemAt(6), nullptr);
  EXPECT_EQ(list.FindValueIndex(4), 3);
  EXPECT_EQ(list.FindValueIndex(99), -9);
  EXPECT_EQ(list.FindValue(99), nullptr);
  EXPECT_EQ(list.GetHead()->GetNext()->GetValue(), 5u);
  EXPECT_EQ(list.GetTail()->GetPrev()->GetValue(), 1u);
  // FindFirst skips 6 and 5 and returns 3. FindLast scans 2, 1, 4 from the tail and returns 4. No
  // match returns 0, the same as a stored 0.
  EXPECT_EQ(list.FindFirst([](uint64_t v) { return v < 5; }), 3u);
  EXPECT_EQ(list.FindLast([](uint64_t v) { return v > 3; }), 4u);
  EXPECT_EQ(list.FindLast([](uint64_t v) { return v > 100; }), 0u);
}

// Find returns the first item with an equal key, so the key 7 gives 70, not 71. A list without a
// key type matches every item to an empty text key and none to "x".
TEST(KeyedList, FindingByKey) {
  CKvKeyedList list(CKvKeyedListKey::KEY_NUMBER);
  list.AddTail(CKvKeyedListKey(7u), 70);
  list.AddTail(CKvKeyedListKey(8u), 80);
  list.AddTail(CKvKeyedListKey(7u), 71);
  EXPECT_EQ(list.Find(CKvKeyedListKey(7u))->GetValue(), 70u);
  EXPECT_EQ(list.Find(CKvKeyedListKey(9u)), nullptr);
  CKvKeyedList plain;
  plain.AddTail(5);
  EXPECT_EQ(plain.Find(CKvKeyedListKey(L""))->GetValue(), 5u);
  EXPECT_EQ(plain.Find(CKvKeyedListKey(L"x")), nullptr);
}

// Only the values move: after sorting, key "a" is paired with value 1. The comparator receives
// pointers to uint64_t values.
TEST(KeyedList, SortingKeepsKeysInPlace) {
  CKvKeyedList list(CKvKeyedListKey::KEY_TEXT);
  list.AddTail(CKvKeyedListKey(L"a"), 3);
  list.AddTail(CKvKeyedListKey(L"b"), 1);
  list.AddTail(CKvKeyedListKey(L"c"), 2);
  list.SortValues([](const void* a, const void* b) {
    const uint64_t x = *static_cast<const uint64_t*>(a), y = *static_cast<const uint64_t*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
  });
  EXPECT_EQ(Values(list), (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_STREQ(list.GetHead()->GetKey().m_sText.GetString(), L"a");
  EXPECT_STREQ(list.GetTail()->GetKey().m_sText.GetString(), L"c");
}

// Detach and Remove act only on the list's own items. A detached item has no list and an index of
// -9. Attach refuses an item that is already in a list, and InsertBefore refuses a position from
// another list.
TEST(KeyedList, DetachAttachRemoveAndItemDeletion) {
  CKvKeyedList list(1, 2, 3, 0);
  CKvKeyedList other;
  CKvKeyedListItem* middle = list.GetItemAt(1);
  EXPECT_EQ(other.Detach(middle), nullptr);  // not its item
  EXPECT_FALSE(other.Remove(middle));
  EXPECT_EQ(list.Detach(middle), middle);
  EXPECT_EQ(middle->GetList(), nullptr);
  EXPECT_EQ(middle->GetIndex(), -9);
  EXPECT_EQ(Values(list), (std::vector<uint64_t>{1, 3}));
  EXPECT_EQ(other.Attach(middle), middle);
  EXPECT_EQ(list.Attach(middle), nullptr);  // already in a list
  EXPECT_EQ(list.InsertBefore(middle, 9), nullptr);
  delete middle;  // leaves its list
  EXPECT_EQ(other.GetCount(), 0u);
  EXPECT_EQ(other.GetHead(), nullptr);
  delete list.GetHead();
  EXPECT_EQ(Values(list), (std::vector<uint64_t>{3}));
  EXPECT_TRUE(list.Remove(list.GetHead()));
  EXPECT_FALSE(list.Remove(nullptr));
  EXPECT_EQ(list.GetCount(), 0u);

  // Changing the key type of a list that already holds items prints "\nFailure!", yet the new key
  // type is kept.
  testing::internal::CaptureStdout();
  CKvKeyedList keyed(4, 5, 0);
  keyed.SetKeyType(CKvKeyedListKey::KEY_TEXT);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nFailure!");
  EXPECT_EQ(keyed.GetKeyType(), CKvKeyedListKey::KEY_TEXT);
}

// Each thread adds 500 values and removes the 250 even ones, so 4 × 250 = 1000 items remain.
TEST(KeyedList, ThreadsAddAndRemove) {
  CKvKeyedList list;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&list, t] {
      for (uint64_t i = 1; i <= 500; ++i) {
        CKvKeyedListItem* item = list.AddTail(uint64_t(t) * 1000 + i);
        if (i % 2 == 0) list.Remove(item);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(list.GetCount(), 1000u);
}

}  // namespace
