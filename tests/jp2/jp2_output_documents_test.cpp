// What the written metadata boxes carry, read back at the document level:
// the experiment, the picture metadata, the events and the custom data come
// out of their boxes as they went in. (Reading whole files back through the
// input file comes with the reader.)

#include <gtest/gtest.h>

#include <string>

#include "base/result_codes.h"
#include "jp2/image_format_jp2.h"
#include "jp2/jp2_box_types.h"
#include "jp2/nd_document_parsers.h"
#include "jp2/nd_documents.h"
#include "metadata/event_record.h"
#include "metadata/experiment_codec.h"
#include "metadata/experiment_navigation.h"
#include "metadata/library_startup.h"
#include "metadata/picture_metadata.h"
#include "support/exp_tree_builder.h"
#include "support/jp2_writer_probe.h"
#include "support/xml_document.h"

namespace {

using kvtest::NewWriter;
using kvtest::TopBox;

// The 'xml ' boxes whose document has this root, in file order.
std::vector<std::string> Documents(const std::vector<TopBox>& boxes, const std::string& root) {
  std::vector<std::string> found;
  // The root is compared right after the document's opening declaration, and every root passed in
  // ends in a space or '>', so "<Metadata " does not match a "<Metadata_V1.2 " document and
  // "<Stage>" does not match "<Stage 4>".
  for (const TopBox& box : boxes)
    if (box.type == j2_xml_box &&
        box.contents.compare(kvtest::DocumentStart().size(), root.size(), root) == 0)
      found.push_back(box.contents);
  return found;
}

// The variant a document embeds.
CKvVariant Embedded(const std::string& document) {
  // The tree spans from the first "<variant" to the last "</variant>"; end + 10 adds the ten
  // characters of the closing tag, so the substring passed to FromXmlDocument is whole.
  const size_t start = document.find("<variant");
  const size_t end = document.rfind("</variant>");
  CKvVariant tree;
  tree.EnableTypeChange(true);
  EXPECT_TRUE(start != std::string::npos && end != std::string::npos) << document;
  // With either tag missing, the expectation above fails and an empty tree comes back, so the
  // caller's lookups fail instead of reading out of range.
  if (start == std::string::npos || end == std::string::npos) return tree;
  EXPECT_EQ(kvtest::FromXmlDocument(document.substr(start, end + 10 - start), tree), 0);
  return tree;
}

class Jp2WriterDocuments : public ::testing::Test {
 protected:
  // Runs once for the suite, before any test writes, so the library and its record templates are
  // ready for every writer.
  static void SetUpTestSuite() { InitLibraryAndRecordTemplates(); }
  CKvImageFormatND nd;

  // A one-frame in-memory file written with what set() gives the writer.
  template <class Set>
  std::vector<TopBox> Write(Set set) {
    // The array is emptied on each call because the loop in the first test writes again and again
    // into this one member; the boxes read back then belong to this write alone.
    memory.Free();
    auto writer = NewWriter(&nd, &memory);
    // Six by four pixels, one component of 8 bits, enough for one frame to give the file a
    // code-stream.
    SKvImageAttributes a = kvtest::FrameAttributes(6, 4, 1, 8);
    EXPECT_EQ(writer->SetImageAttributes(&a), KV_OK);
    set(*writer);
    const std::vector<uint8_t> frame = kvtest::TestFrame(a, 0);
    EXPECT_EQ(writer->FlushData(0, frame.data()), KV_OK);
    EXPECT_EQ(writer->Finalize(), KV_OK);
    return kvtest::ReadTopBoxes(memory);
  }
  CKvByteArray memory;
};

TEST_F(Jp2WriterDocuments, ExperimentsComeBackFromTheirBoxes) {
  using kvtest::Lvl;
  // A null tree means the writer gets no SetExperiment call at all.
  struct Case {
    const char* name;
    SKvExperiment* tree;
  } cases[] = {
      {"none", nullptr},
      {"T", Lvl(KV_EXP_TIME, 5)},
      {"Z", Lvl(KV_EXP_ZSTACK, 7)},
      {"T x Z x XY", Lvl(KV_EXP_TIME, 3, {Lvl(KV_EXP_ZSTACK, 4, {Lvl(KV_EXP_XY_POS, 2)})})},
      {"spectral", kvtest::Channels({L"DAPI", L"FITC", L"TRITC"})},
      {"branching XY", Lvl(KV_EXP_XY_POS, 2, {Lvl(KV_EXP_TIME, 3), Lvl(KV_EXP_ZSTACK, 2)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvtest::ExpPtr tree = c.tree != nullptr ? kvtest::Tree(c.tree) : nullptr;
    const std::vector<TopBox> boxes = Write([&](CKvJP2OutputFile& w) {
      if (tree) {
        EXPECT_EQ(w.SetExperiment(tree.get()), KV_OK);
      }
    });
    // Both queries run for every case; the trailing space keeps the whole-experiment document
    // apart from the level-by-level one.
    const std::vector<std::string> v12 = Documents(boxes, "<Metadata_V1.2 ");
    const std::vector<std::string> levels = Documents(boxes, "<Metadata ");
    if (!tree) {
      // Without an experiment, neither experiment document may appear.
      EXPECT_TRUE(v12.empty() && levels.empty());
      continue;
    }
    ASSERT_EQ(v12.size(), 1u);
    const CKvVariant record = Embedded(v12[0]);
    const CKvVariant* loops = record.FindItem(L"vMetadata");
    ASSERT_NE(loops, nullptr);
    // The record carries a vUnknownData item beside the loops.
    EXPECT_NE(record.FindItem(L"vUnknownData"), nullptr);
    kvtest::ExpPtr back = kvtest::NewLevel();
    ASSERT_EQ(KV_ExperimentFromVariant(back.get(), loops), KV_OK);
    kvtest::ExpectTreesEqual(*tree, *back, kvtest::ExpForm::Variant);

    // A single branch is also written level by level.
    if (!KV_ExpIsSingleBranch(tree.get())) {
      EXPECT_TRUE(levels.empty());
      continue;
    }
    ASSERT_EQ(levels.size(), 1u);
    const CKvVariant list = Embedded(levels[0]);
    uint32_t depth = 0;
    // The walk follows child 0 until KV_ExpNextLevel gives null, and list item i must hold level
    // i; for "T x Z x XY" depth runs 0, 1, 2, so the list must hold exactly three items.
    for (const SKvExperiment* l = tree.get(); l != nullptr; l = KV_ExpNextLevel(l, 0)) {
      ASSERT_LT(int(depth), list.GetItemCount());
      SKvExperiment* level = nullptr;
      ASSERT_EQ(KV_ExpCreate(&level), KV_OK);
      // The owning pointer frees the level even when an assertion below returns early.
      kvtest::ExpPtr owned(level);
      EXPECT_EQ(KV_ExperimentLevelFromVariant(level, &list.GetItemAt(int(depth))), KV_OK);
      EXPECT_EQ(level->eType, l->eType);
      ++depth;
    }
    // No extra levels may follow the last one in the list.
    EXPECT_EQ(int(depth), list.GetItemCount());
  }
}

TEST_F(Jp2WriterDocuments, PictureMetadataEventsAndCustomDataComeBack) {
  SKvPictureMetadata picture;
  picture.Reset();
  // This absolute time is overwritten by SetAcqTime(999.0) below, and the read-back expects 999.0.
  picture.dTimeAbsolute = 123456.75;
  picture.dCalibration = 0.125;
  picture.dAspect = 1.5;
  picture.bCalibrated = true;
  picture.wsObjectiveName = L"Objective \u03bb 60x";
  picture.dZPos = -12.5;
  SKvExperimentRecord events;
  SKvExperimentEvent event;
  event.dTime = 77.0;
  event.eMeaning = 7;
  events.AddEvent(event);
  CKvVariant value =
      CKvVariant::MakeList(CKvStringW(L"Stage"), CKvVariant(1.5, CKvStringW(L"x")),
                           CKvVariant(CKvStringW(L"a<b"), CKvStringW(L"label")), CKvVariant());
  const std::vector<TopBox> boxes = Write([&](CKvJP2OutputFile& w) {
    EXPECT_EQ(w.SetPictureMetadata(0, &picture, 0), KV_OK);
    EXPECT_EQ(w.SetAcqTime(999.0), KV_OK);
    EXPECT_EQ(w.SetEvents(&events), KV_OK);
    EXPECT_EQ(w.SetCustomDataVar(L"Stage", &value), KV_OK);
    // The sequence form with index 4 gives a second document whose root is "<Stage 4>", checked at
    // the end.
    EXPECT_EQ(w.SetCustomDataVarSeq(L"Stage", 4, &value), KV_OK);
  });

  // One frame was written, so there is exactly one per-frame metadata document.
  const std::vector<std::string> frames = Documents(boxes, "<MetadataSeq ");
  ASSERT_EQ(frames.size(), 1u);
  CKvByteArray text(frames[0].data(), frames[0].size(), 1024);
  CKvVariant parsed;
  ASSERT_EQ(ParseMetadataSeqDocument(text, &parsed), KV_OK);
  SKvPictureMetadata back;
  ASSERT_EQ(KV_PictureMetadataFromVariant(&back, &parsed), KV_OK);
  EXPECT_EQ(back.dTimeAbsolute, 999.0);  // the acquisition time set later
  EXPECT_EQ(back.dCalibration, 0.125);
  EXPECT_EQ(back.dAspect, 1.5);
  EXPECT_TRUE(back.bCalibrated);
  EXPECT_EQ(back.wsObjectiveName, picture.wsObjectiveName);
  EXPECT_EQ(back.dZPos, -12.5);

  // The calibration is written both per frame and as a whole document; each is parsed by its own
  // parser.
  const std::vector<std::string> calibrations = Documents(boxes, "<CalibrationSeq ");
  ASSERT_EQ(calibrations.size(), 1u);
  SKvJP2CalibrationRecord calibration;
  ASSERT_EQ(ParseCalibrationSeqDocument(
                CKvByteArray(calibrations[0].data(), calibrations[0].size(), 1024), &calibration),
            KV_OK);
  EXPECT_EQ(calibration.dCalibration, 0.125);
  EXPECT_EQ(calibration.dAspect, 1.5);
  EXPECT_TRUE(calibration.bValid);
  EXPECT_EQ(calibration.sObjective, picture.wsObjectiveName);
  const std::vector<std::string> whole = Documents(boxes, "<Calibration ");
  ASSERT_EQ(whole.size(), 1u);
  SKvJP2CalibrationRecord fromWhole;
  // The whole-calibration parser takes the text from its root element on, so the declaration
  // prefix is cut off first.
  const std::string root = whole[0].substr(kvtest::DocumentStart().size());
  ASSERT_EQ(ParseCalibrationDocument(root.data(), uint32_t(root.size()), &fromWhole), KV_OK);
  EXPECT_EQ(fromWhole.dCalibration, 0.125);
  EXPECT_EQ(fromWhole.dAspect, 1.5);

  const std::vector<std::string> eventDocuments = Documents(boxes, "<Events ");
  ASSERT_EQ(eventDocuments.size(), 1u);
  SKvExperimentRecord eventsBack;
  ASSERT_EQ(KV_ExperimentRecordFromVariant(eventsBack, Embedded(eventDocuments[0])), KV_OK);
  ASSERT_EQ(eventsBack.uiCount, 1u);
  EXPECT_EQ(eventsBack.pEvents[0].dTime, 77.0);
  EXPECT_EQ(eventsBack.pEvents[0].eMeaning, 7u);

  // "<Stage>" with its '>' picks out only the plain custom-data document, not the indexed one.
  const std::vector<std::string> stage = Documents(boxes, "<Stage>");
  ASSERT_EQ(stage.size(), 1u);
  const CKvVariant stageBack = Embedded(stage[0]);
  EXPECT_EQ(stageBack.GetItem(L"x").GetDouble(), 1.5);
  EXPECT_EQ(stageBack.GetItem(L"label").GetString(), CKvStringW(L"a<b"));
  ASSERT_EQ(Documents(boxes, "<Stage 4>").size(), 1u);
}

}  // namespace
