/*
 * Tests decoding of JPEG 2000 frames through the JP2 input file. The helpers generate seeded noisy
 * or ramp samples, encode them as code-streams, and write them into an nd file or use them as raw
 * streams. Each test reads frames back through the Jp2Reader fixture and compares them with the
 * samples laid out by Padded. The cases cover whole frames, clamping to significant bits, frames
 * split over one code-stream per component, scaled windows chosen by resolution level, progress
 * callbacks, thread counts, how many decoders a read creates, tile previews, and damaged or
 * oversized code-streams that must give error codes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "jp2/j2k_codec.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_input_file.h"
#include "support/chunk_file_builder.h"
#include "support/j2k_stream_builder.h"
#include "support/j2k_test_streams.h"
#include "support/jp2_nd_file_builder.h"
#include "support/jp2_reader_fixture.h"
#include "support/test_paths.h"

namespace {

using kvtest::Bytes;
using kvtest::Jp2Reader;

// Interleaved samples of a frame, 1 or 2 bytes each, below 2^precision.
Bytes Samples(int32_t width, int32_t height, int32_t comps, int32_t precision, uint32_t seed) {
  // The seeded generator makes each frame reproducible, and WriteFrames gives frame i the seed i +
  // 1, so frames differ from one another.
  std::mt19937 random(seed);
  const size_t count = size_t(width) * height * comps;
  // Samples above 8 bits take two bytes each, in host order, written through a uint16_t view.
  Bytes out(count * (precision > 8 ? 2 : 1));
  for (size_t i = 0; i < count; ++i) {
    // Smooth with noise, so the wavelet has something to do at every level.
    const uint32_t v = (uint32_t(i * 37 / comps) + (random() & 15)) & ((1u << precision) - 1);
    if (precision > 8)
      reinterpret_cast<uint16_t*>(out.data())[i] = uint16_t(v);
    else
      out[i] = uint8_t(v);
  }
  return out;
}

// A smooth ramp, for comparisons after resampling.
Bytes Ramp(int32_t width, int32_t height, int32_t precision) {
  Bytes out(size_t(width) * height * (precision > 8 ? 2 : 1));
  const uint32_t top = (1u << precision) - 1;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // The 64-bit product avoids overflow at 16 bits. Values stay below top: for 200 x 160 at 8
      // bits the divisor is 880, and the corner (199, 159) gives 875 x 255 / 880 = 253.
      const uint32_t v = uint32_t(uint64_t(2 * x + 3 * y) * top / (2 * width + 3 * height));
      if (precision > 8)
        reinterpret_cast<uint16_t*>(out.data())[y * width + x] = uint16_t(v);
      else
        out[size_t(y) * width + x] = uint8_t(v);
    }
  return out;
}

// The frame as GetImage delivers it: rows padded to 4 bytes.
// The frame layout of code-stream samples: rows padded to 4 bytes, and
// three-component pixels held in reverse (blue first).
Bytes Padded(const Bytes& packed, int32_t width, int32_t height, int32_t comps, int32_t bytes) {
  // row is width x comps x bytes, rounded up to 4 for padded. A 37-pixel 8-bit grey row of 37
  // bytes becomes 40.
  const size_t row = size_t(width) * comps * bytes, padded = (row + 3) & ~size_t(3);
  Bytes out(padded * height, 0);
  for (int32_t y = 0; y < height; ++y) {
    memcpy(&out[y * padded], &packed[y * row], row);
    // Only three-component pixels are reordered. The swap goes byte by byte between the first and
    // third sample, so 16-bit samples keep their internal byte order.
    if (comps != 3) continue;
    for (int32_t x = 0; x < width; ++x)
      for (int32_t b = 0; b < bytes; ++b)
        std::swap(out[y * padded + (x * 3) * bytes + b], out[y * padded + (x * 3 + 2) * bytes + b]);
  }
  return out;
}

struct Frame {
  int32_t width, height, comps, precision;
};

// Encodes one code-stream per frame with f.comps components, from fresh noisy samples or the same
// ramp every time. It appends the samples to *samples in frame order and writes all the
// code-streams into frames.nd2, passing with_map on to the file spec.
std::string WriteFrames(const kvtest::TempDir& dir, const Frame& f, int frames,
                        std::vector<Bytes>* samples, bool with_map = true, bool ramp = false) {
  kvtest::NdFileSpec spec;
  spec.width = f.width;
  spec.height = f.height;
  spec.components = f.comps;
  spec.precision = f.precision;
  spec.with_map = with_map;
  for (int i = 0; i < frames; ++i) {
    samples->push_back(ramp ? Ramp(f.width, f.height, f.precision)
                            : Samples(f.width, f.height, f.comps, f.precision, uint32_t(i + 1)));
    spec.codestreams.push_back(
        kvtest::EncodeCodestream(f.width, f.height, f.comps, f.precision, samples->back().data()));
  }
  const std::string path = dir.file("frames.nd2");
  EXPECT_EQ(kvtest::WriteNdFile(path, spec), KV_OK);
  return path;
}

TEST(Jp2FrameDecode, WholeFramesComeBackExactly) {
  const Frame frames[] = {
      {37, 21, 1, 8}, {20, 17, 3, 8}, {33, 9, 1, 12}, {19, 23, 3, 16}, {64, 64, 1, 16}};
  for (const Frame& f : frames) {
    SCOPED_TRACE(testing::Message()
                 << f.width << "x" << f.height << " comps " << f.comps << " bits " << f.precision);
    kvtest::TempDir dir;
    std::vector<Bytes> samples;
    const std::string path = WriteFrames(dir, f, 3, &samples);
    Jp2Reader reader;
    ASSERT_EQ(reader.open_jp2(path), KV_OK);
    const SKvImageAttributes a = reader.attributes();
    // uiBpcInMemory is 8 or 16, while uiBpcSignificant keeps the coded precision, for example 12.
    const int32_t bytes = f.precision > 8 ? 2 : 1;
    EXPECT_EQ(a.uiWidth, uint32_t(f.width));
    EXPECT_EQ(a.uiComp, uint32_t(f.comps));
    EXPECT_EQ(a.uiBpcInMemory, 8 * bytes);
    EXPECT_EQ(a.uiBpcSignificant, f.precision);
    EXPECT_EQ(a.uiSequenceCount, 3u);
    EXPECT_EQ(a.eCompression, 0);  // coded reversibly
    EXPECT_EQ(a.dCompressionParam, 0.0);
    for (uint32_t seq = 0; seq < 3; ++seq) {
      Bytes out(size_t(a.uiWidthBytes) * a.uiHeight, 0);
      ASSERT_EQ(reader->GetImage(seq, out.data()), KV_OK);
      EXPECT_EQ(out, Padded(samples[seq], f.width, f.height, f.comps, bytes)) << "frame " << seq;
    }
    Bytes out(size_t(a.uiWidthBytes) * a.uiHeight);
    // Index 3 is one past the last of three frames. A null buffer is refused with KV_ERR_ARGUMENT.
    EXPECT_EQ(reader->GetImage(3, out.data()), KV_ERR_JP2_FRAME_INDEX);
    EXPECT_EQ(reader->GetImage(0, nullptr), KV_ERR_ARGUMENT);
  }
}

TEST(Jp2FrameDecode, SignificantBitsClampButNeverScale) {
  // A 16-bit code-stream recorded with 12 significant bits: the samples come
  // as coded, those above 4095 held at 4095; none is shifted down.
  kvtest::TempDir dir;
  std::vector<Bytes> samples;
  const std::string path = WriteFrames(dir, {16, 8, 1, 16}, 1, &samples);
  Jp2Reader reader;
  // The third argument records 12 significant bits for the 16-bit code-stream.
  ASSERT_EQ(reader.open_jp2(path, 0, 12), KV_OK);
  // 16 x 8 samples of 2 bytes each, with 32-byte rows that need no padding.
  Bytes out(16 * 2 * 8);
  ASSERT_EQ(reader->GetImage(0, out.data()), KV_OK);
  const uint16_t* in = reinterpret_cast<const uint16_t*>(samples[0].data());
  const uint16_t* got = reinterpret_cast<const uint16_t*>(out.data());
  for (size_t i = 0; i < 16 * 8; ++i) {
    EXPECT_EQ(got[i], std::min<uint16_t>(in[i], 4095)) << i;
  }
}

TEST(Jp2FrameDecode, SplitComponentFramesGatherTheirCodestreams) {
  // V = 3, four frames: twelve single-component code-streams; component k of
  // frame f is code-stream 3 f + k.
  kvtest::TempDir dir;
  std::vector<Bytes> samples;
  const std::string path = WriteFrames(dir, {10, 6, 1, 12}, 12, &samples);
  Jp2Reader reader;
  // A virtual component count of 3 groups the twelve code-streams into four frames of three
  // components each.
  ASSERT_EQ(reader.open_jp2(path, 3), KV_OK);
  const SKvImageAttributes a = reader.attributes();
  EXPECT_EQ(a.uiComp, 3u);
  EXPECT_EQ(a.uiSequenceCount, 4u);
  // 60 = 10 pixels x 3 components x 2 bytes, already a multiple of 4.
  EXPECT_EQ(a.uiWidthBytes, 60u);
  Bytes frame(size_t(a.uiWidthBytes) * a.uiHeight);
  ASSERT_EQ(reader->GetImage(2, frame.data()), KV_OK);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x)
      for (int k = 0; k < 3; ++k) {
        // Component k of frame 2 is code-stream 3 x 2 + k. The frame interleaves the components in
        // that order, without the blue-first reversal that Padded applies to coded three-component
        // pixels.
        const uint16_t want = reinterpret_cast<const uint16_t*>(samples[6 + k].data())[y * 10 + x];
        const uint16_t got = reinterpret_cast<const uint16_t*>(&frame[y * 60])[x * 3 + k];
        ASSERT_EQ(got, want) << x << "," << y << " component " << k;
      }
  // Component 1 of frame 2 alone is code-stream 7, into a wider layout.
  Bytes plane(44 * 6, 0xAB);
  // With 44-byte rows and a last argument of 2, each 16-bit value lands at byte x x 4 of its row.
  // The two bytes after each value stay 0xAB.
  ASSERT_EQ(reader->GetImageToBuffer(2, 1, plane.data(), 44, 2), KV_OK);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) {
      EXPECT_EQ(reinterpret_cast<const uint16_t*>(&plane[y * 44])[x * 2],
                reinterpret_cast<const uint16_t*>(samples[7].data())[y * 10 + x]);
      EXPECT_EQ(plane[y * 44 + x * 4 + 2], 0xAB);  // the other component untouched
    }
  // Component V asks for nothing.
  Bytes untouched(44 * 6, 0xCD);
  EXPECT_EQ(reader->GetImageToBuffer(0, 3, untouched.data(), 44, 2), KV_OK);
  EXPECT_EQ(untouched, Bytes(44 * 6, 0xCD));
  // A row length of 39 bytes, one short of 10 x 2 x 2, is refused with KV_ERR_ARGUMENT.
  EXPECT_EQ(reader->GetImageToBuffer(0, 0, untouched.data(), 39, 2), KV_ERR_ARGUMENT);

  // A file whose last frame misses its third code-stream.
  std::vector<Bytes> eleven;
  kvtest::TempDir other;
  const std::string short_path = WriteFrames(other, {10, 6, 1, 12}, 11, &eleven);
  Jp2Reader short_reader;
  ASSERT_EQ(short_reader.open_jp2(short_path, 3), KV_OK);
  // Eleven code-streams in groups of three give only three whole frames, so the two left over are
  // not counted. Frame 2, code-streams 6 to 8, still reads.
  EXPECT_EQ(short_reader.attributes().uiSequenceCount, 3u);
  ASSERT_EQ(short_reader->GetImage(2, frame.data()), KV_OK);
}

TEST(Jp2FrameDecode, MissingCodestreamOfAFrameIsReported) {
  kvtest::TempDir dir;
  std::vector<Bytes> samples;
  const std::string path = WriteFrames(dir, {10, 6, 1, 8}, 8, &samples, false);
  // The layout claims three frames of three code-streams; the file has 8.
  SKvJP2InputLayout layout;
  // Create accepts a hand-built layout that claims nine code-streams. Frame 2 needs code-streams
  // 6, 7 and 8, and the file lacks 8, while frame 1 uses 3 to 5, which exist.
  layout.sFilePath = CKvStringW(kvtest::Wide(path).c_str());
  layout.uiSequenceCount = 3;
  layout.uiVirtualComponents = 3;
  CKvJP2InputFile* file = nullptr;
  ASSERT_EQ(CKvJP2InputFile::Create(nullptr, layout, &file), KV_OK);
  file->AddRef();
  // 32 x 6 bytes: each row holds three 8-bit components of 10 pixels, 30 bytes padded to 32.
  Bytes frame(32 * 6);
  EXPECT_EQ(file->GetImage(2, frame.data()), KV_ERR_JP2_NO_CODESTREAM);
  EXPECT_EQ(file->GetImage(1, frame.data()), KV_OK);
  file->Release();
}

TEST(Jp2FrameDecode, RawCodestreamsFromFileAndMemory) {
  kvtest::TempDir dir;
  const Bytes samples = Samples(30, 20, 3, 8, 5);
  const Bytes stream = kvtest::EncodeCodestream(30, 20, 3, 8, samples.data());
  const std::string path = dir.file("frame.j2k");
  kvtest::WriteFileBytes(path, stream);
  CKvByteArray memory(stream.data(), stream.size(), 1024);
  for (bool in_memory : {false, true}) {
    SCOPED_TRACE(in_memory ? "memory" : "file");
    Jp2Reader reader;
    // Both openers read a bare code-stream with no JP2 boxes around it.
    ASSERT_EQ(in_memory ? reader.open_memory(&memory, false) : reader.open_raw(path), KV_OK);
    // 30 RGB pixels at 8 bits make 90 bytes per row, padded to 92, the row length passed to
    // GetScaledImage below.
    Bytes out(size_t(reader.attributes().uiWidthBytes) * 20);
    ASSERT_EQ(reader->GetImage(0, out.data()), KV_OK);
    EXPECT_EQ(out, Padded(samples, 30, 20, 3, 1));
    Bytes green(30 * 20);
    // Component 1 alone, with 30-byte rows and a step of 1, is the middle sample of each triple,
    // which the blue-first order of whole frames leaves in place.
    ASSERT_EQ(reader->GetImageToBuffer(0, 1, green.data(), 30, 1), KV_OK);
    for (size_t i = 0; i < green.size(); ++i) ASSERT_EQ(green[i], samples[i * 3 + 1]);
    // Scaled windows decode from the raw code-stream too.
    Bytes whole(out.size());
    // A window of the full size at full resolution must give the same bytes as GetImage.
    ASSERT_EQ(reader->GetScaledImage(0, 30, 20, 0, 0, 30, 20, whole.data(), 92, 0, nullptr, nullptr),
              KV_OK);
    EXPECT_EQ(whole, out);
    // Half size, 15 x 10, into 48-byte rows that hold the 45 bytes each row needs. This read is
    // only checked to succeed.
    EXPECT_EQ(reader->GetScaledImage(0, 15, 10, 0, 0, 15, 10, out.data(), 48, 0, nullptr, nullptr),
              KV_OK);
  }
  // Reading never changes the file.
  EXPECT_EQ(kvtest::ReadFileBytes(path), stream);
}

TEST(Jp2FrameDecode, ScaledImagesDecodeAtTheCoveringResolution) {
  kvtest::TempDir dir;
  std::vector<Bytes> samples;
  // One 200 x 160 grey ramp at 8 bits.
  const std::string path = WriteFrames(dir, {200, 160, 1, 8}, 1, &samples, true, true);
  Jp2Reader reader;
  ASSERT_EQ(reader.open_jp2(path), KV_OK);
  // Straight at a quarter: the reduced image equals the full frame decoded
  // two levels down, window (10, 8, 30 x 20), rows of the caller's length.
  Bytes quarter(50 * 40);
  {
    auto decoder = KV_GetJ2kCodec()->create_decoder();
    kdu_dims dims;
    jp2_source source;
    source.open(kvtest::Wide(path).c_str(), 0);
    ASSERT_TRUE(source.exists());
    ASSERT_EQ(decoder->open(&source, SKvJ2kDecodeLimits()), KV_OK);
    // Decodes the code-stream directly, two resolution levels down, giving 200 / 4 = 50 by 160 / 4
    // = 40.
    ASSERT_EQ(decoder->decode(decoder->get_dims(), 2), KV_OK);
    const SKvJ2kPlane plane = decoder->get_plane(0);
    ASSERT_EQ(plane.iWidth, 50);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 50; ++x)
        quarter[y * 50 + x] = uint8_t(plane.pData[y * plane.iRowGap + x]);
  }
  Bytes window(40 * 20, 0x77);
  // Asks for the 50 x 40 quarter image and its window at (10, 8) of 30 x 20, into 40-byte rows.
  // The last 10 bytes of each row must stay 0x77.
  ASSERT_EQ(
      reader->GetScaledImage(0, 50, 40, 10, 8, 30, 20, window.data(), 40, 0, nullptr, nullptr),
      KV_OK);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 30; ++x) ASSERT_EQ(window[y * 40 + x], quarter[(y + 8) * 50 + x + 10]);
    for (int x = 30; x < 40; ++x) ASSERT_EQ(window[y * 40 + x], 0x77);
  }
  // A size between resolutions is decoded one level up and resampled: the
  // whole 150 x 120 image stays close to the full frame's samples.
  Bytes scaled(152 * 120);
  // 150 x 120 is three quarters of the full size. Each output point (x, y) is compared with the
  // source sample at (4x / 3, 4y / 3), and no point may differ by more than 4.
  ASSERT_EQ(
      reader->GetScaledImage(0, 150, 120, 0, 0, 150, 120, scaled.data(), 152, 0, nullptr, nullptr),
      KV_OK);
  int far = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 150; ++x)
      far +=
          std::abs(int(scaled[y * 152 + x]) - int(samples[0][(y * 4 / 3) * 200 + x * 4 / 3])) > 4;
  EXPECT_EQ(far, 0);
  // Frame 1 does not exist in a one-frame file.
  EXPECT_EQ(reader->GetScaledImage(1, 50, 40, 0, 0, 5, 5, window.data(), 40, 0, nullptr, nullptr),
            KV_ERR_JP2_FRAME_INDEX);
  // 20-byte rows cannot hold a window 30 points wide.
  EXPECT_EQ(reader->GetScaledImage(0, 50, 40, 0, 0, 30, 5, window.data(), 20, 0, nullptr, nullptr),
            KV_ERR_ARGUMENT);
}

TEST(Jp2FrameDecode, ReductionForSize) {
  struct Case {
    uint32_t w, h, fullW, fullH, levels, factor, outW, outH;
  } cases[] = {
      {250, 200, 1000, 800, 5, 4, 250, 200},  {300, 200, 1000, 800, 5, 2, 500, 400},
      {2000, 10, 1000, 800, 5, 1, 1000, 800}, {10, 10, 1000, 800, 0, 1, 1000, 800},
      {1, 1, 1000, 800, 3, 8, 125, 100},
  };
  for (const Case& c : cases) {
    uint32_t w = c.w, h = c.h;
    // In these cases each request is fitted to the full size divided by the returned factor. 250 x
    // 200 of 1000 x 800 matches a factor of 4. 300 x 200 needs more than a quarter, so a factor of
    // 2 gives 500 x 400. A request wider than the image, or an image with no levels, gets a factor
    // of 1. A 1 x 1 request stops at the 3 levels, a factor of 8, giving 125 x 100.
    EXPECT_EQ(KV_ReductionForSize(&w, &h, c.fullW, c.fullH, c.levels), c.factor);
    EXPECT_EQ(w, c.outW);
    EXPECT_EQ(h, c.outH);
  }
}

TEST(Jp2FrameDecode, ProgressStopsAndThreadsDoNotChangeResults) {
  kvtest::TempDir dir;
  std::vector<Bytes> samples;
  const std::string path = WriteFrames(dir, {96, 80, 3, 16}, 1, &samples);
  Jp2Reader reader;
  ASSERT_EQ(reader.open_jp2(path), KV_OK);
  const SKvImageAttributes a = reader.attributes();
  Bytes out(size_t(a.uiWidthBytes) * a.uiHeight);
  std::vector<double> fractions;
  // Records each fraction and returns false so the read goes on.
  auto record = [](void* user, double f) {
    static_cast<std::vector<double>*>(user)->push_back(f);
    return false;
  };
  ASSERT_EQ(reader->ReadFrame(0, out.data(), record, &fractions), KV_OK);
  ASSERT_FALSE(fractions.empty());
  EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
  // Fractions never decrease, and the last is exactly 1.0.
  for (size_t i = 1; i < fractions.size(); ++i) EXPECT_GE(fractions[i], fractions[i - 1]);
  // A callback returning true stops the read, reported as KV_ERR_NO_MORE for both ReadFrame and a
  // scaled read.
  auto stop = [](void*, double) { return true; };
  EXPECT_EQ(reader->ReadFrame(0, out.data(), stop, nullptr), KV_ERR_NO_MORE);
  EXPECT_EQ(reader->GetScaledImage(0, 48, 40, 0, 0, 48, 40, out.data(), 300, 0, stop, nullptr),
            KV_ERR_NO_MORE);

  Bytes single(out.size()), many(out.size());
  // One thread and six must give identical bytes, both equal to the coded samples. The setting
  // goes back to 0 before the comparisons.
  KV_SetJ2kDecodeThreads(1);
  ASSERT_EQ(reader->GetImage(0, single.data()), KV_OK);
  KV_SetJ2kDecodeThreads(6);
  ASSERT_EQ(reader->GetImage(0, many.data()), KV_OK);
  KV_SetJ2kDecodeThreads(0);
  EXPECT_EQ(single, many);
  EXPECT_EQ(single, Padded(samples[0], 96, 80, 3, 2));
}

// The library's codec, counting the decoders made: one for every header
// parsed.
class CountingCodec : public IKvJ2kCodec {
 public:
  // real is set in its member initializer, before this body installs the counting codec, so it
  // holds the codec that was in place before. The destructor clears the global setting again.
  CountingCodec() { KV_SetJ2kCodec(this); }
  ~CountingCodec() override { KV_SetJ2kCodec(nullptr); }
  // Counts every decoder made, then hands the request to the original codec.
  std::unique_ptr<IKvJ2kDecoder> create_decoder() override {
    ++decoders;
    return real->create_decoder();
  }
  std::unique_ptr<IKvJ2kEncoder> create_encoder() override { return real->create_encoder(); }
  IKvJ2kCodec* const real = KV_GetJ2kCodec();
  int decoders = 0;
};

TEST(Jp2FrameDecode, AFirstReadDecodesThroughTheHeaderOpeningParsedUnlessThreadsWouldHelp) {
  kvtest::TempDir dir;
  struct Case {
    const char* name;
    int32_t width, height, tile;  // tile side; 0 for one tile
    int32_t threads;
    bool in_memory;
    int headers;  // parsed by opening and one read
  } cases[] = {
      {"tiles of 16 x 16 points", 64, 48, 16, 0, false, 1},
      {"one decoding thread", 96, 80, 0, 1, false, 1},
      {"a large tile on four threads", 96, 80, 0, 4, false, 2},
      // The metadata reads of an in-memory file move its position.
      {"in memory", 64, 48, 16, 0, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes samples = Samples(c.width, c.height, 1, 8, 4);
    siz_params siz;
    siz.components = 1;
    // The dimensions are given as {height, width}.
    siz.set_dims({c.height, c.width});
    siz.precision = {8};
    // A non-zero side splits the image into tiles of that size. Without it, the image is one tile.
    if (c.tile != 0) siz.tile_size = {c.tile, c.tile};
    kvtest::VectorTarget target;
    ASSERT_EQ(kvtest::EncodePlane(siz, samples.data(), target), KV_OK);
    const std::string path = dir.file("tiles.j2k");
    kvtest::WriteFileBytes(path, target.bytes);
    CKvByteArray memory(target.bytes.data(), target.bytes.size(), 1024);

    // The thread count is set before the counting codec is installed and the reader opened, so it
    // applies to both.
    KV_SetJ2kDecodeThreads(c.threads);
    CountingCodec counting;
    Jp2Reader reader;
    ASSERT_EQ(c.in_memory ? reader.open_memory(&memory, false) : reader.open_raw(path), KV_OK);
    Bytes out(size_t(reader.attributes().uiWidthBytes) * c.height);
    ASSERT_EQ(reader->GetImage(0, out.data()), KV_OK);
    EXPECT_EQ(out, Padded(samples, c.width, c.height, 1, 1));
    // Counts decoders made by opening plus the first read. The count is 1 when the read reuses the
    // decoder whose header the open parsed, and 2 when a new one is made: with four threads on one
    // large tile, or from memory.
    EXPECT_EQ(counting.decoders, c.headers);
    // A decoded code-stream is spent: the next read parses its header again.
    ASSERT_EQ(reader->GetImage(0, out.data()), KV_OK);
    EXPECT_EQ(out, Padded(samples, c.width, c.height, 1, 1));
    EXPECT_EQ(counting.decoders, c.headers + 1);
    KV_SetJ2kDecodeThreads(0);
  }
}

TEST(Jp2FrameDecode, TilePreviewIsEightBitColour) {
  kvtest::TempDir dir;
  std::vector<Bytes> samples;
  // One 64 x 32 ramp at 12 bits.
  const std::string path = WriteFrames(dir, {64, 32, 1, 12}, 1, &samples, true, true);
  Jp2Reader reader;
  ASSERT_EQ(reader.open_jp2(path), KV_OK);
  Bytes preview(16 * 3 * 8);
  // A 16 x 8 preview of frame 0, 3 bytes per pixel, in rows of 48 bytes.
  ASSERT_EQ(reader->DecodeTilePreview(0, 0, 16, 8, preview.data()), KV_OK);
  // Grey repeated in the three channels, the top 8 of 12 bits.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint8_t* p = &preview[y * 48 + x * 3];
      EXPECT_EQ(p[0], p[1]);
      EXPECT_EQ(p[1], p[2]);
    }
  const uint16_t* ramp = reinterpret_cast<const uint16_t*>(samples[0].data());
  // The top-left byte must be within 2 of the first sample's top 8 bits. The bottom-right byte is
  // compared with the last source sample within 16, which allows for the reduction from 64 x 32 to
  // 16 x 8.
  EXPECT_NEAR(preview[0], ramp[0] >> 4, 2);
  EXPECT_NEAR(preview[7 * 48 + 15 * 3], ramp[31 * 64 + 63] >> 4, 16);
  // The longer form, with callback arguments, refuses frame 1 of a one-frame file.
  EXPECT_EQ(reader->DecodeTilePreview(1, 0, 0, 16, 8, preview.data(), nullptr, nullptr),
            KV_ERR_JP2_FRAME_INDEX);
  EXPECT_EQ(reader->DecodeTilePreview(3, 0, 16, 8, preview.data()), KV_ERR_ARGUMENT);
}

TEST(Jp2FrameDecode, DamagedCodestreamsGiveErrorsNotExits) {
  kvtest::TempDir dir;
  const Bytes samples = Samples(40, 30, 1, 8, 9);
  const Bytes good = kvtest::EncodeCodestream(40, 30, 1, 8, samples.data());
  // SIZ: marker 2, Lsiz 2, Rsiz 2, sizes 32, Csiz 2, then Ssiz of component 0.
  const size_t ssiz = 2 + 2 + 2 + 2 + 32 + 2;
  Bytes deep = good;
  deep[ssiz] = 23;  // 24-bit samples
  Bytes cut = good;
  // Cut to two thirds, the header still parses, so the open succeeds and the failure comes at the
  // read.
  cut.resize(good.size() * 2 / 3);
  Bytes garbage = good;
  // Overwrites the second half with a pattern, leaving the last two bytes as they were.
  for (size_t i = good.size() / 2; i < good.size() - 2; ++i) garbage[i] = uint8_t(i * 7);
  // Tiles of one point (XTsiz and YTsiz): 1,200 tiles in a few hundred bytes.
  Bytes points = good;
  const uint8_t one_point[8] = {0, 0, 0, 1, 0, 0, 0, 1};
  // Offset 24 is SOC 2 + SIZ marker 2 + Lsiz 2 + Rsiz 2 + Xsiz, Ysiz, XOsiz and YOsiz 16, where
  // XTsiz and YTsiz begin. Setting both to 1 turns 40 x 30 into 1,200 tiles.
  std::copy(one_point, one_point + 8, points.begin() + 24);
  struct Case {
    const char* name;
    Bytes stream;
    int open, read;
  } cases[] = {
      {"24-bit samples", deep, KV_ERR_NOT_SUPPORTED, 0},
      {"cut short", cut, KV_OK, KV_ERR_INVALID_DATA},
      {"no header", Bytes{0xFF, 0x4F, 0xFF}, KV_ERR_INVALID_DATA, 0},
      {"more tiles than its bytes hold", points, KV_ERR_INVALID_DATA, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CKvByteArray memory(c.stream.data(), c.stream.size(), 1024);
    Jp2Reader reader;
    // Each stream opens from memory with the expected code. Only streams that open are then read
    // and their read code compared.
    ASSERT_EQ(reader.open_memory(&memory, false), c.open);
    if (c.open != KV_OK) continue;
    Bytes out(40 * 30);
    EXPECT_EQ(reader->GetImage(0, out.data()), c.read);
  }
  // Garbage in the packets: some result, never a crash.
  CKvByteArray memory(garbage.data(), garbage.size(), 1024);
  Jp2Reader reader;
  ASSERT_EQ(reader.open_memory(&memory, false), KV_OK);
  Bytes out(40 * 30);
  // The result is not checked; the call only has to return.
  reader->GetImage(0, out.data());

  // A later code-stream of another size than the first is refused.
  kvtest::NdFileSpec spec;
  spec.width = 40;
  spec.height = 30;
  const Bytes big = Samples(50, 30, 1, 8, 3);
  // The second code-stream is 50 wide, while the spec and the first frame are 40 x 30.
  spec.codestreams = {good, kvtest::EncodeCodestream(50, 30, 1, 8, big.data())};
  const std::string path = dir.file("mixed.nd2");
  ASSERT_EQ(kvtest::WriteNdFile(path, spec), KV_OK);
  Jp2Reader mixed;
  ASSERT_EQ(mixed.open_jp2(path), KV_OK);
  EXPECT_EQ(mixed->GetImage(0, out.data()), KV_OK);
  Bytes larger(52 * 30, 0x55);
  // A 52 x 30 buffer is what the wider frame would need with rows padded to 4 bytes. The read is
  // refused anyway with KV_ERR_INVALID_DATA.
  EXPECT_EQ(mixed->GetImage(1, larger.data()), KV_ERR_INVALID_DATA);
}

// Frames whose code-streams declare more samples than a read may take: each
// read is refused before anything is sized from what the header declares.
TEST(Jp2FrameDecode, DeclaredSizesAreCheckedBeforeBuffersAreSized) {
  kvtest::TempDir dir;
  const Bytes samples = Samples(40, 30, 1, 8, 9);
  const Bytes good = kvtest::EncodeCodestream(40, 30, 1, 8, samples.data());
  // 2^31 - 1 x 1,024 points without decomposition levels: 65,536 precincts
  // of one empty packet each.
  kvtest::J2kStreamSpec wide;
  wide.width = 0x7FFFFFFF;
  wide.height = 1024;
  kvtest::AddEmptyTileParts(wide, 1, 65536);
  // 60,000 x 60,000 points in four precincts, as large as attributes allow,
  // with bytes enough for its 879,844 code-blocks of 64 x 64.
  kvtest::J2kStreamSpec large;
  large.width = large.height = 60000;
  kvtest::AddEmptyTileParts(large, 1, 56000);
  struct Case {
    const char* name;
    std::vector<Bytes> codestreams;
    uint32_t seq, rowBytes;  // of the frame the attributes give
    int whole, component, scaled, preview;
  } cases[] = {
      {"a later frame larger than the first",
       {good, kvtest::BuildJ2kStream(wide)},
       1,
       40,
       KV_ERR_INVALID_DATA,
       KV_ERR_INVALID_DATA,
       KV_ERR_INVALID_DATA,
       KV_ERR_INVALID_DATA},
      {"a frame beyond the decode limits",
       {kvtest::BuildJ2kStream(large)},
       0,
       60000,
       KV_ERR_NOT_SUPPORTED,
       KV_ERR_NOT_SUPPORTED,
       KV_ERR_NOT_SUPPORTED,
       KV_ERR_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kvtest::NdFileSpec spec;
    spec.width = 40;
    spec.height = 30;
    spec.codestreams = c.codestreams;
    const std::string path = dir.file("declared.nd2");
    ASSERT_EQ(kvtest::WriteNdFile(path, spec), KV_OK);
    Jp2Reader reader;
    ASSERT_EQ(reader.open_jp2(path), KV_OK);
    // The caller's buffers are those of a small frame, which nothing is
    // written to: only the reader's own would be sized from the header.
    Bytes out(40 * 30);
    if (c.seq != 0) {
      // The whole-frame read is tried only when seq is not 0, that is, for the later frame of the
      // first case.
      EXPECT_EQ(reader->GetImage(c.seq, out.data()), c.whole);
    }
    // The component read is given the case's rowBytes, so the row length matches the frame the
    // attributes describe while the buffer itself stays 40 x 30.
    EXPECT_EQ(reader->GetImageToBuffer(c.seq, 0, out.data(), c.rowBytes, 1), c.component);
    EXPECT_EQ(
        reader->GetScaledImage(c.seq, 40, 30, 0, 0, 40, 30, out.data(), 40, 0, nullptr, nullptr),
        c.scaled);
    Bytes preview(16 * 16 * 3);
    // A 16 x 16 RGB preview of the same frame must fail with the same code as the other reads.
    EXPECT_EQ(reader->DecodeTilePreview(c.seq, 0, 0, 16, 16, preview.data(), nullptr, nullptr),
              c.preview);
  }
}

}  // namespace
