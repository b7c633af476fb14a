#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "jp2/jp2_error.h"
#include "metadata/image_text_info.h"
#include "nd2/image_file.h"
#include "support/chunk_file_builder.h"
#include "support/jp2_acquisition.h"
#include "support/jp2_writer_probe.h"
#include "support/test_paths.h"

// Frame calls a writer refuses on their checks change nothing: the frames
// and metadata handed over afterwards are written, and Finalize succeeds,
// on a new file and on a file whose metadata is updated.

namespace {

using kvtest::NewWriter;
using Bytes = std::vector<uint8_t>;

// The attributes of every writer: 7 significant bits held in 8, so that a
// frame can have samples above them.
SKvImageAttributes Attributes() {
  SKvImageAttributes a = kvtest::FrameAttributes(16, 8, 1, 8);
  a.uiBpcSignificant = 7;
  return a;
}

// Frame 0 with the writer's attributes set (as they are already, except on
// a file being updated) and every sample at its highest value.
template <class Flush>
int FlushAboveSignificantBits(CKvJP2OutputFile& w, const Bytes& frame, Flush flush) {
  const SKvImageAttributes a = Attributes();
  if (w.SetImageAttributes(&a) != KV_OK) return KV_ERR_FAIL;
  const Bytes wide(frame.size(), 0xFF);
  return flush(wide.data());
}

struct Rejected {
  const char* name;
  int expected;
  std::function<int(CKvJP2OutputFile&, const Bytes& frame)> call;
};

const std::vector<Rejected>& RejectedCalls() {
  static const std::vector<Rejected> calls = {
      {"frame without data", KV_ERR_ARGUMENT,
       [](CKvJP2OutputFile& w, const Bytes&) { return w.FlushData(0, nullptr, nullptr, nullptr); }},
      {"tile without data", KV_ERR_ARGUMENT,
       [](CKvJP2OutputFile& w, const Bytes&) {
         return w.FlushTileData(0, 0, 0, nullptr, nullptr, nullptr);
       }},
      {"next frame first", KV_ERR_JP2_NO_CODESTREAM,
       [](CKvJP2OutputFile& w, const Bytes& f) { return w.FlushData(1, f.data()); }},
      {"next frame's tile first", KV_ERR_JP2_NO_CODESTREAM,
       [](CKvJP2OutputFile& w, const Bytes& f) {
         return w.FlushTileData(1, 0, 0, f.data(), nullptr, nullptr);
       }},
      {"frame out of order", KV_ERR_JP2_FRAME_ORDER,
       [](CKvJP2OutputFile& w, const Bytes& f) { return w.FlushData(2, f.data()); }},
      {"tile of a frame out of order", KV_ERR_JP2_FRAME_ORDER,
       [](CKvJP2OutputFile& w, const Bytes& f) {
         return w.FlushTileData(2, 0, 0, f.data(), nullptr, nullptr);
       }},
      {"tile out of order", KV_ERR_JP2_TILE_ORDER,
       [](CKvJP2OutputFile& w, const Bytes& f) {
         return w.FlushTileData(0, 1, 0, f.data(), nullptr, nullptr);
       }},
      // The tile is checked before the frame.
      {"tile out of order of a frame out of order", KV_ERR_JP2_TILE_ORDER,
       [](CKvJP2OutputFile& w, const Bytes& f) {
         return w.FlushTileData(5, 1, 1, f.data(), nullptr, nullptr);
       }},
      {"frame above the significant bits", KV_ERR_INVALID_DATA,
       [](CKvJP2OutputFile& w, const Bytes& f) {
         return FlushAboveSignificantBits(w, f,
                                          [&](const uint8_t* d) { return w.FlushData(0, d); });
       }},
      {"tile above the significant bits", KV_ERR_INVALID_DATA,
       [](CKvJP2OutputFile& w, const Bytes& f) {
         return FlushAboveSignificantBits(
             w, f, [&](const uint8_t* d) { return w.FlushTileData(0, 0, 0, d, nullptr, nullptr); });
       }},
  };
  return calls;
}

class Jp2WriterRejectedCalls : public kvtest::Jp2SmallFramesTest {
 protected:
  // The frames and the text of the file at the target.
  void ExpectFile(IKvImageFormat& format, const SKvImageAttributes& a, uint32_t frames,
                  const CKvStringW& sampleId) {
    IKvInputImageFile* reader = nullptr;
    ASSERT_EQ(format.OpenInputFile(CKvStringW(Path().c_str()), &reader), KV_OK);
    SKvImageAttributes back{};
    EXPECT_EQ(reader->GetImageAttributes(&back), KV_OK);
    EXPECT_EQ(back.uiSequenceCount, frames);
    for (uint32_t f = 0; f < back.uiSequenceCount; ++f) {
      Bytes frame(size_t(back.uiWidthBytes) * back.uiHeight, 0);
      EXPECT_EQ(reader->GetImage(f, frame.data()), KV_OK);
      EXPECT_EQ(frame, kvtest::TestFrame(a, f)) << f;
    }
    SKvImageTextInfo info;
    EXPECT_EQ(reader->GetTextInfo(&info), KV_OK);
    EXPECT_TRUE(info.sSampleID == sampleId);
    reader->Release();
  }
};

TEST_F(Jp2WriterRejectedCalls, LeaveTheWriterAsItWas) {
  const SKvImageAttributes a = Attributes();
  SKvImageTextInfo info;
  info.sSampleID = L"after a refusal";
  const Bytes first = kvtest::TestFrame(a, 0);
  // A new file gets frames; a file at the path is replaced by frames, or
  // has its metadata updated.
  enum Mode { kNew, kReplaced, kUpdated };
  const char* const modeNames[] = {"new file", "replaced file", "updated file"};
  IKvImageFormat* const formats[] = {&nd, &jp2};
  Bytes existing[2];
  for (int i = 0; i < 2; ++i) {
    kvtest::Jp2Acquisition acq(16, 8, 1, 8, 2);
    acq.attributes = a;
    ASSERT_EQ(kvtest::WriteJp2Acquisition(*formats[i], target, acq), KV_OK);
    existing[i] = kvtest::ReadFileBytes(target);
  }
  for (const Rejected& call : RejectedCalls())
    for (int i = 0; i < 2; ++i)
      for (const Mode mode : {kNew, kReplaced, kUpdated}) {
        IKvImageFormat* format = formats[i];
        SCOPED_TRACE(std::string(call.name) + (format == &nd ? ", nd, " : ", jp2, ") +
                     modeNames[mode]);
        std::remove(target.c_str());
        if (mode != kNew) kvtest::WriteFileBytes(target, existing[i]);
        auto writer = NewWriter(format, CKvStringW(Path().c_str()));
        if (mode != kUpdated) {
          ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
        }
        EXPECT_EQ(call.call(*writer, first), call.expected);
        if (mode != kUpdated) {
          for (uint32_t f = 0; f < 2; ++f) {
            const Bytes frame = kvtest::TestFrame(a, f);
            EXPECT_EQ(writer->FlushData(f, frame.data()), KV_OK) << f;
          }
        }
        EXPECT_EQ(writer->SetTextInfo(&info), KV_OK);
        EXPECT_EQ(writer->Finalize(), KV_OK);
        writer.reset();
        EXPECT_FALSE(Exists(journal));
        ExpectFile(*format, a, 2, info.sSampleID);
      }
}

}  // namespace
