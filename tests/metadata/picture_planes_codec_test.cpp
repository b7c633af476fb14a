/*
 * Checks that picture-plane lists survive conversion to and from the variant form, its XML
 * document, and the lite form that records store. It also checks how the readers handle the older
 * plane forms, counts that disagree with the stored planes, and children stored out of order.
 * ToLite and FromLite wrap a list in a level named "list" and read it back, so each lite round
 * trip drives writer and reader together. ReadLitePlane does the same for a single plane built
 * from chosen items. The fixture runs InitLibraryAndRecordTemplates before every test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/lite_variant.h"
#include "base/variant.h"
#include "metadata/library_startup.h"
#include "metadata/picture_planes.h"
#include "support/lite_bytes.h"
#include "support/picture_fixture.h"
#include "support/xml_document.h"

namespace {

class PicturePlanesCodec : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so every codec call below starts with the library
  // initialised and the templates recorded.
  void SetUp() override { InitLibraryAndRecordTemplates(); }
};

// Loads the bytes into a reader, enters the level "list" that ToLite writes, and decodes the
// planes; a failure in either step is only reported, and the partly filled list is still returned.
SKvPicturePlanes FromLite(const kvtest::Bytes& bytes) {
  CKvLiteVariantR r;
  kvtest::Load(r, bytes);
  SKvPicturePlanes back;
  EXPECT_EQ(r.EnterLevelByName(L"list", nullptr), 0);
  EXPECT_EQ(KV_PicturePlanesFromLiteVariant(&back, &r), 0);
  return back;
}

// The list's lite form inside a level "list", as records hold it.
kvtest::Bytes ToLite(const SKvPicturePlanes& list) {
  CKvLiteVariantW w;
  w.StartLevel(L"list");
  EXPECT_EQ(KV_LiteVariantFromPicturePlanes(&w, &list), 0);
  w.EndLevel();
  return kvtest::Finish(w);
}

// A plane in the current lite form with just the given items.
template <class Fill>
SKvPicturePlaneDesc ReadLitePlane(Fill fill) {
  CKvLiteVariantW w;
  w.StartLevel(L"plane");
  fill(w);
  w.EndLevel();
  CKvLiteVariantR r;
  kvtest::Load(r, kvtest::Finish(w));
  // Entering "plane" mirrors the StartLevel above, so the decoder reads the items from inside that
  // level; items the fill did not write show the reader's defaults.
  r.EnterLevelByName(L"plane", nullptr);
  SKvPicturePlaneDesc plane;
  EXPECT_EQ(KV_PicturePlaneDescFromLiteVariant(&plane, &r), 0);
  return plane;
}

}  // namespace

TEST_F(PicturePlanesCodec, VariantFormRoundTrips) {
  const SKvPicturePlanes list = kvtest::SamplePlanes();
  CKvVariant v;
  ASSERT_EQ(KV_VariantFromPicturePlanes(&v, &list), 0);
  EXPECT_EQ(v.GetRunType(), CKvRunType("RKvPicturePlanes"));
  // Each plane is written twice: in the current form under "sPlaneNew" and in the older V1_1 form
  // under "sPlane", where the modality is a code (8 for child "a1" of the sample) instead of a
  // mask.
  EXPECT_EQ(v.GetItem(L"sPlane").GetItemCount(), 3);
  EXPECT_EQ(v.GetItem(L"sPlaneNew").GetItem(L"a1").GetRunType(),
            CKvRunType("RKvPicturePlaneDescV1_2"));
  EXPECT_EQ(v.GetItem(L"sPlane").GetItem(L"a1").GetRunType(),
            CKvRunType("RKvPicturePlaneDescV1_1"));
  EXPECT_EQ(v.GetItem(L"sPlane").GetItem(L"a1").GetItem(L"eModality").GetUInt32(), 8u);
  EXPECT_EQ(v.GetItem(L"sSampleSetting").GetItemCount(), 2);

  SKvPicturePlanes back;
  ASSERT_EQ(KV_PicturePlanesFromVariant(&back, &v), 0);
  // The direct variant path is compared with the last argument true; the XML path below uses
  // false.
  kvtest::ExpectSamePlanes(list, back, true);
  EXPECT_EQ(back.uiSampleCount, 0u);  // sample settings are not read

  // Through the XML document the planes survive except for the members the
  // current plane form keeps beyond its template.
  SKvPicturePlanes fromXml;
  CKvVariant parsed;
  // The document is re-parsed into a fresh variant, so only what the document text holds reaches
  // the reader.
  ASSERT_EQ(kvtest::FromXmlDocument(kvtest::ToXmlDocument(v), parsed), 0);
  ASSERT_EQ(KV_PicturePlanesFromVariant(&fromXml, &parsed), 0);
  kvtest::ExpectSamePlanes(list, fromXml, false);
}

TEST_F(PicturePlanesCodec, LiteFormRoundTrips) {
  const SKvPicturePlanes list = kvtest::SamplePlanes();
  SKvPicturePlanes back = FromLite(ToLite(list));
  kvtest::ExpectSamePlanes(list, back, true);

  // The older form alone ("sPlane") reads back with the code's modality.
  CKvLiteVariantW w;
  w.StartLevel(L"list");
  // The list-level counts are written by hand because only one V1_1 plane is stored, and one plane
  // with one component keeps them consistent with it.
  w.AddUInt32(1, L"uiCount");
  w.AddUInt32(1, L"uiCompCount");
  w.StartLevel(L"sPlane");
  w.StartLevel(L"a0");
  // Sample plane 1 is written in the older form as child "a0", so the reader takes it as the
  // list's first plane.
  KV_LiteVariantFromPicturePlaneDescV1_1(&w, &list, 1);
  w.EndLevel();
  w.EndLevel();
  w.EndLevel();
  back = FromLite(kvtest::Finish(w));
  ASSERT_EQ(back.uiCount, 1u);
  // The mask is rebuilt from the stored modality code: sample plane 1 carries code 8, which reads
  // back as 0x200201.
  EXPECT_EQ(back.sPlane[0].uiModalityMask, 0x200201u);
  EXPECT_EQ(back.sPlane[0].pFluorescentProbe.m_sName, L"EGFP");
  EXPECT_EQ(back.sPlane[0].sizeObjFullChip.cx, 1392);
}

TEST_F(PicturePlanesCodec, ModalityCodesOfTheOlderForms) {
  SKvPicturePlanes list;
  list.Create(1, 1);
  // Mask 0x10201 is written in the V1_1 form as code 5.
  list.sPlane[0].uiModalityMask = 0x10201;
  CKvVariant v;
  ASSERT_EQ(KV_VariantFromPicturePlaneDescV1_1(&v, &list, 0), 0);
  EXPECT_EQ(v.GetItem(L"eModality").GetUInt32(), 5u);
  // Index 1 is past the single plane created above, and the writer is expected to return -9.
  EXPECT_EQ(KV_VariantFromPicturePlaneDescV1_1(&v, &list, 1), -9);

  v.GetItem(L"eModality").SetUInt32(8);
  SKvPicturePlaneDesc plane;
  // Code 8 becomes mask 0x200201, and the members the V1_1 form lacks come back as -1, the same as
  // in a newly constructed plane.
  ASSERT_EQ(KV_PicturePlaneDescFromVariant(&plane, &v), 0);
  EXPECT_EQ(plane.uiModalityMask, 0x200201u);
  EXPECT_EQ(plane.dPinholeDiameter, -1.0);
  EXPECT_EQ(plane.iChannelSeriesIndex, -1);

  CKvVariant other(kv_int32{1}, L"x");
  // Both readers are expected to reject a plain int32 variant with -4.
  EXPECT_EQ(KV_PicturePlaneDescFromVariant(&plane, &other), -4);
  EXPECT_EQ(KV_PicturePlanesFromVariant(&list, &other), -4);
}

TEST_F(PicturePlanesCodec, LitePlaneMaskCheckAndDefaults) {
  struct Case {
    uint64_t mask;
    uint32_t comps;
    uint64_t expected;
  };
  // Each stored mask passes through the reader's modality check with the stored component count:
  // 0x3 becomes 2 with three components and 1 with one, two spectral kinds (0x300001) fall back to
  // 1, and 0x200201 passes unchanged.
  for (const Case& c :
       {Case{0x3, 3, 2}, Case{0x3, 1, 1}, Case{0x300001, 1, 1}, Case{0x200201, 1, 0x200201}}) {
    const SKvPicturePlaneDesc plane = ReadLitePlane([&](CKvLiteVariantW& w) {
      w.AddUInt32(c.comps, L"uiCompCount");
      w.AddUInt64(c.mask, L"uiModalityMask");
    });
    EXPECT_EQ(plane.uiModalityMask, c.expected) << std::hex << c.mask;
  }
  const SKvPicturePlaneDesc empty =
      ReadLitePlane([](CKvLiteVariantW& w) { w.AddBool(true, L"unrelated"); });
  EXPECT_EQ(empty.uiCompCount, 0u);
  EXPECT_EQ(empty.uiModalityMask, 1u);
  EXPECT_EQ(empty.uiColor, 0u);
  EXPECT_EQ(empty.dPinholeDiameter, -1.0);
  EXPECT_EQ(empty.iChannelSeriesIndex, -1);
}

TEST_F(PicturePlanesCodec, StoredCountsMustMatchTheStoredPlanes) {
  const SKvPicturePlanes two = [] {
    SKvPicturePlanes l;
    l.SetCompCount(2);
    return l;
  }();
  CKvVariant v;
  ASSERT_EQ(KV_VariantFromPicturePlanes(&v, &two), 0);
  // "sPlaneNew" with three children and "uiCount" 2: the larger count does
  // not match, so the list reads as empty.
  v.GetItem(L"sPlaneNew").AddItem(v.GetItem(L"sPlaneNew").GetItemAt(0));
  SKvPicturePlanes back;
  ASSERT_EQ(KV_PicturePlanesFromVariant(&back, &v), 0);
  // The reader signals the count mismatch with an empty list, not with an error code.
  EXPECT_EQ(back.uiCount, 0u);
  EXPECT_EQ(back.uiCompCount, 0u);

  // Children named "a1" then "a0": plane 0 comes from "a0".
  CKvVariant named;
  ASSERT_EQ(KV_VariantFromPicturePlanes(&named, &two), 0);
  CKvVariant& planes = named.GetItem(L"sPlaneNew");
  planes.GetItemAt(0).GetItem(L"uiColor").SetUInt32(0xA0);
  planes.GetItemAt(1).GetItem(L"uiColor").SetUInt32(0xA1);
  planes.GetItemAt(0).SetName(L"a1");
  planes.GetItemAt(1).SetName(L"a0");
  ASSERT_EQ(KV_PicturePlanesFromVariant(&back, &named), 0);
  ASSERT_EQ(back.uiCount, 2u);
  // Plane i is taken from the child named "a<i>", not from the child's position, so the colour
  // 0xA1 set on position 1 lands in plane 0.
  EXPECT_EQ(back.sPlane[0].uiColor, 0xA1u);
  EXPECT_EQ(back.sPlane[1].uiColor, 0xA0u);
}

TEST_F(PicturePlanesCodec, ComponentCountIsTheSumOverThePlanes) {
  SKvPicturePlanes list = kvtest::SamplePlanes();
  list.uiCompCount = 1000;  // stored wrongly
  CKvVariant v;
  KV_VariantFromPicturePlanes(&v, &list);
  SKvPicturePlanes back;
  testing::internal::CaptureStdout();
  // The reader recomputes the list's component count from the planes, 5 for the sample, and prints
  // "\nFailure!" to stdout because it differs from the stored 1000; the lite reader below prints
  // the same.
  KV_PicturePlanesFromVariant(&back, &v);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nFailure!");
  EXPECT_EQ(back.uiCompCount, 5u);
  back.Clear();
  testing::internal::CaptureStdout();
  back = FromLite(ToLite(list));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nFailure!");
  EXPECT_EQ(back.uiCompCount, 5u);
  // With the repaired count of 5, a five-entry array is large enough and GetCompColors succeeds.
  std::vector<uint32_t> colors(back.uiCompCount);
  EXPECT_EQ(back.GetCompColors(colors.data(), back.uiCompCount, nullptr, true, nullptr), 0);
}

TEST_F(PicturePlanesCodec, LiteListWithoutCountTakesTheComponentCount) {
  SKvPicturePlanes two;
  two.SetCompCount(2);
  CKvLiteVariantW w;
  w.StartLevel(L"list");
  // Only "uiCompCount" is written at list level; without "uiCount" the reader takes the plane
  // count from the component count, 2 here, which matches the two one-component planes written
  // below.
  w.AddUInt32(2, L"uiCompCount");
  w.StartLevel(L"sPlaneNew");
  for (uint32_t i = 0; i < 2; ++i) {
    w.StartLevel(i == 0 ? L"a0" : L"a1");
    KV_LiteVariantFromPicturePlaneDesc(&w, &two.sPlane[i]);
    w.EndLevel();
  }
  w.EndLevel();
  w.EndLevel();
  const SKvPicturePlanes back = FromLite(kvtest::Finish(w));
  EXPECT_EQ(back.uiCount, 2u);
  EXPECT_EQ(back.uiCompCount, 2u);
}

TEST_F(PicturePlanesCodec, VariantXmlPassesXmllint) {
  CKvVariant v;
  const SKvPicturePlanes list = kvtest::SamplePlanes();
  ASSERT_EQ(KV_VariantFromPicturePlanes(&v, &list), 0);
  const int lint = kvtest::Xmllint(kvtest::ToXmlDocument(v));
  // A negative result means xmllint could not be run, so the test is skipped rather than failed;
  // zero means xmllint accepted the document.
  if (lint < 0) GTEST_SKIP() << "xmllint is not installed";
  EXPECT_EQ(lint, 0);
}
