/*
 * Checks how writers open an existing file and rewrite it. Only the boxes of changed metadata
 * change, while code-streams, other boxes and the boxes of other programs keep their bytes. A file
 * missing its box map is rebuilt from the journal only on request. Files with a box a rewrite
 * would lose, or not in this format at all, are left untouched. Scan writes a fixed acquisition
 * through any CKvJP2OutputFile, and WriteScan stores it complete through the nd writer. One test
 * forks a child that is killed mid-write and checks the frames and journal it leaves, then
 * completes the file from them.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "base/result_codes.h"
#include "jp2/box_map.h"
#include "jp2/box_map_file.h"
#include "jp2/image_format_jp2.h"
#include "jp2/jp2_subtypes.h"
#include "jp2/nd_documents.h"
#include "metadata/library_startup.h"
#include "metadata/picture_metadata.h"
#include "nd2/file_io.h"
#include "support/chunk_file_builder.h"
#include "support/exp_tree_builder.h"
#include "support/jp2_box_builder.h"
#include "support/jp2_writer_probe.h"
#include "support/test_paths.h"
#include "support/tool_runner.h"

namespace {

using kvtest::NewWriter;
using kvtest::TopBox;

using Layout = kvtest::Jp2Layout;
using kvtest::ReadLayout;

// A small acquisition: attributes, a time loop, per-frame metadata and
// frames, text info, custom data of every kind and a binary image.
struct Scan {
  // 24 x 16 pixels, one component, 16 bits in memory; the constructor sets 12 of them significant.
  // The experiment is a time loop of 3.
  SKvImageAttributes attributes = kvtest::FrameAttributes(24, 16, 1, 16);
  kvtest::ExpPtr experiment = kvtest::Tree(kvtest::Lvl(KV_EXP_TIME, 3));

  Scan() { attributes.uiBpcSignificant = 12; }

  // Order of calls: attributes, experiment, then per frame its picture metadata followed by its
  // data, and text info last. rc stops the chain at the first failure and returns that code.
  int Frames(CKvJP2OutputFile& writer, uint32_t count) {
    int rc = writer.SetImageAttributes(&attributes);
    if (rc == KV_OK) rc = writer.SetExperiment(experiment.get());
    for (uint32_t f = 0; f < count && rc == KV_OK; ++f) {
      SKvPictureMetadata picture;
      picture.Reset();
      // Frame f gets time 100 * f, with calibration 0.25.
      picture.dTimeAbsolute = 100.0 * f;
      picture.dCalibration = 0.25;
      picture.dAspect = 1.0;
      picture.bCalibrated = true;
      rc = writer.SetPictureMetadata(f, &picture, 0);
      const std::vector<uint8_t> frame = kvtest::TestFrame(attributes, f);
      if (rc == KV_OK) rc = writer.FlushData(f, frame.data());
    }
    SKvImageTextInfo info;
    info.sSampleID = L"sample 7";
    if (rc == KV_OK) rc = writer.SetTextInfo(&info);
    return rc;
  }

  // One call of each custom-data setter, both report-object setters and a 64-byte binary image of
  // 0xA5. The chain stops at the first failure.
  int Extras(CKvJP2OutputFile& writer) {
    const uint8_t blob[4] = {9, 8, 7, 6};
    int rc = writer.SetCustomData(L"Blob", blob, 4);
    if (rc == KV_OK) rc = writer.SetCustomDataSeq(L"Per", 1, blob, 2);
    const CKvVariant value(true, CKvStringW(L"Flag"));
    if (rc == KV_OK) rc = writer.SetCustomDataVar(L"Flag", &value);
    if (rc == KV_OK) rc = writer.SetCustomDataVarSeq(L"Flag", 2, &value);
    if (rc == KV_OK) rc = writer.SetReportObjects(CKvStringW(L"<ReportObjects a=\"1\"/>"));
    if (rc == KV_OK) rc = writer.SetReportObjectsSeq(0, CKvStringW(L"<ReportObjects a=\"2\"/>"));
    const std::vector<uint8_t> bits(16 * 4, 0xA5);
    if (rc == KV_OK) rc = writer.SetBinaryImage(bits.data());
    return rc;
  }
};

class Jp2WriterUpdate : public kvtest::Jp2WriterTest {
 protected:
  void WriteScan() {
    auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
    Scan scan;
    ASSERT_EQ(scan.Frames(*writer, 3), KV_OK);
    ASSERT_EQ(scan.Extras(*writer), KV_OK);
    ASSERT_EQ(writer->Finalize(), KV_OK);
  }
};

// The scan file holds 25 top-level boxes.
TEST_F(Jp2WriterUpdate, KeepsEveryBoxAndChangesOnlyWhatWasSet) {
  WriteScan();
  const Layout before = ReadLayout(target);
  ASSERT_EQ(before.boxes.size(), 25u);

  auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
  SKvImageTextInfo info;
  info.sSampleID = L"sample 8, relabelled";
  // Only the text info is set before Finalize. No journal remains afterwards.
  ASSERT_EQ(writer->SetTextInfo(&info), KV_OK);
  ASSERT_EQ(writer->Finalize(), KV_OK);
  EXPECT_FALSE(Exists(journal));
  const Layout after = ReadLayout(target);
  ASSERT_EQ(after.subTypes, before.subTypes);
  // Box types and subtypes stay in place. The text info box carries the new sample ID, the box map
  // is not compared, and every other box is byte-equal.
  for (size_t i = 0; i < after.boxes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(after.boxes[i].type, before.boxes[i].type);
    if (after.subTypes[i] == jp2_subtype_text_info) {
      EXPECT_NE(after.boxes[i].contents.find("sample 8, relabelled"), std::string::npos);
    } else if (after.subTypes[i] != jp2_subtype_box_map) {
      EXPECT_EQ(after.boxes[i].contents, before.boxes[i].contents);
    }
  }

  // A plain JP2 writer adds custom data the same way, keeping the rest.
  auto more = NewWriter(&jp2, CKvStringW(Path().c_str()));
  const uint8_t extra[3] = {1, 2, 3};
  ASSERT_EQ(more->SetCustomData(L"Extra", extra, 3), KV_OK);
  ASSERT_EQ(more->Finalize(), KV_OK);
  const Layout third = ReadLayout(target);
  ASSERT_EQ(third.boxes.size(), after.boxes.size() + 1);
  size_t blobs = 0;
  for (size_t i = 0; i < third.boxes.size(); ++i)
    blobs += third.subTypes[i] == jp2_subtype_custom_data ? 1 : 0;
  EXPECT_EQ(blobs, 2u);
  // Boxes 3 to 5 are the three frames' code-streams, unchanged by both rewrites.
  for (uint32_t f = 0; f < 3; ++f)
    EXPECT_EQ(third.boxes[3 + f].contents, before.boxes[3 + f].contents);
}

TEST_F(Jp2WriterUpdate, BoxesOfOtherProgramsAreKeptByteForByte) {
  WriteScan();
  std::vector<uint8_t> file = kvtest::ReadFileBytes(target);
  // Three foreign boxes are appended: a uuid with a 30000-byte payload, an xml box, and a uuid
  // with only its 16-byte ID.
  kdu_uuid foreign;
  foreign.bytes[0] = 0x42;
  std::vector<uint8_t> payload(foreign.bytes, foreign.bytes + 16);
  for (int i = 0; i < 30000; ++i) payload.push_back(uint8_t(i * 7));
  const std::vector<uint8_t> bare(foreign.bytes, foreign.bytes + 16);
  const std::string xml = "<?xml version=\"1.0\"?><other>data &amp; more</other>";
  for (const std::vector<uint8_t>& box :
       {kvtest::Box("uuid", payload),
        kvtest::Box("xml ", std::vector<uint8_t>(xml.begin(), xml.end())),
        kvtest::Box("uuid", bare)})
    file.insert(file.end(), box.begin(), box.end());
  kvtest::WriteFileBytes(target, file);

  // Two rewrites in a row; the second must keep what the first kept.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
    SKvImageTextInfo info;
    info.sAuthor = pass == 0 ? L"first" : L"second";
    ASSERT_EQ(writer->SetTextInfo(&info), KV_OK);
    ASSERT_EQ(writer->Finalize(), KV_OK);
    const Layout layout = ReadLayout(target);
    std::vector<std::string> xmlKept, uuidKept;
    for (size_t i = 0; i < layout.subTypes.size(); ++i) {
      if (layout.subTypes[i] == jp2_subtype_unknown_xml)
        xmlKept.push_back(layout.boxes[i].contents);
      if (layout.subTypes[i] == jp2_subtype_unknown_uuid)
        uuidKept.push_back(layout.boxes[i].contents);
    }
    // Each foreign box is kept once, with its contents intact, and the two uuid boxes stay in
    // their order.
    EXPECT_EQ(xmlKept, std::vector<std::string>{xml});
    EXPECT_EQ(uuidKept, (std::vector<std::string>{std::string(payload.begin(), payload.end()),
                                                  std::string(bare.begin(), bare.end())}));
  }
}

// A file whose box map is gone and whose journal holds a newer document is
// repaired only when a writer is asked to; opening it to view it changes
// nothing.
TEST_F(Jp2WriterUpdate, AFileWithoutItsMapIsRepairedOnlyOnRequest) {
  WriteScan();
  const Layout before = ReadLayout(target);
  ASSERT_EQ(before.subTypes.back(), jp2_subtype_box_map);
  std::vector<uint8_t> file = kvtest::ReadFileBytes(target);
  // Cuts the file at the box map's offset, removing the map, which is the last box.
  file.resize(size_t(before.boxes.back().offset));
  kvtest::WriteFileBytes(target, file);
  SKvJP2TextInfoRecord info;
  info.info.sSampleID = L"sample 9";
  CKvStringA document;
  KV_JP2TextInfoDocument(document, nullptr, info);
  const std::string text = kvtest::Text(document);
  // The journal gets a single text-info document, ending in a NUL byte.
  std::vector<uint8_t> record(text.begin(), text.end());
  record.push_back(0);
  kvtest::WriteFileBytes(journal, record);

  IKvInputImageFile* reader = nullptr;
  // Reading shows the journal's sample ID, yet leaves both the file and the journal as they were.
  ASSERT_EQ(nd.OpenInputFile(CKvStringW(Path().c_str()), &reader), KV_OK);
  SKvImageTextInfo seen;
  EXPECT_EQ(reader->GetTextInfo(&seen), KV_OK);
  EXPECT_EQ(seen.sSampleID, CKvStringW(L"sample 9"));
  reader->Release();
  EXPECT_EQ(kvtest::ReadFileBytes(target), file);
  EXPECT_TRUE(Exists(journal));

  auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
  // AppendAdditionalBoxes writes the journal's document into the file, rebuilds the map and
  // deletes the journal.
  ASSERT_EQ(writer->AppendAdditionalBoxes(), KV_OK);
  EXPECT_FALSE(Exists(journal));
  const Layout after = ReadLayout(target);
  ASSERT_EQ(after.subTypes, before.subTypes);
  // The last box, the new map, is skipped. Every other box matches the original except the text
  // info, which now holds sample 9.
  for (size_t i = 0; i + 1 < after.boxes.size(); ++i) {
    SCOPED_TRACE(i);
    if (after.subTypes[i] == jp2_subtype_text_info)
      EXPECT_NE(after.boxes[i].contents.find("sample 9"), std::string::npos);
    else
      EXPECT_EQ(after.boxes[i].contents, before.boxes[i].contents);
  }

  // Nothing to repair: no file, or a writer of frames.
  auto absent = NewWriter(&nd, CKvStringW(kvtest::Wide(dir.file("absent.jp2")).c_str()));
  // With no file at the path, nothing is repaired and no file is created.
  EXPECT_EQ(absent->AppendAdditionalBoxes(), KV_ERR_NOT_PRESENT);
  EXPECT_FALSE(Exists(dir.file("absent.jp2")));
  Scan scan;
  auto framing = NewWriter(&nd, CKvStringW(kvtest::Wide(dir.file("new.jp2")).c_str()));
  ASSERT_EQ(scan.Frames(*framing, 1), KV_OK);
  // A writer that has written frames itself also has nothing to repair.
  EXPECT_EQ(framing->AppendAdditionalBoxes(), KV_ERR_NOT_PRESENT);
}

TEST_F(Jp2WriterUpdate, AFileWithBoxesARewriteWouldLoseIsLeftAlone) {
  WriteScan();
  std::vector<uint8_t> file = kvtest::ReadFileBytes(target);
  // An extra code-stream box holding two bytes is appended after the box map.
  const std::vector<uint8_t> codestream = kvtest::Box("jp2c", {0xFF, 0x4F});
  file.insert(file.end(), codestream.begin(), codestream.end());
  kvtest::WriteFileBytes(target, file);
  auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
  SKvImageTextInfo info;
  info.sAuthor = L"someone";
  ASSERT_EQ(writer->SetTextInfo(&info), KV_OK);
  // Finalize refuses, and both the file and the journal path stay untouched.
  EXPECT_EQ(writer->Finalize(), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(kvtest::ReadFileBytes(target), file);
  // Nor does a journal show what could not be written.
  EXPECT_FALSE(Exists(journal));
}

TEST_F(Jp2WriterUpdate, AFileOfAnotherKindIsNotWrittenTo) {
  const std::string text = "Not a picture: plain text of another program.\n";
  const std::vector<uint8_t> other(text.begin(), text.end());
  kvtest::WriteFileBytes(target, other);
  auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
  SKvImageTextInfo info;
  info.sAuthor = L"someone";
  ASSERT_EQ(writer->SetTextInfo(&info), KV_OK);
  // Finalize rejects the content and leaves the file's bytes as they were.
  EXPECT_EQ(writer->Finalize(), KV_ERR_INVALID_DATA);
  EXPECT_EQ(kvtest::ReadFileBytes(target), other);
}

// A writer killed after some frames and setters leaves the frames in the
// file and the metadata in the journal; a later writer on the file takes the
// journal back and completes the file.
TEST_F(Jp2WriterUpdate, AKilledWriterLeavesFramesAndJournal) {
  Scan scan;
  // The child writes the frames and text info, then kills itself with SIGKILL. No destructor or
  // Finalize runs, and the writer is never released. Exit codes 1 and 2 would mark a failed write
  // or a missed kill.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto* writer = new kvtest::ProbeWriter(&nd, CKvStringW(Path().c_str()));
    writer->AddRef();
    if (scan.Frames(*writer, 3) != KV_OK) _exit(1);
    raise(SIGKILL);
    _exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The parent requires death by SIGKILL and nothing else.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

  // The frames are in the file, the last code-stream box running to its end.
  const std::vector<uint8_t> killed = kvtest::ReadFileBytes(target);
  const std::vector<TopBox> boxes = kvtest::ReadTopBoxes(target);
  // Six top-level boxes: three ahead of the frames, then one code-stream per frame at 3 to 5.
  ASSERT_EQ(boxes.size(), 6u);
  for (uint32_t f = 0; f < 3; ++f) {
    EXPECT_EQ(boxes[3 + f].type, j2_codestream_box);
    const auto planes = kvtest::DecodeCodestream(target, nullptr, f);
    ASSERT_EQ(planes.size(), 1u) << f;
    // Index 3 * 24 + 5 is pixel (5,3) of each frame.
    EXPECT_EQ(uint32_t(planes[0][3 * 24 + 5]), kvtest::TestSample(scan.attributes, f, 5, 3, 0));
  }

  // The journal holds every document, in the order of the calls, as a
  // writer that finished would have built them.
  CKvByteArray memory;
  // A writer in memory makes the same calls, and its state yields the documents the journal should
  // hold. Their order: advanced attributes (0), experiment (1), metadata (2), then a calibration
  // and metadata pair per frame (3 to 8), then text info (9).
  auto reference = NewWriter(&jp2, &memory);
  ASSERT_EQ(scan.Frames(*reference, 3), KV_OK);
  std::vector<std::string> expected;
  CKvStringA d;
  KV_JP2AdvancedAttributesDocument(d, nullptr, 12, 1);
  expected.push_back(kvtest::Text(d));
  KV_JP2MetadataV12Document(d, nullptr, reference->m_experiment);
  expected.push_back(kvtest::Text(d));
  KV_JP2MetadataDocument(d, nullptr, reference->m_metadata);
  expected.push_back(kvtest::Text(d));
  for (uint32_t f = 0; f < 3; ++f) {
    KV_JP2CalibrationSeqDocument(d, f, reference->m_calibrations[f], nullptr);
    expected.push_back(kvtest::Text(d));
    KV_JP2MetadataSeqDocument(d, f, reference->m_pictureMetadata[f].get(), nullptr);
    expected.push_back(kvtest::Text(d));
  }
  SKvJP2TextInfoRecord info;
  info.info.sSampleID = L"sample 7";
  KV_JP2TextInfoDocument(d, nullptr, info);
  expected.push_back(kvtest::Text(d));
  EXPECT_EQ(kvtest::JournalRecords(journal), expected);

  // Completing the file: the journalled documents become its boxes.
  auto completing = NewWriter(&nd, CKvStringW(Path().c_str()));
  // One more setter, then Finalize turns the journal into boxes and deletes it.
  ASSERT_EQ(completing->SetReportObjects(CKvStringW(L"<ReportObjects/>")), KV_OK);
  ASSERT_EQ(completing->Finalize(), KV_OK);
  EXPECT_FALSE(Exists(journal));
  const Layout done = ReadLayout(target);
  // 19 boxes. The six structure boxes lead, the box map ends the file, and the journalled
  // documents fall between them in the order shown.
  const std::vector<uint32_t> subTypes = {jp2_subtype_structure,
                                          jp2_subtype_structure,
                                          jp2_subtype_structure,
                                          jp2_subtype_structure,
                                          jp2_subtype_structure,
                                          jp2_subtype_structure,
                                          jp2_subtype_advanced_attributes,
                                          jp2_subtype_calibration,
                                          jp2_subtype_calibration_seq,
                                          jp2_subtype_calibration_seq,
                                          jp2_subtype_calibration_seq,
                                          jp2_subtype_report_objects,
                                          jp2_subtype_text_info,
                                          jp2_subtype_experiment,
                                          jp2_subtype_metadata,
                                          jp2_subtype_metadata_seq,
                                          jp2_subtype_metadata_seq,
                                          jp2_subtype_metadata_seq,
                                          jp2_subtype_box_map};
  ASSERT_EQ(done.subTypes, subTypes);
  // Box 8 is frame 0's calibration (document 3), box 12 the text info (9), 13 the experiment (1),
  // 14 the metadata (2), and 17 frame 2's metadata (8).
  EXPECT_EQ(done.boxes[6].contents, expected[0]);
  EXPECT_EQ(done.boxes[8].contents, expected[3]);
  EXPECT_EQ(done.boxes[12].contents, expected[9]);
  EXPECT_EQ(done.boxes[13].contents, expected[1]);
  EXPECT_EQ(done.boxes[14].contents, expected[2]);
  EXPECT_EQ(done.boxes[17].contents, expected[8]);
  // The code-streams are the bytes the killed writer left.
  for (uint32_t f = 0; f < 3; ++f) EXPECT_EQ(done.boxes[3 + f].contents, boxes[3 + f].contents);
  // opj_dump must be present and must read the completed file with exit status 0.
  ASSERT_TRUE(kvtest::HaveTool("opj_dump"));
  std::string output;
  EXPECT_EQ(kvtest::RunTool({"opj_dump", "-i", target}, &output), 0) << output;
}

// A new writer that replaces a file left by a killed writer drops what that
// writer journalled: the records would describe frames that are gone.
TEST_F(Jp2WriterUpdate, ReplacingAnUnfinishedFileDropsItsJournal) {
  // A stale journal with a single text-info record is written before any file exists at the path.
  const std::string stale = kvtest::DocumentStart() + "<TextInfo Count=\"14\"></TextInfo>\r\n";
  std::vector<uint8_t> bytes(stale.begin(), stale.end());
  bytes.push_back(0);
  kvtest::WriteFileBytes(journal, bytes);
  auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
  Scan scan;
  ASSERT_EQ(scan.attributes.uiComp, 1u);
  ASSERT_EQ(writer->SetImageAttributes(&scan.attributes), KV_OK);
  // Right after the attributes are set the journal has two records.
  EXPECT_EQ(kvtest::JournalRecords(journal).size(), 2u);
  const std::vector<uint8_t> frame = kvtest::TestFrame(scan.attributes, 0);
  // Once the first frame is written, only the advanced-attributes record remains.
  ASSERT_EQ(writer->FlushData(0, frame.data()), KV_OK);
  const std::vector<std::string> records = kvtest::JournalRecords(journal);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].find("<AdvancedImageAttributes>"), std::string::npos);
  // No temporary file is left beside it.
  std::string listing;
  kvtest::RunTool({"ls", "-A", dir.path()}, &listing);
  // The directory holds only the file and its journal, scan.jp2.endmeta.
  EXPECT_EQ(listing, "scan.jp2\nscan.jp2.endmeta\n");
}

}  // namespace
