/*
 * Checks the CKvVariant tree: named values whose run type follows the constructor argument, and
 * lists of child variants. Lookups by index, name and path either return pointers or null, or
 * return references to one shared empty variant. That variant refuses writes, so later failed
 * lookups still get an empty result. Copies and assignments are deep, equality compares values
 * rather than names, and a tree twice the decoder depth limit is handled on a 1 MiB stack.
 */
#include "base/variant.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <string>

namespace {

// A list variant with no children, named name.
CKvVariant List(const wchar_t* name) {
  return CKvVariant(CKvListVariant(), name);
}

// root
//  +- a (list): b = 1, b = 2
//  +- p1 (list): q (list): t = 10
//  +- p2 (list): t = 20
//  +- p3 (list): t = 30
CKvVariant SampleTree() {
  CKvVariant root = List(L"root");
  CKvVariant* a = root.AddItem(List(L"a"));
  a->AddItem(CKvVariant(1, L"b"));
  a->AddItem(CKvVariant(2, L"b"));
  root.AddItem(List(L"p1"))->AddItem(List(L"q"))->AddItem(CKvVariant(10, L"t"));
  root.AddItem(List(L"p2"))->AddItem(CKvVariant(20, L"t"));
  root.AddItem(List(L"p3"))->AddItem(CKvVariant(30, L"t"));
  return root;
}

// Runs body on a thread with a stack of the given size, as a worker of the
// viewer would have.
void RunWithStack(size_t bytes, std::function<void()> body) {
  // The stack size is set on the attributes before the thread starts. Body is passed by address,
  // which works only because the thread is joined before this function returns.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace

// A default variant is named "no_name", has no data and run type "unknown", and reports -1
// children because it is not a list. GetString clears ok, and ToString and FromString fail.
TEST(VariantTree, DefaultVariantIsEmpty) {
  CKvVariant empty;
  EXPECT_STREQ(empty.GetName().GetString(), L"no_name");
  EXPECT_EQ(empty.GetData(), nullptr);
  EXPECT_EQ(empty.GetDataPtr(), nullptr);
  EXPECT_STREQ(empty.GetRunType().GetName().GetString(), "unknown");
  EXPECT_EQ(empty.GetItemCount(), -1);
  bool ok = true;
  EXPECT_STREQ(empty.GetString(&ok).GetString(), L"");
  EXPECT_FALSE(ok);
  CKvStringW out;
  EXPECT_FALSE(empty.ToString(out));
  EXPECT_FALSE(empty.FromString(L"1"));
}

// MakeValidName returns whether it changed the name. Letters, digits, '_', '-' and '.' are kept
// after the first character. The first character must be a letter or '_', so "3", "." and "-"
// become '_'. Spaces, non-ASCII letters and < > & " also become '_'. The constructor and SetName
// apply the same repair.
TEST(VariantTree, NamesAreRepaired) {
  struct Case {
    const wchar_t* given;
    const wchar_t* repaired;
    bool changed;
  };
  const Case cases[] = {
      {L"", L"no_name", true},
      {L"my name", L"my_name", true},
      {L"3D.view", L"_D.view", true},
      {L"_a-b.c9", L"_a-b.c9", false},
      {L".x", L"_x", true},
      {L"-", L"_", true},
      {L"caf\u00e9", L"caf_", true},
      {L"a<b>&\"", L"a_b___", true},
      {L"Z", L"Z", false},
  };
  for (const Case& c : cases) {
    CKvStringW name(c.given);
    EXPECT_EQ(CKvVariant::MakeValidName(name), c.changed) << c.given;
    EXPECT_STREQ(name.GetString(), c.repaired);
    CKvVariant variant(1, CKvStringW(c.given));
    EXPECT_STREQ(variant.GetName().GetString(), c.repaired);
    CKvVariant other;
    EXPECT_EQ(other.SetName(CKvStringW(c.given)), c.changed);
    EXPECT_STREQ(other.GetName().GetString(), c.repaired);
  }
}

TEST(VariantTree, ConstructorsMakeTheMatchingValue) {
  struct Case {
    CKvVariant variant;
    const char* runType;
    const wchar_t* text;
  };
  // A narrow C string is stored as CKvStringW. A byte array prints as Base64, "YWJj" for "abc",
  // and a null pointer prints "(nil)".
  const Case cases[] = {
      {CKvVariant(kv_int32{-3}, L"v"), "kv_int32", L"-3"},
      {CKvVariant(kv_uint32{3}, L"v"), "kv_uint32", L"3"},
      {CKvVariant(kv_int64{-4}, L"v"), "kv_int64", L"-4"},
      {CKvVariant(kv_uint64{4}, L"v"), "kv_uint64", L"4"},
      {CKvVariant(0.5, L"v"), "double", L"0.5"},
      {CKvVariant(true, L"v"), "bool", L"true"},
      {CKvVariant(static_cast<void*>(nullptr), L"v"), "voidPtr", L"(nil)"},
      {CKvVariant(CKvStringW(L"w"), L"v"), "CKvStringW", L"w"},
      {CKvVariant(L"wide", L"v"), "CKvStringW", L"wide"},
      {CKvVariant("narrow", L"v"), "CKvStringW", L"narrow"},
      {CKvVariant(CKvByteArray("abc", 3, 1), L"v"), "CKvByteArray", L"YWJj"},
      {CKvVariant(CKvListVariant(), L"v"), "CKvListVariant", L""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.variant.GetRunType().GetName().GetString(), c.runType);
    EXPECT_STREQ(c.variant.GetString().GetString(), c.text) << c.runType;
    EXPECT_STREQ(c.variant.GetName().GetString(), L"v");
  }
}

TEST(VariantTree, LookupByIndexAndName) {
  CKvVariant root = SampleTree();
  // Index 4 equals the count, so it is out of range, as is -1.
  ASSERT_EQ(root.GetItemCount(), 4);
  EXPECT_STREQ(root.GetItemAt(1).GetName().GetString(), L"p1");
  EXPECT_EQ(root.GetItemPtrAt(4), nullptr);
  EXPECT_EQ(root.GetItemPtrAt(-1), nullptr);

  const CKvVariant& a = root.GetItem(L"a");
  // FindItem returns the first child with the name. GetItemIndex returns -9 for a missing name in
  // a list and -1 when called on a non-list.
  EXPECT_EQ(a.FindItem(L"b")->GetInt32(), 1);  // the first of two
  EXPECT_EQ(a.GetItemIndex(L"b"), 0);
  EXPECT_EQ(a.GetItemIndex(L"zz"), -9);
  EXPECT_EQ(a.GetItemAt(0).GetItemIndex(L"b"), -1);
  EXPECT_EQ(root.FindItem(L"zz"), nullptr);
  EXPECT_EQ(root.FindItem(nullptr), nullptr);
  EXPECT_EQ(a.GetItemAt(0).FindItem(L"b"), nullptr);

  // Every failed reference lookup gives the one shared empty variant.
  const CKvVariant* missing[] = {&root.GetItemAt(-1), &root.GetItemAt(4),
                                 &a.GetItemAt(0).GetItemAt(0), &root.GetItem(L"zz")};
  for (const CKvVariant* m : missing) {
    EXPECT_EQ(m, missing[0]);
    EXPECT_EQ(m->GetData(), nullptr);
    EXPECT_STREQ(m->GetName().GetString(), L"no_name");
  }
}

TEST(VariantTree, PathsAndBreadthFirstSearch) {
  CKvVariant root = SampleTree();
  const CKvVariant& croot = root;
  // The value of the node found, 0 for the root itself, -1 for none.
  struct Case {
    bool search;  // SearchItemByPath, else FindItemByPath
    const wchar_t* names[4];
    int found;
  };
  // FindItemByPath follows the names exactly from the root's children, so {"t"} fails.
  // SearchItemByPath is breadth-first: {"t"} finds p2's t (20) at depth 2 before p1/q/t (10) at
  // depth 3. A name may match the node the search starts from, so {"root"} and {"root", "root"}
  // give the root, and {"a", "a", "b"} gives 1. p2 is not under q, so {"q", "p2"} fails.
  const Case cases[] = {
      {false, {L"a", L"b"}, 1},
      {false, {L"p1", L"q", L"t"}, 10},
      {false, {L"b"}, -1},
      {false, {L"a", L"b", L"c"}, -1},
      {false, {}, -1},
      {false, {L"t"}, -1},
      {true, {L"t"}, 20},
      {true, {L"p1", L"t"}, 10},
      {true, {L"root"}, 0},
      {true, {L"root", L"root"}, 0},
      {true, {L"a", L"a", L"b"}, 1},
      {true, {L"q", L"p2"}, -1},
      {true, {L"b"}, 1},
      {true, {}, -1},
  };
  for (const Case& c : cases) {
    const wchar_t* const* n = c.names;
    const CKvVariant* found = c.search ? croot.SearchItemByPath(n[0], n[1], n[2], n[3], nullptr)
                                       : croot.FindItemByPath(n[0], n[1], n[2], n[3], nullptr);
    // Only the root has no int value, so it is told apart by address.
    const int value = !found ? -1 : found == &root ? 0 : found->GetInt32();
    EXPECT_EQ(value, c.found) << c.search << " " << (n[0] ? n[0] : L"(null)");
  }
  // The non-const forms give the same nodes, writable.
  root.FindItemByPath(L"a", L"b", nullptr)->SetInt32(5);
  EXPECT_EQ(root.SearchItemByPath(L"b", nullptr)->GetInt32(), 5);
}

TEST(VariantTree, CopiesAreDeepAndKeepTheTypeChangeFlag) {
  CKvVariant source = SampleTree();
  source.EnableTypeChange(true);
  CKvVariant copy(source);
  EXPECT_TRUE(copy == source);
  // EnableTypeChange returns the previous flag, so true shows the copy took the source's flag.
  EXPECT_TRUE(copy.EnableTypeChange(false));
  copy.FindItemByPath(L"a", L"b", nullptr)->SetInt32(99);
  copy.GetItem(L"p2").AddItem(CKvVariant(1, L"extra"));
  source.AddItem(CKvVariant(L"text", L"s"));
  CKvVariant textCopy(source);
  // Editing the copy's string through its data pointer leaves the source's "text" unchanged, so
  // the string value was copied deeply.
  static_cast<CKvStringW*>(textCopy.GetItem(L"s").GetDataPtr())->Append(L" more");
  EXPECT_STREQ(source.GetItem(L"s").GetString().GetString(), L"text");
  EXPECT_EQ(source.FindItemByPath(L"a", L"b", nullptr)->GetInt32(), 1);
  EXPECT_EQ(source.GetItem(L"p2").GetItemCount(), 1);
  EXPECT_FALSE(copy == source);

  CKvVariant assigned;
  assigned = source;
  EXPECT_TRUE(assigned == source);
  EXPECT_STREQ(assigned.GetName().GetString(), L"root");
  EXPECT_TRUE(assigned.EnableTypeChange(false));
  // Assigning a variant's own child to it.
  assigned = assigned.GetItemAt(0);
  EXPECT_STREQ(assigned.GetName().GetString(), L"a");
  EXPECT_EQ(assigned.GetItemCount(), 2);

  CKvVariant built(1, L"x");
  EXPECT_FALSE(built.EnableTypeChange(true));
  EXPECT_TRUE(built.EnableTypeChange(true));
  // Clear drops the data but keeps the name and the type-change flag.
  built.Clear();
  EXPECT_EQ(built.GetData(), nullptr);
  EXPECT_STREQ(built.GetName().GetString(), L"x");
  EXPECT_TRUE(built.EnableTypeChange(false));
}

// A stray write into the result of a failed lookup is refused: it cannot
// corrupt what later failed lookups return.
TEST(VariantTree, SharedEmptyVariantCannotBeWritten) {
  CKvVariant root = SampleTree();
  testing::internal::CaptureStdout();
  CKvVariant& missing = root.GetItem(L"missing");
  // Every write below is refused. AddItem returns the variant itself, InsertItem returns null, and
  // SetRunType and MakeEmptyList return -9. At least one "\nFailure!" is printed.
  missing.SetInt32(5);
  missing.SetString(CKvStringW(L"x"));
  missing.AssignValue(CKvVariant(1.0));
  missing.SetName(CKvStringW(L"renamed"));
  EXPECT_EQ(missing.AddItem(CKvVariant(1)), &missing);
  EXPECT_EQ(missing.InsertItem(CKvVariant(1), 0), nullptr);
  missing.SetList(CKvListVariant());
  missing.EnableTypeChange(true);
  EXPECT_EQ(missing.SetRunType(CKvRunType("double")), -9);
  EXPECT_EQ(missing.MakeEmptyList(), -9);
  missing = root;
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("\nFailure!"), std::string::npos);

  const CKvVariant& again = root.GetItemAt(100);
  EXPECT_EQ(&again, &missing);
  EXPECT_EQ(again.GetData(), nullptr);
  EXPECT_EQ(again.GetItemCount(), -1);
  EXPECT_STREQ(again.GetName().GetString(), L"no_name");
  bool ok = true;
  // The int getter gives -1 and clears ok.
  EXPECT_EQ(again.GetInt32(&ok), -1);
  EXPECT_FALSE(ok);
  // A copy of it is an ordinary variant.
  CKvVariant copy(again);
  copy.SetInt32(3);
  EXPECT_EQ(copy.GetInt32(), 3);
}

TEST(VariantTree, ValueEqualityIgnoresNames) {
  EXPECT_TRUE(CKvVariant() == CKvVariant());
  EXPECT_FALSE(CKvVariant() == CKvVariant(0));
  // Names are ignored, but types are not: int 1 differs from unsigned 1. ContainsValue looks for a
  // child with an equal value and is false on a non-list.
  EXPECT_TRUE(CKvVariant(1, L"a") == CKvVariant(1, L"b"));
  EXPECT_TRUE(CKvVariant(1) != CKvVariant(1u));
  CKvVariant root = SampleTree();
  EXPECT_TRUE(root.GetItem(L"a").ContainsValue(CKvVariant(2, L"other")));
  EXPECT_FALSE(root.GetItem(L"a").ContainsValue(CKvVariant(3)));
  EXPECT_FALSE(CKvVariant(1).ContainsValue(CKvVariant(1)));
}

// Trees as deep as decoders accept (and well beyond) copy, compare, print
// and free on a worker-sized stack.
TEST(VariantTree, DeepTreesStayWithinAWorkerStack) {
  RunWithStack(1 << 20, [] {
    // A chain of lists twice kv::kVariantMaxDepth deep with one int leaf. Copy, compare,
    // CompareStructure, GetString, search and destruction must all finish on the 1 MiB stack.
    const int depth = kv::kVariantMaxDepth * 2;
    CKvVariant root = List(L"level");
    CKvVariant* node = &root;
    for (int i = 1; i < depth; ++i) node = node->AddItem(List(L"level"));
    node->AddItem(CKvVariant(7, L"leaf"));
    CKvVariant copy(root);
    EXPECT_TRUE(copy == root);
    EXPECT_EQ(copy.CompareStructure(root, true), 0);
    EXPECT_STREQ(copy.GetString().GetString(), L"7");
    EXPECT_EQ(root.SearchItemByPath(L"leaf", nullptr)->GetInt32(), 7);
  });
}
