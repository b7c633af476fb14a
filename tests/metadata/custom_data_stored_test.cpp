/*
 * Checks the stored form of custom data. A variant description named CustomTagDescription_v1.0,
 * with one Tag<n> item per tag in the order tags were added, is saved under CustomDataV2_0. It is
 * followed by one little-endian block per tag, ordered by ID. Doubles take eight bytes and
 * integers four. Text is four-byte code points: a scalar holds its characters plus a terminator, a
 * vector element 1024 bytes. Further tests round-trip every kind, stop saving at the first failing
 * store, and load damaged descriptions and blocks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/variant.h"
#include "metadata/custom_data.h"
#include "support/fake_image_file.h"

namespace {

using Bytes = kvtest::FakeImageFile::Bytes;

// Appends v little-endian, as the blocks store it.
void PutU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// Reads little-endian; at() throws if the block is too short.
uint32_t U32At(const Bytes& b, size_t offset) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(b.at(offset + i)) << (8 * i);
  return v;
}

uint64_t U64At(const Bytes& b, size_t offset) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(b.at(offset + i)) << (8 * i);
  return v;
}

// Doubles are compared bit for bit against the block contents.
uint64_t BitsOf(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  return bits;
}

// A description item as the stored form has it, with members left out
// where a name is null.
CKvVariant Item(const wchar_t* name, const wchar_t* id, const kv_int32* type,
                const kv_int32* size) {
  // Desc and Unit always follow whichever of ID, Type and Size are given, keeping the stored
  // member order.
  CKvVariant item;
  item.SetName(name);
  if (id) item.AddItem(CKvVariant(id, L"ID"));
  if (type) item.AddItem(CKvVariant(*type, L"Type"));
  if (size) item.AddItem(CKvVariant(*size, L"Size"));
  item.AddItem(CKvVariant(L"desc", L"Desc"));
  item.AddItem(CKvVariant(L"unit", L"Unit"));
  return item;
}

CKvVariant Description(std::vector<CKvVariant> items) {
  CKvVariant d;
  d.EnableTypeChange(true);
  d.SetName(L"CustomTagDescription_v1.0");
  d.MakeEmptyList();
  for (const CKvVariant& item : items) d.AddItem(item);
  return d;
}

TEST(CustomDataStored, DescriptionAndBlocksHaveTheStoredLayout) {
  CKvCustomData set;
  set.AddDoubleTag(L"Camera_Temp", L"Temperature", L"C", true);
  set.SetDoubleAt(L"Camera_Temp", 0, 21.5);
  // Setting index 2 makes the vector three long and leaves index 1 at zero, hence a 24-byte block
  // with a zero middle double.
  set.SetDoubleAt(L"Camera_Temp", 2, -3.25);
  set.AddStringTag(L"Operator", nullptr, nullptr, false);
  set.SetString(L"Operator", L"Ann");
  set.AddIntTag(L"Count", nullptr, nullptr, false);
  set.SetInt(L"Count", -2);

  CKvVariant description;
  ASSERT_EQ(set.WriteDescription(description), 0);
  EXPECT_EQ(description.GetName(), L"CustomTagDescription_v1.0");
  ASSERT_EQ(description.GetItemCount(), 3);
  const CKvVariant& tag0 = description.GetItemAt(0);
  EXPECT_EQ(tag0.GetName(), L"Tag0");
  ASSERT_EQ(tag0.GetItemCount(), 5);
  const wchar_t* members[] = {L"ID", L"Type", L"Size", L"Desc", L"Unit"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(tag0.GetItemAt(i).GetName(), members[i]);
  EXPECT_EQ(tag0.GetItem(L"ID").GetString(), L"Camera_Temp");
  // Type 3 is double and 1 is text; integer tags are described with 2 elsewhere. Size is 0 for a
  // scalar.
  EXPECT_EQ(tag0.GetItem(L"Type").GetInt32(), 3);
  EXPECT_EQ(tag0.GetItem(L"Size").GetInt32(), 3);
  const CKvVariant& tag2 = description.GetItemAt(2);
  EXPECT_EQ(tag2.GetItem(L"ID").GetString(), L"Operator");
  EXPECT_EQ(tag2.GetItem(L"Type").GetInt32(), 1);
  EXPECT_EQ(tag2.GetItem(L"Size").GetInt32(), 0);

  kvtest::FakeImageFile file;
  ASSERT_EQ(set.Save(&file, 0), 0);
  // Count was added after Operator but is stored before it, since blocks follow ID order.
  EXPECT_EQ(file.storeOrder, (std::vector<std::wstring>{L"CustomDataV2_0", L"Camera_Temp",
                                                         L"Count", L"Operator"}));
  const Bytes& temp = file.blocks.at(L"Camera_Temp");
  ASSERT_EQ(temp.size(), 24u);
  EXPECT_EQ(U64At(temp, 0), BitsOf(21.5));
  EXPECT_EQ(U64At(temp, 8), 0u);
  EXPECT_EQ(U64At(temp, 16), BitsOf(-3.25));
  const Bytes& count = file.blocks.at(L"Count");
  ASSERT_EQ(count.size(), 4u);
  // -2 as a 32-bit two's complement value.
  EXPECT_EQ(U32At(count, 0), 0xFFFFFFFEu);
  const Bytes& op = file.blocks.at(L"Operator");
  // Ann and a terminator: four code points of four bytes.
  ASSERT_EQ(op.size(), 16u);
  EXPECT_EQ(U32At(op, 0), uint32_t('A'));
  // Offset 8 is the second n, offset 12 the terminator.
  EXPECT_EQ(U32At(op, 8), uint32_t('n'));
  EXPECT_EQ(U32At(op, 12), 0u);
}

TEST(CustomDataStored, TextSlotsAndCountLimit) {
  CKvCustomData set;
  set.AddStringTag(L"Notes", nullptr, nullptr, true);
  const std::wstring longText(300, L'x');
  set.SetStringAt(L"Notes", 0, longText.c_str());
  set.SetStringAt(L"Notes", 1, L"\U0001F600");
  set.SetStringAt(L"Notes", 2, L"dropped");

  kvtest::FakeImageFile file;
  ASSERT_EQ(set.Save(&file, 2), 0);
  const Bytes& block = file.blocks.at(L"Notes");
  // Three 1024-byte elements are stored. With a count of 2, the third is all zeros rather than
  // dropped.
  ASSERT_EQ(block.size(), 3u * 1024);
  // The 300-character text is cut to 255, so the last x sits at element 254.
  EXPECT_EQ(U32At(block, 254 * 4), uint32_t('x'));
  EXPECT_EQ(U32At(block, 255 * 4), 0u);  // 255 characters, then zero bytes
  // U+1F600 is one 32-bit code point at the start of the second element, not a surrogate pair.
  EXPECT_EQ(U32At(block, 1024), 0x1F600u);
  EXPECT_EQ(Bytes(block.begin() + 2048, block.end()), Bytes(1024, 0));  // past the count

  CKvCustomData loaded;
  ASSERT_EQ(loaded.Load(&file, true), 0);
  CKvStringW text;
  loaded.GetStringAt(L"Notes", 0, &text);
  EXPECT_EQ(std::wstring(text.GetString()), longText.substr(0, 255));
  loaded.GetStringAt(L"Notes", 1, &text);
  EXPECT_EQ(text, L"\U0001F600");
}

TEST(CustomDataStored, RoundTripOfEveryKind) {
  CKvCustomData set;
  set.AddDoubleTag(L"D", L"double", L"um", false);
  set.SetDouble(L"D", 1e-300);
  set.AddDoubleTag(L"DV", nullptr, nullptr, true);
  set.SetDoubleAt(L"DV", 3, -0.5);
  set.AddIntTag(L"I", nullptr, nullptr, false);
  // Extreme values check that no bits are lost on the way through four bytes.
  set.SetInt(L"I", INT32_MIN);
  set.AddIntTag(L"IV", nullptr, nullptr, true);
  set.SetIntAt(L"IV", 1, 77);
  set.AddStringTag(L"S", L"text", L"", false);
  set.SetString(L"S", L"a\u00e9b");
  set.AddStringTag(L"SV", nullptr, nullptr, true);
  set.SetStringAt(L"SV", 1, L"two");

  kvtest::FakeImageFile file;
  ASSERT_EQ(set.Save(&file, 0), 0);
  CKvCustomData loaded;
  ASSERT_EQ(loaded.Load(&file, true), 0);
  CKvVariant a, b;
  set.WriteDescription(a);
  loaded.WriteDescription(b);
  // Equal descriptions mean ID, type, size, description and unit all came back.
  EXPECT_EQ(a, b);
  double d = 0;
  loaded.GetDouble(L"D", &d);
  EXPECT_EQ(d, 1e-300);
  loaded.GetDoubleAt(L"DV", 3, &d);
  EXPECT_EQ(d, -0.5);
  int32_t i = 0;
  loaded.GetInt(L"I", &i);
  EXPECT_EQ(i, INT32_MIN);
  loaded.GetIntAt(L"IV", 1, &i);
  EXPECT_EQ(i, 77);
  CKvStringW s;
  loaded.GetString(L"S", &s);
  EXPECT_EQ(s, L"a\u00e9b");
  loaded.GetStringAt(L"SV", 1, &s);
  EXPECT_EQ(s, L"two");

  // Loading into a set that holds the same tags reuses and overwrites them.
  set.SetIntAt(L"IV", 1, 0);
  ASSERT_EQ(set.Load(&file, true), 0);
  set.GetIntAt(L"IV", 1, &i);
  EXPECT_EQ(i, 77);

  // Without values the tags come with defaults, vectors of the stored size.
  CKvCustomData shape;
  ASSERT_EQ(shape.Load(&file, false), 0);
  // DV was set at index 3, so the stored size is 4.
  EXPECT_EQ(shape.GetTagSize(L"DV"), 4u);
  shape.GetDoubleAt(L"DV", 3, &d);
  EXPECT_EQ(d, 0.0);
  shape.GetInt(L"I", &i);
  EXPECT_EQ(i, 0);

  // An empty set stores an empty description that reads back as no tags.
  kvtest::FakeImageFile emptyFile;
  ASSERT_EQ(CKvCustomData().Save(&emptyFile, 0), 0);
  CKvCustomData none;
  EXPECT_EQ(none.Load(&emptyFile, true), 0);
  EXPECT_EQ(none.GetCount(), 0u);
}

TEST(CustomDataStored, SaveStopsAtTheFirstFailingStore) {
  CKvCustomData set;
  for (const wchar_t* id : {L"A", L"B", L"C"}) set.AddIntTag(id, nullptr, nullptr, false);
  kvtest::FakeImageFile file;
  // The fake fails the store of B with -10; A is stored already and C is never tried.
  file.failingStores[L"B"] = -10;
  EXPECT_EQ(set.Save(&file, 0), -10);
  EXPECT_EQ(file.storeOrder, (std::vector<std::wstring>{L"CustomDataV2_0", L"A", L"B"}));

  kvtest::FakeImageFile noDescription;
  noDescription.failingStores[L"CustomDataV2_0"] = -9;
  EXPECT_EQ(set.Save(&noDescription, 0), -9);
  // A failed description store leaves the file without any block.
  EXPECT_TRUE(noDescription.blocks.empty());
  // A null file gives -4.
  EXPECT_EQ(set.Save(static_cast<kvtest::FakeImageFile*>(nullptr), 0), -4);
}

// A file whose description and blocks are given as bytes.
kvtest::FakeImageFile FileWith(const CKvVariant& description) {
  // Only the description is stored here; each test puts its blocks into the fake's map itself.
  kvtest::FakeImageFile file;
  EXPECT_EQ(file.SetCustomDataVar(L"CustomDataV2_0", &description), 0);
  return file;
}

TEST(CustomDataStored, DamagedDescriptions) {
  const kv_int32 text = 1, integer = 2, number = 3, unknown = 9, negative = -4, huge = 0x7FFFFFFF;
  const kv_int32 three = 3;
  CKvCustomData set;
  set.AddIntTag(L"Kept", nullptr, nullptr, false);

  // No description: the file's code, the set unchanged.
  kvtest::FakeImageFile empty;
  EXPECT_EQ(set.Load(&empty, true), -13);
  EXPECT_EQ(set.GetCount(), 1u);
  // Another name: -9, nothing added.
  CKvVariant wrong = Description({Item(L"Tag0", L"X", &integer, &three)});
  wrong.SetName(L"Other");
  kvtest::FakeImageFile wrongFile = FileWith(wrong);
  EXPECT_EQ(set.Load(&wrongFile, false), -9);
  EXPECT_EQ(set.GetCount(), 1u);

  // A missing "Size" is a scalar, not the previous item's size; a negative
  // size or an unknown type is passed over; a huge size is cut.
  kvtest::FakeImageFile file = FileWith(Description({
      Item(L"Tag0", L"Vec", &integer, &three),
      Item(L"Tag1", L"NoSize", &number, nullptr),
      Item(L"Tag2", L"Negative", &text, &negative),
      Item(L"Tag3", L"Unknown", &unknown, &three),
      Item(L"Tag4", L"Huge", &integer, &huge),
      Item(L"Tag5", nullptr, nullptr, &three),
  }));
  CKvCustomData loaded;
  // Load succeeds although three of the six items are passed over.
  EXPECT_EQ(loaded.Load(&file, false), 0);
  EXPECT_EQ(loaded.GetTagSize(L"Vec"), 3u);
  // HasTag answers 0 for a present tag and -9 for an absent one.
  EXPECT_EQ(loaded.HasTag(L"NoSize"), 0);
  EXPECT_EQ(loaded.GetTagSize(L"NoSize"), 0u);
  EXPECT_EQ(loaded.HasTag(L"Negative"), -9);
  EXPECT_EQ(loaded.HasTag(L"Unknown"), -9);
  EXPECT_EQ(loaded.GetTagSize(L"Huge"), CKvCustomData::kMaxStoredElements);
  // Vec, NoSize and Huge are kept. The item without an ID is left out along with Negative and
  // Unknown.
  EXPECT_EQ(loaded.GetCount(), 3u);
}

TEST(CustomDataStored, DamagedBlocks) {
  const kv_int32 text = 1, integer = 2, number = 3, zero = 0, four = 4, two = 2, big = 1000000;
  kvtest::FakeImageFile file = FileWith(Description({
      Item(L"Tag0", L"A_Short", &integer, &four),
      Item(L"Tag1", L"B_Missing", &number, &two),
      Item(L"Tag2", L"C_Odd", &text, &zero),
      Item(L"Tag3", L"D_Invalid", &text, &two),
      Item(L"Tag4", L"E_Big", &number, &big),
      Item(L"Tag5", L"F_ShortScalar", &number, &zero),
  }));
  Bytes shortBlock;  // one and a half integers for four
  PutU32(shortBlock, 11);
  shortBlock.insert(shortBlock.end(), {1, 2});
  file.blocks[L"A_Short"] = shortBlock;
  Bytes odd;  // "hi" and two stray bytes, no terminator
  PutU32(odd, 'h');
  PutU32(odd, 'i');
  odd.insert(odd.end(), {'!', 0});
  file.blocks[L"C_Odd"] = odd;
  Bytes invalid(2048, 0);  // a surrogate and a value past U+10FFFF
  // 0xD800 little-endian into the first element's first code point; the next line puts 0x110000 in
  // the second.
  for (uint32_t i = 0; i < 4; ++i) invalid[i] = uint8_t(0xD800 >> (8 * i));
  for (uint32_t i = 0; i < 4; ++i) invalid[4 + i] = uint8_t(0x110000 >> (8 * i));
  invalid[8] = 'k';
  file.blocks[L"D_Invalid"] = invalid;
  file.blocks[L"E_Big"] = Bytes(16, 0);  // two doubles where a million are described
  file.blocks[L"F_ShortScalar"] = Bytes(7, 0xFF);

  CKvCustomData set;
  // The first failure is the result; the later tags are read all the same.
  EXPECT_EQ(set.Load(&file, true), -13);
  EXPECT_EQ(set.GetTagSize(L"A_Short"), 1u);  // as many elements as the block holds
  int32_t i = 0;
  set.GetIntAt(L"A_Short", 0, &i);
  EXPECT_EQ(i, 11);
  EXPECT_EQ(set.GetTagSize(L"B_Missing"), 2u);  // defaults without a block
  CKvStringW s;
  set.GetString(L"C_Odd", &s);
  // No terminator is needed, and the two stray bytes, less than one code point, are dropped.
  EXPECT_EQ(s, L"hi");
  set.GetStringAt(L"D_Invalid", 0, &s);
  // Each out-of-range code point becomes U+FFFD and reading goes on to the k.
  EXPECT_EQ(s, L"\uFFFD\uFFFDk");
  // The described million is cut to the two doubles the block holds.
  EXPECT_EQ(set.GetTagSize(L"E_Big"), 2u);
  double d = 1;
  set.GetDouble(L"F_ShortScalar", &d);
  EXPECT_EQ(d, 0.0);  // too short for a double: the default stays
}

}  // namespace
