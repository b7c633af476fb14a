/*
 * Checks the XML text that each KV_JP2 document function builds. Every document starts with the
 * kJP2GeneratedXmlComment line. The fixed-form documents are compared with literal golden strings.
 * The variant-based documents are compared with the serializer's own output for the same variant,
 * wrapped in the element the document uses. Any result that is meant to be well-formed is also
 * passed to xmllint.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/kv_string.h"
#include "base/serializer_xml.h"
#include "base/variant.h"
#include "jp2/nd_documents.h"
#include "metadata/event_record.h"
#include "metadata/experiment_codec.h"
#include "metadata/library_startup.h"
#include "support/exp_tree_builder.h"
#include "support/xml_document.h"

namespace {

// The comment line each document starts with; every expected text below is this prefix plus the
// body.
const std::string kComment = kJP2GeneratedXmlComment;

std::string Text(const CKvStringA& text) {
  // Built from the pointer and the length, so an embedded zero byte would not cut the text short.
  return std::string(text.GetString(), size_t(text.GetLength()));
}

// The serializer's element text of a tree inside its variant element, as the
// documents embed it (the declaration dropped).
std::string VariantPart(const CKvVariant& tree) {
  CKvSerializerXMLString serializer;
  CKvStringA element;
  serializer.VariantToXMLUtf8(element, &tree);
  // Wraps the serializer's element the way the documents do. A change in the serializer's output
  // therefore changes both sides of a comparison alike.
  return "<variant version=\"1.0\">" + Text(element) + "</variant>";
}

class NdDocuments : public ::testing::Test {
 protected:
  // Runs once, before any test of the suite builds a document.
  static void SetUpTestSuite() { InitLibraryAndRecordTemplates(); }

  // Every document but the per-frame custom-data form is well-formed XML.
  static void ExpectWellFormed(const std::string& document) {
    const int lint = kvtest::Xmllint(document);
    // A negative result means the tool could not be run, and the test is then marked skipped
    // instead of failed. Otherwise an exit status of 0 means well-formed.
    if (lint < 0) GTEST_SKIP() << "xmllint is not installed";
    EXPECT_EQ(lint, 0) << document;
  }
};

TEST_F(NdDocuments, DocumentsBeginWithOneLineOfXmlComment) {
  EXPECT_EQ(kComment.substr(0, 4), "<!--");
  // The comment line ends with "-->" and then CRLF, which is 5 characters.
  EXPECT_EQ(kComment.substr(kComment.size() - 5), "-->\r\n");
  EXPECT_EQ(kComment.find("http"), std::string::npos);
  EXPECT_EQ(kComment.find("www"), std::string::npos);
}

TEST_F(NdDocuments, GoldenTextsOfTheFixedDocuments) {
  CKvStringA out;
  struct Golden {
    const char* kind;
    std::string built;
    std::string expected;
  };
  std::vector<Golden> goldens;

  // 12 significant bits and 4 virtual components. The second call shows that with 0 components the
  // VirtualComponents element is left out.
  KV_JP2AdvancedAttributesDocument(out, nullptr, 12, 4);
  goldens.push_back(
      {"AdvancedImageAttributes", Text(out),
       kComment + "<AdvancedImageAttributes><variant version=\"1.0\"><no_name "
                  "runtype=\"CKvListVariant\"><SignificantBits runtype=\"kv_uint32\" value=\"12\"/>"
                  "<VirtualComponents runtype=\"kv_uint32\" value=\"4\"/></no_name></variant>"
                  "</AdvancedImageAttributes>\r\n"});
  KV_JP2AdvancedAttributesDocument(out, nullptr, 8, 0);
  goldens.push_back({"AdvancedImageAttributes without components", Text(out),
                     kComment + "<AdvancedImageAttributes><variant version=\"1.0\"><no_name "
                                "runtype=\"CKvListVariant\"><SignificantBits runtype=\"kv_uint32\" "
                                "value=\"8\"/></no_name></variant></AdvancedImageAttributes>\r\n"});

  // Only dCalibration and dAspect are set. The golden has 0.5 in Calibration_11, 1.000000 in
  // Calibration_22 and 0 in both off-diagonal entries, all printed with six decimals.
  SKvJP2CalibrationRecord calibration;
  calibration.dCalibration = 0.5;
  calibration.dAspect = 2.0;
  KV_JP2CalibrationDocument(out, calibration);
  goldens.push_back(
      {"Calibration", Text(out),
       kComment +
           "<Calibration _DOCTYPE=\"CalibrationDocument\" _VERSION=\"1.000000\"><CalibrationValues "
           "Calibration_11=\"0.500000\" Calibration_12=\"0\" Calibration_21=\"0\" "
           "Calibration_22=\"1.000000\"/></Calibration>\r\n"});

  // In this form the doubles are written in their shortest form ("0.25", "2"). The sequence index
  // becomes _SEQUENCE_INDEX. The quotes in the objective are written as character references.
  calibration.bValid = true;
  calibration.dCalibration = 0.25;
  calibration.sObjective = L"Objective 60x \"oil\"";
  KV_JP2CalibrationSeqDocument(out, 2, calibration, nullptr);
  goldens.push_back(
      {"CalibrationSeq", Text(out),
       kComment +
           "<CalibrationSeq _SEQUENCE_INDEX=\"2\"><variant version=\"1.0\"><no_name "
           "runtype=\"CKvListVariant\"><dCalibration runtype=\"double\" value=\"0.25\"/>"
           "<dAspect runtype=\"double\" value=\"2\"/><bValid runtype=\"bool\" value=\"true\"/>"
           "<sObjective runtype=\"CKvStringW\" value=\"Objective 60x &#x0022;oil&#x0022;\"/>"
           "</no_name></variant></CalibrationSeq>\r\n"});
  // An invalid calibration is written as 0 with aspect 1, whatever it holds.
  calibration.bValid = false;
  // With bValid false, the 0.3 is written as 0 and the aspect as 1.
  calibration.dCalibration = 0.3;
  calibration.sObjective = L"";
  KV_JP2CalibrationSeqDocument(out, 0, calibration, nullptr);
  goldens.push_back(
      {"CalibrationSeq invalid", Text(out),
       kComment +
           "<CalibrationSeq _SEQUENCE_INDEX=\"0\"><variant version=\"1.0\"><no_name "
           "runtype=\"CKvListVariant\"><dCalibration runtype=\"double\" value=\"0\"/>"
           "<dAspect runtype=\"double\" value=\"1\"/><bValid runtype=\"bool\" value=\"false\"/>"
           "<sObjective runtype=\"CKvStringW\" value=\"\"/></no_name></variant>"
           "</CalibrationSeq>\r\n"});

  // Three of the fields are set, and the document still lists 14 TextInfoItems with indices 0 to
  // 13. sImageID is at 0, sAuthor at 4 and sOptics at 13, and the rest are empty. Quote, newline,
  // ampersand and less-than become references, while '>' and '%' stay as they are and non-ASCII
  // text is written as UTF-8.
  SKvJP2TextInfoRecord info;
  info.info.sImageID = L"a\"b\nc";
  info.info.sAuthor = L"M\u00fcller & Co <x>";
  info.info.sOptics = L"100%";
  KV_JP2TextInfoDocument(out, nullptr, info);
  std::string items;
  for (int i = 0; i < 14; ++i) {
    const char* text = i == 0    ? "a&#x0022;b&#x000a;c"
                       : i == 4  ? "M\xc3\xbcller &#x0026; Co &#x003C;x>"
                       : i == 13 ? "100%"
                                 : "";
    items +=
        std::string("<TextInfoItem Text=\"") + text + "\" Index=\"" + std::to_string(i) + "\"/>";
  }
  goldens.push_back({"TextInfo", Text(out),
                     kComment +
                         "<TextInfo Count=\"14\" _DOCTYPE=\"TextInfoDocument\" "
                         "_VERSION=\"1.000000\">" +
                         items + "</TextInfo>\r\n"});

  SKvJP2ReportObjectsRecord report;
  // The report text is copied in as UTF-8 without escaping and without a closing CRLF. The
  // sequence form wraps it in a ReportObjectsSeq element that carries the index.
  report.xml = L"<ReportObjects version=\"2\"><Object id=\"1\">\u00b5m</Object></ReportObjects>";
  KV_JP2ReportObjectsDocument(out, nullptr, report);
  const std::string reportText =
      "<ReportObjects version=\"2\"><Object id=\"1\">\xc2\xb5m</Object></ReportObjects>";
  goldens.push_back({"ReportObjects", Text(out), kComment + reportText});
  KV_JP2ReportObjectsSeqDocument(out, 4, report, nullptr);
  goldens.push_back(
      {"ReportObjectsSeq", Text(out),
       kComment + "<ReportObjectsSeq _SEQUENCE_INDEX=\"4\">" + reportText + "</ReportObjectsSeq>"});

  // The element of a custom-data document is named from the name argument, and the variant keeps
  // its own name inside.
  const CKvVariant stage(1.5, CKvStringW(L"Stage"));
  KV_JP2CustomDataVarDocument(out, nullptr, L"Stage", stage);
  goldens.push_back({"custom-data variant", Text(out),
                     kComment +
                         "<Stage><variant version=\"1.0\"><Stage runtype=\"double\" value=\"1.5\"/>"
                         "</variant></Stage>"});

  for (const Golden& g : goldens) {
    SCOPED_TRACE(g.kind);
    EXPECT_EQ(g.built, g.expected);
    ExpectWellFormed(g.built);
  }
}

TEST_F(NdDocuments, PerFrameCustomDataCarriesTheFrameInItsStartTagOnly) {
  CKvStringA out;
  // The frame number is a bare token in the start tag, as in "<Stage 7>", while the end tag is
  // plain. That text is not well-formed, so xmllint is not run on it.
  KV_JP2CustomDataVarSeqDocument(out, nullptr, L"Stage", 7, CKvVariant(1.5, CKvStringW(L"x")));
  EXPECT_EQ(Text(out), kComment +
                           "<Stage 7><variant version=\"1.0\"><x runtype=\"double\" value=\"1.5\"/>"
                           "</variant></Stage>");
  // A name that is no element name is repaired as a variant name.
  KV_JP2CustomDataVarDocument(out, nullptr, L"a b<c", CKvVariant(true, CKvStringW(L"v")));
  // Both the space and the '<' become underscores, so "a b<c" gives "a_b_c". 7 is the length of
  // "<a_b_c>" and 8 the length of "</a_b_c>".
  EXPECT_EQ(Text(out).substr(kComment.size(), 7), "<a_b_c>");
  EXPECT_EQ(Text(out).substr(Text(out).size() - 8), "</a_b_c>");
}

TEST_F(NdDocuments, VariantDocumentsEmbedTheSerializersTree) {
  CKvStringA out;

  SKvJP2MetadataSeqRecord frame;
  frame.picture.dTimeAbsolute = 123456.5;
  frame.picture.dCalibration = 0.125;
  frame.picture.wsObjectiveName = L"20x <dry>";
  // The expected body is the same picture record turned into a variant by
  // KV_VariantFromPictureMetadata.
  KV_JP2MetadataSeqDocument(out, 3, &frame, nullptr);
  CKvVariant picture;
  picture.EnableTypeChange(true);
  ASSERT_EQ(KV_VariantFromPictureMetadata(&picture, &frame.picture), 0);
  EXPECT_EQ(Text(out), kComment + "<MetadataSeq _SEQUENCE_INDEX=\"3\">" + VariantPart(picture) +
                           "</MetadataSeq>");
  ExpectWellFormed(Text(out));
  // With no record the MetadataSeq element is left empty.
  KV_JP2MetadataSeqDocument(out, 9, nullptr, nullptr);
  EXPECT_EQ(Text(out), kComment + "<MetadataSeq _SEQUENCE_INDEX=\"9\"></MetadataSeq>");

  // A two-level experiment tree, with a z-stack level inside a time level, used for the next two
  // documents.
  kvtest::ExpPtr tree = kvtest::Tree(kvtest::Lvl(KV_EXP_TIME, 3, {kvtest::Lvl(KV_EXP_ZSTACK, 5)}));
  SKvJP2ExperimentRecord experiment;
  experiment.value.EnableTypeChange(true);
  CKvVariant* loops = experiment.value.AddItem(CKvVariant());
  loops->EnableTypeChange(true);
  ASSERT_EQ(KV_VariantFromExperiment(loops, tree.get()), 0);
  // The loops item is named vMetadata before the document is built, and the whole experiment.value
  // is embedded.
  loops->SetName(CKvStringW(L"vMetadata"));
  KV_JP2MetadataV12Document(out, nullptr, experiment);
  EXPECT_EQ(Text(out), kComment + "<Metadata_V1.2 version=\"1.0\">" +
                           VariantPart(experiment.value) + "</Metadata_V1.2>");
  ExpectWellFormed(Text(out));

  SKvJP2TwoVariantRecord levels;
  levels.data.EnableTypeChange(true);
  CKvVariant* level = levels.data.AddItem(CKvVariant());
  level->EnableTypeChange(true);
  ASSERT_EQ(KV_VariantFromExperimentLevel(level, tree.get()), 0);
  KV_JP2MetadataDocument(out, nullptr, levels);
  EXPECT_EQ(Text(out),
            kComment + "<Metadata version=\"1.0\">" + VariantPart(levels.data) + "</Metadata>");
  ExpectWellFormed(Text(out));

  SKvJP2TwoVariantRecord events;
  SKvExperimentRecord record;
  events.data.EnableTypeChange(true);
  // A default-constructed event record is enough to check how the document wraps the variant.
  ASSERT_EQ(KV_ExperimentRecordToVariant(events.data, record), 0);
  KV_JP2EventsDocument(out, nullptr, events);
  EXPECT_EQ(Text(out),
            kComment + "<Events version=\"1.0\">" + VariantPart(events.data) + "</Events>");
  ExpectWellFormed(Text(out));
}

TEST_F(NdDocuments, TextsThatCannotBeEncoded) {
  // 0x110000 is above the highest Unicode code point, so no UTF-8 form exists for it.
  const wchar_t bad[] = {L'a', wchar_t(0x110000), L'b', 0};
  CKvStringA out;
  // Attribute values are escaped first, which replaces what XML cannot hold.
  SKvJP2TextInfoRecord info;
  info.info.sImageID = bad;
  info.info.sType = L"ok";
  KV_JP2TextInfoDocument(out, nullptr, info);
  // Only the bad character is replaced; the 'a' and 'b' around it are kept.
  EXPECT_NE(Text(out).find("<TextInfoItem Text=\"a\xef\xbf\xbd"
                           "b\" Index=\"0\"/>"),
            std::string::npos);
  // The other items are unaffected, and sType appears at index 1.
  EXPECT_NE(Text(out).find("<TextInfoItem Text=\"ok\" Index=\"1\"/>"), std::string::npos);
  KV_JP2CustomDataVarDocument(out, nullptr, L"Name", CKvVariant(CKvStringW(bad), L"Name"));
  EXPECT_NE(Text(out).find("value=\"a\xef\xbf\xbd"
                           "b\""),
            std::string::npos)
      << Text(out);
  // The caller's report-objects text is not escaped: it is left out whole.
  SKvJP2ReportObjectsRecord report;
  report.xml = bad;
  KV_JP2ReportObjectsDocument(out, nullptr, report);
  // The whole report text is dropped, so only the comment line is left.
  EXPECT_EQ(Text(out), kComment);
  KV_JP2ReportObjectsSeqDocument(out, 1, report, nullptr);
  EXPECT_EQ(Text(out), kComment);
}

}  // namespace
