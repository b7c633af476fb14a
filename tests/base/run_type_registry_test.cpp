/*
 * Tests the run type registry of CKvVariant. Eleven built-in names hold indexes 0 to 10. Record
 * templates registered with RegisterRunType take the next indexes, and the first registration of a
 * name stays. Constructing from a run type gives a default value or a copy of the template.
 * SetRunType and SetRunTypeKeepValues need type change enabled and a registered type, and they
 * either relabel a same-shaped list or carry matching members over. Each test calls
 * RegisterTemplates first, so the tests do not depend on their order.
 */
#include "base/variant.h"

#include <gtest/gtest.h>

namespace {

// Run types named only. They get templates when RegisterTemplates runs.
const CKvRunType kRecord("RKvRegistryTestRecord");
const CKvRunType kOuter("RKvRegistryTestOuter");

// "RKvRegistryTestRecord": uiCount (kv_uint32 0), sName (string "none").
// "RKvRegistryTestOuter": inner (a record above), dValue (double 1.5).
void RegisterTemplates() {
  // The static local makes registration run once per process, although every test calls this.
  static const bool done = [] {
    // The trailing empty CKvVariant() is not a member: instances of this record report two items.
    CKvVariant record =
        CKvVariant::MakeList(L"RKvRegistryTestRecord", CKvVariant(kv_uint32{0}, L"uiCount"),
                             CKvVariant(L"none", L"sName"), CKvVariant());
    CKvVariant::RegisterRunType(record);
    // The "inner" member is built from kRecord, so the record has to be registered first. An
    // unregistered run type would give a member with no data.
    CKvVariant outer = CKvVariant::MakeList(L"RKvRegistryTestOuter", CKvVariant(kRecord, L"inner"),
                                            CKvVariant(1.5, L"dValue"), CKvVariant());
    CKvVariant::RegisterRunType(outer);
    return true;
  }();
  (void)done;
}

// A named empty list with no record template behind it.
CKvVariant Plain(const wchar_t* name) {
  return CKvVariant(CKvListVariant(), name);
}

}  // namespace

// The built-in names map to indexes 0 to 10 in this order, and each constructs an instance
// reporting that name.
TEST(RunTypeRegistry, BuiltInRunTypesHoldIndexesZeroToTen) {
  const char* names[] = {"unknown",    "kv_int32",     "kv_uint32",     "kv_int64",
                         "kv_uint64",  "double",       "bool",          "voidPtr",
                         "CKvStringW", "CKvByteArray", "CKvListVariant"};
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(CKvVariant::GetRunTypeIndex(CKvRunType(names[i]), false), i) << names[i];
    const CKvVariant instance{CKvRunType(names[i])};
    EXPECT_STREQ(instance.GetRunType().GetName().GetString(), names[i]);
  }
  EXPECT_EQ(CKvVariant::GetRunTypeIndex(CKvRunType("neverRegistered"), false), -1);
  // With the second argument true, an unknown name yields 0, the index of "unknown", instead of
  // -1. Its sample has no data.
  EXPECT_EQ(CKvVariant::GetRunTypeIndex(CKvRunType("neverRegistered"), true), 0);
  EXPECT_EQ(CKvVariant::GetRunTypeSample(CKvRunType("neverRegistered")).GetData(), nullptr);
  // Registering the built-ins again leaves their indexes unchanged.
  CKvVariant::RegisterBuiltInRunTypes();
  EXPECT_EQ(CKvVariant::GetRunTypeIndex(CKvRunType("CKvListVariant"), false), 10);
}

TEST(RunTypeRegistry, InstancesHoldDefaultsOrTemplateCopies) {
  RegisterTemplates();
  const CKvVariant number(CKvRunType("double"), L"d");
  EXPECT_EQ(number.GetDouble(), 0.0);
  EXPECT_STREQ(number.GetRunType().GetName().GetString(), "double");
  // Both "unknown" and unregistered names give an instance without data.
  EXPECT_EQ(CKvVariant(CKvRunType("unknown")).GetData(), nullptr);
  EXPECT_EQ(CKvVariant(CKvRunType("neverRegistered"), L"x").GetData(), nullptr);
  const CKvVariant list(CKvRunType("CKvListVariant"), L"");
  EXPECT_EQ(list.GetItemCount(), 0);
  // An empty name becomes "no_name"; below, a space in a name becomes an underscore.
  EXPECT_STREQ(list.GetName().GetString(), L"no_name");

  CKvVariant record(kRecord, L"my record");
  EXPECT_STREQ(record.GetName().GetString(), L"my_record");
  EXPECT_TRUE(record.GetRunType() == kRecord);
  ASSERT_EQ(record.GetItemCount(), 2);
  EXPECT_EQ(record.GetItem(L"uiCount").GetUInt32(), 0u);
  EXPECT_STREQ(record.GetItem(L"sName").GetString().GetString(), L"none");
  // EnableTypeChange returns the previous setting, so false shows that the instance started with
  // type change off.
  EXPECT_FALSE(record.EnableTypeChange(false));

  // Changing an instance leaves the template alone.
  record.GetItem(L"uiCount").SetUInt32(5);
  // A fresh instance still reads 0, so instances are copies and the template is unaffected.
  EXPECT_EQ(CKvVariant(kRecord).GetItem(L"uiCount").GetUInt32(), 0u);
  EXPECT_TRUE(CKvVariant::GetRunTypeSample(kRecord).GetRunType() == kRecord);
}

TEST(RunTypeRegistry, TheFirstRegistrationOfANameStays) {
  RegisterTemplates();
  // Custom types start after the 11 built-ins.
  const int index = CKvVariant::GetRunTypeIndex(kRecord, false);
  EXPECT_GE(index, 11);
  // A second registration under the same name returns 0 but keeps the original two-member template
  // and its index.
  EXPECT_EQ(CKvVariant::RegisterRunType(CKvVariant(7, L"RKvRegistryTestRecord")), 0);
  EXPECT_EQ(CKvVariant::GetRunTypeIndex(kRecord, false), index);
  EXPECT_EQ(CKvVariant(kRecord).GetItemCount(), 2);
  // kOuter was registered right after the record, so it holds the next index.
  EXPECT_EQ(CKvVariant::GetRunTypeIndex(kOuter, false), index + 1);
}

TEST(RunTypeRegistry, SetRunTypeNeedsTypeChangeAndARegisteredType) {
  RegisterTemplates();
  CKvVariant value(5, L"v");
  // Setting the type a value already has succeeds with the flag off. Any real change gives -9
  // until type change is enabled.
  EXPECT_EQ(value.SetRunType(CKvRunType("kv_int32")), 0);  // already so, even with the flag off
  EXPECT_EQ(value.SetRunType(CKvRunType("double")), -9);
  EXPECT_EQ(value.GetInt32(), 5);
  value.EnableTypeChange(true);
  // Unregistered names and "unknown" give -4 and leave the value as it was.
  EXPECT_EQ(value.SetRunType(CKvRunType("neverRegistered")), -4);
  EXPECT_EQ(value.SetRunType(CKvRunType("unknown")), -4);
  EXPECT_EQ(value.GetInt32(), 5);
  // A value is never converted, only replaced by the new type's default.
  EXPECT_EQ(value.SetRunType(CKvRunType("double")), 0);
  EXPECT_STREQ(value.GetRunType().GetName().GetString(), "double");
  EXPECT_EQ(value.GetDouble(), 0.0);
  EXPECT_STREQ(value.GetName().GetString(), L"v");

  CKvVariant keep(5, L"v");
  keep.EnableTypeChange(true);
  // For a scalar, keeping values still yields the new type's default.
  EXPECT_EQ(keep.SetRunTypeKeepValues(CKvRunType("double")), 0);
  EXPECT_EQ(keep.GetDouble(), 0.0);
}

TEST(RunTypeRegistry, SetRunTypeMakesATemplateCopyOrRelabels) {
  RegisterTemplates();
  // A valueless variant becomes a template copy but keeps its own name.
  CKvVariant target;
  target.SetName(L"target");
  target.EnableTypeChange(true);
  ASSERT_EQ(target.SetRunType(kRecord), 0);
  EXPECT_TRUE(target.GetRunType() == kRecord);
  EXPECT_STREQ(target.GetItem(L"sName").GetString().GetString(), L"none");
  EXPECT_STREQ(target.GetName().GetString(), L"target");

  // Same shape: values kept, members renamed after the template.
  CKvVariant shaped = CKvVariant::MakeList(L"shaped", CKvVariant(kv_uint32{1}, L"a"),
                                           CKvVariant(L"x", L"b"), CKvVariant());
  shaped.EnableTypeChange(true);
  ASSERT_EQ(shaped.SetRunType(kRecord), 0);
  EXPECT_TRUE(shaped.GetRunType() == kRecord);
  EXPECT_EQ(shaped.GetItem(L"uiCount").GetUInt32(), 1u);
  EXPECT_STREQ(shaped.GetItem(L"sName").GetString().GetString(), L"x");
  EXPECT_STREQ(shaped.GetName().GetString(), L"shaped");

  // Nested: the inner list takes the inner record's run type too.
  CKvVariant nested = Plain(L"n");
  nested.AddItem(CKvVariant::MakeList(L"i", CKvVariant(kv_uint32{4}, L"c"), CKvVariant(L"y", L"d"),
                                      CKvVariant()));
  nested.AddItem(CKvVariant(2.5, L"e"));
  nested.EnableTypeChange(true);
  ASSERT_EQ(nested.SetRunType(kOuter), 0);
  EXPECT_TRUE(nested.GetItem(L"inner").GetRunType() == kRecord);
  EXPECT_EQ(nested.FindItemByPath(L"inner", L"uiCount", nullptr)->GetUInt32(), 4u);
  EXPECT_EQ(nested.GetItem(L"dValue").GetDouble(), 2.5);
}

TEST(RunTypeRegistry, KeepValuesCarriesMatchingMembersOver) {
  RegisterTemplates();
  // The source has three members, so it does not match the template's shape.
  const CKvVariant source =
      CKvVariant::MakeList(L"s", CKvVariant(kv_uint32{5}, L"uiCount"), CKvVariant(1.0, L"extra"),
                           CKvVariant(7, L"third"), CKvVariant());
  CKvVariant keep(source);
  keep.EnableTypeChange(true);
  // Keeping values copies members matched by name, fills missing template members with defaults,
  // and drops the rest, leaving two items.
  ASSERT_EQ(keep.SetRunTypeKeepValues(kRecord), 0);
  ASSERT_EQ(keep.GetItemCount(), 2);
  EXPECT_EQ(keep.GetItem(L"uiCount").GetUInt32(), 5u);
  EXPECT_STREQ(keep.GetItem(L"sName").GetString().GetString(), L"none");
  EXPECT_EQ(keep.FindItem(L"extra"), nullptr);

  CKvVariant replace(source);
  replace.EnableTypeChange(true);
  // SetRunType on the same source gives the template's defaults instead.
  ASSERT_EQ(replace.SetRunType(kRecord), 0);
  EXPECT_EQ(replace.GetItem(L"uiCount").GetUInt32(), 0u);

  // Nested records carry over member by member; a member of another run
  // type keeps the template's default.
  CKvVariant outer = Plain(L"o");
  outer.AddItem(CKvVariant::MakeList(L"inner", CKvVariant(kv_uint32{9}, L"uiCount"), CKvVariant()));
  outer.AddItem(CKvVariant(3, L"dValue"));
  outer.AddItem(CKvVariant(3, L"more"));
  outer.EnableTypeChange(true);
  ASSERT_EQ(outer.SetRunTypeKeepValues(kOuter), 0);
  EXPECT_EQ(outer.FindItemByPath(L"inner", L"uiCount", nullptr)->GetUInt32(), 9u);
  EXPECT_STREQ(outer.FindItemByPath(L"inner", L"sName", nullptr)->GetString().GetString(), L"none");
  EXPECT_EQ(outer.GetItem(L"dValue").GetDouble(), 1.5);
}

// 0 means the same structure and -1 means different. Names and values are ignored (a2 against b2).
// Child types count only when comparing recursively (a2 against mixed). The record against its
// same-shaped plain list gives 0 recursively but -1 otherwise.
TEST(RunTypeRegistry, CompareStructure) {
  RegisterTemplates();
  const CKvVariant a2 = CKvVariant::MakeList(L"a", CKvVariant(1), CKvVariant(2), CKvVariant());
  const CKvVariant b2 = CKvVariant::MakeList(L"b", CKvVariant(5), CKvVariant(6), CKvVariant());
  const CKvVariant mixed = CKvVariant::MakeList(L"m", CKvVariant(5), CKvVariant(6u), CKvVariant());
  const CKvVariant a1 = CKvVariant::MakeList(L"a", CKvVariant(1), CKvVariant());
  const CKvVariant record(kRecord);
  const CKvVariant recordShaped =
      CKvVariant::MakeList(L"r", CKvVariant(kv_uint32{1}), CKvVariant(L"s"), CKvVariant());
  struct Case {
    const CKvVariant& a;
    const CKvVariant& b;
    bool recursive;
    int result;
  };
  const CKvVariant empty1, empty2, int32(1), uint32(1u);
  const Case cases[] = {
      {empty1, empty2, true, 0},
      {int32, uint32, true, -1},
      {int32, int32, false, 0},
      {a2, b2, true, 0},
      {a2, a1, true, -1},
      {a2, mixed, true, -1},
      {a2, mixed, false, 0},
      {record, recordShaped, true, 0},
      {record, recordShaped, false, -1},
      {empty1, a1, true, -1},
      {int32, a1, false, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.a.CompareStructure(c.b, c.recursive), c.result);
}

// Named values fill the matching template members. Names absent from the template are dropped, and
// members not given keep their defaults.
TEST(RunTypeRegistry, MakeRecordTakesNamedValues) {
  RegisterTemplates();
  const CKvVariant made =
      CKvVariant::MakeRecord(kRecord, L"made", CKvVariant(kv_uint32{3}, L"uiCount"),
                             CKvVariant(1, L"unknownMember"), CKvVariant());
  EXPECT_TRUE(made.GetRunType() == kRecord);
  EXPECT_EQ(made.GetItem(L"uiCount").GetUInt32(), 3u);
  EXPECT_STREQ(made.GetItem(L"sName").GetString().GetString(), L"none");
  EXPECT_EQ(made.FindItem(L"unknownMember"), nullptr);
}
