/*
 * These tests drive the codec reached through KV_GetJ2kCodec. kvtest::EncodePlane writes planes
 * into VectorTarget, and Decode reads them back through VectorSource. Checks cover exact lossless
 * round trips, header queries and reduced resolutions, a lossy byte budget, damaged code-streams,
 * and exceptions thrown by a target passing through the encoder. One test builds a palette JP2
 * file with jp2_target and reads it back through jp2_source and kdu_region_decompressor. The codec
 * pointer is process-wide state: KV_SetJ2kCodec swaps it, and passing nullptr puts the built-in
 * codec back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "jp2/j2k_codec.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_source.h"
#include "jp2/kdu_region_decompressor.h"
#include "jp2_test_helpers.h"
#include "support/j2k_test_streams.h"

namespace {

using kvtest::Decode;
using kvtest::VectorSource;
using kvtest::VectorTarget;

// Dimensions are passed height first. One precision value is given even for three components.
siz_params Params(int32_t components, int32_t height, int32_t width, int32_t precision) {
  siz_params siz;
  siz.components = components;
  siz.set_dims({height, width});
  siz.precision = {precision};
  return siz;
}

template <typename T>
std::vector<T> RandomSamples(size_t count, int32_t precision, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<T> samples(count);
  // The fixed-seed mt19937 gives the same samples on each run. The mask keeps values within
  // precision, for example 0xFFF for 12 bits.
  for (T& v : samples) v = T(random() & ((1u << precision) - 1));
  return samples;
}

TEST(J2kCodec, ReversibleRoundTripsAreExact) {
  struct Case {
    const char* name;
    int32_t components, height, width, precision;
    kdu_coords tiles;
  } cases[] = {
      {"grey 8-bit, odd size", 1, 23, 37, 8, {0, 0}},
      {"RGB 8-bit in tiles", 3, 40, 50, 8, {16, 16}},
      {"grey 16-bit", 1, 32, 64, 16, {0, 0}},
      {"RGB 12-bit in tiles", 3, 33, 31, 12, {32, 8}},
  };
  // Odd sizes, such as 33 rows in tiles 32 high, leave partial tiles at the edges.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    siz_params siz = Params(c.components, c.height, c.width, c.precision);
    siz.tile_size = c.tiles;
    // Seven layers with the reversible transform must still reproduce every sample exactly.
    ASSERT_TRUE(siz.parse_string("Clayers=7"));
    ASSERT_TRUE(siz.parse_string("Creversible=yes"));
    const size_t count = size_t(c.components) * c.height * c.width;
    VectorTarget target;
    // Precisions above 8 need 16-bit sample buffers.
    if (c.precision > 8) {
      const auto samples = RandomSamples<uint16_t>(count, c.precision, 7);
      ASSERT_EQ(kvtest::EncodePlane(siz, samples.data(), target), KV_OK);
      VectorSource source(target.bytes);
      std::vector<uint16_t> decoded;
      ASSERT_EQ(Decode(source, 0, decoded), KV_OK);
      EXPECT_EQ(decoded, samples);
    } else {
      const auto samples = RandomSamples<uint8_t>(count, c.precision, 7);
      ASSERT_EQ(kvtest::EncodePlane(siz, samples.data(), target), KV_OK);
      VectorSource source(target.bytes, false);  // a sequential source reads it too
      std::vector<uint8_t> decoded;
      ASSERT_EQ(Decode(source, 0, decoded), KV_OK);
      EXPECT_EQ(decoded, samples);
    }
  }
}

TEST(J2kCodec, HeaderFactsAndReducedResolutions) {
  siz_params siz = Params(1, 64, 100, 8);
  // A 64 x 100 image in 32 x 64 tiles gives 2 x 2 tiles. Tile {1,1} starts at {32,64} and is only
  // 100 - 64 = 36 wide.
  siz.tile_size = {32, 64};
  std::vector<uint8_t> samples(64 * 100);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i % 100);
  VectorTarget target;
  ASSERT_EQ(kvtest::EncodePlane(siz, samples.data(), target), KV_OK);
  VectorSource source(target.bytes);
  auto decoder = KV_GetJ2kCodec()->create_decoder();
  ASSERT_EQ(decoder->open(&source, SKvJ2kDecodeLimits()), KV_OK);
  EXPECT_EQ(decoder->get_dims().size, (kdu_coords{64, 100}));
  EXPECT_EQ(decoder->get_valid_tiles().size, (kdu_coords{2, 2}));
  EXPECT_EQ(decoder->get_tile_dims({1, 1}), (kdu_dims{{32, 64}, {32, 36}}));
  EXPECT_EQ(decoder->get_min_dwt_levels(), 5);
  // Asking to discard 6 levels when only 5 are coded is an argument error.
  EXPECT_EQ(decoder->decode(decoder->get_dims(), 6), KV_ERR_ARGUMENT);  // more levels than coded

  // A region beyond the caller's sample limit is refused before decoding.
  VectorSource limited_source(target.bytes);
  SKvJ2kDecodeLimits limits;
  // One sample below the full 6400 refuses the full-resolution decode. Discarding one level needs
  // only 32 x 50 = 1600 samples, so that decode passes.
  limits.iMaxSamples = 64 * 100 - 1;
  auto limited = KV_GetJ2kCodec()->create_decoder();
  ASSERT_EQ(limited->open(&limited_source, limits), KV_OK);
  EXPECT_EQ(limited->decode(limited->get_dims(), 0), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(limited->decode(limited->get_dims(), 1), KV_OK);

  VectorSource again(target.bytes);
  std::vector<uint8_t> half;
  kdu_dims region;
  ASSERT_EQ(Decode(again, 1, half, &region), KV_OK);
  EXPECT_EQ(region.size, (kdu_coords{32, 50}));
  // Half-resolution point (10,20) lies over full point (20,40). Low-pass filtering only
  // approximates it, hence the tolerance of 2.
  EXPECT_NEAR(half[size_t(10 * 50 + 20)], samples[size_t(20 * 100 + 40)], 2);
}

TEST(J2kCodec, LossyCodingKeepsTheBudget) {
  siz_params siz = Params(1, 128, 128, 8);
  ASSERT_TRUE(siz.parse_string("Creversible=no"));
  // 2000 bytes for 16384 samples forces a lossy cut. The mean absolute error must stay below 8.
  siz.max_bytes = 2000;
  std::vector<uint8_t> samples(128 * 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) samples[size_t(y * 128 + x)] = uint8_t((x * 2 + y) & 255);
  VectorTarget target;
  ASSERT_EQ(kvtest::EncodePlane(siz, samples.data(), target), KV_OK);
  EXPECT_LE(target.bytes.size(), 2000u);
  VectorSource source(target.bytes);
  std::vector<uint8_t> decoded;
  ASSERT_EQ(Decode(source, 0, decoded), KV_OK);
  double error = 0;
  for (size_t i = 0; i < samples.size(); ++i) error += std::abs(int(decoded[i]) - int(samples[i]));
  EXPECT_LT(error / double(samples.size()), 8.0);
  // parse_string refuses zero layers, values other than yes or no, and unknown keys.
  EXPECT_FALSE(siz.parse_string("Clayers=0"));
  EXPECT_FALSE(siz.parse_string("Creversible=maybe"));
  EXPECT_FALSE(siz.parse_string("Cunknown=1"));
}

TEST(J2kCodec, DamagedCodestreamsGiveErrors) {
  siz_params siz = Params(3, 64, 64, 8);
  siz.tile_size = {32, 32};
  const auto samples = RandomSamples<uint8_t>(3 * 64 * 64, 8, 3);
  VectorTarget target;
  ASSERT_EQ(kvtest::EncodePlane(siz, samples.data(), target), KV_OK);
  const std::vector<uint8_t>& good = target.bytes;

  // Header faults caught before the codec allocates anything.
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> copy = good;
    std::copy(bytes.begin(), bytes.end(), copy.begin() + at);
    return copy;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int expected;
  } header_cases[] = {
      {"no SOC", with(0, {0x12, 0x34}), KV_ERR_INVALID_DATA},
      {"one-pixel tiles of a huge image",
       with(8, {0x7F, 0, 0, 0, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}),
       KV_ERR_NOT_SUPPORTED},
      {"zero tile size", with(24, {0, 0, 0, 0}), KV_ERR_INVALID_DATA},
      {"more one-point tiles than its bytes hold", with(24, {0, 0, 0, 1, 0, 0, 0, 1}),
       KV_ERR_INVALID_DATA},
      {"precision 17", with(42, {16}), KV_ERR_UNSUPPORTED_ID},
      {"cut inside SIZ", std::vector<uint8_t>(good.begin(), good.begin() + 20),
       KV_ERR_INVALID_DATA},
  };
  for (const Case& c : header_cases) {
    SCOPED_TRACE(c.name);
    VectorSource source(c.bytes);
    auto decoder = KV_GetJ2kCodec()->create_decoder();
    EXPECT_EQ(decoder->open(&source, SKvJ2kDecodeLimits()), c.expected);
  }

  // Truncated and scrambled code-streams: an error or a decode, never a crash.
  std::mt19937 random(11);
  for (int trial = 0; trial < 40; ++trial) {
    std::vector<uint8_t> bytes = good;
    if (trial % 2 == 0) {
      // Even trials truncate to a length in [60, size). Odd trials overwrite 8 random bytes at 60
      // or later, so the first 60 bytes stay intact.
      bytes.resize(60 + random() % (good.size() - 60));
    } else {
      for (int k = 0; k < 8; ++k) bytes[60 + random() % (bytes.size() - 60)] = uint8_t(random());
    }
    VectorSource source(bytes);
    std::vector<uint8_t> decoded;
    const int result = Decode(source, 0, decoded);
    // Errors are negative codes, so any result except success or an error fails the test.
    EXPECT_TRUE(result == KV_OK || result < 0);
  }
}

// A target whose writes fail as a box on a full disk does.
class FailingTarget : public kdu_compressed_target {
 public:
  // Every write throws, so the encoder never gets past its first write.
  bool write(const uint8_t*, int32_t) override {
    throw CKvJP2ErrorException("Failed to write to the file.", KV_ERR_JP2_BOX_WRITE);
  }
};

TEST(J2kCodec, TargetExceptionsCrossTheCodec) {
  const auto samples = RandomSamples<uint8_t>(16 * 16, 8, 1);
  FailingTarget target;
  int32_t code = 0;
  const std::string message = kvtest::Jp2ErrorOf(
      [&] { kvtest::EncodePlane(Params(1, 16, 16, 8), samples.data(), target); }, &code);
  EXPECT_EQ(message, "Failed to write to the file.");
  EXPECT_EQ(code, KV_ERR_JP2_BOX_WRITE);
}

TEST(J2kCodec, Jp2FilesWithPalettesDecodeThroughTheirMapping) {
  // A one-component index image mapped through a three-table palette.
  CKvByteArray file;
  jp2_target target;
  target.open(&file);
  siz_params siz = Params(1, 8, 8, 8);
  // Finalized before it initializes the dimensions box.
  ASSERT_TRUE(siz.finalize_all());
  target.access_dimensions().init(&siz);
  target.access_colour().init(JP2_sRGB_SPACE);
  jp2_palette palette = target.access_palette();
  palette.init(3, 256);
  std::vector<int32_t> table(256);
  for (int c = 0; c < 3; ++c) {
    // Entry e of table c is (e * (c + 1)) & 255. For example, index 9 maps to 9, 18 and 27.
    for (int e = 0; e < 256; ++e) table[size_t(e)] = (e * (c + 1)) & 255;
    palette.set_lut(c, table.data(), 8, false);
  }
  jp2_channels channels = target.access_channels();
  channels.init(3);
  // As the check below shows, channel c gets table c applied to component 0.
  for (int c = 0; c < 3; ++c) channels.set_colour_mapping(c, 0, c);
  std::vector<uint8_t> indices(64);
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t(i * 3);
  ASSERT_EQ(kvtest::EncodePlane(siz, indices.data(), target), KV_OK);
  // Closed before jp2_source reads the same byte array back.
  target.close();

  jp2_source source;
  source.open(&file);
  ASSERT_TRUE(source.exists());
  auto decoder = KV_GetJ2kCodec()->create_decoder();
  ASSERT_EQ(decoder->open(&source, SKvJ2kDecodeLimits()), KV_OK);
  kdu_channel_mapping mapping;
  ASSERT_TRUE(mapping.configure(source, *decoder));
  EXPECT_EQ(mapping.num_channels, 3);
  kdu_region_decompressor decompressor;
  ASSERT_EQ(decompressor.start(*decoder, mapping, 0, decoder->get_dims()), KV_OK);
  std::vector<uint8_t> rgb(64 * 3);
  int rows = 0;
  // Called once per delivered row. Returning false lets delivery go on, so rows reaches 8.
  auto count_rows = [](void* user, int32_t) {
    ++*static_cast<int*>(user);
    return false;
  };
  ASSERT_EQ(
      decompressor.process(decompressor.get_region(), rgb.data(), 8 * 3, 1, 8, count_rows, &rows),
      KV_OK);
  EXPECT_EQ(rows, 8);
  for (size_t i = 0; i < indices.size(); ++i)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(rgb[i * 3 + size_t(c)], (indices[i] * (c + 1)) & 255);
  // A callback that asks to stop ends the delivery after its row.
  auto stop = [](void*, int32_t) { return true; };
  // With delivery stopped after the first row, process returns 1 rather than KV_OK.
  EXPECT_EQ(decompressor.process(decompressor.get_region(), rgb.data(), 8 * 3, 1, 8, stop, nullptr),
            1);
}

// The codec can be replaced, so tests of the files can run on a fake.
class FakeCodec : public IKvJ2kCodec {
 public:
  // Counts calls and hands back no decoder, so the test can see the global pointer was used.
  std::unique_ptr<IKvJ2kDecoder> create_decoder() override {
    ++decoders;
    return nullptr;
  }
  std::unique_ptr<IKvJ2kEncoder> create_encoder() override { return nullptr; }
  int decoders = 0;
};

TEST(J2kCodec, AFakeCanTakeTheCodecsPlace) {
  FakeCodec fake;
  IKvJ2kCodec* real = KV_GetJ2kCodec();
  KV_SetJ2kCodec(&fake);
  EXPECT_EQ(KV_GetJ2kCodec()->create_decoder(), nullptr);
  EXPECT_EQ(fake.decoders, 1);
  // nullptr restores the built-in codec, which the next check confirms, so later tests are
  // unaffected.
  KV_SetJ2kCodec(nullptr);
  EXPECT_EQ(KV_GetJ2kCodec(), real);
}

}  // namespace
