/*
 * Writes frames through the ND format's writer and checks what comes back, both through the
 * format's own reader and through OpenJPEG's opj_decompress. `Jp2WriterCoding::RoundTrip` writes
 * the frames and finalizes, releases the writer, then reopens the path for reading. The lossless
 * tests also count the top-level code-stream boxes and compare the PNM that opj_decompress
 * produces against the expected test samples. The lossy test pairs `SmoothFrame`, a noisy but
 * compressible picture, with `RelativeError` to bound the loss, and it checks each code-stream box
 * against a byte budget derived from the rate.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "jp2/jp2_box_types.h"
#include "support/chunk_file_builder.h"
#include "support/jp2_writer_probe.h"
#include "support/pnm_image.h"
#include "support/tool_runner.h"

// What the writer codes, decoded by our reader and by OpenJPEG's
// opj_decompress: lossless frames bit-exact, lossy frames within their rate.

namespace {

using kvtest::NewWriter;
using Bytes = std::vector<uint8_t>;

// Adds no state of its own; `nd` and `dir` come from `kvtest::Jp2WriterTest`.
class Jp2WriterCoding : public kvtest::Jp2WriterTest {
 protected:
  // Frames of the attributes through a writer of the ND format on path,
  // read back through the format's reader; empty frames when reading fails.
  std::vector<Bytes> RoundTrip(const std::string& path, const SKvImageAttributes& a,
                               const std::vector<Bytes>& frames) {
    {
      // The writer lives only in this block, so it is released before the same path is opened for
      // reading.
      auto writer = NewWriter(&nd, CKvStringW(kvtest::Wide(path).c_str()));
      // Copied because `SetImageAttributes` takes a non-const pointer while the caller's
      // attributes are const.
      SKvImageAttributes set = a;
      EXPECT_EQ(writer->SetImageAttributes(&set), KV_OK);
      for (uint32_t f = 0; f < frames.size(); ++f)
        EXPECT_EQ(writer->FlushData(f, frames[f].data()), KV_OK) << f;
      EXPECT_EQ(writer->Finalize(), KV_OK);
    }
    IKvInputImageFile* reader = nullptr;
    // An empty result never equals a non-empty expected vector, so a failed open fails the
    // caller's comparison.
    if (nd.OpenInputFile(CKvStringW(kvtest::Wide(path).c_str()), &reader) != KV_OK) return {};
    std::vector<Bytes> back;
    for (uint32_t f = 0; f < frames.size(); ++f) {
      // Each buffer is zero-filled and sized like the frame that was written, padding included.
      Bytes frame(frames[f].size(), 0);
      EXPECT_EQ(reader->GetImage(f, frame.data()), KV_OK) << f;
      back.push_back(std::move(frame));
    }
    reader->Release();
    return back;
  }
};

TEST_F(Jp2WriterCoding, LosslessFramesDecodeBitExactInBothDecoders) {
  ASSERT_TRUE(kvtest::HaveTool("opj_decompress"));
  struct Case {
    uint32_t components, bits, significant;
  } cases[] = {{1, 8, 8}, {1, 16, 12}, {1, 16, 16}, {3, 8, 8}, {3, 16, 16}, {4, 16, 12}, {2, 8, 8}};
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.components) + "x" + std::to_string(c.significant);
    SCOPED_TRACE(name);
    SKvImageAttributes a = kvtest::FrameAttributes(45, 23, c.components, c.bits);
    a.uiBpcSignificant = uint8_t(c.significant);
    const std::vector<Bytes> frames = {kvtest::TestFrame(a, 0), kvtest::TestFrame(a, 1)};
    const std::string path = dir.file(name + ".jp2");
    EXPECT_EQ(RoundTrip(path, a, frames), frames);

    // Frames of 1 or 3 components are one code-stream each, others one per
    // component: OpenJPEG decodes the file's first code-stream.
    const bool split = c.components != 1 && c.components != 3;
    // With two frames written, {4, 16, 12} should give 2 × 4 = 8 code-streams, while the 1- and
    // 3-component cases give 2.
    size_t codestreams = 0;
    for (const kvtest::TopBox& box : kvtest::ReadTopBoxes(path))
      codestreams += box.type == j2_codestream_box ? 1 : 0;
    EXPECT_EQ(codestreams, split ? 2u * c.components : 2u);
    // The number of planes opj_decompress yields from the first code-stream: 1 when split,
    // otherwise the component count; three planes come out as PPM, others as PGM.
    const uint32_t planes = split ? 1 : c.components;
    const std::string decoded = dir.file(name + (planes == 3 ? ".ppm" : ".pgm"));
    std::string log;
    ASSERT_EQ(kvtest::RunTool({"opj_decompress", "-i", path, "-o", decoded}, &log), 0) << log;
    kvtest::Pnm theirs;
    ASSERT_TRUE(kvtest::ReadPnm(decoded, &theirs));
    ASSERT_EQ(theirs.comps, planes);
    // Samples are coded at the depth they are held in.
    EXPECT_EQ(theirs.maxval, (1u << c.bits) - 1);
    // Only frame 0 is expected, since opj_decompress decodes the first code-stream only.
    std::vector<uint16_t> expected;
    for (uint32_t y = 0; y < a.uiHeight; ++y)
      for (uint32_t x = 0; x < a.uiWidth; ++x)
        for (uint32_t k = 0; k < planes; ++k)
          // A code-stream of three holds the caller's samples reversed.
          expected.push_back(uint16_t(kvtest::TestSample(a, 0, x, y, planes == 3 ? 2 - k : k)));
    EXPECT_EQ(theirs.samples, expected);
  }
}

TEST_F(Jp2WriterCoding, LosslessFramesAtEveryDepthAndSignificantBits) {
  ASSERT_TRUE(kvtest::HaveTool("opj_decompress"));
  for (const uint32_t bits : {8u, 16u})
    for (uint32_t significant = 1; significant <= bits; ++significant) {
      const std::string name = std::to_string(bits) + "-" + std::to_string(significant);
      SCOPED_TRACE(name);
      SKvImageAttributes a = kvtest::FrameAttributes(37, 9, 1, bits);
      a.uiBpcSignificant = uint8_t(significant);
      const std::string path = dir.file(name + ".jp2");
      auto writer = NewWriter(&nd, CKvStringW(kvtest::Wide(path).c_str()));
      if (significant == 1) {
        // Bi-level images have no form here.
        EXPECT_EQ(writer->SetImageAttributes(&a), KV_ERR_INVALID_DATA);
        continue;
      }
      ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
      // A ramp from 0 to the largest value the significant bits hold.
      const uint32_t top = (1u << significant) - 1;
      // Rows are padded to a multiple of 4 bytes: 37 one-byte samples take 40 bytes, 37 two-byte
      // samples take 76.
      const uint32_t bytes = bits / 8, row = (37 * bytes + 3) & ~3u;
      Bytes frame(size_t(row) * 9, 0);
      // Stores sample i at row i / 37, column i % 37; the 16-bit branch copies the first two bytes
      // of `v`, which are its low 16 bits on a little-endian host.
      auto put = [&](Bytes& f, uint32_t i, uint32_t v) {
        if (bytes == 2)
          memcpy(&f[(i / 37) * row + (i % 37) * 2], &v, 2);
        else
          f[(i / 37) * row + i % 37] = uint8_t(v);
      };
      // Ramp value is i × top / 332; with 12 significant bits (top 4095), sample 166 gets 2047 and
      // sample 332 gets 4095.
      for (uint32_t i = 0; i < 37 * 9; ++i) put(frame, i, uint32_t(uint64_t(i) * top / (37 * 9 - 1)));
      // A sample above the significant bits would not read back: the frame
      // is refused and the writer goes on as before.
      if (significant < bits) {
        // Sample 100 is set first to one above the significant range, then to the depth's maximum;
        // both flushes of frame 0 must fail so the clean frame 0 can still be written below.
        Bytes above = frame;
        put(above, 100, top + 1);
        EXPECT_EQ(writer->FlushData(0, above.data()), KV_ERR_INVALID_DATA);
        put(above, 100, (1u << bits) - 1);
        EXPECT_EQ(writer->FlushData(0, above.data()), KV_ERR_INVALID_DATA);
      }
      ASSERT_EQ(writer->FlushData(0, frame.data()), KV_OK);
      ASSERT_EQ(writer->Finalize(), KV_OK);
      // Releases the writer before the file is opened for reading.
      writer.reset();

      IKvInputImageFile* reader = nullptr;
      ASSERT_EQ(nd.OpenInputFile(CKvStringW(kvtest::Wide(path).c_str()), &reader), KV_OK);
      SKvImageAttributes back{};
      EXPECT_EQ(reader->GetImageAttributes(&back), KV_OK);
      // The reader must report the memory depth and significant bits exactly as they were set, and
      // one frame.
      EXPECT_EQ(back.uiBpcInMemory, bits);
      EXPECT_EQ(back.uiBpcSignificant, significant);
      EXPECT_EQ(back.uiSequenceCount, 1u);
      Bytes ours(frame.size(), 0);
      EXPECT_EQ(reader->GetImage(0, ours.data()), KV_OK);
      reader->Release();
      EXPECT_EQ(ours, frame);

      const std::string decoded = dir.file(name + ".pgm");
      std::string log;
      ASSERT_EQ(kvtest::RunTool({"opj_decompress", "-i", path, "-o", decoded}, &log), 0) << log;
      kvtest::Pnm theirs;
      ASSERT_TRUE(kvtest::ReadPnm(decoded, &theirs));
      // maxval again follows the memory depth, so the ramp's values are checked unscaled.
      EXPECT_EQ(theirs.maxval, (1u << bits) - 1);
      ASSERT_EQ(theirs.samples.size(), size_t(37 * 9));
      for (uint32_t i = 0; i < 37 * 9; ++i)
        ASSERT_EQ(theirs.samples[i], uint32_t(uint64_t(i) * top / (37 * 9 - 1))) << i;
    }
}

// A smooth picture with a little noise, which a rate limit can keep close.
Bytes SmoothFrame(const SKvImageAttributes& a) {
  // Two bytes per sample for anything deeper than 8 bits.
  const uint32_t bytes = a.uiBpcInMemory > 8 ? 2 : 1;
  const double top = double((1u << a.uiBpcSignificant) - 1);
  const size_t row = (size_t(a.uiWidth) * a.uiComp * bytes + 3) & ~size_t(3);
  Bytes frame(row * a.uiHeight, 0);
  uint32_t noise = 7;
  for (uint32_t y = 0; y < a.uiHeight; ++y)
    for (uint32_t x = 0; x < a.uiWidth; ++x)
      for (uint32_t c = 0; c < a.uiComp; ++c) {
        // A linear congruential step; `noise >> 29` gives 0 to 7, so after subtracting 4 each
        // sample moves by −4 to +3.
        noise = noise * 1664525u + 1013904223u;
        // sin × cos stays within [−1, 1], so the wave runs from 0.15 to 0.85 of the range.
        const double wave = 0.5 + 0.35 * std::sin(x * 0.05 + c) * std::cos(y * 0.04);
        // Clamped so noise near the extremes never leaves 0..top before truncation to an integer.
        const double v = std::clamp(wave * top + double(noise >> 29) - 4.0, 0.0, top);
        uint8_t* p = frame.data() + y * row + (size_t(x) * a.uiComp + c) * bytes;
        if (bytes == 2) {
          const uint16_t w = uint16_t(v);
          memcpy(p, &w, 2);
        } else {
          *p = uint8_t(v);
        }
      }
  return frame;
}

// Root-mean-square difference of two frames, as a fraction of the range.
double RelativeError(const SKvImageAttributes& a, const Bytes& x, const Bytes& y) {
  const bool wide = a.uiBpcInMemory > 8;
  // Sample count: bytes for 8-bit frames, byte pairs for deeper ones.
  const size_t n = x.size() / (wide ? 2 : 1);
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    double u = x[i], v = y[i];
    if (wide) {
      uint16_t p, q;
      memcpy(&p, &x[2 * i], 2);
      memcpy(&q, &y[2 * i], 2);
      u = p;
      v = q;
    }
    sum += (u - v) * (u - v);
  }
  // The RMS is divided by the significant range: an RMS of 2.55 at 8 significant bits gives 0.01.
  return std::sqrt(sum / double(n)) / double((1u << a.uiBpcSignificant) - 1);
}

TEST_F(Jp2WriterCoding, LossyFramesKeepTheirBudgetAndStayClose) {
  struct Case {
    uint32_t components, bits, significant;
    // `rate` is used below as a fraction of the raw frame bytes; `maxError` bounds
    // `RelativeError`.
    double rate, maxError;
  } cases[] = {
      {1, 8, 8, 0.05, 0.02},  {1, 8, 8, 0.3, 0.01},   {3, 8, 8, 0.1, 0.02},
      {1, 16, 16, 0.1, 0.01}, {1, 16, 12, 0.1, 0.01},
  };
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.components) + "x" + std::to_string(c.significant) +
                             " at " + std::to_string(c.rate);
    SCOPED_TRACE(name);
    SKvImageAttributes a = kvtest::FrameAttributes(128, 96, c.components, c.bits);
    a.uiBpcSignificant = uint8_t(c.significant);
    a.eCompression = 1;
    a.dCompressionParam = c.rate;
    const Bytes frame = SmoothFrame(a);
    const std::string path = dir.file("lossy.jp2");
    const std::vector<Bytes> back = RoundTrip(path, a, {frame});
    ASSERT_EQ(back.size(), 1u);
    const double error = RelativeError(a, frame, back[0]);
    // A non-zero error shows the frame was really coded lossily, not stored exactly.
    EXPECT_GT(error, 0.0);
    EXPECT_LT(error, c.maxError);
    // Raw size times the rate: {1, 8, 8, 0.05} allows 0.05 × 1 × 128 × 96 = 614.4 bytes, and {1,
    // 16, 16, 0.1} allows 0.1 × 2 × 12288 = 2457.6.
    const double budget = c.rate * (c.bits / 8) * 128 * 96 * c.components;
    // Every code-stream box's contents must fit the budget on its own.
    for (const kvtest::TopBox& box : kvtest::ReadTopBoxes(path)) {
      if (box.type == j2_codestream_box) {
        EXPECT_LE(double(box.contents.size()), budget);
      }
    }
  }
}

}  // namespace
