/*
 * Tests of the setters of the JP2 output writer, run through a probe writer whose members the
 * tests read directly. Each test makes a fresh writer on the fixture's target path, calls setters,
 * and checks both the stored members and the records appended to the journal at the path plus
 * ".endmeta". Refused calls are expected to leave the members, the untouched flag and the journal
 * as they were. Finalize, the journal left behind and an unwritable journal are checked for the
 * cases where no file, or only a stale journal, should remain.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "base/result_codes.h"
#include "base/variant.h"
#include "jp2/image_format_jp2.h"
#include "jp2/nd_documents.h"
#include "metadata/event_record.h"
#include "metadata/experiment.h"
#include "metadata/library_startup.h"
#include "metadata/picture_metadata.h"
#include "nd2/file_io.h"
#include "support/chunk_file_builder.h"
#include "support/exp_tree_builder.h"
#include "support/jp2_writer_probe.h"
#include "support/test_paths.h"
#include "support/xml_document.h"

namespace {

using kvtest::JournalRecords;
using kvtest::NewWriter;
using kvtest::Text;

class Jp2WriterSetters : public kvtest::Jp2WriterTest {};

// Only an nd writer given a non-empty path journals; a jp2 writer, an in-memory writer and an
// empty-path writer each accept a setter without making any journal file.
TEST_F(Jp2WriterSetters, OnlyNdWritersOnAPathJournal) {
  auto ndWriter = NewWriter(&nd, CKvStringW(Path().c_str()));
  EXPECT_TRUE(ndWriter->m_bJournal);
  EXPECT_EQ(ndWriter->m_sJournalPath, CKvStringW((Path() + L".endmeta").c_str()));
  EXPECT_FALSE(Exists(journal));  // nothing touches the disk before a setter
  // A fresh path writer reports no frames yet, which the in-memory writer's count below is
  // compared with.
  EXPECT_EQ(ndWriter->m_attributes.uiSequenceCount, 0u);

  auto plain = NewWriter(&jp2, CKvStringW((Path() + L".jp2").c_str()));
  CKvByteArray memory;
  auto inMemory = NewWriter(&nd, &memory);
  auto empty = NewWriter(&nd, CKvStringW());
  SKvImageTextInfo info;
  info.sAuthor = L"me";
  for (kvtest::ProbeWriter* w : {plain.get(), inMemory.get(), empty.get()}) {
    EXPECT_FALSE(w->m_bJournal);
    EXPECT_EQ(w->SetTextInfo(&info), KV_OK);
  }
  // A text-info setter alone brings the in-memory writer's sequence count from 0 to 1.
  EXPECT_EQ(inMemory->m_attributes.uiSequenceCount, 1u);
  // Neither the ".jp2" path's journal nor a bare ".endmeta" for the empty path may appear.
  EXPECT_FALSE(Exists(target + ".jp2.endmeta"));
  EXPECT_FALSE(Exists(dir.file(".endmeta")));
}

// One significant bit is refused; the writer stays untouched, so Finalize succeeds without
// creating the target.
TEST_F(Jp2WriterSetters, ImageAttributesAreNormalisedAndJournalled) {
  auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
  SKvImageAttributes bilevel = kvtest::FrameAttributes(100, 50, 1, 8);
  bilevel.uiBpcSignificant = 1;
  EXPECT_EQ(writer->SetImageAttributes(&bilevel), KV_ERR_INVALID_DATA);
  EXPECT_TRUE(writer->m_bUntouched);
  EXPECT_EQ(writer->Finalize(), KV_OK);
  EXPECT_FALSE(Exists(target));

  // Four 12-bit components are stored as one 16-bit component: 100 pixels at 2 bytes give 200
  // width bytes, tiles default to the whole 100×50 frame, and the four components are kept apart.
  SKvImageAttributes four = kvtest::FrameAttributes(100, 50, 4, 12);
  ASSERT_EQ(writer->SetImageAttributes(&four), KV_OK);
  const SKvImageAttributes& stored = writer->m_attributes;
  EXPECT_EQ(stored.uiComp, 1u);
  EXPECT_EQ(stored.uiBpcInMemory, 16u);
  EXPECT_EQ(stored.uiWidthBytes, 200u);
  EXPECT_EQ(stored.uiTileWidth, 100u);
  EXPECT_EQ(stored.uiTileHeight, 50u);
  EXPECT_EQ(writer->m_uiVirtualComponents, 4u);

  // Rows whose length does not fit the attributes' 32-bit field are refused.
  SKvImageAttributes wide = kvtest::FrameAttributes(0x80000000u, 2, 3, 16);
  // 0x80000000 pixels × 3 components × 2 bytes is 0x300000000, past 32 bits, so the call is
  // refused and the stored width stays 100.
  EXPECT_EQ(writer->SetImageAttributes(&wide), KV_ERR_INVALID_DATA);
  EXPECT_EQ(stored.uiWidth, 100u);

  // A later accepted call replaces the stored attributes: 30 pixels × 3 bytes give 90 width bytes,
  // and the tile width follows the new width.
  SKvImageAttributes rgb = kvtest::FrameAttributes(30, 20, 3, 8);
  ASSERT_EQ(writer->SetImageAttributes(&rgb), KV_OK);
  EXPECT_EQ(stored.uiComp, 3u);
  EXPECT_EQ(stored.uiTileWidth, 30u);
  EXPECT_EQ(stored.uiWidthBytes, 90u);

  // Only the two accepted calls are journalled, in call order, as documents of bit depth and
  // component count: 12 bits with 4, then 8 bits with 3.
  CKvStringA first, second;
  KV_JP2AdvancedAttributesDocument(first, nullptr, 12, 4);
  KV_JP2AdvancedAttributesDocument(second, nullptr, 8, 3);
  EXPECT_EQ(JournalRecords(journal), (std::vector<std::string>{Text(first), Text(second)}));
}

// Setting frame 2 first grows both per-frame lists to three entries, frames 0 and 1 left empty or
// null.
TEST_F(Jp2WriterSetters, PerFrameRecordsGrowAndJournalInCallOrder) {
  auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
  SKvPictureMetadata picture;
  picture.Reset();
  picture.dCalibration = 0.5;
  picture.dAspect = 1.0;
  picture.bCalibrated = true;
  picture.wsObjectiveName = L"10x";
  picture.dTimeAbsolute = 1000.0;
  ASSERT_EQ(writer->SetPictureMetadata(2, &picture, 0), KV_OK);
  ASSERT_EQ(writer->m_calibrations.size(), 3u);
  EXPECT_EQ(writer->m_calibrations[0].uiState, uint32_t(KV_JP2_DOC_EMPTY));
  EXPECT_EQ(writer->m_calibrations[1].uiState, uint32_t(KV_JP2_DOC_EMPTY));
  EXPECT_EQ(writer->m_calibrations[2].uiState, uint32_t(KV_JP2_DOC_VALUES));
  EXPECT_EQ(writer->m_calibrations[2].sObjective, CKvStringW(L"10x"));
  ASSERT_EQ(writer->m_pictureMetadata.size(), 3u);
  EXPECT_FALSE(writer->m_pictureMetadata[0]);
  EXPECT_FALSE(writer->m_pictureMetadata[1]);
  EXPECT_EQ(writer->m_pictureMetadata[2]->picture.dTimeAbsolute, 1000.0);

  CKvStringA calibration, metadata;
  // The calibration record is journalled before the metadata record of the same call, and both
  // match documents built from the stored values.
  KV_JP2CalibrationSeqDocument(calibration, 2, writer->m_calibrations[2], nullptr);
  KV_JP2MetadataSeqDocument(metadata, 2, writer->m_pictureMetadata[2].get(), nullptr);
  EXPECT_EQ(JournalRecords(journal), (std::vector<std::string>{Text(calibration), Text(metadata)}));

  // Each record ends with exactly one zero byte.
  uint64_t size = 0;
  // Two records, so the file is their lengths plus two terminators.
  ASSERT_EQ(KV_GetFileSizeByPath(kvtest::Wide(journal).c_str(), &size), KV_OK);
  EXPECT_EQ(size, uint64_t(calibration.GetLength() + metadata.GetLength() + 2));

  // Setting the text info twice journals it twice.
  SKvImageTextInfo info;
  info.sAuthor = L"first";
  writer->SetTextInfo(&info);
  info.sAuthor = L"second";
  writer->SetTextInfo(&info);
  // The text info is journalled after the two earlier records; the fourth record carries the later
  // author.
  EXPECT_EQ(JournalRecords(journal).size(), 4u);
  EXPECT_NE(JournalRecords(journal)[3].find("Text=\"second\""), std::string::npos);
}

// SetAcqTime fills frame 0's picture with the time and with the calibration set just before it.
TEST_F(Jp2WriterSetters, AcquisitionTimeTakesFrameZerosCalibration) {
  auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
  ASSERT_EQ(writer->SetCalibration(0, true, CKvStringW(L"40x"), 0.25, 2.0), KV_OK);
  ASSERT_EQ(writer->SetAcqTime(5000.0), KV_OK);
  ASSERT_EQ(writer->m_pictureMetadata.size(), 1u);
  const SKvPictureMetadata& picture = writer->m_pictureMetadata[0]->picture;
  EXPECT_EQ(picture.dTimeAbsolute, 5000.0);
  EXPECT_EQ(picture.dCalibration, 0.25);
  EXPECT_EQ(picture.dAspect, 2.0);
  EXPECT_TRUE(picture.bCalibrated);
  EXPECT_EQ(picture.wsObjectiveName, CKvStringW(L"40x"));
  // A later picture metadata of frame 0 replaces the whole picture.
  SKvPictureMetadata other;
  other.Reset();
  other.dTimeAbsolute = 7.0;
  writer->SetPictureMetadata(0, &other, 0);
  EXPECT_EQ(writer->m_pictureMetadata[0]->picture.dTimeAbsolute, 7.0);
  // The replacing picture was Reset with no calibration, so frame 0's calibration turns invalid.
  EXPECT_FALSE(writer->m_calibrations[0].bValid);
  const std::vector<std::string> records = JournalRecords(journal);
  ASSERT_EQ(records.size(), 4u);  // CalibrationSeq, MetadataSeq, CalibrationSeq, MetadataSeq
  // The second record is the metadata of frame 0 written by SetAcqTime.
  EXPECT_NE(records[1].find("<MetadataSeq _SEQUENCE_INDEX=\"0\">"), std::string::npos);
}

// A branching tree journals one document and leaves the level list empty, keeping metadata and
// unknown data inside the experiment value; a linear chain journals two more documents and fills
// three levels.
TEST_F(Jp2WriterSetters, ExperimentsJournalOneOrTwoDocuments) {
  auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
  kvtest::ExpPtr branching = kvtest::Tree(
      kvtest::Lvl(KV_EXP_XY_POS, 2, {kvtest::Lvl(KV_EXP_TIME, 3), kvtest::Lvl(KV_EXP_ZSTACK, 4)}));
  ASSERT_EQ(writer->SetExperiment(branching.get()), KV_OK);
  EXPECT_EQ(JournalRecords(journal).size(), 1u);
  EXPECT_EQ(writer->m_metadata.uiState, uint32_t(KV_JP2_DOC_EMPTY));
  EXPECT_NE(writer->m_experiment.value.FindItem(L"vMetadata"), nullptr);
  EXPECT_NE(writer->m_experiment.value.FindItem(L"vUnknownData"), nullptr);

  kvtest::ExpPtr single = kvtest::Tree(kvtest::Lvl(
      KV_EXP_TIME, 3, {kvtest::Lvl(KV_EXP_XY_POS, 2, {kvtest::Lvl(KV_EXP_ZSTACK, 5)})}));
  ASSERT_EQ(writer->SetExperiment(single.get()), KV_OK);
  const std::vector<std::string> records = JournalRecords(journal);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_NE(records[1].find("<Metadata_V1.2 version=\"1.0\">"), std::string::npos);
  EXPECT_NE(records[2].find("<Metadata version=\"1.0\">"), std::string::npos);
  EXPECT_EQ(writer->m_metadata.data.GetItemCount(), 3);
  EXPECT_EQ(writer->m_metadata.uiState, uint32_t(KV_JP2_DOC_VALUES));
}

// A setter that fails stores nothing: an experiment too deep to encode, or
// one whose document would nest deeper than its readers read (levels nested
// in NE periods nest five deep each, unknown data as deep as it is), leaves
// the one set before, and its documents, as they were.
TEST_F(Jp2WriterSetters, AnExperimentThatCannotBeEncodedStoresNothing) {
  auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
  kvtest::ExpPtr kept = kvtest::Tree(kvtest::Lvl(KV_EXP_TIME, 3));
  ASSERT_EQ(writer->SetExperiment(kept.get()), KV_OK);
  const CKvVariant experiment = writer->m_experiment.value;
  const CKvVariant levels = writer->m_metadata.data;
  const size_t journalled = JournalRecords(journal).size();
  // One level wrapped KV_EXP_MAX_DEPTH times gives KV_EXP_MAX_DEPTH + 1 levels, one past the cap.
  SKvExperiment* deep = kvtest::Lvl(KV_EXP_TIME, 1);
  for (uint32_t i = 0; i < KV_EXP_MAX_DEPTH; ++i) deep = kvtest::Lvl(KV_EXP_TIME, 1, {deep});
  kvtest::ExpPtr tooDeep = kvtest::Tree(deep);
  const kvtest::ExpPtr inPeriods = kvtest::Chain(KV_EXP_NE_TIME, KV_EXP_MAX_DEPTH, true);
  // Unknown data nested kVariantMaxDepth deep, passed with the tree that was accepted above.
  const CKvVariant deepUnknown = kvtest::NestedLists(kv::kVariantMaxDepth);
  const struct {
    const char* what;
    const SKvExperiment* tree;
    const CKvVariant* unknown;
  } cases[] = {
      {"levels past the cap", tooDeep.get(), nullptr},
      {"levels nested in periods", inPeriods.get(), nullptr},
      {"deep unknown data", kept.get(), &deepUnknown},
  };
  // Each refusal is compared with the copies taken after the accepted call, so no case may change
  // them or journal.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(writer->SetExperiment(c.tree, c.unknown), KV_ERR_INVALID_DATA);
    EXPECT_TRUE(writer->m_experiment.value == experiment);
    EXPECT_TRUE(writer->m_metadata.data == levels);
    EXPECT_EQ(JournalRecords(journal).size(), journalled);
  }
}

// A variant deeper than its readers read is refused, the item keeping the
// value it had.
TEST_F(Jp2WriterSetters, CustomDataVariantsDeeperThanReadersReadAreRefused) {
  // Nesting kVariantMaxDepth deep is accepted and one more is refused, for the plain item and for
  // frame 2's item alike.
  auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
  const CKvVariant deepest = kvtest::NestedLists(kv::kVariantMaxDepth);
  const CKvVariant deeper = kvtest::NestedLists(kv::kVariantMaxDepth + 1);
  ASSERT_EQ(writer->SetCustomDataVar(L"Deep", &deepest), KV_OK);
  ASSERT_EQ(writer->SetCustomDataVarSeq(L"Deep", 2, &deepest), KV_OK);
  EXPECT_EQ(writer->SetCustomDataVar(L"Deep", &deeper), KV_ERR_INVALID_DATA);
  EXPECT_EQ(writer->SetCustomDataVarSeq(L"Deep", 2, &deeper), KV_ERR_INVALID_DATA);
  ASSERT_EQ(writer->m_customDataVars.size(), 1u);
  EXPECT_TRUE(writer->m_customDataVars[0].value == deepest);
  ASSERT_EQ(writer->m_customDataVarsSeq.size(), 1u);
  ASSERT_EQ(writer->m_customDataVarsSeq[0].items.size(), 1u);
  EXPECT_TRUE(writer->m_customDataVarsSeq[0].items[0].value == deepest);
}

// "a b" is stored as "a_b", so the second call replaces the first item's data under the same name.
TEST_F(Jp2WriterSetters, CustomDataByRepairedName) {
  auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
  const uint8_t one[2] = {1, 1}, two[3] = {2, 2, 2};
  EXPECT_EQ(writer->SetCustomData(L"a b", one, 2), KV_OK);
  EXPECT_EQ(writer->SetCustomData(L"a_b", two, 3), KV_OK);
  ASSERT_EQ(writer->m_customData.size(), 1u);
  EXPECT_EQ(writer->m_customData[0].data, CKvByteArray(two, 3, 16));
  EXPECT_EQ(writer->SetCustomDataSeq(L"Stage", 3, one, 2), KV_OK);
  // Items of one name keep call order, frame 3 before frame 1, rather than being sorted.
  EXPECT_EQ(writer->SetCustomDataSeq(L"Stage", 1, two, 3), KV_OK);
  ASSERT_EQ(writer->m_customDataSeq.size(), 1u);
  ASSERT_EQ(writer->m_customDataSeq[0].items.size(), 2u);
  EXPECT_EQ(writer->m_customDataSeq[0].items[0].uiSeq, 3u);
  EXPECT_EQ(writer->m_customDataSeq[0].items[1].uiSeq, 1u);
  EXPECT_FALSE(Exists(journal));  // blobs are not journalled

  // An empty name, null data, zero size or null name is refused.
  EXPECT_EQ(writer->SetCustomData(L"", one, 2), KV_ERR_ARGUMENT);
  EXPECT_EQ(writer->SetCustomData(L"x", nullptr, 2), KV_ERR_ARGUMENT);
  EXPECT_EQ(writer->SetCustomData(L"x", one, 0), KV_ERR_ARGUMENT);
  EXPECT_EQ(writer->SetCustomDataVar(nullptr, nullptr), KV_ERR_ARGUMENT);

  auto fresh = NewWriter(&nd, CKvStringW(Path().c_str()));
  const CKvVariant value(2.5, CKvStringW(L"v"));
  // A refused call on a fresh writer leaves it untouched.
  EXPECT_EQ(fresh->SetCustomDataVarSeq(L"", 1, &value), KV_ERR_ARGUMENT);
  EXPECT_TRUE(fresh->m_bUntouched);
  EXPECT_EQ(fresh->SetCustomDataVarSeq(L"my name", 4, &value), KV_OK);
  const CKvVariant second(3.5, CKvStringW(L"w"));
  // The same name and frame replace the item's value and name rather than adding an item.
  EXPECT_EQ(fresh->SetCustomDataVarSeq(L"my name", 4, &second), KV_OK);
  ASSERT_EQ(fresh->m_customDataVarsSeq.size(), 1u);
  EXPECT_EQ(fresh->m_customDataVarsSeq[0].name, CKvStringW(L"my_name"));
  ASSERT_EQ(fresh->m_customDataVarsSeq[0].items.size(), 1u);
  EXPECT_EQ(fresh->m_customDataVarsSeq[0].items[0].value.GetDouble(), 3.5);
  EXPECT_EQ(fresh->m_customDataVarsSeq[0].items[0].value.GetName(), CKvStringW(L"w"));
  const std::vector<std::string> records = JournalRecords(journal);
  ASSERT_EQ(records.size(), 2u);
  // The second record, after the common document start, opens with the repaired name and the frame
  // index.
  EXPECT_EQ(records[1].substr(kvtest::DocumentStart().size(), 11), "<my_name 4>");

  // Setting frame 5 grows the report list to six entries, frames 0 to 4 left empty.
  fresh->SetReportObjectsSeq(5, CKvStringW(L"<r/>"));
  ASSERT_EQ(fresh->m_reportObjectsSeq.size(), 6u);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(fresh->m_reportObjectsSeq[i].uiState, uint32_t(KV_JP2_DOC_EMPTY));
  EXPECT_EQ(fresh->m_reportObjectsSeq[5].uiState, uint32_t(KV_JP2_DOC_VALUES));
}

// Readers look for the end of a custom-data name within 1024 bytes: a
// longer name would store an item no reader finds.
TEST_F(Jp2WriterSetters, CustomDataNamesReadersCannotFindAreRefused) {
  // 1023 characters are accepted and 1024 refused; both refused calls leave the writer untouched
  // with no items.
  auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
  const uint8_t one[2] = {1, 1};
  const std::wstring longest(1023, L'n');
  const std::wstring longer(1024, L'n');
  EXPECT_EQ(writer->SetCustomData(longer.c_str(), one, 2), KV_ERR_ARGUMENT);
  EXPECT_EQ(writer->SetCustomDataSeq(longer.c_str(), 0, one, 2), KV_ERR_ARGUMENT);
  EXPECT_TRUE(writer->m_bUntouched);
  EXPECT_TRUE(writer->m_customData.empty());
  EXPECT_TRUE(writer->m_customDataSeq.empty());
  EXPECT_EQ(writer->SetCustomData(longest.c_str(), one, 2), KV_OK);
  EXPECT_EQ(writer->SetCustomDataSeq(longest.c_str(), 0, one, 2), KV_OK);

  // Kept as given: names the repair leaves alone, short enough to be found.
  EXPECT_TRUE(writer->KeepsCustomDataName(L"a_b"));
  EXPECT_TRUE(writer->KeepsCustomDataName(longest.c_str()));
  // An empty name, one with a space, a non-ASCII letter, a leading digit, or one too long are each
  // not kept as given.
  for (const wchar_t* other : {L"", L"a b", L"caf\u00e9", L"1st", longer.c_str()})
    EXPECT_FALSE(writer->KeepsCustomDataName(other)) << other;
  EXPECT_FALSE(writer->KeepsCustomDataName(nullptr));
}

// For 33×2 attributes 16 bytes are copied, the row size taken from the attributes and not from the
// data.
TEST_F(Jp2WriterSetters, BinaryImageRowsAreSizedFromTheAttributes) {
  CKvByteArray memory;
  auto writer = NewWriter(&jp2, &memory);
  SKvImageAttributes a = kvtest::FrameAttributes(33, 2, 1, 8);
  writer->SetImageAttributes(&a);
  const uint8_t bits[16] = {0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  EXPECT_EQ(writer->SetBinaryImage(bits), KV_OK);
  EXPECT_EQ(writer->m_binaryImage, CKvByteArray(bits, 16, 16));
}

// The journal only protects the values: one that cannot be written fails no
// setter, and the values are kept for Finalize.
TEST_F(Jp2WriterSetters, JournalFailuresFailNoSetterAndValuesAreKept) {
  // A folder where the journal should be: nothing can be appended.
  ASSERT_EQ(mkdir(journal.c_str(), 0700), 0);
  // With a folder blocking the journal, setters still succeed, mark the writer touched and store
  // their values.
  auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
  SKvImageTextInfo info;
  info.sAuthor = L"kept";
  EXPECT_EQ(writer->SetTextInfo(&info), KV_OK);
  EXPECT_FALSE(writer->m_bUntouched);
  EXPECT_EQ(writer->SetCalibration(1, true, CKvStringW(L""), 0.5, 1.0), KV_OK);
  EXPECT_EQ(writer->m_calibrations[1].dCalibration, 0.5);
  rmdir(journal.c_str());
}

// A stale journal at the path is neither overwritten when the writer is made nor removed when an
// untouched writer is released, and no target is created.
TEST_F(Jp2WriterSetters, AJournalLeftBehindIsKept) {
  const std::vector<uint8_t> stale = {'<', '!', '-', '-', 0};
  kvtest::WriteFileBytes(journal, stale);
  {
    auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
    EXPECT_EQ(kvtest::ReadFileBytes(journal), stale);
  }
  // Released untouched: nothing was written, nothing is removed.
  EXPECT_EQ(kvtest::ReadFileBytes(journal), stale);
  EXPECT_FALSE(Exists(target));
}

}  // namespace
