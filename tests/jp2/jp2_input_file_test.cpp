// The JP2 reader over files of the library's own writers: everything they
// write comes back, as the ND2 reader gives it for the same acquisition;
// files another program is still writing are read through their journal
// without being changed; documents that name frames the file does not hold
// are left out.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "base/serializer_xml.h"
#include "base/text_convert.h"
#include "base/variant.h"
#include "jp2/big_endian.h"
#include "jp2/image_format_jp2.h"
#include "jp2/jp2_box_types.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_input_file.h"
#include "jp2/metadata_comment.h"
#include "jp2/nd_documents.h"
#include "metadata/event_record.h"
#include "metadata/experiment.h"
#include "metadata/experiment_codec.h"
#include "metadata/experiment_navigation.h"
#include "metadata/image_text_info.h"
#include "metadata/picture_metadata.h"
#include "nd2/class_factory.h"
#include "nd2/image_file_open.h"
#include "nd2/image_format_manager.h"
#include "nd2/image_format_nd2.h"
#include "support/chunk_file_builder.h"
#include "support/exp_tree_builder.h"
#include "support/jp2_acquisition.h"
#include "support/jp2_nd_file_builder.h"
#include "support/jp2_writer_probe.h"
#include "support/test_paths.h"
#include "support/xml_document.h"

namespace {

using kvtest::Bytes;

// Lets unique_ptr give the reader back through its reference-counted Release rather than delete.
struct ReleaseReader {
  void operator()(IKvInputImageFile* reader) const {
    if (reader != nullptr) reader->Release();
  }
};
using ReaderPtr = std::unique_ptr<IKvInputImageFile, ReleaseReader>;

// Returns the reader wrapped in a ReaderPtr, or a null ReaderPtr when opening fails. The open's
// result code is written through result when one is given, so a test can check a refusal code.
ReaderPtr OpenWith(IKvImageFormat& format, const std::string& path, int* result = nullptr) {
  IKvInputImageFile* reader = nullptr;
  const int rc = format.OpenInputFile(CKvStringW(kvtest::Wide(path).c_str()), &reader);
  if (result != nullptr) *result = rc;
  return ReaderPtr(reader);
}

// The buffer is uiWidthBytes * uiHeight bytes, so a comparison of the result covers each row's
// padding as well as its samples.
Bytes Frame(IKvInputImageFile& reader, uint32_t seq) {
  SKvImageAttributes a{};
  EXPECT_EQ(reader.GetImageAttributes(&a), KV_OK);
  Bytes frame(size_t(a.uiWidthBytes) * a.uiHeight);
  EXPECT_EQ(reader.GetImage(seq, frame.data()), KV_OK) << seq;
  return frame;
}

// Turns the experiment into a variant so that two readers' experiments can be compared with ==.
// EnableTypeChange lets the conversion set the variant's type.
CKvVariant ExperimentVariant(IKvInputImageFile& reader) {
  kvtest::ExpPtr experiment = kvtest::NewLevel();
  EXPECT_EQ(reader.GetExperiment(experiment.get()), KV_OK);
  CKvVariant value;
  value.EnableTypeChange(true);
  KV_VariantFromExperiment(&value, experiment.get());
  return value;
}

// The variant XML of a tree, for messages.
std::string VariantText(const CKvVariant& value) {
  // The XML serializer is created by class name through the factory. It writes into the wide
  // string that the "string" target variant points at, and the text is then narrowed to UTF-8 for
  // gtest messages.
  auto* serializer = static_cast<IKvSerializer*>(
      KV_CreateInstance("CKvSerializerXMLString", "IKvSerializer", __FILE__, __LINE__));
  CKvStringW text;
  CKvVariant target(static_cast<void*>(&text), CKvStringW(L"string"));
  serializer->Serialize(&target, &value);
  CKvStringA narrow;
  KV_WcsToUtf8(text, narrow);
  return narrow.GetString();
}

// Copies exactly GetLength characters of the string.
std::string Document(const CKvStringA& text) {
  return std::string(text.GetString(), size_t(text.GetLength()));
}

class Jp2InputFile : public kvtest::Jp2WriterTest {
 protected:
  // The default file path, placed in the fixture's temporary directory.
  const std::string nd2 = dir.file("scan.nd2");
};

// Everything the writer was given, as the reader answers it.
void ExpectAcquisition(IKvInputImageFile& reader, const kvtest::Jp2Acquisition& acq) {
  SKvImageAttributes a{};
  ASSERT_EQ(reader.GetImageAttributes(&a), KV_OK);
  EXPECT_EQ(a.uiWidth, acq.attributes.uiWidth);
  EXPECT_EQ(a.uiHeight, acq.attributes.uiHeight);
  EXPECT_EQ(a.uiComp, acq.attributes.uiComp);
  EXPECT_EQ(a.uiBpcInMemory, acq.attributes.uiBpcInMemory);
  EXPECT_EQ(a.uiBpcSignificant, acq.attributes.uiBpcSignificant);
  // The reader's frame count must equal the number of frames written, and every frame must read
  // back byte for byte.
  EXPECT_EQ(a.uiSequenceCount, acq.frames);
  for (uint32_t f = 0; f < acq.frames; ++f)
    EXPECT_EQ(Frame(reader, f), kvtest::TestFrame(acq.attributes, f)) << f;

  kvtest::ExpPtr experiment = kvtest::NewLevel();
  ASSERT_EQ(reader.GetExperiment(experiment.get()), KV_OK);
  EXPECT_EQ(experiment->eType, KV_EXP_TIME);
  EXPECT_EQ(KV_ExpGetSequenceCount(experiment.get()), acq.frames);
  for (uint32_t f = 0; f < acq.frames; ++f) {
    SKvPictureMetadata picture;
    ASSERT_EQ(reader.GetPictureMetadata(f, &picture), KV_OK) << f;
    const SKvPictureMetadata written = acq.Picture(f);
    EXPECT_EQ(picture.dTimeAbsolute, written.dTimeAbsolute);
    EXPECT_EQ(picture.dCalibration, written.dCalibration);
    EXPECT_TRUE(picture.bCalibrated);
    EXPECT_EQ(picture.wsObjectiveName, written.wsObjectiveName);
    EXPECT_EQ(picture.sPicturePlanes.uiCompCount, acq.attributes.uiComp);
  }
  SKvPictureMetadata beyond;
  // Asking for the index equal to the frame count is one past the end, and gives
  // KV_ERR_JP2_FRAME_INDEX rather than KV_ERR_NOT_PRESENT.
  EXPECT_EQ(reader.GetPictureMetadata(acq.frames, &beyond), KV_ERR_JP2_FRAME_INDEX);
  double time = 0;
  EXPECT_EQ(reader.GetAcqTime(&time), KV_OK);
  EXPECT_EQ(time, 1000.0);

  SKvImageTextInfo info;
  ASSERT_EQ(reader.GetTextInfo(&info), KV_OK);
  for (uint32_t i = 0; i < SKvImageTextInfo::kItemCount; ++i)
    EXPECT_EQ(*info.GetItem(i), *acq.info.GetItem(i)) << i;
  SKvExperimentRecord events;
  ASSERT_EQ(reader.GetEvents(&events), KV_OK);
  ASSERT_EQ(events.uiCount, 1u);
  EXPECT_EQ(events.pEvents[0].dTime, 12.5);

  // The array starts at 64 bytes, but the check below finds exactly the blob's 5 bytes, so the
  // array takes the data's own size.
  CKvByteArray bytes(64);
  ASSERT_EQ(reader.GetCustomData(L"Blob", &bytes), KV_OK);
  EXPECT_EQ(Bytes(static_cast<const uint8_t*>(bytes.GetData()),
                  static_cast<const uint8_t*>(bytes.GetData()) + bytes.GetSize()),
            Bytes({1, 2, 3, 4, 5}));
  // "Per" is stored for frame 1 only, so asking for it at frame 0 finds nothing.
  EXPECT_EQ(reader.GetCustomDataSeq(L"Per", 1, &bytes), KV_OK);
  EXPECT_EQ(bytes.GetSize(), 3u);
  EXPECT_EQ(reader.GetCustomDataSeq(L"Per", 0, &bytes), KV_ERR_NOT_PRESENT);
  // Names are matched case-sensitively: "blob" does not find "Blob".
  EXPECT_EQ(reader.GetCustomData(L"blob", &bytes), KV_ERR_NOT_PRESENT);
  CKvVariant value;
  ASSERT_EQ(reader.GetCustomDataVar(L"Stage", &value), KV_OK);
  EXPECT_EQ(value.GetDouble(), 2.5);
  EXPECT_EQ(reader.GetCustomDataVar(L"Nothing", &value), KV_ERR_NOT_PRESENT);
  Bytes binary(acq.binary.size());
  ASSERT_EQ(reader.GetBinaryImage(binary.data()), KV_OK);
  EXPECT_EQ(binary, acq.binary);
}

TEST_F(Jp2InputFile, AnNdFileReadsBackWhatItsWriterWasGiven) {
  // Three layouts are covered: one 12-bit component, three 8-bit components, and four 16-bit
  // components, each 37 x 21 with three frames.
  for (auto [components, bits] : {std::pair{1u, 12u}, {3u, 8u}, {4u, 16u}}) {
    SCOPED_TRACE(components);
    kvtest::Jp2Acquisition acq(37, 21, components, bits, 3);
    ASSERT_EQ(kvtest::WriteJp2Acquisition(nd, nd2, acq), KV_OK);
    ReaderPtr reader = OpenWith(nd, nd2);
    ASSERT_TRUE(reader);
    ExpectAcquisition(*reader, acq);
    CKvVariant value;
    ASSERT_EQ(reader->GetCustomDataVarSeq(L"Pos", 2, &value), KV_OK);
    EXPECT_EQ(value.GetDouble(), 2.5);
    EXPECT_EQ(reader->GetCustomDataVarSeq(L"Pos", 1, &value), KV_ERR_NOT_PRESENT);
    // Cast to the JP2 reader class to reach HasCustomData.
    auto* jp2Reader = static_cast<CKvJP2InputFile*>(reader.get());
    uint8_t kind[2] = {9, 9};
    EXPECT_TRUE(jp2Reader->HasCustomData(L"Stage", kind));
    // For "Stage", a variant, kind[0] is 1 and kind[1] is 0; for "Per", which is byte data,
    // kind[0] is 0.
    EXPECT_EQ(kind[0], 1);
    EXPECT_EQ(kind[1], 0);
    EXPECT_TRUE(jp2Reader->HasCustomData(L"Per", kind));
    EXPECT_EQ(kind[0], 0);
    // Per-frame variants are looked for at frame 0 only.
    EXPECT_FALSE(jp2Reader->HasCustomData(L"Pos", kind));
    EXPECT_FALSE(jp2Reader->HasCustomData(L"Missing", kind));
  }
}

// Variants as deep as their documents hold read back: unknown data of the
// experiment, which lies one level below its document's root, and custom
// data, which is its document's root.
TEST_F(Jp2InputFile, TheDeepestVariantsADocumentHoldsReadBack) {
  const SKvImageAttributes a = kvtest::FrameAttributes(8, 4, 1, 8);
  const kvtest::ExpPtr loops = kvtest::Tree(kvtest::Lvl(KV_EXP_TIME, 1));
  // The experiment's unknown data lies one level below its document's root, so it is one level
  // shallower than the custom data, which is its document's root and reaches kVariantMaxDepth.
  const CKvVariant unknown = kvtest::NestedLists(kv::kVariantMaxDepth - 1);
  const CKvVariant custom = kvtest::NestedLists(kv::kVariantMaxDepth);
  {
    auto writer = kvtest::NewWriter(&nd, CKvStringW(kvtest::Wide(nd2).c_str()));
    ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
    ASSERT_EQ(writer->SetExperiment(loops.get(), &unknown), KV_OK);
    ASSERT_EQ(writer->SetCustomDataVar(L"Deep", &custom), KV_OK);
    ASSERT_EQ(writer->FlushData(0, kvtest::TestFrame(a, 0).data()), KV_OK);
    ASSERT_EQ(writer->Finalize(), KV_OK);
  }
  ReaderPtr reader = OpenWith(nd, nd2);
  ASSERT_TRUE(reader);
  kvtest::ExpPtr experiment = kvtest::NewLevel();
  CKvVariant extra;
  // This overload of GetExperiment also returns the unknown data the writer was given.
  ASSERT_EQ(static_cast<CKvJP2InputFile*>(reader.get())->GetExperiment(experiment.get(), &extra),
            KV_OK);
  EXPECT_EQ(experiment->eType, KV_EXP_TIME);
  EXPECT_TRUE(extra == unknown);
  CKvVariant value;
  ASSERT_EQ(reader->GetCustomDataVar(L"Deep", &value), KV_OK);
  EXPECT_TRUE(value == custom);
}

TEST_F(Jp2InputFile, AnswersTheRecordsOfTheNd2ReaderForTheSameAcquisition) {
  kvtest::Jp2Acquisition acq(24, 16, 2, 16, 3);
  ASSERT_EQ(kvtest::WriteJp2Acquisition(nd, nd2, acq), KV_OK);
  const std::string chunked = dir.file("chunked.nd2");
  CKvImageFormatND2 nd2Format;
  {
    IKvOutputImageFile* writer = nullptr;
    // The same acquisition is written a second time, by the ND2 format, so its reader can serve as
    // the reference.
    ASSERT_EQ(nd2Format.CreateOutputFile(CKvStringW(kvtest::Wide(chunked).c_str()), &writer),
              KV_OK);
    EXPECT_EQ(acq.Write(*writer), KV_OK);
    writer->Release();
  }
  ReaderPtr ours = OpenWith(nd, nd2);
  ReaderPtr theirs = OpenWith(nd2Format, chunked);
  ASSERT_TRUE(ours && theirs);
  EXPECT_EQ(ExperimentVariant(*ours), ExperimentVariant(*theirs));
  for (uint32_t f = 0; f < acq.frames; ++f) {
    SKvPictureMetadata a, b;
    ASSERT_EQ(ours->GetPictureMetadata(f, &a), KV_OK);
    ASSERT_EQ(theirs->GetPictureMetadata(f, &b), KV_OK);
    // The chunked format keeps frame times relative to the experiment, and
    // one calibration for every frame.
    EXPECT_EQ(a.dTimeAbsolute, acq.Picture(f).dTimeAbsolute);
    EXPECT_EQ(a.dCalibration, acq.Picture(f).dCalibration);
    // Once this reader's own time and calibration have been checked against what was written, the
    // other reader's values are copied over, so the variant comparison judges only the remaining
    // fields.
    a.dTimeAbsolute = b.dTimeAbsolute;
    a.dCalibration = b.dCalibration;
    CKvVariant va, vb;
    va.EnableTypeChange(true);
    vb.EnableTypeChange(true);
    KV_VariantFromPictureMetadata(&va, &a);
    KV_VariantFromPictureMetadata(&vb, &b);
    // On a mismatch, both records are printed as variant XML.
    EXPECT_EQ(va, vb) << f << "\n" << VariantText(va) << "\n" << VariantText(vb);
    EXPECT_EQ(Frame(*ours, f), Frame(*theirs, f));
  }
  SKvImageTextInfo ta, tb;
  ASSERT_EQ(ours->GetTextInfo(&ta), KV_OK);
  ASSERT_EQ(theirs->GetTextInfo(&tb), KV_OK);
  for (uint32_t i = 0; i < SKvImageTextInfo::kItemCount; ++i)
    EXPECT_EQ(*ta.GetItem(i), *tb.GetItem(i)) << i;
  CKvVariant sa, sb;
  ASSERT_EQ(ours->GetCustomDataVar(L"Stage", &sa), KV_OK);
  ASSERT_EQ(theirs->GetCustomDataVar(L"Stage", &sb), KV_OK);
  EXPECT_EQ(sa, sb);
}

TEST_F(Jp2InputFile, TheUnfinishedFileOfAWriterIsReadThroughItsJournalAndNotChanged) {
  kvtest::Jp2Acquisition acq(20, 12, 1, 12, 3);
  const std::string copy = dir.file("killed.nd2");
  ASSERT_EQ(kvtest::WriteUnfinishedJp2Acquisition(nd, nd2, copy, acq), KV_OK);
  // Both the file and its journal are captured before opening, so the end of the test can show the
  // reader left them untouched.
  const Bytes file = kvtest::ReadFileBytes(copy);
  const Bytes journal = kvtest::ReadFileBytes(copy + ".endmeta");
  ASSERT_FALSE(journal.empty());
  {
    ReaderPtr reader = OpenWith(nd, copy);
    ASSERT_TRUE(reader);
    SKvImageAttributes a{};
    ASSERT_EQ(reader->GetImageAttributes(&a), KV_OK);
    EXPECT_EQ(a.uiSequenceCount, 3u);
    // The significant bit depth comes back as the 12 bits the acquisition was given.
    EXPECT_EQ(a.uiBpcSignificant, 12);
    for (uint32_t f = 0; f < 3; ++f) EXPECT_EQ(Frame(*reader, f), kvtest::TestFrame(acq.attributes, f));
    kvtest::ExpPtr experiment = kvtest::NewLevel();
    ASSERT_EQ(reader->GetExperiment(experiment.get()), KV_OK);
    EXPECT_EQ(KV_ExpGetSequenceCount(experiment.get()), 3u);
    SKvPictureMetadata picture;
    ASSERT_EQ(reader->GetPictureMetadata(2, &picture), KV_OK);
    EXPECT_EQ(picture.dTimeAbsolute, 3000.0);
    EXPECT_EQ(picture.dCalibration, 0.75);
    SKvImageTextInfo info;
    ASSERT_EQ(reader->GetTextInfo(&info), KV_OK);
    EXPECT_EQ(info.sDescription, acq.info.sDescription);
    SKvExperimentRecord events;
    EXPECT_EQ(reader->GetEvents(&events), KV_OK);
    // Custom data is not journalled as anything a reader takes back.
    CKvByteArray bytes(64);
    EXPECT_EQ(reader->GetCustomData(L"Blob", &bytes), KV_ERR_NOT_PRESENT);
  }
  // Reading through the journal changed neither the file nor the journal.
  EXPECT_EQ(kvtest::ReadFileBytes(copy), file);
  EXPECT_EQ(kvtest::ReadFileBytes(copy + ".endmeta"), journal);
}

TEST_F(Jp2InputFile, AJournalBesideAFinishedFileSupersedesItsBoxes) {
  kvtest::Jp2Acquisition acq(16, 8, 1, 8, 2);
  ASSERT_EQ(kvtest::WriteJp2Acquisition(nd, nd2, acq), KV_OK);
  SKvJP2TextInfoRecord first, second;
  first.info.sAuthor = L"first";
  second.info.sAuthor = L"second";
  CKvStringA a, b;
  KV_JP2TextInfoDocument(a, nullptr, first);
  KV_JP2TextInfoDocument(b, nullptr, second);
  // Journal records are separated by zero bytes. Of two text-info records, the later one,
  // "second", is the one that answers.
  std::string journal = Document(a) + '\0' + Document(b) + '\0';
  // A record cut short by a writer that died in the middle of it.
  journal += Document(a).substr(0, 40);
  kvtest::WriteFileBytes(nd2 + ".endmeta", Bytes(journal.begin(), journal.end()));
  ReaderPtr reader = OpenWith(nd, nd2);
  ASSERT_TRUE(reader);
  SKvImageTextInfo info;
  ASSERT_EQ(reader->GetTextInfo(&info), KV_OK);
  EXPECT_EQ(info.sAuthor, CKvStringW(L"second"));
  // Boxes of kinds the journal does not hold still come from the file.
  SKvPictureMetadata picture;
  // Picture metadata, which the journal does not hold, still comes from the file's boxes.
  EXPECT_EQ(reader->GetPictureMetadata(1, &picture), KV_OK);
  EXPECT_EQ(picture.dTimeAbsolute, 2000.0);

  // An empty journal holds nothing: the file's own boxes answer.
  kvtest::WriteFileBytes(nd2 + ".endmeta", {});
  // Assigning the new ReaderPtr releases the earlier reader only after the new one is open.
  reader = OpenWith(nd, nd2);
  ASSERT_TRUE(reader);
  ASSERT_EQ(reader->GetTextInfo(&info), KV_OK);
  // With the journal emptied, the author no longer comes from it.
  EXPECT_NE(info.sAuthor, CKvStringW(L"second"));
}

// Two 4 x 4 frames in a file built box by box, with the documents given.
kvtest::NdFileSpec TwoFrames(bool withMap) {
  kvtest::NdFileSpec spec;
  uint8_t samples[16];
  // The samples are 0, 9, ..., 135, and both frames get the same code-stream. with_map decides
  // whether the file carries a box map.
  for (int i = 0; i < 16; ++i) samples[i] = uint8_t(i * 9);
  spec.codestreams = {kvtest::EncodeCodestream(4, 4, 1, 8, samples),
                      kvtest::EncodeCodestream(4, 4, 1, 8, samples)};
  spec.with_map = withMap;
  return spec;
}

// Writes a document for frame 0, then swaps the 19-character attribute _SEQUENCE_INDEX="0" for the
// given index text. This lets the tests use indices the writer itself would never produce.
std::string MetadataSeq(const std::string& index, double time) {
  SKvJP2MetadataSeqRecord record;
  record.picture.dTimeAbsolute = time;
  CKvStringA text;
  KV_JP2MetadataSeqDocument(text, 0, &record, nullptr);
  std::string doc = Document(text);
  const size_t at = doc.find("_SEQUENCE_INDEX=\"0\"");
  return doc.replace(at, 19, "_SEQUENCE_INDEX=\"" + index + "\"");
}

// The older document of the levels, one child a level, read where the file
// holds no other experiment: a document of more children than an experiment
// has levels gives as many levels as the other readers read.
TEST_F(Jp2InputFile, TheOlderLevelsDocumentIsReadDownToTheCap) {
  const kvtest::ExpPtr time = kvtest::Tree(kvtest::Lvl(KV_EXP_TIME, 1));
  SKvJP2TwoVariantRecord levels;
  levels.data.EnableTypeChange(true);
  // Adds four times as many one-level time children as an experiment can have levels.
  for (uint32_t i = 0; i < 4 * KV_EXP_MAX_DEPTH; ++i) {
    CKvVariant* level = levels.data.AddItem(CKvVariant());
    level->EnableTypeChange(true);
    ASSERT_EQ(KV_VariantFromExperimentLevel(level, time.get()), KV_OK);
  }
  CKvStringA text;
  KV_JP2MetadataDocument(text, nullptr, levels);
  kvtest::NdFileSpec layout = TwoFrames(true);
  layout.xml = {{jp2_subtype_metadata, Document(text)}};
  ASSERT_EQ(kvtest::WriteNdFile(nd2, layout), KV_OK);
  ReaderPtr reader = OpenWith(nd, nd2);
  ASSERT_TRUE(reader);
  kvtest::ExpPtr experiment = kvtest::NewLevel();
  ASSERT_EQ(reader->GetExperiment(experiment.get()), KV_OK);
  // However many children the document holds, the experiment stops at KV_EXP_MAX_DEPTH levels.
  EXPECT_EQ(kvtest::CountLevels(*experiment), KV_EXP_MAX_DEPTH);
}

TEST_F(Jp2InputFile, DocumentsOfFramesTheFileDoesNotHoldAreLeftOut) {
  for (bool withMap : {true, false}) {
    SCOPED_TRACE(withMap);
    kvtest::NdFileSpec spec = TwoFrames(withMap);
    // Of the indices 1, 4294967295, 2 and 99999999999, only 1 names one of the two frames. Index 2
    // is one past the end, and the other two lie far beyond, one of them beyond 32 bits.
    spec.xml = {{jp2_subtype_metadata_seq, MetadataSeq("1", 5.0)},
                {jp2_subtype_metadata_seq, MetadataSeq("4294967295", 6.0)},
                {jp2_subtype_metadata_seq, MetadataSeq("2", 7.0)},
                {jp2_subtype_metadata_seq, MetadataSeq("99999999999", 8.0)}};
    ASSERT_EQ(kvtest::WriteNdFile(nd2, spec), KV_OK);
    ReaderPtr reader = OpenWith(nd, nd2);
    ASSERT_TRUE(reader);
    SKvPictureMetadata picture;
    ASSERT_EQ(reader->GetPictureMetadata(1, &picture), KV_OK);
    // Frame 1 takes the time 5.0 from the document with index 1, so the documents placed after it
    // did not override it.
    EXPECT_EQ(picture.dTimeAbsolute, 5.0);
    // Frame 0 has no document: a reset record with the planes of one
    // component, without calibration.
    EXPECT_EQ(reader->GetPictureMetadata(0, &picture), KV_ERR_NOT_PRESENT);
    EXPECT_EQ(picture.sPicturePlanes.uiCompCount, 1u);
    EXPECT_FALSE(picture.bCalibrated);
    // Frame 2 is out of range and gives the index error, not KV_ERR_NOT_PRESENT.
    EXPECT_EQ(reader->GetPictureMetadata(2, &picture), KV_ERR_JP2_FRAME_INDEX);
  }
}

std::string CalibrationSeq(uint32_t seq, double calibration) {
  SKvJP2CalibrationRecord record;
  record.dCalibration = calibration;
  record.dAspect = 1.0;
  record.bValid = true;
  CKvStringA text;
  KV_JP2CalibrationSeqDocument(text, seq, record, nullptr);
  return Document(text);
}

// A MetadataSeq document for frame 0 whose variant does not read.
std::string DamagedMetadataSeq() {
  // Replaces everything between the '>' that ends the opening MetadataSeq tag and the last '<',
  // which starts the closing tag, with an unclosed variant. The framing stays whole and only the
  // variant fails to read.
  std::string doc = MetadataSeq("0", 5.0);
  const size_t open = doc.find('>', doc.find("<MetadataSeq ")) + 1;
  return doc.replace(open, doc.rfind('<') - open, "<variant>damaged");
}

// A time the file does not hold is reported unknown: never the clock's
// time, however much else of the frame's metadata is there.
TEST_F(Jp2InputFile, AFrameWithoutATimeHasNoneMadeUp) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, std::string>> xml;
    bool calibrated;
  };
  const Case cases[] = {
      {"calibration documents only",
       {{jp2_subtype_calibration_seq, CalibrationSeq(0, 0.25)},
        {jp2_subtype_calibration_seq, CalibrationSeq(1, 0.25)}},
       true},
      {"picture metadata that does not read",
       {{jp2_subtype_metadata_seq, DamagedMetadataSeq()}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvtest::NdFileSpec spec = TwoFrames(true);
    spec.xml = c.xml;
    ASSERT_EQ(kvtest::WriteNdFile(nd2, spec), KV_OK);
    ReaderPtr reader = OpenWith(nd, nd2);
    ASSERT_TRUE(reader);
    SKvPictureMetadata picture;
    ASSERT_EQ(reader->GetPictureMetadata(0, &picture), KV_OK);
    EXPECT_EQ(picture.bCalibrated, c.calibrated);
    // -1.0 marks both times as unknown, whether or not a calibration was found.
    EXPECT_EQ(picture.dTimeAbsolute, -1.0);
    EXPECT_EQ(picture.dTimeMSec, -1.0);
    if (c.calibrated) {
      EXPECT_EQ(picture.dCalibration, 0.25);
    }
    double time = 42.0;
    // When there is no acquisition time, the output keeps its earlier value of 42.0.
    EXPECT_EQ(reader->GetAcqTime(&time), KV_ERR_NOT_PRESENT);
    EXPECT_EQ(time, 42.0);
  }
}

TEST_F(Jp2InputFile, DocumentsOfOtherProgramsAndBrokenFramingsAreIgnored) {
  SKvJP2TwoVariantRecord events;
  CKvStringA text;
  KV_JP2EventsDocument(text, nullptr, events);
  const std::string eventsDoc = Document(text);
  SKvJP2TextInfoRecord info;
  info.info.sAuthor = L"someone";
  KV_JP2TextInfoDocument(text, nullptr, info);
  std::string otherComment = Document(text);
  // Puts "<!--X" in place of the first four characters, so the text no longer begins with the
  // generated comment.
  otherComment.replace(0, 4, "<!--X");
  struct Case {
    const char* what;
    std::string events, textInfo;
    int eventsResult, textInfoResult;
  };
  // The framing must be exact. Refused are events followed by "\r\n", text info preceded by a
  // blank, events with their last three characters cut, and text info under a changed comment;
  // each is reported as KV_ERR_NOT_PRESENT.
  const Case cases[] = {
      {"as written", eventsDoc, Document(text), KV_OK, KV_OK},
      {"line break after the events", eventsDoc + "\r\n", " " + Document(text),
       KV_ERR_NOT_PRESENT, KV_ERR_NOT_PRESENT},
      {"another comment", eventsDoc.substr(0, eventsDoc.size() - 3), otherComment,
       KV_ERR_NOT_PRESENT, KV_ERR_NOT_PRESENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvtest::NdFileSpec spec = TwoFrames(true);
    spec.xml = {{jp2_subtype_events, c.events}, {jp2_subtype_text_info, c.textInfo}};
    ASSERT_EQ(kvtest::WriteNdFile(nd2, spec), KV_OK);
    ReaderPtr reader = OpenWith(nd, nd2);
    ASSERT_TRUE(reader);
    SKvExperimentRecord record;
    EXPECT_EQ(reader->GetEvents(&record), c.eventsResult);
    SKvImageTextInfo got;
    EXPECT_EQ(reader->GetTextInfo(&got), c.textInfoResult);
  }
}

TEST_F(Jp2InputFile, SplitComponentFramesWithoutAMapGatherTheirCodestreams) {
  kvtest::Jp2Acquisition acq(10, 6, 4, 16, 2);
  const std::string copy = dir.file("split.nd2");
  // The unfinished copy has four components and no box map, so the reader must gather each frame's
  // code-streams without one.
  ASSERT_EQ(kvtest::WriteUnfinishedJp2Acquisition(nd, nd2, copy, acq), KV_OK);
  ReaderPtr reader = OpenWith(nd, copy);
  ASSERT_TRUE(reader);
  SKvImageAttributes a{};
  ASSERT_EQ(reader->GetImageAttributes(&a), KV_OK);
  EXPECT_EQ(a.uiComp, 4u);
  EXPECT_EQ(a.uiSequenceCount, 2u);
  EXPECT_EQ(Frame(*reader, 1), kvtest::TestFrame(acq.attributes, 1));
}

TEST_F(Jp2InputFile, AnNdFileOpensThroughTheManagerAsAnNd2File) {
  kvtest::Jp2Acquisition acq(16, 8, 1, 8, 2);
  ASSERT_EQ(kvtest::WriteJp2Acquisition(nd, nd2, acq), KV_OK);
  auto* manager = static_cast<IKvImageFormatManager*>(
      KV_CreateInstance("CKvImageFormatManagerImpl", "IKvImageFormatManager", __FILE__, __LINE__));
  ASSERT_NE(manager, nullptr);
  IKvInputImageFile* reader = nullptr;
  // The manager picks the format itself. The ID it reports below shows that the ND2 format,
  // "NDIM", took the file.
  ASSERT_EQ(KV_OpenInputImageFile(manager, kvtest::Wide(nd2).c_str(), &reader), KV_OK);
  ReaderPtr held(reader);
  CKvStringA id;
  held->GetImageFormat()->GetFormatID(&id);
  EXPECT_EQ(std::string(id.GetString()), "NDIM");
  EXPECT_EQ(Frame(*held, 1), kvtest::TestFrame(acq.attributes, 1));
  // Neither format reads a file of neither kind.
  const std::string junk = dir.file("junk.nd2");
  // 5000 bytes of 0x42 are refused as KV_ERR_INVALID_DATA, and the reader pointer stays null.
  kvtest::WriteFileBytes(junk, Bytes(5000, 0x42));
  reader = nullptr;
  EXPECT_EQ(KV_OpenInputImageFile(manager, kvtest::Wide(junk).c_str(), &reader),
            KV_ERR_INVALID_DATA);
  EXPECT_EQ(reader, nullptr);
  KV_Release(manager);
}

// A frame whose tiles are still coming is no frame yet: neither a reader
// over the writer nor a reader opened on the path at the same time counts
// it, and every frame they count reads.
TEST_F(Jp2InputFile, AFrameStillBeingWrittenTileByTileIsNoFrame) {
  SKvImageAttributes a = kvtest::FrameAttributes(100, 50, 1, 8);
  // A 100 x 50 frame in 64 x 64 tiles gives one row of two tiles: the left one is 64 columns wide,
  // the right one 36.
  a.uiTileWidth = a.uiTileHeight = 64;
  auto writer = kvtest::NewWriter(&nd, CKvStringW(Path().c_str()));
  ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
  const Bytes first = kvtest::TestFrame(a, 0), second = kvtest::TestFrame(a, 1);
  ASSERT_EQ(writer->FlushData(0, first.data()), KV_OK);
  // The left tile of frame 1: 64 columns of its 50 rows.
  const size_t row = (size_t(a.uiWidth) + 3) & ~size_t(3);
  Bytes tile(64 * 50), right(36 * 50);
  for (size_t y = 0; y < 50; ++y) {
    std::copy_n(second.begin() + ptrdiff_t(y * row), 64, tile.begin() + ptrdiff_t(y * 64));
    std::copy_n(second.begin() + ptrdiff_t(y * row + 64), 36, right.begin() + ptrdiff_t(y * 36));
  }
  ASSERT_EQ(writer->FlushTileData(1, 0, 0, tile.data(), nullptr, nullptr), KV_OK);
  // With only the left tile written, frame 1 is still pending.
  ASSERT_TRUE(writer->HasPendingTiles());

  IKvInputImageFile* over = nullptr;
  ASSERT_EQ(writer->CreateInputFile(0, &over, nullptr), KV_OK);
  ReaderPtr overWriter(over);
  ReaderPtr onPath = OpenWith(nd, target);
  ASSERT_TRUE(onPath);
  // The reader over the writer and the reader on the path both count one frame, and frame 0 reads
  // whole from each.
  for (IKvInputImageFile* reader : {overWriter.get(), onPath.get()}) {
    SKvImageAttributes got{};
    ASSERT_EQ(reader->GetImageAttributes(&got), KV_OK);
    EXPECT_EQ(got.uiSequenceCount, 1u);
    EXPECT_EQ(Frame(*reader, 0), first);
  }

  // Its last tile makes it a frame.
  ASSERT_EQ(writer->FlushTileData(1, 1, 0, right.data(), nullptr, nullptr), KV_OK);
  ReaderPtr later = OpenWith(nd, target);
  ASSERT_TRUE(later);
  SKvImageAttributes got{};
  ASSERT_EQ(later->GetImageAttributes(&got), KV_OK);
  EXPECT_EQ(got.uiSequenceCount, 2u);
  EXPECT_EQ(Frame(*later, 1), second);
}

TEST_F(Jp2InputFile, AReaderOverAWriterSeesTheFramesAndMetadataSoFar) {
  kvtest::Jp2Acquisition acq(12, 10, 1, 16, 2);
  for (bool inMemory : {false, true}) {
    SCOPED_TRACE(inMemory);
    CKvByteArray target(1024);
    auto writer = inMemory ? kvtest::NewWriter(&jp2, &target)
                           : kvtest::NewWriter(&nd, CKvStringW(Path().c_str()));
    // Before any frame is written, the reader counts 0 frames and treats index 0 as out of range.
    IKvInputImageFile* empty = nullptr;
    ASSERT_EQ(writer->CreateInputFile(0, &empty, nullptr), KV_OK);
    SKvImageAttributes a{};
    EXPECT_EQ(empty->GetImageAttributes(&a), KV_OK);
    EXPECT_EQ(a.uiSequenceCount, 0u);
    SKvPictureMetadata picture;
    EXPECT_EQ(empty->GetPictureMetadata(0, &picture), KV_ERR_JP2_FRAME_INDEX);
    empty->Release();

    ASSERT_EQ(acq.Write(*writer), KV_OK);
    kvtest::ExpPtr ten = kvtest::Tree(kvtest::Lvl(KV_EXP_TIME, 10));
    IKvInputImageFile* reader = nullptr;
    // The experiment handed to the reader names ten frames, yet the reader's experiment counts
    // only the two frames written.
    ASSERT_EQ(writer->CreateInputFile(0, &reader, ten.get()), KV_OK);
    ReaderPtr held(reader);
    ASSERT_EQ(held->GetImageAttributes(&a), KV_OK);
    EXPECT_EQ(a.uiSequenceCount, 2u);
    EXPECT_EQ(Frame(*held, 1), kvtest::TestFrame(acq.attributes, 1));
    kvtest::ExpPtr experiment = kvtest::NewLevel();
    ASSERT_EQ(held->GetExperiment(experiment.get()), KV_OK);
    EXPECT_EQ(KV_ExpGetSequenceCount(experiment.get()), 2u);
    ASSERT_EQ(held->GetPictureMetadata(1, &picture), KV_OK);
    EXPECT_EQ(picture.dTimeAbsolute, 2000.0);
    SKvImageTextInfo info;
    ASSERT_EQ(held->GetTextInfo(&info), KV_OK);
    EXPECT_EQ(info.sAuthor, acq.info.sAuthor);
    CKvByteArray bytes(64);
    // Custom data is not visible to a reader over the writer.
    EXPECT_EQ(held->GetCustomData(L"Blob", &bytes), KV_ERR_NOT_PRESENT);
    // The reader is a snapshot: what the writer does next does not reach it.
    EXPECT_EQ(writer->Finalize(), KV_OK);
    EXPECT_EQ(Frame(*held, 0), kvtest::TestFrame(acq.attributes, 0));
  }
}

}  // namespace

// What a reader makes of a file: attributes, and each frame's result and
// samples.
struct FileReading {
  // The result code of the open; the fields below stay empty when the open fails.
  int opened = KV_OK;
  // Width, height, components, bits held and significant, frames.
  std::vector<uint32_t> attributes;
  std::vector<std::pair<int, Bytes>> frames;
  // A defaulted == compares two readings whole, including open result, attributes, and each
  // frame's result and bytes.
  bool operator==(const FileReading&) const = default;
};

FileReading ReadFile(IKvImageFormat& format, const std::string& path) {
  FileReading reading;
  ReaderPtr reader = OpenWith(format, path, &reading.opened);
  // Without a reader, only the open result is recorded.
  if (reader == nullptr) return reading;
  SKvImageAttributes a{};
  reader->GetImageAttributes(&a);
  reading.attributes = {a.uiWidth,       a.uiHeight,         a.uiComp,
                        a.uiBpcInMemory, a.uiBpcSignificant, a.uiSequenceCount};
  // Every frame the reader counts is read, and its result is kept even when GetImage fails, so a
  // failing frame must fail alike for two readings to match.
  for (uint32_t f = 0; f < a.uiSequenceCount; ++f) {
    Bytes frame(size_t(a.uiWidthBytes) * a.uiHeight);
    const int result = reader->GetImage(f, frame.data());
    reading.frames.emplace_back(result, frame);
  }
  return reading;
}

// A damaged file is read alike through its box map and without it: its map
// gone (zero bytes after it, or the file cut before it) or written anew by a
// metadata update.
TEST_F(Jp2InputFile, ADamagedFileReadsAlikeThroughItsMapAndWithoutIt) {
  kvtest::Jp2Acquisition acq(24, 16, 1, 12, 3);
  const std::string written = dir.file("written.jp2");
  ASSERT_EQ(kvtest::WriteJp2Acquisition(jp2, written, acq), KV_OK);
  const Bytes bytes = kvtest::ReadFileBytes(written);
  const std::vector<kvtest::TopBox> boxes = kvtest::ReadTopBoxes(written);
  std::vector<int64_t> codestreams;
  for (const kvtest::TopBox& box : boxes)
    if (box.type == j2_codestream_box) codestreams.push_back(box.offset);
  ASSERT_EQ(codestreams.size(), 3u);
  // The metadata starts right after the third code-stream box, at that box's offset plus an 8-byte
  // header plus the contents of boxes[5]. The assert below checks that boxes[6] starts there.
  const int64_t metadata = int64_t(codestreams[2] + 8 + boxes[5].contents.size());
  ASSERT_EQ(boxes[6].offset, metadata);
  // The map is the file's last top-level box.
  const int64_t mapBox = boxes.back().offset;
  // The map's entries: 16 bytes each after its box header, UUID and count.
  auto entryOffsetAt = [&](size_t entry) { return mapBox + 8 + 16 + 4 + 16 * int64_t(entry) + 8; };

  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      // The walk takes its length and finds no metadata after it; the map
      // finds the metadata boxes it swallows.
      {"a last code-stream box that runs into the metadata",
       [&](Bytes& file) {
         // The new length stretches the third code-stream box from its start past the metadata
         // offset by the size of boxes[6]'s contents plus 4, so it ends partway into boxes[6].
         kv::detail::StoreBE32(file.data() + codestreams[2],
                               uint32_t(metadata - codestreams[2] + boxes[6].contents.size() + 4));
       }},
      // The map leads to the frames in another order than the file holds them.
      {"two code-streams swapped in the map",
       [&](Bytes& file) {
         // Exchanges the second 8 bytes of map entries 4 and 5.
         for (int i = 0; i < 8; ++i)
           std::swap(file[size_t(entryOffsetAt(4) + i)], file[size_t(entryOffsetAt(5) + i)]);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes damaged = bytes;
    c.damage(damaged);
    const std::string path = dir.file("damaged.jp2");
    kvtest::WriteFileBytes(path, damaged);
    // The reading through the damaged file's map is the baseline every variant below must equal.
    const FileReading withMap = ReadFile(jp2, path);
    ASSERT_EQ(withMap.opened, KV_OK);

    Bytes appended = damaged;
    // Forty zero bytes after the map must not change the reading.
    appended.insert(appended.end(), 40, 0);
    kvtest::WriteFileBytes(path, appended);
    EXPECT_EQ(ReadFile(jp2, path), withMap) << "40 zero bytes appended";

    // The file is cut at the map box's offset, so the reader has to walk the boxes without a map.
    kvtest::WriteFileBytes(path, Bytes(damaged.begin(), damaged.begin() + mapBox));
    EXPECT_EQ(ReadFile(jp2, path), withMap) << "the map cut off";

    // A metadata update writes the map anew, or fails and leaves the file.
    kvtest::WriteFileBytes(path, damaged);
    auto writer = kvtest::NewWriter(&jp2, CKvStringW(kvtest::Wide(path).c_str()));
    SKvImageTextInfo info;
    info.sSampleID = L"relabelled";
    ASSERT_EQ(writer->SetTextInfo(&info), KV_OK);
    const int updated = writer->Finalize();
    // Releases the writer before the file is read.
    writer.reset();
    if (updated != KV_OK) {
      // A failed update must leave every byte of the damaged file in place.
      EXPECT_EQ(kvtest::ReadFileBytes(path), damaged);
    }
    EXPECT_EQ(ReadFile(jp2, path), withMap) << "updated: " << updated;
  }
}
