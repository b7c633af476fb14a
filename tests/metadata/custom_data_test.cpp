/*
 * Exercises the custom tag set through its public calls: adding typed scalar or vector tags,
 * growing vectors by indexed sets, converting getters, identifier order, removal, appending,
 * subset copies, truncation and copying. The three helpers read a tag's whole vector through
 * GetTagSize and the indexed getters, so each expectation compares one complete list of values.
 * Whether the set holds Camera_ tags is checked through HasCameraTags after each operation that
 * adds, replaces or removes such a tag.
 */
#include "metadata/custom_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lut/range_mask.h"

namespace {

// Each slot starts at -1, so an element the getter did not write stands out in the compared
// vector.
std::vector<double> Doubles(const CKvCustomData& set, const wchar_t* id) {
  std::vector<double> values;
  for (uint32_t i = 0; i < set.GetTagSize(id); ++i) {
    double d = -1;
    set.GetDoubleAt(id, i, &d);
    values.push_back(d);
  }
  return values;
}

std::vector<int32_t> Ints(const CKvCustomData& set, const wchar_t* id) {
  std::vector<int32_t> values;
  for (uint32_t i = 0; i < set.GetTagSize(id); ++i) {
    int32_t v = -1;
    set.GetIntAt(id, i, &v);
    values.push_back(v);
  }
  return values;
}

// Elements are copied from CKvStringW into std::wstring so vectors of text compare with ==.
std::vector<std::wstring> Texts(const CKvCustomData& set, const wchar_t* id) {
  std::vector<std::wstring> values;
  for (uint32_t i = 0; i < set.GetTagSize(id); ++i) {
    CKvStringW s;
    set.GetStringAt(id, i, &s);
    values.emplace_back(s.GetString());
  }
  return values;
}

TEST(CustomDataTags, VectorGrowsOnIndexedSetAndCountsCameraTags) {
  CKvCustomData set;
  ASSERT_EQ(set.AddDoubleTag(L"Camera_Temp", L"Temperature", L"C", true), 0);
  // A new vector tag already holds one zero element before any set.
  EXPECT_EQ(Doubles(set, L"Camera_Temp"), std::vector<double>{0.0});
  // Setting index 4 grows the vector to five elements and fills indices 1 to 3 with zeros.
  EXPECT_EQ(set.SetDoubleAt(L"Camera_Temp", 4, 21.5), 0);
  EXPECT_EQ(Doubles(set, L"Camera_Temp"), (std::vector<double>{0, 0, 0, 0, 21.5}));
  // Adding one Camera_ tag is enough for HasCameraTags to report true.
  EXPECT_TRUE(set.HasCameraTags());

  uint32_t type = 0;
  CKvStringW description, unit;
  bool vector = false;
  // GetTagInfo hands back the type, both texts and the vector flag exactly as AddDoubleTag
  // received them.
  ASSERT_EQ(set.GetTagInfo(L"Camera_Temp", &type, &description, &unit, &vector), 0);
  EXPECT_EQ(type, CKvCustomData::TYPE_DOUBLE);
  EXPECT_EQ(description, L"Temperature");
  EXPECT_EQ(unit, L"C");
  EXPECT_TRUE(vector);
  // An unknown identifier reports -9 even when every output pointer is null.
  EXPECT_EQ(set.GetTagInfo(L"Other", &type, nullptr, nullptr, nullptr), -9);
}

TEST(CustomDataTags, AddingReplacesAnotherKindAndKeepsTheSameKind) {
  CKvCustomData set;
  set.AddDoubleTag(L"Camera_X", L"d", L"u", true);
  set.SetDoubleAt(L"Camera_X", 2, 1.5);
  // Re-adding under another type replaces the tag: the three double values and the description are
  // gone, and a null text becomes empty.
  ASSERT_EQ(set.AddIntTag(L"Camera_X", nullptr, nullptr, true), 0);
  EXPECT_EQ(Ints(set, L"Camera_X"), std::vector<int32_t>{0});  // a new tag
  CKvStringW description;
  set.GetTagInfo(L"Camera_X", nullptr, &description, nullptr, nullptr);
  EXPECT_EQ(description, L"");
  set.RemoveTag(L"Camera_X");
  EXPECT_FALSE(set.HasCameraTags());  // the replacement was not counted twice

  set.AddIntTag(L"N", L"first", L"px", true);
  set.SetIntAt(L"N", 1, 9);
  // Re-adding with the same type keeps the values and the description; the null description leaves
  // "first", while the given unit replaces "px".
  set.AddIntTag(L"N", nullptr, L"mm", true);
  CKvStringW unit;
  set.GetTagInfo(L"N", nullptr, &description, &unit, nullptr);
  EXPECT_EQ(description, L"first");
  EXPECT_EQ(unit, L"mm");
  EXPECT_EQ(Ints(set, L"N"), (std::vector<int32_t>{0, 9}));

  // Type code 4 is refused with -9, and a null identifier with -4.
  EXPECT_EQ(set.AddTag(4, L"Bad", L"", L"", false), -9);
  EXPECT_EQ(set.AddIntTag(nullptr, nullptr, nullptr, false), -4);
}

TEST(CustomDataTags, GettersFollowTheTagsTypeRules) {
  CKvCustomData set;
  set.AddIntTag(L"I", nullptr, nullptr, false);
  set.SetInt(L"I", 7);
  set.AddDoubleTag(L"D", nullptr, nullptr, false);
  set.SetDouble(L"D", 7.5);
  set.AddStringTag(L"S", nullptr, nullptr, false);
  set.SetString(L"S", L"text");
  set.AddIntTag(L"IV", nullptr, nullptr, true);
  set.SetIntAt(L"IV", 1, 4);

  int32_t i = -1;
  double d = -1;
  CKvStringW s = L"unchanged";
  EXPECT_EQ(set.GetValue(L"I", 0, 2, nullptr, &i, nullptr), 0);
  EXPECT_EQ(i, 0);  // the indexed getter of a scalar
  EXPECT_EQ(set.GetInt(L"I", &i), 0);
  EXPECT_EQ(i, 7);
  // The int scalar 7 converts to 7.0 for the double getter.
  EXPECT_EQ(set.GetDouble(L"I", &d), 0);
  EXPECT_EQ(d, 7.0);
  // The double 7.5 read through the int getter gives 0, not 7.
  EXPECT_EQ(set.GetInt(L"D", &i), 0);
  EXPECT_EQ(i, 0);
  // Indexed getters also convert across numeric types: element 4 reads back as 4.0.
  EXPECT_EQ(set.GetDoubleAt(L"IV", 1, &d), 0);
  EXPECT_EQ(d, 4.0);
  // An index past the end still reports success and writes 0.
  EXPECT_EQ(set.GetIntAt(L"IV", 99, &i), 0);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(set.GetStringAt(L"S", 0, &s), 0);
  EXPECT_EQ(s, L"unchanged");  // a scalar has no text at an index
  EXPECT_EQ(set.GetString(L"S", &s), 0);
  EXPECT_EQ(s, L"text");
  // With a third argument of 9, GetValue reports -9 even with all three outputs given.
  EXPECT_EQ(set.GetValue(L"S", 0, 9, &s, &i, &d), -9);
  EXPECT_EQ(set.GetInt(L"Missing", &i), -9);
  // A null output pointer also reports -9.
  EXPECT_EQ(set.GetInt(L"I", nullptr), -9);

  // A wrong type is the tag's business: the set reports only lookups.
  EXPECT_EQ(set.SetString(L"I", L"x"), 0);
  EXPECT_EQ(set.SetInt(L"Missing", 1), -13);
  // SetValue at index 3 stores the int 5 and grows the vector from two to four elements.
  EXPECT_EQ(set.SetValue(L"IV", 3, 2, nullptr, 5, 0), 0);
  EXPECT_EQ(Ints(set, L"IV"), (std::vector<int32_t>{0, 4, 0, 5}));
  // The element count is a u32: the last index cannot be stored.
  EXPECT_EQ(set.SetIntAt(L"IV", UINT32_MAX, 1), 0);
  EXPECT_EQ(set.GetTagSize(L"IV"), 4u);
}

TEST(CustomDataTags, IdentifiersInStringOrder) {
  CKvCustomData set;
  for (const wchar_t* id : {L"a", L"Z", L"Camera_A"}) set.AddIntTag(id, nullptr, nullptr, false);
  std::vector<std::wstring> order;
  CKvStringW id;
  for (uint32_t i = 0; set.GetTagInfoByIndex(i, nullptr, &id, nullptr, nullptr, nullptr) == 0; ++i)
    order.emplace_back(id.GetString());
  // Enumeration stops at the first nonzero result, after index 2, and follows wide-string order,
  // where uppercase sorts before lowercase: Camera_A, Z, a.
  EXPECT_EQ(order, (std::vector<std::wstring>{L"Camera_A", L"Z", L"a"}));
  EXPECT_EQ(set.GetCount(), 3u);
}

TEST(CustomDataTags, RemovingTags) {
  CKvCustomData set;
  set.AddIntTag(L"Camera_A", nullptr, nullptr, false);
  set.AddIntTag(L"Camera_B", nullptr, nullptr, false);
  EXPECT_EQ(set.RemoveTag(L"Camera_A"), 0);
  // Camera_B alone still keeps the camera flag set.
  EXPECT_TRUE(set.HasCameraTags());
  // Removing the entry alone reports success and leaves the counter.
  EXPECT_EQ(set.RemoveTagEntry(L"Camera_B"), 0);
  // HasTag reports -9 once the entry is gone.
  EXPECT_EQ(set.HasTag(L"Camera_B"), -9);
  EXPECT_TRUE(set.HasCameraTags());
  // A second removal, by either call, reports -13 because the entry no longer exists.
  EXPECT_EQ(set.RemoveTagEntry(L"Camera_B"), -13);
  EXPECT_EQ(set.RemoveTag(L"Camera_B"), -13);
  EXPECT_EQ(set.RemoveAll(), 0);
  // RemoveAll also clears the camera count left behind by RemoveTagEntry.
  EXPECT_FALSE(set.HasCameraTags());
  EXPECT_EQ(set.GetCount(), 0u);
}

TEST(CustomDataTags, AppendMakesVectorsAndContinuesThem) {
  CKvCustomData source;
  source.AddIntTag(L"X", L"x", L"u", false);
  source.SetInt(L"X", 3);
  source.AddStringTag(L"T", nullptr, nullptr, true);
  source.SetStringAt(L"T", 1, L"b");

  CKvCustomData set;
  // Appending to an empty set turns the scalar X into a vector, so two appends give {3, 3}.
  EXPECT_EQ(set.Append(&source), 0);
  EXPECT_EQ(set.Append(&source), 0);
  EXPECT_EQ(Ints(set, L"X"), (std::vector<int32_t>{3, 3}));
  // The vector T is continued, each append adding its two elements.
  EXPECT_EQ(Texts(set, L"T"), (std::vector<std::wstring>{L"", L"b", L"", L"b"}));
  // A null source reports -9.
  EXPECT_EQ(set.Append(nullptr), -9);

  // Appending a set to itself doubles each vector once.
  EXPECT_EQ(set.Append(&set), 0);
  // X held two elements, so the self-append ends at four rather than following its own growth.
  EXPECT_EQ(Ints(set, L"X"), (std::vector<int32_t>{3, 3, 3, 3}));
}

TEST(CustomDataTags, CopySubsetTakesTheProgression) {
  CKvCustomData set;
  set.AddStringTag(L"V", nullptr, nullptr, true);
  const wchar_t* letters[] = {L"a", L"b", L"c", L"d", L"e", L"f", L"g"};
  for (uint32_t i = 0; i < 7; ++i) set.SetStringAt(L"V", i, letters[i]);
  set.AddDoubleTag(L"S", nullptr, nullptr, false);
  set.SetDouble(L"S", 2.5);

  CKvCustomData subset;
  // This mask takes indices 1, 3 and 5 of the seven letters, giving b, d and f.
  ASSERT_EQ(set.CopySubset(subset, CKvRangeMask(8, 1, 5, 2)), 0);
  EXPECT_EQ(Texts(subset, L"V"), (std::vector<std::wstring>{L"b", L"d", L"f"}));
  // The scalar is copied whole, whatever the mask.
  EXPECT_EQ(Doubles(subset, L"S"), std::vector<double>{2.5});

  // A range reaching past the vector stops at its end; an empty range copies
  // no vector values.
  CKvCustomData tail;
  set.CopySubset(tail, CKvRangeMask(100, 5, 99, 1));
  EXPECT_EQ(Texts(tail, L"V"), (std::vector<std::wstring>{L"f", L"g"}));
  CKvCustomData none;
  set.CopySubset(none, CKvRangeMask());
  // V keeps only the single empty element that every new vector tag starts with.
  EXPECT_EQ(Texts(none, L"V"), std::vector<std::wstring>{L""});
}

TEST(CustomDataTags, TruncateAndCopy) {
  CKvCustomData set;
  set.AddIntTag(L"Camera_V", L"desc", L"unit", true);
  for (int32_t i = 0; i < 3; ++i) set.SetIntAt(L"Camera_V", i, 4 + i);
  set.AddIntTag(L"Long", nullptr, nullptr, true);
  set.SetIntAt(L"Long", 4, 1);
  set.AddIntTag(L"Scalar", nullptr, nullptr, false);

  // The copy is checked for values, both texts and the camera flag.
  const CKvCustomData copy(set);
  EXPECT_EQ(Ints(copy, L"Camera_V"), (std::vector<int32_t>{4, 5, 6}));
  CKvStringW description, unit;
  copy.GetTagInfo(L"Camera_V", nullptr, &description, &unit, nullptr);
  EXPECT_EQ(description, L"desc");
  EXPECT_EQ(unit, L"unit");
  EXPECT_TRUE(copy.HasCameraTags());

  // Long is cut from five elements to two.
  EXPECT_EQ(set.TruncateVectors(2), 0);
  EXPECT_EQ(set.GetTagSize(L"Long"), 2u);
  // A scalar reports size 0, so truncation has nothing to cut there.
  EXPECT_EQ(set.GetTagSize(L"Scalar"), 0u);
  EXPECT_EQ(copy.GetTagSize(L"Long"), 5u);  // the copy owns its own tags
}

}  // namespace
