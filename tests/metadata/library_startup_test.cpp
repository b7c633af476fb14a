/*
 * Checks what the library start-up puts into the run-type registry: 27 record templates at
 * consecutive indexes with fixed member counts, and nested members that are full records with
 * their own defaults. It also checks that repeated start-ups change nothing. A global gtest
 * environment runs the start-up once before any test, so every test reads the same registry. The
 * last test shows that the XML reader fills members missing from a document from the template.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "base/serializer_xml.h"
#include "base/variant.h"
#include "imaging/hsi.h"
#include "metadata/library_startup.h"
#include "metadata/units.h"

namespace {

// The library starts before any test of this program runs, as a process
// starts it before anything else: the templates then hold the registry
// indexes that stored documents and the other suites expect.
class LibraryStartup : public ::testing::Environment {
 public:
  void SetUp() override { InitLibraryAndRecordTemplates(); }
};

// The static initializer registers the environment before gtest runs any test, and gtest then owns
// and deletes it; the pointer itself is never read, hence the attribute.
[[maybe_unused]] ::testing::Environment* const kStartup =
    ::testing::AddGlobalTestEnvironment(new LibraryStartup);

// One row of the expected list: a run-type name and the number of members its template sample
// holds.
struct Expected {
  const char* name;
  int members;
};

// The 27 templates in registration order with their member counts.
const Expected kTemplates[] = {
    {"RKvIRect", 4},
    {"RKvExperiment.RKvExpAutoFocus", 9},
    {"RKvExperiment.RKvExpTimeLoop", 14},
    {"RKvExperiment.RKvExpNETimeLoop", 9},
    {"RKvExperiment.RKvExpXYPosLoop", 16},
    {"RKvExperiment.RKvExpXYDiscrLoop", 7},
    {"RKvExperiment.RKvExpZStackLoop", 18},
    {"RKvExperiment.RKvExpPolarLoop", 4},
    {"RKvOFSpectrumPoint", 4},
    {"RKvOpticalFilterSpectrum", 3},
    {"RKvOpticalFilter", 9},
    {"RKvOpticalFilterPath", 3},
    {"RKvFluorescentProbe", 4},
    {"RKvCameraSetting", 28},
    {"RKvPicturePlaneDesc", 11},
    {"RKvPicturePlaneDescV1_1", 12},
    {"RKvPicturePlaneDescV1_2", 12},
    {"RKvPicturePlanes", 8},
    {"RKvSampleSettings", 7},
    {"RKvExperiment.RKvExpSpectLoop", 8},
    {"RKvExperiment.RKvExpCustomLoop", 2},
    {"RKvExperiment.RKvLIDesc", 13},
    {"RKvExperiment", 25},
    {"RKvPictureMetadata.RKvPictureMetadata", 3},
    {"RKvPictureMetadata", 34},
    {"RKvExperimentEvent", 6},
    {"RKvExperimentRecord", 2},
};

// Looks up the registry's sample variant for a run-type name and returns it by reference.
const CKvVariant& Sample(const char* name) {
  return CKvVariant::GetRunTypeSample(CKvRunType(name));
}

// Collects the names of a variant's members in storage order, for comparing a template's layout
// with an expected list.
std::vector<std::wstring> MemberNames(const CKvVariant& v) {
  std::vector<std::wstring> names;
  for (int i = 0; i < v.GetItemCount(); ++i)
    names.emplace_back(v.GetItemAt(i).GetName().GetString());
  return names;
}

}  // namespace

TEST(LibraryStartup, RegistersTheTemplatesAtIndexes11To37) {
  // Registration is consecutive: RKvIRect, the first row, must sit at 11 and the 27th row,
  // RKvExperimentRecord, at 11 + 26 = 37.
  int index = 11;
  for (const Expected& t : kTemplates) {
    EXPECT_EQ(CKvVariant::GetRunTypeIndex(CKvRunType(t.name), false), index) << t.name;
    const CKvVariant& sample = Sample(t.name);
    EXPECT_EQ(sample.GetItemCount(), t.members) << t.name;
    EXPECT_EQ(sample.GetRunType(), CKvRunType(t.name));
    ++index;
  }
}

TEST(LibraryStartup, TemplatesNestCopiesOfTheirRecords) {
  const CKvVariant& timeLoop = Sample("RKvExperiment.RKvExpTimeLoop");
  const std::vector<std::wstring> expected = {L"uiCount",
                                              L"dStart",
                                              L"dPeriod",
                                              L"dDuration",
                                              L"dMinPeriodDiff",
                                              L"dMaxPeriodDiff",
                                              L"dAvgPeriodDiff",
                                              L"wsPhaseName",
                                              L"sAutoFocusBeforePeriod",
                                              L"sAutoFocusBeforeCapture",
                                              L"uiLoopType",
                                              L"uiGroup",
                                              L"uiStimulationCount",
                                              L"bDurationPref"};
  EXPECT_EQ(MemberNames(timeLoop), expected);
  // A record-typed member is a full RKvExpAutoFocus with its 9 members and its template default,
  // dStep 1.0, rather than an empty placeholder.
  const CKvVariant& autoFocus = timeLoop.GetItem(L"sAutoFocusBeforePeriod");
  EXPECT_EQ(autoFocus.GetRunType(), CKvRunType("RKvExperiment.RKvExpAutoFocus"));
  EXPECT_EQ(autoFocus.GetItemCount(), 9);
  EXPECT_EQ(autoFocus.GetItem(L"dStep").GetDouble(), 1.0);

  const CKvVariant& large = Sample("RKvExperiment.RKvLIDesc");
  EXPECT_EQ(large.GetItem(L"uiOrder").GetRunType(), CKvRunType("kv_uint32"));
  // Defaults differ per member and keep their declared types: uiOrder holds the largest 32-bit
  // value, bStitch is a 32-bit integer despite its prefix, and bControlShutter reads as a bool.
  EXPECT_EQ(large.GetItem(L"uiOrder").GetUInt32(), 4294967295u);
  EXPECT_EQ(large.GetItem(L"dOverlap").GetDouble(), 15.0);
  EXPECT_EQ(large.GetItem(L"bStitch").GetRunType(), CKvRunType("kv_int32"));
  EXPECT_EQ(large.GetItem(L"bStitch").GetInt32(), 1);
  EXPECT_TRUE(large.GetItem(L"bControlShutter").GetBool());

  const CKvVariant& rect = Sample("RKvCameraSetting").GetItem(L"rcCamChipSrc");
  EXPECT_EQ(rect.GetRunType(), CKvRunType("RKvIRect"));
  EXPECT_EQ(MemberNames(rect), (std::vector<std::wstring>{L"left", L"top", L"right", L"bottom"}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rect.GetItemAt(i).GetInt32(), 0);

  const CKvVariant& probes = Sample("RKvExperiment").GetItem(L"aMeasProbesBase64");
  EXPECT_EQ(probes.GetRunType(), CKvRunType("CKvByteArray"));
  EXPECT_EQ(probes.GetByteArray().GetSize(), 0u);

  const CKvVariant& metadata = Sample("RKvPictureMetadata");
  EXPECT_TRUE(metadata.GetItem(L"bZPosAbsolute").GetBool());
  EXPECT_EQ(metadata.GetItem(L"ePictureYAxis").GetInt32(), 1);
  EXPECT_EQ(metadata.GetItem(L"sPicturePlanes").GetRunType(), CKvRunType("RKvPicturePlanes"));
  // The newest plane description defaults iChannelSeriesIndex to -1 and stores uiModalityMask in
  // 64 bits.
  EXPECT_EQ(Sample("RKvPicturePlaneDescV1_2").GetItem(L"iChannelSeriesIndex").GetInt32(), -1);
  EXPECT_EQ(Sample("RKvPicturePlaneDescV1_2").GetItem(L"uiModalityMask").GetRunType(),
            CKvRunType("kv_uint64"));
}

TEST(LibraryStartup, ASecondStartChangesNothing) {
  std::vector<CKvVariant> before;
  // push_back copies each sample before the repeated start-ups, so the later comparison is against
  // the earlier contents rather than the same objects.
  for (const Expected& t : kTemplates) before.push_back(Sample(t.name));
  const double* table = KV_GetAcosTable();
  ASSERT_NE(table, nullptr);
  EXPECT_DOUBLE_EQ(table[5000], 1.5707963267948966);

  InitLibraryAndRecordTemplates();
  InitLibraryAndRecordTemplates();
  EXPECT_EQ(KV_GetAcosTable(), table);  // not replaced (and nothing leaked)
  int index = 11;
  for (size_t i = 0; i < std::size(kTemplates); ++i, ++index) {
    EXPECT_EQ(CKvVariant::GetRunTypeIndex(CKvRunType(kTemplates[i].name), false), index);
    // operator== compares the current sample with the copy taken before; a re-registration that
    // altered defaults or member order would fail here.
    EXPECT_TRUE(Sample(kTemplates[i].name) == before[i]) << kTemplates[i].name;
  }
  // Unit names stay available after the repeats; the micrometre name begins with the micro sign
  // U+00B5.
  EXPECT_STREQ(KV_GetUnitName(KV_UNIT_UM), L"\u00b5m");
}

TEST(LibraryStartup, XmlReadsMissingMembersAsTheTemplateHasThem) {
  CKvSerializerXMLString xml;
  const char* document =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><variant version=\"1.0\">"
      "<z runtype=\"RKvExperiment.RKvExpZStackLoop\"><uiCount runtype=\"kv_uint32\" "
      "value=\"5\"/></z></variant>";
  CKvVariant z;
  // The length is the byte count of the UTF-8 text without the terminating zero; 0 means the
  // document was read.
  ASSERT_EQ(xml.VariantFromXMLUtf8(&z, document, static_cast<uint32_t>(std::strlen(document))), 0);
  EXPECT_EQ(z.GetItem(L"uiCount").GetUInt32(), 5u);
  // The document gives only uiCount, so dZStep comes from the RKvExpZStackLoop template with its
  // default of -1.0.
  EXPECT_EQ(z.GetItem(L"dZStep").GetDouble(), -1.0);
}
