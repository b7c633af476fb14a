/*
 * Tests image attribute validation, the 64-bit packed row size, and image text info records with
 * their lite-variant and variant forms. Attributes zeroes a record, fills its size and depths, and
 * sets the row bytes to the packed size. Each case then changes only the field it tests.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/lite_variant.h"
#include "base/result_codes.h"
#include "base/variant.h"
#include "metadata/image_attributes.h"
#include "metadata/image_text_info.h"
#include "support/lite_bytes.h"

namespace {

SKvImageAttributes Attributes(uint32_t width, uint32_t height, uint32_t comp, uint8_t inMemory,
                              uint8_t significant, int32_t pixelType = 1) {
  SKvImageAttributes a;
  // The memset zeroes every field not set below, padding included.
  std::memset(&a, 0, sizeof a);
  a.uiWidth = width;
  a.uiHeight = height;
  a.uiComp = comp;
  a.uiBpcInMemory = inMemory;
  a.uiBpcSignificant = significant;
  a.ePixelType = pixelType;
  // Row bytes start at the packed size, so only the cases that change them test row padding or row
  // length.
  a.uiWidthBytes = static_cast<uint32_t>(KV_ImagePackedRowBytes(a));
  return a;
}

}  // namespace

TEST(ImageAttributes, AcceptsTheDepthsTheReadersProduce) {
  const SKvImageAttributes good[] = {
      Attributes(640, 480, 1, 8, 8),
      Attributes(640, 480, 3, 8, 8),
      Attributes(512, 512, 2, 16, 12),
      Attributes(512, 512, 1, 16, 16),
      Attributes(100, 100, 1, 8, 1),                         // one-bit image held in bytes
      Attributes(100, 100, 4, 32, 32, KV_PIXEL_TYPE_FLOAT),  // float samples
      Attributes(3, 1, 1, 8, 8, 0),                          // JPEG 2000 reports pixel type 0
      Attributes(65536, 65536, 1, 8, 8),                     // at the sample cap
  };
  for (const SKvImageAttributes& a : good) {
    EXPECT_EQ(KV_ValidateImageAttributes(&a), KV_OK)
        << a.uiWidth << "x" << a.uiHeight << "x" << a.uiComp << " " << int(a.uiBpcInMemory) << "/"
        << int(a.uiBpcSignificant);
  }
  SKvImageAttributes padded = Attributes(3, 1, 1, 8, 8);
  // Rows longer than the packed three bytes are accepted.
  padded.uiWidthBytes = 4;  // rows padded to four bytes
  EXPECT_EQ(KV_ValidateImageAttributes(&padded), KV_OK);
}

TEST(ImageAttributes, RefusesWhatWouldMisSizeAPlaneBuffer) {
  struct Case {
    const char* what;
    SKvImageAttributes a;
  };
  // with takes base by value, applies one change and returns the changed copy.
  auto with = [](SKvImageAttributes a, auto change) {
    change(a);
    return a;
  };
  // The packed row here is 640 x 3 x 2 = 3840 bytes.
  const SKvImageAttributes base = Attributes(640, 480, 3, 16, 12);
  const Case cases[] = {
      {"width 0", with(base, [](auto& a) { a.uiWidth = 0; })},
      {"height 0", with(base, [](auto& a) { a.uiHeight = 0; })},
      {"no components", with(base, [](auto& a) { a.uiComp = 0; })},
      {"no bits in memory", with(base, [](auto& a) { a.uiBpcInMemory = 0; })},
      {"no significant bits", with(base, [](auto& a) { a.uiBpcSignificant = 0; })},
      {"12 bits in memory", with(base, [](auto& a) { a.uiBpcInMemory = 12; })},
      {"24 bits in memory", with(base, [](auto& a) { a.uiBpcInMemory = 24; })},
      {"32 bits without float", with(base,
                                     [](auto& a) {
                                       a.uiBpcInMemory = 32;
                                       // The row bytes are doubled so that the packed row length
                                       // still fits and only the float rule fails.
                                       a.uiWidthBytes *= 2;
                                     })},
      {"float in 16 bits", with(base, [](auto& a) { a.ePixelType = KV_PIXEL_TYPE_FLOAT; })},
      {"significant above memory", with(base, [](auto& a) { a.uiBpcSignificant = 17; })},
      {"row shorter than packed", with(base, [](auto& a) { a.uiWidthBytes -= 1; })},
      {"row bytes wrapped in 32 bits", Attributes(0x40000000, 1, 4, 16, 16)},
      {"too many samples", Attributes(65536, 65537, 1, 8, 8)},
      {"too many samples by components", Attributes(65536, 65536, 2, 8, 8)},
      {"huge padded rows",
       with(Attributes(16, 0x10000, 1, 8, 8), [](auto& a) { a.uiWidthBytes = 0xFFFFFFFF; })},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KV_ValidateImageAttributes(&c.a), KV_ERR_INVALID_DATA) << c.what;
  // A null record is an argument error, not a data error.
  EXPECT_EQ(KV_ValidateImageAttributes(nullptr), KV_ERR_ARGUMENT);
}

TEST(ImageAttributes, PackedRowIsComputedIn64Bits) {
  // 0xFFFFFFFF pixels x 4 components x 2 bytes, computed without wrapping.
  EXPECT_EQ(KV_ImagePackedRowBytes(Attributes(0xFFFFFFFF, 1, 4, 16, 16)), uint64_t{0xFFFFFFFF} * 8);
  // A row that no 64-bit count can hold saturates.
  EXPECT_EQ(KV_ImagePackedRowBytes(Attributes(0xFFFFFFFF, 1, 0xFFFFFFFF, 16, 16)), UINT64_MAX);
  const SKvImageAttributes jp2 = Attributes(3, 1, 1, 8, 8);
  EXPECT_EQ(KV_ImagePackedRowBytes(jp2), 3u);
}

TEST(ImageTextInfo, FourteenFieldsInOrderWithTheirItemNames) {
  SKvImageTextInfo info;
  // Items 0 to 13 all exist and start empty. Index 14, both as an item and as a name, returns
  // null.
  for (uint32_t i = 0; i < SKvImageTextInfo::kItemCount; ++i) {
    ASSERT_NE(info.GetItem(i), nullptr);
    EXPECT_TRUE(info.GetItem(i)->IsEmpty());
  }
  EXPECT_EQ(info.GetItem(0), &info.sImageID);
  EXPECT_EQ(info.GetItem(5), &info.sDescription);
  EXPECT_EQ(info.GetItem(13), &info.sOptics);
  EXPECT_EQ(info.GetItem(14), nullptr);
  EXPECT_STREQ(KV_TextInfoItemName(0), L"TextInfoItem_0");
  EXPECT_STREQ(KV_TextInfoItemName(13), L"TextInfoItem_13");
  EXPECT_EQ(KV_TextInfoItemName(14), nullptr);

  SKvImageTextInfo copy;
  info.sAuthor = L"me";
  // Assignment copies the strings, so a later change to info leaves copy as it was.
  copy = info;
  info.sAuthor = L"you";
  EXPECT_EQ(copy.sAuthor, L"me");
}

TEST(ImageTextInfo, LiteFormRoundTripsAndMissingItemsKeepTheirFields) {
  SKvImageTextInfo info;
  for (uint32_t i = 0; i < SKvImageTextInfo::kItemCount; ++i)
    info.GetItem(i)->Format(L"text %u", i);
  CKvLiteVariantW w;
  ASSERT_EQ(KV_LiteVariantFromImageTextInfo(&w, &info), KV_OK);
  CKvLiteVariantR r;
  kvtest::Load(r, kvtest::Finish(w));
  SKvImageTextInfo back;
  // Every item written to the lite form reads back equal to the original.
  ASSERT_EQ(KV_ImageTextInfoFromLiteVariant(&back, &r), KV_OK);
  for (uint32_t i = 0; i < SKvImageTextInfo::kItemCount; ++i)
    EXPECT_EQ(*back.GetItem(i), *info.GetItem(i));

  // A stored record holding only the description.
  CKvLiteVariantW only;
  only.StartLevel(L"SKvImageTextInfo");
  only.AddString(L"new", L"TextInfoItem_5");
  only.EndLevel();
  CKvLiteVariantR r2;
  kvtest::Load(r2, kvtest::Finish(only));
  // Reading into back replaces only item 5. The fields with no stored item keep what the earlier
  // read put there.
  ASSERT_EQ(KV_ImageTextInfoFromLiteVariant(&back, &r2), KV_OK);
  EXPECT_EQ(back.sDescription, L"new");
  EXPECT_EQ(back.sImageID, L"text 0");
  EXPECT_EQ(back.sOptics, L"text 13");

  CKvLiteVariantR empty;
  kvtest::Load(empty, kvtest::Finish(w));  // the writer is empty now
  // Loading a buffer with no record in it fails with an invalid-data code.
  EXPECT_EQ(KV_ImageTextInfoFromLiteVariant(&back, &empty), KV_ERR_INVALID_DATA);
}

TEST(ImageTextInfo, VariantFormItemsAreFoundAnywhereInTheTree) {
  SKvImageTextInfo info;
  info.sDate = L"2024";
  CKvVariant v;
  ASSERT_EQ(KV_VariantFromImageTextInfo(&v, &info), KV_OK);
  // The variant form always writes all 14 items. The date is stored as item 9.
  EXPECT_EQ(v.GetItemCount(), 14);
  EXPECT_EQ(v.GetItem(L"TextInfoItem_9").GetString(), L"2024");

  CKvVariant nested =
      CKvVariant::MakeList(L"outer", CKvVariant(CKvListVariant(), L"inner"), CKvVariant());
  nested.GetItem(L"inner").AddItem(CKvVariant(L"deep", L"TextInfoItem_5"));
  SKvImageTextInfo back = info;
  // Item 5 is found even inside a nested list, and the date, absent from the tree, keeps its
  // value.
  ASSERT_EQ(KV_ImageTextInfoFromVariant(&back, &nested), KV_OK);
  EXPECT_EQ(back.sDescription, L"deep");
  EXPECT_EQ(back.sDate, L"2024");
}
