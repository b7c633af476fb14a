#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result_codes.h"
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

void PutBigEndian32(Bytes& bytes, int64_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[size_t(at) + i] = uint8_t(value >> (24 - 8 * i));
}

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
    PutBigEndian32(bytes, at, d.length);
    kvtest::WriteFileBytes(target, bytes);
    const std::vector<Bytes> before = ReadableFrames(format);
    EXPECT_EQ(!before.empty(), d.framesLeft);

    auto writer = NewWriter(&format, CKvStringW(Path().c_str()));
    SKvImageTextInfo info;
    info.sSampleID = L"relabelled";
    ASSERT_EQ(writer->SetTextInfo(&info), KV_OK);
    const int rc = writer->Finalize();
    writer.reset();
    std::filesystem::remove(journal);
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

}  // namespace
