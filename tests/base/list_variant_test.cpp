/*
 * Tests for the list side of CKvVariant and its child list CKvListVariant. A record run type is
 * registered once from a template holding uiCount and sName. Records and plain lists are compared
 * across adding, inserting, removing, copying, assigning and comparing. The tests show when a
 * record falls back to the plain list run type, how copies keep children under an unregistered
 * label, how equality pairs children by name or by position, how children join into text, and what
 * MakeEmptyList and SetList allow.
 */
#include "base/variant.h"

#include <gtest/gtest.h>

namespace {

// Must match the name registered in RegisterTemplate. kPlain is the run type that plain lists
// report.
const CKvRunType kRecord("RKvListTestRecord");
const CKvRunType kPlain("CKvListVariant");

// The static initializer runs the registration once per process, however many tests call this. The
// template's members end at the empty CKvVariant.
void RegisterTemplate() {
  static const bool done = [] {
    CKvVariant::RegisterRunType(CKvVariant::MakeList(L"RKvListTestRecord",
                                                     CKvVariant(kv_uint32{0}, L"uiCount"),
                                                     CKvVariant(L"none", L"sName"), CKvVariant()));
    return true;
  }();
  (void)done;
}

// A list named "p" holding two named integers.
CKvVariant Pair(const wchar_t* n1, int v1, const wchar_t* n2, int v2) {
  return CKvVariant::MakeList(L"p", CKvVariant(v1, n1), CKvVariant(v2, n2), CKvVariant());
}

}  // namespace

// On a leaf, AddItem drops the old value and leaves only the new child, typed as a plain list. A
// record keeps its two template members, gains a third and becomes plain.
TEST(ListVariant, AddItemTurnsAnyVariantIntoAPlainList) {
  RegisterTemplate();
  CKvVariant leaf(5, L"leaf");
  CKvVariant* child = leaf.AddItem(CKvVariant(1.5, L"c"));
  ASSERT_EQ(leaf.GetItemCount(), 1);
  EXPECT_EQ(child, &leaf.GetItemAt(0));
  EXPECT_TRUE(leaf.GetRunType() == kPlain);

  CKvVariant empty;
  empty.AddItem(CKvVariant(1));
  EXPECT_EQ(empty.GetItemCount(), 1);

  CKvVariant record(kRecord);
  record.AddItem(CKvVariant(1, L"extra"));
  EXPECT_TRUE(record.GetRunType() == kPlain);
  EXPECT_EQ(record.GetItemCount(), 3);

  // A variant added to itself is copied as it was.
  CKvVariant self = Pair(L"a", 1, L"b", 2);
  // The variant is copied as it was before the add, so the third child has 2 children, not 3.
  self.AddItem(self);
  ASSERT_EQ(self.GetItemCount(), 3);
  EXPECT_EQ(self.GetItemAt(2).GetItemCount(), 2);
}

// MakeList takes members only up to the first empty variant, so a, empty, b yields just a.
TEST(ListVariant, MakeListInsertAndRemove) {
  RegisterTemplate();
  const CKvVariant a(1, L"a"), b(2, L"b");
  CKvVariant list = CKvVariant::MakeList(L"L", a, b, CKvVariant());
  EXPECT_STREQ(list.GetName().GetString(), L"L");
  ASSERT_EQ(list.GetItemCount(), 2);
  EXPECT_STREQ(list.GetItemAt(0).GetName().GetString(), L"a");
  EXPECT_EQ(CKvVariant::MakeList(L"L", CKvVariant()).GetItemCount(), 0);
  // Members after an empty variant are ignored.
  EXPECT_EQ(CKvVariant::MakeList(L"L", a, CKvVariant(), b).GetItemCount(), 1);

  // An insert index may run from 0 to the count. Index 3 appends once the count is 3; index 5 is
  // beyond a count of 4 and returns null. The text joins the values with blanks.
  EXPECT_NE(list.InsertItem(CKvVariant(0, L"first"), 0), nullptr);
  EXPECT_NE(list.InsertItem(CKvVariant(3, L"last"), 3), nullptr);
  EXPECT_EQ(list.InsertItem(CKvVariant(9, L"beyond"), 5), nullptr);
  EXPECT_EQ(list.GetString().GetString(), std::wstring(L"0 1 2 3"));

  // An index past the end fails, and so does removing from a variant that is not a list.
  EXPECT_FALSE(list.RemoveItem(4));
  EXPECT_TRUE(list.RemoveItem(0));
  EXPECT_EQ(list.GetString().GetString(), std::wstring(L"1 2 3"));
  EXPECT_FALSE(CKvVariant(1).RemoveItem(0));

  // Removing a record member turns it plain, leaving sName first.
  CKvVariant record(kRecord);
  EXPECT_TRUE(record.RemoveItem(0));
  EXPECT_TRUE(record.GetRunType() == kPlain);
  EXPECT_STREQ(record.GetItemAt(0).GetName().GetString(), L"sName");
}

// A copy of a registered record keeps the run type and the member values, and compares equal to
// the original.
TEST(ListVariant, CopiesKeepRecordsAndNeverLoseChildren) {
  RegisterTemplate();
  CKvVariant record(kRecord, L"r");
  record.GetItem(L"uiCount").SetUInt32(4);
  const CKvVariant copy(record);
  EXPECT_TRUE(copy.GetRunType() == kRecord);
  EXPECT_EQ(copy.GetItem(L"uiCount").GetUInt32(), 4u);
  EXPECT_TRUE(copy == record);

  // A list labelled with a run type that is not registered is copied as a
  // plain list with all its children.
  CKvVariant odd = Pair(L"a", 1, L"b", 2);
  odd.GetData()->SetRunType(CKvRunType("RKvNeverRegistered"));
  const CKvVariant oddCopy(odd);
  EXPECT_TRUE(oddCopy.GetRunType() == kPlain);
  ASSERT_EQ(oddCopy.GetItemCount(), 2);
  EXPECT_EQ(oddCopy.GetItem(L"b").GetInt32(), 2);
  CKvVariant assigned(1);
  // AssignValue onto a leaf also brings across both children.
  assigned.AssignValue(odd);
  EXPECT_EQ(assigned.GetItemCount(), 2);
  // Between two lists of that same run type the label is kept.
  CKvVariant sameLabel = Pair(L"x", 0, L"y", 0);
  sameLabel.GetData()->SetRunType(CKvRunType("RKvNeverRegistered"));
  sameLabel.AssignValue(odd);
  EXPECT_STREQ(sameLabel.GetRunType().GetName().GetString(), "RKvNeverRegistered");
  EXPECT_EQ(sameLabel.GetItem(L"a").GetInt32(), 1);
}

// Named children are matched by name whatever their order. Children named "no_name" are matched by
// position, and repeated names pair in order. A different count, a value mismatch or a different
// run type makes the lists unequal.
TEST(ListVariant, EqualityRules) {
  RegisterTemplate();
  CKvVariant recordA(kRecord), recordB(kRecord);
  CKvVariant plainLikeRecord(recordA);
  plainLikeRecord.GetData()->SetRunType(kPlain);
  struct Case {
    CKvVariant a, b;
    bool equal;
  };
  const Case cases[] = {
      {Pair(L"a", 1, L"b", 2), Pair(L"b", 2, L"a", 1), true},   // named: order free
      {Pair(L"a", 1, L"b", 2), Pair(L"a", 1, L"c", 2), false},  // missing name
      {Pair(L"no_name", 1, L"no_name", 2), Pair(L"no_name", 2, L"no_name", 1), false},
      {Pair(L"no_name", 1, L"no_name", 2), Pair(L"no_name", 1, L"no_name", 2), true},
      {Pair(L"a", 1, L"a", 2), Pair(L"a", 1, L"a", 2), true},  // repeated names pair in order
      {Pair(L"a", 1, L"a", 1), Pair(L"a", 1, L"a", 2), false},
      {Pair(L"a", 1, L"b", 2), CKvVariant::MakeList(L"p", CKvVariant(1, L"a"), CKvVariant()),
       false},
      {Pair(L"a", 1, L"b", 2), Pair(L"a", 1, L"b", 3), false},
      {recordA, recordB, true},
      {recordA, plainLikeRecord, false},  // run types differ
  };
  for (const Case& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.a.GetString().GetString();

  // Long lists match names through a hash; the result is the same.
  CKvVariant longA(CKvListVariant(), L"l"), longB(CKvListVariant(), L"l");
  // longB holds the same forty name and value pairs, n0 to n39, in reverse order.
  for (int i = 0; i < 40; ++i) {
    longA.AddItem(CKvVariant(i, CKvStringW(std::to_wstring(i).insert(0, L"n").c_str())));
    longB.AddItem(CKvVariant(39 - i, CKvStringW(std::to_wstring(39 - i).insert(0, L"n").c_str())));
  }
  EXPECT_TRUE(longA == longB);
  // Item 5 of longB is n34 with value 34. Setting it to -1 breaks the match.
  longB.GetItemAt(5).SetInt32(-1);
  EXPECT_FALSE(longA == longB);

  // A variant against a bare child list.
  CKvListVariant items;
  items.Append(CKvVariant(1, L"a"));
  // A variant equals a bare list with the same children. A record differs from its own child list
  // because of its run type, and an empty variant differs from a non-empty list.
  EXPECT_TRUE(CKvVariant(items, L"v") == items);
  EXPECT_TRUE(recordA != recordA.GetList());  // a record is not a plain list
  EXPECT_TRUE(CKvVariant() != items);
}

// An empty child adds no text, so 1, empty, 3 joins as "1  3" with two blanks. Nested lists
// flatten into one run of values.
TEST(ListVariant, TextJoinsChildrenWithBlanks) {
  CKvVariant list = CKvVariant::MakeList(L"l", CKvVariant(1), CKvVariant(), CKvVariant(3));
  EXPECT_EQ(list.GetItemCount(), 1);  // MakeList stops at the empty variant
  list.AddItem(CKvVariant());
  list.AddItem(CKvVariant(3));
  EXPECT_STREQ(list.GetString().GetString(), L"1  3");
  CKvVariant nested = CKvVariant::MakeList(L"n", CKvVariant(0), list, CKvVariant());
  EXPECT_STREQ(nested.GetString().GetString(), L"0 1  3");
  // FromString on a list returns false and leaves both children.
  EXPECT_FALSE(nested.FromString(L"1 2"));
  EXPECT_EQ(nested.GetItemCount(), 2);
}

// A plain list may be emptied without EnableTypeChange. A record is refused with -9 and keeps both
// members until type change is enabled, after which it becomes plain. A leaf with type change
// enabled becomes an empty list.
TEST(ListVariant, MakeEmptyListAndSetList) {
  RegisterTemplate();
  CKvVariant plain = Pair(L"a", 1, L"b", 2);
  EXPECT_EQ(plain.MakeEmptyList(), 0);  // type change off, still allowed
  EXPECT_EQ(plain.GetItemCount(), 0);

  CKvVariant record(kRecord);
  EXPECT_EQ(record.MakeEmptyList(), -9);
  EXPECT_EQ(record.GetItemCount(), 2);
  record.EnableTypeChange(true);
  EXPECT_EQ(record.MakeEmptyList(), 0);
  EXPECT_TRUE(record.GetRunType() == kPlain);

  CKvVariant leaf(1);
  leaf.EnableTypeChange(true);
  EXPECT_EQ(leaf.MakeEmptyList(), 0);
  EXPECT_EQ(leaf.GetItemCount(), 0);

  CKvListVariant items;
  items.Append(CKvVariant(7, L"x"));
  CKvVariant target(kRecord);
  // SetList replaces a record's members and makes it a plain list.
  target.SetList(items);
  EXPECT_TRUE(target.GetRunType() == kPlain);
  EXPECT_EQ(target.GetItemCount(), 1);
  // Setting a list's own children again.
  target.SetList(target.GetList());
  EXPECT_EQ(target.GetItem(L"x").GetInt32(), 7);
  bool ok = true;
  // GetList on a non-list returns an empty list and sets ok to false.
  EXPECT_EQ(CKvVariant(1).GetList(&ok).GetCount(), 0u);
  EXPECT_FALSE(ok);
}

// Inserts accept indexes up to the count, so index 3 into 2 items returns null. Copies are deep:
// editing the copy leaves the original at 0. Self-assignment keeps both items, RemoveAt past the
// end fails, and an empty list's text is "".
TEST(ListVariant, ChildListOperations) {
  CKvListVariant list;
  EXPECT_NE(list.Append(CKvVariant(1, L"a")), nullptr);
  EXPECT_EQ(list.InsertAt(CKvVariant(0, L"z"), 0)->GetInt32(), 0);
  EXPECT_EQ(list.InsertAt(CKvVariant(0, L"z"), 3), nullptr);
  EXPECT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(list.GetAt(2), nullptr);
  CKvListVariant copy(list);
  copy.GetAt(0)->SetInt32(5);
  EXPECT_EQ(list.GetAt(0)->GetInt32(), 0);
  list.Assign(list);
  EXPECT_EQ(list.GetCount(), 2u);
  copy = list;
  EXPECT_TRUE(copy.IsEqual(list));
  EXPECT_FALSE(list.RemoveAt(2));
  EXPECT_TRUE(list.RemoveAt(1));
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_STREQ(list.ToString().GetString(), L"");
}
