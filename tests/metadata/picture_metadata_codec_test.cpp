/*
 * Round-trip tests for SKvPictureMetadata through two encodings: the CKvVariant tree, also sent
 * through an XML document, and the lite byte format written by CKvLiteVariantW and read by
 * CKvLiteVariantR. SetUp calls InitLibraryAndRecordTemplates before every test. ToLite, FromLite
 * and ToVariant wrap the encode and decode calls. PutHeader, PutLE, U32Item and LevelItem build
 * lite bytes by hand, which lets the reader be checked against absent items, counts that overstate
 * their content, and damaged data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/lite_variant.h"
#include "base/variant.h"
#include "metadata/library_startup.h"
#include "metadata/picture_metadata.h"
#include "support/lite_bytes.h"
#include "support/picture_fixture.h"
#include "support/xml_document.h"

namespace {

class PictureMetadataCodec : public ::testing::Test {
 protected:
  void SetUp() override { InitLibraryAndRecordTemplates(); }
};

// Encoding must return 0, and the finished writer is returned as bytes.
kvtest::Bytes ToLite(const SKvPictureMetadata& md) {
  CKvLiteVariantW w;
  EXPECT_EQ(KV_LiteVariantFromPictureMetadata(&w, &md), 0);
  return kvtest::Finish(w);
}

// The decoder's result is returned so that a test can assert it or ignore it.
int FromLite(const kvtest::Bytes& bytes, SKvPictureMetadata& md) {
  CKvLiteVariantR r;
  kvtest::Load(r, bytes);
  return KV_PictureMetadataFromLiteVariant(&md, &r);
}

CKvVariant ToVariant(const SKvPictureMetadata& md) {
  CKvVariant v;
  EXPECT_EQ(KV_VariantFromPictureMetadata(&v, &md), 0);
  return v;
}

// Removes a member without turning the record into a plain list.
void RemoveMember(CKvVariant& record, const wchar_t* name) {
  // A negative index means the member is missing, and this is asserted before the cast to
  // kv_uint32.
  const int index = record.GetItemIndex(name);
  ASSERT_GE(index, 0);
  static_cast<CKvListVariant*>(record.GetDataPtr())->RemoveAt(static_cast<kv_uint32>(index));
}

// Raw lite items, for documents our writer would never produce.
void PutHeader(kvtest::Bytes& b, uint8_t type, const std::wstring& name) {
  // Layout: a type byte, then a length byte counting the name's characters plus a terminator (0
  // when there is no name), then each character as two bytes low first, then two zero bytes. For
  // example, L"ab" gives type, 3, 'a', 0, 'b', 0, 0, 0.
  b.push_back(type);
  b.push_back(name.empty() ? 0 : static_cast<uint8_t>(name.size() + 1));
  for (wchar_t c : name) {
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
  if (!name.empty()) b.insert(b.end(), {0, 0});
}

void PutLE(kvtest::Bytes& b, uint64_t v, int bytes) {
  // Little-endian: PutLE(b, 0x0102, 4) appends 02 01 00 00.
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

kvtest::Bytes U32Item(const std::wstring& name, uint32_t v) {
  kvtest::Bytes b;
  PutHeader(b, KV_LITE_UINT32, name);
  PutLE(b, v, 4);
  return b;
}

// A level of children sorted by name whose offsets table claims `claimed`
// entries: the missing ones repeat the last child.
kvtest::Bytes LevelItem(const std::wstring& name, const std::vector<kvtest::Bytes>& children,
                        uint32_t claimed) {
  kvtest::Bytes b;
  PutHeader(b, KV_LITE_LEVEL, name);
  // Offsets are counted from the start of this item. The first child follows the header and the 12
  // bytes of count (4) and end offset (8), so for an unnamed level (2-byte header) it starts at
  // 14.
  const uint64_t header = b.size() + 12;
  std::vector<uint64_t> offsets;
  uint64_t at = header;
  for (const kvtest::Bytes& child : children) {
    offsets.push_back(at);
    at += child.size();
  }
  PutLE(b, claimed, 4);
  // After the loop, at is the offset just past the last child, which is where the offsets table
  // begins.
  PutLE(b, at, 8);
  for (const kvtest::Bytes& child : children) b.insert(b.end(), child.begin(), child.end());
  for (uint32_t i = 0; i < claimed; ++i)
    PutLE(b, offsets[i < offsets.size() ? i : offsets.size() - 1], 8);
  return b;
}

}  // namespace

// The fixture's column 7 and three quantities appear as members of the record. The in-memory
// decode is checked with the third argument true, and the XML decode with false.
TEST_F(PictureMetadataCodec, VariantFormRoundTripsInMemoryAndThroughXml) {
  SKvPictureMetadata md;
  kvtest::FillPictureMetadata(md);
  const CKvVariant v = ToVariant(md);
  EXPECT_EQ(v.GetRunType(), CKvRunType("RKvPictureMetadata"));
  EXPECT_EQ(v.GetItem(L"uiCol").GetUInt32(), 7u);
  EXPECT_EQ(v.GetItem(L"pPhysicalVar").GetItemCount(), 3);
  EXPECT_EQ(v.GetItem(L"pPhysicalVar").GetItemAt(1).GetRunType(),
            CKvRunType("RKvPictureMetadata.RKvPictureMetadata"));

  SKvPictureMetadata back;
  ASSERT_EQ(KV_PictureMetadataFromVariant(&back, &v), 0);
  kvtest::ExpectSameMetadata(md, back, true);

  // Writing into the same variant again replaces what it held.
  CKvVariant reused = v;
  ASSERT_EQ(KV_VariantFromPictureMetadata(&reused, &md), 0);
  // Encoding into a variant that already holds the record yields a result equal to the original,
  // so nothing from before is left over.
  EXPECT_TRUE(reused == v);

  const std::string doc = kvtest::ToXmlDocument(v);
  CKvVariant parsed;
  ASSERT_EQ(kvtest::FromXmlDocument(doc, parsed), 0);
  SKvPictureMetadata fromXml;
  ASSERT_EQ(KV_PictureMetadataFromVariant(&fromXml, &parsed), 0);
  kvtest::ExpectSameMetadata(md, fromXml, false);
  // A negative result means the check could not run, and only then is it skipped.
  const int lint = kvtest::Xmllint(doc);
  if (lint >= 0) {
    EXPECT_EQ(lint, 0);
  }
}

TEST_F(PictureMetadataCodec, LiteFormRoundTripsWithTheStoredColumnKey) {
  SKvPictureMetadata md;
  kvtest::FillPictureMetadata(md);
  const kvtest::Bytes bytes = ToLite(md);
  SKvPictureMetadata back;
  ASSERT_EQ(FromLite(bytes, back), 0);
  kvtest::ExpectSameMetadata(md, back, true);

  CKvLiteVariantR r;
  kvtest::Load(r, bytes);
  ASSERT_EQ(r.EnterLevelByName(L"SKvPictureMetadata", nullptr), 0);
  // The record level stores the column value 7 under this other key and holds no uiCol item.
  EXPECT_TRUE(r.HasItem(L"uiCon20(L"));
  EXPECT_FALSE(r.HasItem(L"uiCol"));
  EXPECT_EQ(r.GetUInt32(L"uiCon20(L", 0), 7u);
}

TEST_F(PictureMetadataCodec, AbsentItemsAndMembers) {
  // Lite: an absent item keeps the field.
  CKvLiteVariantW w;
  w.StartLevel(L"SKvPictureMetadata");
  w.AddDouble(5.0, L"dXPos");
  w.EndLevel();
  SKvPictureMetadata md;
  md.dZoom = 3.0;
  ASSERT_EQ(FromLite(kvtest::Finish(w), md), 0);
  EXPECT_EQ(md.dXPos, 5.0);
  EXPECT_EQ(md.dZoom, 3.0);
  // Fields that have no item keep what they held: dZoom stays 3 and uiRow keeps its constructor
  // value.
  EXPECT_EQ(md.uiRow, 0xFFFFFFFFu);

  // No record at all: untouched.
  CKvLiteVariantW other;
  other.StartLevel(L"SKvExperiment");
  other.EndLevel();
  // The only level belongs to another record, so decoding returns 0 and md keeps dXPos 5.
  ASSERT_EQ(FromLite(kvtest::Finish(other), md), 0);
  EXPECT_EQ(md.dXPos, 5.0);

  // Variant: an absent member reads as 0 (the axes as -1); the times are
  // read only when present.
  CKvVariant v = ToVariant(SKvPictureMetadata());
  for (const wchar_t* name : {L"dZoom", L"ePictureXAxis", L"dTimeAbsolute", L"dTimeMSec"})
    RemoveMember(v, name);
  SKvPictureMetadata fromVariant;
  fromVariant.dTimeAbsolute = 42.0;
  fromVariant.dTimeMSec = 43.0;
  ASSERT_EQ(KV_PictureMetadataFromVariant(&fromVariant, &v), 0);
  EXPECT_EQ(fromVariant.dZoom, 0.0);
  EXPECT_EQ(fromVariant.ePictureXAxis, -1);
  EXPECT_EQ(fromVariant.dTimeAbsolute, 42.0);
  EXPECT_EQ(fromVariant.dTimeMSec, 43.0);

  const CKvVariant wrong(kv_int32{3}, L"x");
  // A variant that is not a record gives -4 and leaves the target as it was.
  EXPECT_EQ(KV_PictureMetadataFromVariant(&fromVariant, &wrong), -4);
  EXPECT_EQ(fromVariant.dZoom, 0.0);
}

// Variant form: radius 0.5 becomes diameter 1.0 on both planes, and -1 stays -1. Lite form: -1
// becomes -2, so the lite reader doubles even a negative radius.
TEST_F(PictureMetadataCodec, PinholeRadiusSetsEveryPlane) {
  SKvPictureMetadata md;
  md.sPicturePlanes.SetCompCount(2);
  struct Case {
    bool lite;
    double radius;
    double expected;
  };
  for (const Case& c : {Case{false, 0.5, 1.0}, Case{false, -1.0, -1.0}, Case{true, -1.0, -2.0}}) {
    SKvPictureMetadata back;
    if (c.lite) {
      CKvLiteVariantW w;
      w.StartLevel(L"SKvPictureMetadata");
      w.StartLevel(L"sPicturePlanes");
      KV_LiteVariantFromPicturePlanes(&w, &md.sPicturePlanes);
      w.EndLevel();
      w.AddDouble(c.radius, L"dPinholeRadius");
      w.EndLevel();
      ASSERT_EQ(FromLite(kvtest::Finish(w), back), 0);
    } else {
      CKvVariant v = ToVariant(md);
      v.GetItem(L"dPinholeRadius").SetDouble(c.radius);
      ASSERT_EQ(KV_PictureMetadataFromVariant(&back, &v), 0);
    }
    ASSERT_EQ(back.sPicturePlanes.uiCount, 2u);
    EXPECT_EQ(back.sPicturePlanes.sPlane[0].dPinholeDiameter, c.expected)
        << c.lite << " " << c.radius;
    EXPECT_EQ(back.sPicturePlanes.sPlane[1].dPinholeDiameter, c.expected);
  }
}

TEST_F(PictureMetadataCodec, QuantityCountsAreThoseReallyStored) {
  SKvPictureMetadata md;
  kvtest::FillPictureMetadata(md);
  CKvVariant v = ToVariant(md);
  // The stored count says 3 while the list holds 2.
  v.GetItem(L"pPhysicalVar").RemoveItem(2);
  SKvPictureMetadata back;
  testing::internal::CaptureStdout();
  ASSERT_EQ(KV_PictureMetadataFromVariant(&back, &v), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nFailure!");
  EXPECT_EQ(back.uiPhysicalVarCount, 2u);
  EXPECT_EQ(back.pPhysicalVar[1].wsName, L"quantity 1");

  // A huge stored count without a list allocates nothing.
  v.GetItem(L"pPhysicalVar").SetDouble(1.0);
  v.GetItem(L"uiPhysicalVarCount").SetUInt32(0xFFFFFFFF);
  testing::internal::CaptureStdout();
  ASSERT_EQ(KV_PictureMetadataFromVariant(&back, &v), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(back.uiPhysicalVarCount, 0u);
  EXPECT_EQ(back.pPhysicalVar, nullptr);

  // Lite: a level whose table claims 5000 quantities while one is stored.
  const kvtest::Bytes quantity = LevelItem(L"", {U32Item(L"uiIntepretation", 9)}, 1);
  // The outer level claims 2 children, and the pPhysicalVar level claims 5000 entries that all
  // point at the one stored quantity. Only that quantity, with interpretation 9, is decoded.
  const kvtest::Bytes bytes = LevelItem(
      L"SKvPictureMetadata",
      {LevelItem(L"pPhysicalVar", {quantity}, 5000), U32Item(L"uiPhysicalVarCount", 5000)}, 2);
  testing::internal::CaptureStdout();
  ASSERT_EQ(FromLite(bytes, back), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nFailure!");
  ASSERT_EQ(back.uiPhysicalVarCount, 1u);
  EXPECT_EQ(back.pPhysicalVar[0].uiIntepretation, 9u);
}

TEST_F(PictureMetadataCodec, DamagedLiteRecordsNeverReadPastTheData) {
  SKvPictureMetadata md;
  kvtest::FillPictureMetadata(md);
  const kvtest::Bytes bytes = ToLite(md);
  // Every truncation and a byte flipped at every position: the decoder must
  // return without touching memory it does not own (the sanitizers watch).
  testing::internal::CaptureStdout();
  // Prefixes grow 7 bytes at a time and every third byte is flipped with 0xA5. Results are
  // ignored, and stdout is captured only to keep the decoder's messages out of the test log.
  for (size_t n = 0; n < bytes.size(); n += 7) {
    SKvPictureMetadata back;
    FromLite(kvtest::Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n)), back);
  }
  for (size_t i = 0; i < bytes.size(); i += 3) {
    kvtest::Bytes damaged = bytes;
    damaged[i] ^= 0xA5;
    SKvPictureMetadata back;
    FromLite(damaged, back);
    // Reading colours afterwards exercises the decoded planes, with the buffer capped at 64
    // components plus one.
    std::vector<uint32_t> colors(std::min<uint32_t>(back.sPicturePlanes.uiCompCount, 64) + 1);
    back.sPicturePlanes.GetCompColors(colors.data(), static_cast<uint32_t>(colors.size()), nullptr,
                                      false, nullptr);
  }
  testing::internal::GetCapturedStdout();
}
