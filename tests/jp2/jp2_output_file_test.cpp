/*
 * Drives the JP2 output writer end to end and checks what lands in the file or byte array. The
 * Acquisition helper calls every setter in one fixed order. The first test then compares the
 * top-level boxes' subtypes, box types and documents against documents regenerated from the
 * writer's own records, decodes each code-stream, and runs OpenJPEG's tools on the file. Later
 * tests cover component order and frames split into code-streams, frames read back through
 * CKvJP2InputFile from a layout filled in by hand, and frame-order results. Others cover replacing
 * an existing target, writers given nothing to write, the in-memory layout without a box map, and
 * the vtable slots of the interfaces.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "base/result_codes.h"
#include "jp2/box_map.h"
#include "jp2/box_map_file.h"
#include "jp2/image_format_jp2.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_input_file.h"
#include "jp2/jp2_output_file.h"
#include "jp2/jp2_subtypes.h"
#include "jp2/nd_documents.h"
#include "metadata/event_record.h"
#include "metadata/library_startup.h"
#include "metadata/picture_metadata.h"
#include "nd2/file_io.h"
#include "support/chunk_file_builder.h"
#include "support/exp_tree_builder.h"
#include "support/jp2_writer_probe.h"
#include "support/test_paths.h"
#include "support/tool_runner.h"
#include "support/vtable_slot.h"

namespace {

using kvtest::NewWriter;
using kvtest::Text;
using kvtest::TopBox;

// The sixteen raw UUID bytes, used as the prefix of the expected 'uuid' box contents.
std::string Uuid(const kdu_uuid& uuid) {
  return std::string(reinterpret_cast<const char*>(uuid.bytes), 16);
}

// The four header fields of a binary PGM file, comments left out; *data is
// where the samples begin.
std::string PgmHeader(const std::vector<uint8_t>& image, size_t* data) {
  // Reads four tokens (magic, width, height, maxval), skipping whitespace and '#' comments up to
  // the end of their line, and joins them with single spaces. For "P5\n40 30\n65535\n" it returns
  // "P5 40 30 65535"; i stops on the final '\n' at 14, so *data is 15, past the one whitespace
  // byte that ends the header.
  std::string fields;
  size_t i = 0;
  for (int field = 0; field < 4 && i < image.size(); ++field) {
    while (i < image.size() && (isspace(image[i]) || image[i] == '#')) {
      if (image[i] == '#')
        while (i < image.size() && image[i] != '\n') ++i;
      else
        ++i;
    }
    if (field > 0) fields += ' ';
    while (i < image.size() && !isspace(image[i])) fields += char(image[i++]);
  }
  *data = i + 1;
  return fields;
}

// Everything a writer can be given, for frames of the attributes.
struct Acquisition {
  // Forty by thirty pixels, one component held in 16 bits, of which only 12 are significant.
  SKvImageAttributes attributes = kvtest::FrameAttributes(40, 30, 1, 16);
  uint32_t frames = 3;
  // A time loop of three, matching the three frames written.
  kvtest::ExpPtr experiment = kvtest::Tree(kvtest::Lvl(KV_EXP_TIME, 3));
  SKvImageTextInfo info;
  std::vector<uint8_t> binary;

  Acquisition() {
    attributes.uiBpcSignificant = 12;
    info.sAuthor = L"author";
    info.sDescription = L"two\nlines";
  }

  SKvPictureMetadata Picture(uint32_t frame) const {
    SKvPictureMetadata picture;
    picture.Reset();
    // Each frame gets a distinct time, 1000 for frame 0 up to 3000 for frame 2.
    picture.dTimeAbsolute = 1000.0 * (frame + 1);
    picture.dCalibration = 0.5;
    picture.dAspect = 1.0;
    picture.bCalibrated = true;
    picture.wsObjectiveName = L"20x";
    return picture;
  }

  // Sets everything and writes the frames; 0 or the first failure.
  int Write(CKvJP2OutputFile& writer) {
    int rc = writer.SetImageAttributes(&attributes);
    if (rc == KV_OK) rc = writer.SetExperiment(experiment.get());
    for (uint32_t f = 0; f < frames && rc == KV_OK; ++f) {
      const SKvPictureMetadata picture = Picture(f);
      rc = writer.SetPictureMetadata(f, &picture, 0);
      const std::vector<uint8_t> frame = kvtest::TestFrame(attributes, f);
      if (rc == KV_OK) rc = writer.FlushData(f, frame.data());
    }
    if (rc == KV_OK) rc = writer.SetTextInfo(&info);
    SKvExperimentRecord events;
    SKvExperimentEvent event;
    event.dTime = 12.5;
    events.AddEvent(event);
    if (rc == KV_OK) rc = writer.SetEvents(&events);
    if (rc == KV_OK) rc = writer.SetReportObjects(CKvStringW(L"<ReportObjects n=\"1\"/>"));
    if (rc == KV_OK) rc = writer.SetReportObjectsSeq(1, CKvStringW(L"<ReportObjects n=\"2\"/>"));
    const uint8_t blob[5] = {1, 2, 3, 4, 5};
    if (rc == KV_OK) rc = writer.SetCustomData(L"Blob", blob, 5);
    // The sequence blob for index 2 holds only the first three bytes, which the box check below
    // expects as "Per\0", then 2 as four little-endian bytes, then 1, 2, 3.
    if (rc == KV_OK) rc = writer.SetCustomDataSeq(L"Per", 2, blob, 3);
    const CKvVariant stage(2.5, CKvStringW(L"Stage"));
    if (rc == KV_OK) rc = writer.SetCustomDataVar(L"Stage", &stage);
    if (rc == KV_OK) rc = writer.SetCustomDataVarSeq(L"Pos", 1, &stage);
    binary.assign(size_t(30 * 8), 0x5A);  // rows of 40 bits padded to 8 bytes
    if (rc == KV_OK) rc = writer.SetBinaryImage(binary.data());
    return rc;
  }
};

class Jp2WriterFiles : public kvtest::Jp2WriterTest {};

// A short name so the expected subtype list below fits.
constexpr uint32_t kL = jp2_subtype_structure;

TEST_F(Jp2WriterFiles, AnNdFileHoldsEveryMetadataBoxInOrderWithItsMap) {
  auto writer = NewWriter(&nd, CKvStringW(Path().c_str()));
  Acquisition acquisition;
  ASSERT_EQ(acquisition.Write(*writer), KV_OK);
  // While writing, the nd writer keeps a ".endmeta" journal beside the target; Finalize must
  // remove it.
  ASSERT_TRUE(Exists(target + ".endmeta"));
  ASSERT_EQ(writer->Finalize(), KV_OK);
  EXPECT_FALSE(Exists(target + ".endmeta"));

  const kvtest::Jp2Layout layout = kvtest::ReadLayout(target);
  const std::vector<TopBox>& boxes = layout.boxes;
  // Twenty-six boxes: six structure boxes, sixteen XML documents at 6 to 21, then three UUID blobs
  // and the box map at 22 to 25, which the type loop below also checks.
  const std::vector<uint32_t> expected = {kL,
                                          kL,
                                          kL,
                                          kL,
                                          kL,
                                          kL,  // header boxes and three code-streams
                                          jp2_subtype_advanced_attributes,
                                          jp2_subtype_calibration,
                                          jp2_subtype_calibration_seq,
                                          jp2_subtype_calibration_seq,
                                          jp2_subtype_calibration_seq,
                                          jp2_subtype_report_objects,
                                          jp2_subtype_report_objects_seq,
                                          jp2_subtype_text_info,
                                          jp2_subtype_experiment,
                                          jp2_subtype_metadata,
                                          jp2_subtype_metadata_seq,
                                          jp2_subtype_metadata_seq,
                                          jp2_subtype_metadata_seq,
                                          jp2_subtype_events,
                                          jp2_subtype_custom_var,
                                          jp2_subtype_custom_var_seq,
                                          jp2_subtype_custom_data,
                                          jp2_subtype_custom_data_seq,
                                          jp2_subtype_binary_layers,
                                          jp2_subtype_box_map};
  ASSERT_EQ(layout.subTypes, expected);
  const uint32_t types[6] = {j2_signature_box,  j2_file_type_box,  j2_header_box,
                             j2_codestream_box, j2_codestream_box, j2_codestream_box};
  for (size_t i = 0; i < boxes.size(); ++i)
    EXPECT_EQ(boxes[i].type, i < 6 ? types[i] : (i < 22 ? j2_xml_box : j2_uuid_box)) << i;

  // The boxes hold the documents of the records.
  CKvStringA document;
  // The expected documents are rebuilt with the same builders from the records the writer kept, so
  // the boxes must match them byte for byte.
  KV_JP2AdvancedAttributesDocument(document, nullptr, 12, 1);
  EXPECT_EQ(boxes[6].contents, Text(document));
  KV_JP2CalibrationDocument(document, writer->m_calibrations[0]);
  EXPECT_EQ(boxes[7].contents, Text(document));
  // The calibration of 0.5 is written with six decimals.
  EXPECT_NE(boxes[7].contents.find("Calibration_11=\"0.500000\""), std::string::npos);
  // The third frame's calibration sits at box 10, two past the first one at 8.
  KV_JP2CalibrationSeqDocument(document, 2, writer->m_calibrations[2], nullptr);
  EXPECT_EQ(boxes[10].contents, Text(document));
  // Report objects are stored as given, behind the declaration prefix only.
  EXPECT_EQ(boxes[11].contents, kvtest::DocumentStart() + std::string("<ReportObjects n=\"1\"/>"));
  EXPECT_EQ(boxes[12].contents, kvtest::DocumentStart() + std::string("<ReportObjects n=\"2\"/>"));
  // The description's newline is written as a character reference.
  EXPECT_NE(boxes[13].contents.find("Text=\"two&#x000a;lines\" Index=\"5\""), std::string::npos);
  // Frame 1's metadata document is box 17, one past frame 0's at 16.
  KV_JP2MetadataSeqDocument(document, 1, writer->m_pictureMetadata[1].get(), nullptr);
  EXPECT_EQ(boxes[17].contents, Text(document));
  EXPECT_EQ(boxes[21].contents.substr(kvtest::DocumentStart().size(), 7), "<Pos 1>");
  for (size_t i = 6; i < 22; ++i) {
    EXPECT_EQ(boxes[i].contents.substr(0, kvtest::DocumentStart().size()), kvtest::DocumentStart())
        << i;
  }
  // The blobs: UUID, name and zero, the frame index little-endian, the data.
  EXPECT_EQ(boxes[22].contents, Uuid(jp2_uuid_custom_data) + std::string("Blob\0\1\2\3\4\5", 10));
  EXPECT_EQ(boxes[23].contents,
            Uuid(jp2_uuid_custom_data_seq) + std::string("Per\0\2\0\0\0\1\2\3", 11));
  EXPECT_EQ(boxes[24].contents,
            Uuid(jp2_uuid_binary_layers) +
                std::string(acquisition.binary.begin(), acquisition.binary.end()));

  // The frames decode to what was written.
  for (uint32_t f = 0; f < 3; ++f) {
    // Code-streams are decoded by index, so f is both the frame and the code-stream here.
    const auto planes = kvtest::DecodeCodestream(target, nullptr, f);
    ASSERT_EQ(planes.size(), 1u);
    ASSERT_EQ(planes[0].size(), 40u * 30u);
    for (uint32_t y = 0; y < 30; ++y)
      for (uint32_t x = 0; x < 40; ++x)
        ASSERT_EQ(uint32_t(planes[0][y * 40 + x]),
                  kvtest::TestSample(acquisition.attributes, f, x, y, 0))
            << f << " " << x << "," << y;
  }

  // OpenJPEG's tools take the file as a JP2 file.
  ASSERT_TRUE(kvtest::HaveTool("opj_dump")) << "opj_dump (libopenjp2-tools) is not installed";
  std::string output;
  EXPECT_EQ(kvtest::RunTool({"opj_dump", "-i", target}, &output), 0) << output;
  EXPECT_NE(output.find("x1=40, y1=30"), std::string::npos) << output;
  const std::string pgm = dir.file("frame0.pgm");
  // opj_decompress writes the first code-stream, frame 0, as a PGM file.
  ASSERT_EQ(kvtest::RunTool({"opj_decompress", "-i", target, "-o", pgm}, &output), 0) << output;
  const std::vector<uint8_t> image = kvtest::ReadFileBytes(pgm);
  size_t data = 0;
  // Samples are coded at their 16 bits; the 12 significant ones are
  // recorded in the metadata.
  EXPECT_EQ(PgmHeader(image, &data), "P5 40 30 65535");
  // The header is followed by two bytes per sample and nothing more.
  ASSERT_EQ(image.size(), data + 40 * 30 * 2);
  for (uint32_t i = 0; i < 40 * 30; ++i) {
    const uint8_t* p = image.data() + data + 2 * i;
    // PGM stores 16-bit samples big-endian, so the high byte comes first.
    ASSERT_EQ(uint32_t(p[0] << 8 | p[1]),
              kvtest::TestSample(acquisition.attributes, 0, i % 40, i / 40, 0))
        << i;
  }

  // A second Finalize changes nothing.
  const std::vector<uint8_t> finished = kvtest::ReadFileBytes(target);
  // A second Finalize reports success, and neither it nor the destructor may rewrite the finished
  // file.
  EXPECT_EQ(writer->Finalize(), KV_OK);
  writer.reset();
  EXPECT_EQ(kvtest::ReadFileBytes(target), finished);
}

TEST_F(Jp2WriterFiles, ComponentsInTheCallersOrderAndSplitFrames) {
  struct Case {
    uint32_t components, bits;
    bool memory;
  } cases[] = {{1, 8, false},  {3, 8, false}, {3, 16, true},
               {4, 16, false}, {2, 8, true},  {5, 12, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.components) + " x " + std::to_string(c.bits) +
                 (c.memory ? " in memory" : " on a path"));
    CKvByteArray memory;
    const std::string path = dir.file("c" + std::to_string(c.components) + ".jp2");
    // Half of the cases write to a byte array and half to a path, so both targets are checked.
    auto writer = c.memory ? NewWriter(&jp2, &memory)
                           : NewWriter(&jp2, CKvStringW(kvtest::Wide(path).c_str()));
    SKvImageAttributes a = kvtest::FrameAttributes(17, 9, c.components, c.bits);
    ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
    for (uint32_t f = 0; f < 2; ++f) {
      const std::vector<uint8_t> frame = kvtest::TestFrame(a, f);
      ASSERT_EQ(writer->FlushData(f, frame.data()), KV_OK);
    }
    ASSERT_EQ(writer->Finalize(), KV_OK);
    // Counts other than 1 and 3 put each component in its own code-stream; with 4 components, two
    // frames make 8 code-streams, and frame 1's component 2 is code-stream 1 * 4 + 2 = 6.
    const bool split = c.components != 1 && c.components != 3;
    const uint32_t perFrame = split ? c.components : 1;
    const std::vector<TopBox> boxes =
        c.memory ? kvtest::ReadTopBoxes(memory) : kvtest::ReadTopBoxes(path);
    uint32_t codestreams = 0;
    for (const TopBox& b : boxes) codestreams += b.type == j2_codestream_box ? 1 : 0;
    EXPECT_EQ(codestreams, 2 * perFrame);
    for (uint32_t f = 0; f < 2; ++f) {
      for (uint32_t k = 0; k < perFrame; ++k) {
        const auto planes =
            kvtest::DecodeCodestream(path, c.memory ? &memory : nullptr, f * perFrame + k);
        ASSERT_EQ(planes.size(), split ? 1u : c.components);
        for (uint32_t p = 0; p < planes.size(); ++p) {
          // Split frames: code-stream k holds sample k; whole frames hold
          // the samples in reverse order (the last sample is component 0).
          const uint32_t sample = split ? k : c.components - 1 - p;
          for (uint32_t i = 0; i < 17 * 9; ++i)
            ASSERT_EQ(uint32_t(planes[p][i]), kvtest::TestSample(a, f, i % 17, i / 17, sample))
                << f << " " << k << " " << p << " " << i;
        }
      }
    }
  }
}

// The frames come back through the reader's interface as they were handed
// over (the reader is made from the file's layout until files open with
// their metadata).
TEST_F(Jp2WriterFiles, TheReaderGivesBackTheFramesHandedOver) {
  struct Case {
    uint32_t components, bits, significant;
    bool memory;
  } cases[] = {{1, 8, 8, false}, {1, 16, 12, false}, {4, 16, 12, true}, {2, 8, 8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.components) + " x " + std::to_string(c.significant) + " of " +
                 std::to_string(c.bits) + (c.memory ? " in memory" : " on a path"));
    CKvByteArray memory;
    const std::string path = dir.file("r" + std::to_string(c.components) + ".nd2");
    auto writer =
        c.memory ? NewWriter(&nd, &memory) : NewWriter(&nd, CKvStringW(kvtest::Wide(path).c_str()));
    SKvImageAttributes a = kvtest::FrameAttributes(19, 7, c.components, c.bits);
    a.uiBpcSignificant = uint8_t(c.significant);
    ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
    for (uint32_t f = 0; f < 3; ++f) {
      const std::vector<uint8_t> frame = kvtest::TestFrame(a, f);
      ASSERT_EQ(writer->FlushData(f, frame.data()), KV_OK);
    }
    ASSERT_EQ(writer->Finalize(), KV_OK);

    // The layout is filled in by hand: a byte array is handed over as it is, while a file's
    // top-level box map is read first.
    SKvJP2InputLayout layout;
    if (c.memory) {
      layout.pSourceBuffer = &memory;
    } else {
      layout.sFilePath = CKvStringW(kvtest::Wide(path).c_str());
      ASSERT_EQ(ReadTopLevelBoxesMap(layout.sFilePath, &layout.pBoxMap), KV_OK);
    }
    // Count, components and significant bits are those just written, since the layout is not read
    // from the file's metadata.
    layout.uiSequenceCount = 3;
    layout.uiVirtualComponents = c.components;
    layout.uiBpcSignificant = uint8_t(c.significant);
    CKvJP2InputFile* reader = nullptr;
    ASSERT_EQ(CKvJP2InputFile::Create(&nd, layout, &reader), KV_OK);
    // This AddRef is paired with the Release after the frames are compared.
    reader->AddRef();
    SKvImageAttributes back{};
    ASSERT_EQ(reader->GetImageAttributes(&back), KV_OK);
    EXPECT_EQ(back.uiWidth, 19u);
    EXPECT_EQ(back.uiHeight, 7u);
    EXPECT_EQ(back.uiBpcSignificant, c.significant);
    for (uint32_t f = 0; f < 3; ++f) {
      const std::vector<uint8_t> expected = kvtest::TestFrame(a, f);
      std::vector<uint8_t> frame(expected.size(), 0);
      // Each frame must come back as exactly the bytes TestFrame made, 12-of-16-bit cases
      // included.
      ASSERT_EQ(reader->GetImage(f, frame.data()), KV_OK) << f;
      EXPECT_EQ(frame, expected) << f;
    }
    reader->Release();
  }
}

TEST_F(Jp2WriterFiles, FramesComeOnceAndInOrder) {
  auto writer = NewWriter(&jp2, CKvStringW(Path().c_str()));
  SKvImageAttributes a = kvtest::FrameAttributes(8, 8, 1, 8);
  writer->SetImageAttributes(&a);
  const std::vector<uint8_t> frame = kvtest::TestFrame(a, 0);
  // Frame 1 before any frame 0 is refused as no code-stream.
  EXPECT_EQ(writer->FlushData(1, frame.data()), KV_ERR_JP2_NO_CODESTREAM);
  // A null buffer is an argument error, checked before the frame number.
  EXPECT_EQ(writer->FlushData(0, nullptr), KV_ERR_ARGUMENT);
  EXPECT_EQ(writer->FlushData(0, frame.data()), KV_OK);
  // Repeating frame 0 or skipping ahead to 2 breaks the order.
  EXPECT_EQ(writer->FlushData(0, frame.data()), KV_ERR_JP2_FRAME_ORDER);
  EXPECT_EQ(writer->FlushData(2, frame.data()), KV_ERR_JP2_FRAME_ORDER);
  EXPECT_EQ(writer->FlushData(1, frame.data()), KV_OK);
  EXPECT_EQ(writer->Finalize(), KV_OK);
  // After Finalize no further frame is taken.
  EXPECT_EQ(writer->FlushData(2, frame.data()), KV_ERR_JP2_NO_CODESTREAM);

  // A target that cannot be opened is a result, not the end of the process.
  auto nowhere = NewWriter(&jp2, CKvStringW(kvtest::Wide(dir.file("no/such/dir.jp2")).c_str()));
  nowhere->SetImageAttributes(&a);
  // A path in a folder that does not exist gives a result code from FlushData.
  EXPECT_EQ(nowhere->FlushData(0, frame.data()), KV_ERR_JP2_NO_CODESTREAM);
  // Float samples have no code-stream form here.
  auto floats = NewWriter(&jp2, CKvStringW(kvtest::Wide(dir.file("float.jp2")).c_str()));
  SKvImageAttributes f = kvtest::FrameAttributes(8, 8, 1, 32);
  // Pixel type 2 with 32 bits is the float case, refused before any file is created.
  f.ePixelType = 2;
  floats->SetImageAttributes(&f);
  EXPECT_EQ(floats->FlushData(0, frame.data()), KV_ERR_NOT_SUPPORTED);
  EXPECT_FALSE(Exists(dir.file("float.jp2")));
}

TEST_F(Jp2WriterFiles, AnExistingTargetIsReplacedWhole) {
  {
    // The large three-component file is finished only by the writer going out of scope, as are the
    // small files below.
    auto big = NewWriter(&jp2, CKvStringW(Path().c_str()));
    SKvImageAttributes a = kvtest::FrameAttributes(64, 64, 3, 8);
    big->SetImageAttributes(&a);
    const std::vector<uint8_t> frame = kvtest::TestFrame(a, 0);
    ASSERT_EQ(big->FlushData(0, frame.data()), KV_OK);
  }
  const std::string fresh = dir.file("fresh.jp2");
  // The small frame goes both over the large file and into a new path; equal bytes mean nothing of
  // the large file is left.
  for (const std::string& path : {target, fresh}) {
    auto small = NewWriter(&jp2, CKvStringW(kvtest::Wide(path).c_str()));
    SKvImageAttributes a = kvtest::FrameAttributes(4, 4, 1, 8);
    small->SetImageAttributes(&a);
    const std::vector<uint8_t> frame = kvtest::TestFrame(a, 0);
    ASSERT_EQ(small->FlushData(0, frame.data()), KV_OK);
  }
  EXPECT_EQ(kvtest::ReadFileBytes(target), kvtest::ReadFileBytes(fresh));

  // The same for a byte array written over.
  CKvByteArray memory;
  std::vector<uint8_t> junk(5000, 0xEE);
  // Five thousand filler bytes stand in the array before writing; the result must equal the fresh
  // file, with none of them left over.
  memory.PutData(junk.data(), junk.size(), CKvByteArray::PUT_FROM_START, CKvByteArray::GROW_EXACT);
  {
    auto small = NewWriter(&jp2, &memory);
    SKvImageAttributes a = kvtest::FrameAttributes(4, 4, 1, 8);
    small->SetImageAttributes(&a);
    const std::vector<uint8_t> frame = kvtest::TestFrame(a, 0);
    ASSERT_EQ(small->FlushData(0, frame.data()), KV_OK);
  }
  EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(memory.GetData()),
                                 static_cast<const uint8_t*>(memory.GetData()) + memory.GetSize()),
            kvtest::ReadFileBytes(fresh));
}

TEST_F(Jp2WriterFiles, WritersWithNothingToWriteTo) {
  { auto untouched = NewWriter(&nd, CKvStringW(Path().c_str())); }
  EXPECT_FALSE(Exists(target));
  // Metadata without frames and without a file: reported, nothing made,
  // not even the journal, which no file is beside.
  auto orphan = NewWriter(&nd, CKvStringW(Path().c_str()));
  SKvImageTextInfo info;
  info.sAuthor = L"x";
  orphan->SetTextInfo(&info);
  // Metadata with no frame and no file gives KV_ERR_JP2_FINALIZE_BOX and leaves nothing behind.
  EXPECT_EQ(orphan->Finalize(), KV_ERR_JP2_FINALIZE_BOX);
  EXPECT_FALSE(Exists(target));
  EXPECT_FALSE(Exists(target + ".endmeta"));
  CKvByteArray memory;
  auto inMemory = NewWriter(&jp2, &memory);
  inMemory->SetTextInfo(&info);
  EXPECT_EQ(inMemory->Finalize(), KV_ERR_JP2_FINALIZE_BOX);
  // The same holds for a byte array, which stays empty.
  EXPECT_EQ(memory.GetSize(), 0u);
}

TEST_F(Jp2WriterFiles, AnInMemoryFileHoldsTheMetadataWithoutAMap) {
  CKvByteArray memory;
  auto writer = NewWriter(&nd, &memory);
  Acquisition acquisition;
  ASSERT_EQ(acquisition.Write(*writer), KV_OK);
  ASSERT_EQ(writer->Finalize(), KV_OK);
  const std::vector<TopBox> boxes = kvtest::ReadTopBoxes(memory);
  ASSERT_EQ(boxes.size(), 25u);  // the file's boxes without the map
  EXPECT_EQ(boxes.back().type, j2_uuid_box);
  EXPECT_EQ(boxes.back().contents.substr(0, 16), Uuid(jp2_uuid_binary_layers));
  CKvStringA document;
  KV_JP2TextInfoDocument(document, nullptr, SKvJP2TextInfoRecord{});
  // The author's text is found in the text-info box, which is box 13 here as well.
  EXPECT_NE(boxes[13].contents.find("Text=\"author\" Index=\"4\""), std::string::npos);
  // Code-stream 2 is the third frame; its sample at x 5, y 0 is checked.
  const auto planes = kvtest::DecodeCodestream("", &memory, 2);
  ASSERT_EQ(planes.size(), 1u);
  EXPECT_EQ(uint32_t(planes[0][5]), kvtest::TestSample(acquisition.attributes, 2, 5, 0, 0));
}

// The file interfaces start the reader's and the writer's tables; what the
// writer offers besides comes after the destructor that follows them.
TEST(Jp2FileSlots, TheInterfacesComeFirst) {
  // The slot numbers are read from member pointers, which only known ABIs allow.
  if (!kvtest::kVtableSlotsKnown) GTEST_SKIP() << "member pointers of an unknown ABI";
  EXPECT_EQ(kvtest::VtableSlot(&CKvJP2InputFile::GetAcqTime), 17);
  EXPECT_EQ(kvtest::VtableSlot(&CKvJP2OutputFile::SetEvents), 16);
  // The writer's own methods must sit past both interfaces' slots, at 19 or later.
  for (const kvtest::NamedSlot& own : {KVTEST_SLOT(CKvJP2OutputFile, KeepsCustomDataName),
                                       KVTEST_SLOT(CKvJP2OutputFile, GetPlaneRowBytes)})
    EXPECT_GE(own.slot, 19) << own.name;
}

}  // namespace
