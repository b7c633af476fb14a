#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "jp2/big_endian.h"
#include "jp2/jp2_box_types.h"
#include "metadata/image_text_info.h"
#include "nd2/image_file.h"
#include "support/chunk_file_builder.h"
#include "support/jp2_acquisition.h"
#include "support/jp2_writer_probe.h"
#include "support/test_paths.h"

// A metadata update of a file whose box lengths are damaged: either every
// frame the file had is still there after an update that succeeds, or the
// update fails and the file stays as it was.

namespace {

using kvtest::NewWriter;
using Bytes = std::vector<uint8_t>;

struct Damage {
  const char* name;
  bool nd;
  uint32_t boxType;  // the first (or last) top-level box of this type gets the length
  bool last;
  uint32_t length;
  // Whether a reader still finds frames: it reads a file whose box lengths
  // break the box chain as the chain goes, its box map notwithstanding, so
  // a damage at or before the first code-stream leaves none.
  bool framesLeft;
};

class Jp2WriterDamagedUpdate : public kvtest::Jp2SmallFramesTest {
 protected:
  // The frames a reader gives of the file at the target, empty where one
  // does not read (none when the file does not open).
  std::vector<Bytes> ReadableFrames(IKvImageFormat& format) {
    std::vector<Bytes> frames;
    IKvInputImageFile* reader = nullptr;
    if (format.OpenInputFile(CKvStringW(Path().c_str()), &reader) != KV_OK) return frames;
    SKvImageAttributes a{};
    if (reader->GetImageAttributes(&a) == KV_OK)
      for (uint32_t f = 0; f < a.uiSequenceCount; ++f) {
        Bytes frame(size_t(a.uiWidthBytes) * a.uiHeight, 0);
        if (reader->GetImage(f, frame.data()) != KV_OK) frame.clear();
        frames.push_back(frame);
      }
    reader->Release();
    return frames;
  }

  // Writes bytes at the target, with an earlier writer's journal beside
  // them when one is given, and expects a metadata update to be refused
  // (-9) leaving both as they were.
  void ExpectUpdateRefused(IKvImageFormat& format, const Bytes& bytes, const Bytes& staleJournal) {
    kvtest::WriteFileBytes(target, bytes);
    if (!staleJournal.empty()) kvtest::WriteFileBytes(journal, staleJournal);
    auto writer = NewWriter(&format, CKvStringW(Path().c_str()));
    SKvImageTextInfo info;
    info.sSampleID = L"relabelled";
    ASSERT_EQ(writer->SetTextInfo(&info), KV_OK);
    EXPECT_EQ(writer->Finalize(), KV_ERR_INVALID_DATA);
    writer.reset();
    EXPECT_EQ(kvtest::ReadFileBytes(target), bytes);
    EXPECT_EQ(Exists(journal), !staleJournal.empty());
    if (!staleJournal.empty()) {
      EXPECT_EQ(kvtest::ReadFileBytes(journal), staleJournal);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              staleJournal.empty() ? 1 : 2);
    std::filesystem::remove(journal);
  }
};

TEST_F(Jp2WriterDamagedUpdate, KeepsEveryFrameOrLeavesTheFile) {
  const Damage damages[] = {
      {"first code-stream length past the end", true, j2_codestream_box, false, 0xFFFFFFFF, false},
      {"first code-stream length past the end", false, j2_codestream_box, false, 0x7FFFFFFF, false},
      {"first code-stream running to the end", true, j2_codestream_box, false, 0, false},
      {"signature running to the end", false, j2_signature_box, false, 0, false},
      {"signature running to the end", true, j2_signature_box, false, 0, false},
      {"last code-stream length of its header", true, j2_codestream_box, true, 8, true},
      {"last code-stream with an extended length", false, j2_codestream_box, true, 1, true},
      {"metadata length past the end", true, j2_xml_box, false, 0xFFFFFFFF, true},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(std::string(d.name) + (d.nd ? ", nd" : ", jp2"));
    IKvImageFormat& format = d.nd ? static_cast<IKvImageFormat&>(nd) : jp2;
    kvtest::Jp2Acquisition acq(16, 8, 1, 8, 2);
    ASSERT_EQ(kvtest::WriteJp2Acquisition(format, target, acq), KV_OK);
    Bytes bytes = kvtest::ReadFileBytes(target);
    int64_t at = -1;
    for (const kvtest::TopBox& box : kvtest::ReadTopBoxes(target))
      if (box.type == d.boxType && (at < 0 || d.last)) at = box.offset;
    ASSERT_GE(at, 0);
    kv::detail::StoreBE32(bytes.data() + at, d.length);
    kvtest::WriteFileBytes(target, bytes);
    const std::vector<Bytes> before = ReadableFrames(format);
    EXPECT_EQ(!before.empty(), d.framesLeft);

    auto writer = NewWriter(&format, CKvStringW(Path().c_str()));
    SKvImageTextInfo info;
    info.sSampleID = L"relabelled";
    ASSERT_EQ(writer->SetTextInfo(&info), KV_OK);
    const int rc = writer->Finalize();
    writer.reset();
    // No journal either way: written, or gone with the update that failed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
    if (rc != KV_OK) {
      EXPECT_EQ(kvtest::ReadFileBytes(target), bytes);
      continue;
    }
    const std::vector<Bytes> after = ReadableFrames(format);
    for (size_t f = 0; f < before.size(); ++f)
      if (!before[f].empty()) {
        EXPECT_LT(f, after.size());
        if (f < after.size()) {
          EXPECT_EQ(after[f], before[f]) << f;
        }
      }
  }
}

// A file cut short inside its boxes: the boxes an update appends would lie
// inside a box whose length claims them, or after bytes that end the box
// list, where no reader finds them. The update is refused and leaves the
// file as it was, without a journal.
TEST_F(Jp2WriterDamagedUpdate, RefusesAFileCutShortInsideItsBoxes) {
  for (const bool isNd : {true, false}) {
    IKvImageFormat& format = isNd ? static_cast<IKvImageFormat&>(nd) : jp2;
    kvtest::Jp2Acquisition acq(16, 8, 1, 8, 2);
    ASSERT_EQ(kvtest::WriteJp2Acquisition(format, target, acq), KV_OK);
    const Bytes whole = kvtest::ReadFileBytes(target);
    int64_t second = -1;
    for (const kvtest::TopBox& box : kvtest::ReadTopBoxes(target))
      if (box.type == j2_codestream_box) second = box.offset;
    ASSERT_GT(second, 200);
    // In the header boxes or the first code-stream, inside the second
    // code-stream, and in the second code-stream box's header.
    for (const int64_t cut : {int64_t(100), int64_t(120), int64_t(200), second + 20, second + 3}) {
      SCOPED_TRACE(testing::Message() << (isNd ? "nd, " : "jp2, ") << cut << " bytes");
      ExpectUpdateRefused(format, Bytes(whole.begin(), whole.begin() + cut), {});
    }
  }
}

// A file whose first code-stream header names more components than it
// describes: no reader opens it, so an update has no file to add to. It is
// refused, on a path and in memory, and the bytes stay as they were.
TEST_F(Jp2WriterDamagedUpdate, RefusesAFileNoReaderOpens) {
  for (const bool isNd : {true, false}) {
    SCOPED_TRACE(isNd ? "nd" : "jp2");
    IKvImageFormat& format = isNd ? static_cast<IKvImageFormat&>(nd) : jp2;
    kvtest::Jp2Acquisition acq(16, 8, 1, 8, 2);
    ASSERT_EQ(kvtest::WriteJp2Acquisition(format, target, acq), KV_OK);
    Bytes bytes = kvtest::ReadFileBytes(target);
    int64_t first = -1;
    for (const kvtest::TopBox& box : kvtest::ReadTopBoxes(target))
      if (box.type == j2_codestream_box && first < 0) first = box.offset;
    ASSERT_GE(first, 0);
    // Csiz, after the box header, SOC, the SIZ marker and its 38 bytes
    // before the count: 1 becomes 257.
    const size_t components = size_t(first) + 8 + 2 + 2 + 36;
    ASSERT_EQ(bytes[components + 1], 1);
    bytes[components] = 1;
    kvtest::WriteFileBytes(target, bytes);
    EXPECT_TRUE(ReadableFrames(format).empty());
    ExpectUpdateRefused(format, bytes, {});
    // An earlier writer's journal goes back to what that writer left in it.
    if (isNd) {
      const std::string record = kvtest::DocumentStart() + "<Earlier/>";
      Bytes stale(record.begin(), record.end());
      stale.push_back(0);
      ExpectUpdateRefused(format, bytes, stale);
    }

    CKvByteArray memory(bytes.data(), bytes.size(), 1024);
    auto inMemory = NewWriter(&format, &memory);
    SKvImageTextInfo info;
    info.sSampleID = L"relabelled";
    ASSERT_EQ(inMemory->SetTextInfo(&info), KV_OK);
    EXPECT_EQ(inMemory->Finalize(), KV_ERR_INVALID_DATA);
    inMemory.reset();
    EXPECT_EQ(Bytes(static_cast<const uint8_t*>(memory.GetData()),
                    static_cast<const uint8_t*>(memory.GetData()) + memory.GetSize()),
              bytes);
  }
}

}  // namespace
