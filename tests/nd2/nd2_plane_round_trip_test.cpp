// Planes written by both writers and read back through the format manager:
// whole planes, single components and scaled windows, for every depth,
// component count and storage.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "imaging/pixel_dispatch.h"
#include "metadata/image_attributes.h"
#include "nd2/image_file.h"
#include "support/nd2_fixture.h"
#include "support/test_paths.h"

namespace {

using kvtest::Nd2Layout;

// One combination of writer version, stored depth, component count and compression code; Describe
// prints compression 0 as zlib and any other code as raw.
struct PlaneCase {
  int version;
  uint8_t bits;
  uint32_t components;
  int32_t compression;
};

// Builds the SCOPED_TRACE label so a failing assertion names its case; for example {3, 12, 2, 0}
// gives "v3 12 bits x2 zlib".
std::string Describe(const PlaneCase& c) {
  return "v" + std::to_string(c.version) + " " + std::to_string(c.bits) + " bits x" +
         std::to_string(c.components) + (c.compression == 0 ? " zlib" : " raw");
}

// Cross product of 2 versions, 4 depths, 4 component counts and 2 compression codes: 64 cases in
// this nesting order.
std::vector<PlaneCase> AllCases() {
  std::vector<PlaneCase> cases;
  for (int version : {2, 3})
    for (uint8_t bits : {8, 12, 16, 32})
      for (uint32_t components : {1u, 2u, 3u, 4u})
        for (int32_t compression : {0, 2})
          cases.push_back({version, bits, components, compression});
  return cases;
}

// Sample (x, y, component) of a plane of those attributes.
std::vector<uint8_t> Sample(const std::vector<uint8_t>& plane, const SKvImageAttributes& a,
                            uint32_t x, uint32_t y, uint32_t c) {
  // Sample width comes from the in-memory depth, so uiBpcInMemory must be a multiple of 8. The
  // offset is row y at the file's stride plus the interleaved sample index times its width; for 16
  // bits, 3 components, x = 2 and c = 1 that is (2 x 3 + 1) x 2 = 14 bytes into the row.
  const uint32_t bytes = a.uiBpcInMemory / 8;
  const uint8_t* at =
      plane.data() + uint64_t{y} * a.uiWidthBytes + (uint64_t{x} * a.uiComp + c) * bytes;
  return std::vector<uint8_t>(at, at + bytes);
}

// Each case rewrites the same file name and reopens it. It then checks the attributes, all three
// whole planes, the plane past the end and every single-component copy of sequence 1.
TEST(Nd2PlaneRoundTrip, EveryDepthComponentCountAndStorage) {
  kvtest::TempDir dir;
  for (const PlaneCase& c : AllCases()) {
    SCOPED_TRACE(Describe(c));
    const std::string path = dir.file("planes.nd2");
    Nd2Layout layout;
    layout.bits = c.bits;
    layout.components = c.components;
    layout.compression = c.compression;
    // Rows are padded, so every offset below steps by uiWidthBytes rather than by the pixel count.
    layout.rowPadding = 3;
    // The last argument is the sequence count; three planes are written, matching the
    // uiSequenceCount check and the loop over seq.
    kvtest::WriteNd2Fixture(path, c.version, layout, 3);
    kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path);
    ASSERT_TRUE(reader);

    SKvImageAttributes a{};
    ASSERT_EQ(reader->GetImageAttributes(&a), KV_OK);
    const SKvImageAttributes expected = kvtest::Nd2Attributes(layout, 3);
    EXPECT_EQ(a.uiWidth, expected.uiWidth);
    EXPECT_EQ(a.uiHeight, expected.uiHeight);
    EXPECT_EQ(a.uiComp, expected.uiComp);
    EXPECT_EQ(a.uiWidthBytes, expected.uiWidthBytes);
    EXPECT_EQ(a.uiBpcInMemory, expected.uiBpcInMemory);
    EXPECT_EQ(a.uiBpcSignificant, expected.uiBpcSignificant);
    EXPECT_EQ(a.uiSequenceCount, 3u);
    EXPECT_EQ(a.eCompression, c.compression);
    // The reader reports a tile as wide as the whole image.
    EXPECT_EQ(a.uiTileWidth, expected.uiWidth);
    // Only the version 3 record carries a pixel type; version 2 leaves the caller's field as it
    // was, here the zero from a{}.
    if (c.version == 3) {
      EXPECT_EQ(a.ePixelType, expected.ePixelType);
    }

    std::vector<uint8_t> plane(uint64_t{a.uiWidthBytes} * a.uiHeight);
    for (uint32_t seq = 0; seq < 3; ++seq) {
      // The 0xEE fill makes any byte that GetImage leaves unwritten, padding included, differ from
      // the expected plane.
      std::fill(plane.begin(), plane.end(), 0xEE);
      ASSERT_EQ(reader->GetImage(seq, plane.data()), KV_OK);
      EXPECT_TRUE(plane == kvtest::Nd2Plane(expected, seq)) << seq;
    }
    // Sequences run from 0 to 2, so 3 is one past the end.
    EXPECT_EQ(reader->GetImage(3, plane.data()), KV_ERR_NOT_PRESENT);

    // Every component on its own into the second slot of a 3-wide layout.
    const std::vector<uint8_t> stored = kvtest::Nd2Plane(expected, 1);
    // The destination gives each pixel three samples and adds 5 bytes to each row, so rows are not
    // a whole number of pixels; with 16-bit samples and width w a row is 6w + 5 bytes.
    const uint32_t bytes = a.uiBpcInMemory / 8;
    const uint32_t dstRowBytes = a.uiWidth * 3 * bytes + 5;
    for (uint32_t comp = 0; comp < a.uiComp; ++comp) {
      std::vector<uint8_t> out(uint64_t{dstRowBytes} * a.uiHeight, 0);
      // The target starts one sample in, at the middle slot, and the last argument spaces the
      // copied samples three slots apart.
      ASSERT_EQ(reader->GetImageToBuffer(1, comp, out.data() + bytes, dstRowBytes, 3), KV_OK);
      for (uint32_t y = 0; y < a.uiHeight; ++y)
        for (uint32_t x = 0; x < a.uiWidth; ++x) {
          // Skip the one-sample slot offset, then y destination strides, then x pixels of three
          // samples each.
          const uint8_t* got =
              out.data() + bytes + uint64_t{y} * dstRowBytes + uint64_t{x} * 3 * bytes;
          ASSERT_EQ(std::vector<uint8_t>(got, got + bytes), Sample(stored, a, x, y, comp))
              << comp << " " << x << "," << y;
        }
    }
    std::vector<uint8_t> out(uint64_t{dstRowBytes} * a.uiHeight);
    // uiComp is one past the last valid component index, so the request is refused as an argument
    // error.
    EXPECT_EQ(reader->GetImageToBuffer(1, a.uiComp, out.data(), dstRowBytes, 3), KV_ERR_ARGUMENT);
  }
}

// Uses a 9 x 6 raw file of 3 components with padded rows and two sequences. GetScaledImage is read
// at identity scale, at half size in a window, with cancellation and with bad arguments.
TEST(Nd2PlaneRoundTrip, ScaledReadOfRawPlanes) {
  kvtest::TempDir dir;
  for (int version : {2, 3}) {
    SCOPED_TRACE(version);
    const std::string path = dir.file("raw.nd2");
    Nd2Layout layout;
    layout.width = 9;
    layout.height = 6;
    layout.components = 3;
    layout.compression = 2;
    layout.rowPadding = 2;
    kvtest::WriteNd2Fixture(path, version, layout, 2);
    kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path);
    ASSERT_TRUE(reader);
    const SKvImageAttributes a = kvtest::Nd2Attributes(layout, 2);
    const std::vector<uint8_t> plane = kvtest::Nd2Plane(a, 1);
    // Three components of two bytes each.
    const uint32_t pixel = 3 * 2;

    // The identity request gives the plane packed, row padding dropped.
    std::vector<uint8_t> out(9 * pixel * 6, 0);
    ASSERT_EQ(
        reader->GetScaledImage(1, 9, 6, 0, 0, 9, 6, out.data(), 9 * pixel, 0, nullptr, nullptr),
        KV_OK);
    for (uint32_t y = 0; y < 6; ++y)
      EXPECT_EQ(
          std::memcmp(out.data() + y * 9 * pixel, plane.data() + y * a.uiWidthBytes, 9 * pixel), 0)
          << y;

    // Half size, right half window: source pixel floor((2 + j + 0.5) x 2).
    std::vector<uint8_t> half(2 * pixel * 3, 0);
    // Scales the full image to 4 x 3 and takes a window starting at column 2, two columns wide and
    // three rows high. By the centre rule the source columns are 5 and 7 and the source rows 1, 3
    // and 5; for example floor(2.5 x 9 / 4) = 5.
    ASSERT_EQ(
        reader->GetScaledImage(1, 4, 3, 2, 0, 2, 3, half.data(), 2 * pixel, 0, nullptr, nullptr),
        KV_OK);
    for (uint32_t i = 0; i < 3; ++i)
      for (uint32_t j = 0; j < 2; ++j) {
        const uint32_t sx = (2 * j + 5) * 9 / 8;  // floor((2 + j + 0.5) * 9 / 4)
        const uint32_t sy = (2 * i + 1) * 6 / 6;  // floor((i + 0.5) * 6 / 3)
        EXPECT_EQ(std::memcmp(half.data() + (i * 2 + j) * pixel,
                              plane.data() + sy * a.uiWidthBytes + sx * pixel, pixel),
                  0)
            << i << "," << j;
      }

    // A progress function that cancels at once: -8, nothing written.
    std::vector<uint8_t> untouched(9 * pixel * 6, 0x5A);
    // The lambda ignores both arguments and asks to stop on its first call.
    const auto cancel = [](void*, double) { return true; };
    EXPECT_EQ(reader->GetScaledImage(1, 9, 6, 0, 0, 9, 6, untouched.data(), 9 * pixel, 0, cancel,
                                     nullptr),
              KV_ERR_NO_MORE);
    // Every byte still holds 0x5A, so the read stopped before any row was written.
    EXPECT_EQ(untouched, std::vector<uint8_t>(9 * pixel * 6, 0x5A));
    // Destination rows shorter than the window's row would run past the buffer.
    EXPECT_EQ(
        reader->GetScaledImage(1, 9, 6, 0, 0, 9, 6, out.data(), 9 * pixel - 1, 0, nullptr, nullptr),
        KV_ERR_ARGUMENT);
    // A zero output width is refused.
    EXPECT_EQ(
        reader->GetScaledImage(1, 0, 6, 0, 0, 9, 6, out.data(), 9 * pixel, 0, nullptr, nullptr),
        KV_ERR_ARGUMENT);
    // Sequence 7 lies past the two that were written.
    EXPECT_EQ(
        reader->GetScaledImage(7, 9, 6, 0, 0, 9, 6, out.data(), 9 * pixel, 0, nullptr, nullptr),
        KV_ERR_NOT_PRESENT);
  }
}

// No thumbnail chunk is written, and the reader refuses the scaled read as not supported for both
// versions.
TEST(Nd2PlaneRoundTrip, ScaledReadOfCompressedPlanesNeedsAThumbnail) {
  kvtest::TempDir dir;
  for (int version : {2, 3}) {
    const std::string path = dir.file("zlib.nd2");
    kvtest::WriteNd2Fixture(path, version, Nd2Layout{}, 1);
    kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path);
    ASSERT_TRUE(reader);
    std::vector<uint8_t> out(7 * 4 * 5);
    EXPECT_EQ(reader->GetScaledImage(0, 7, 5, 0, 0, 7, 5, out.data(), 28, 0, nullptr, nullptr),
              KV_ERR_NOT_SUPPORTED)
        << version;
  }
}

}  // namespace

namespace {

// 8 significant bits held in 16: the plane round-trips as 16-bit samples,
// and a component gathered at the depth the attributes give the kernels
// holds the stored samples (at the significant depth the copy would step
// over bytes and mix the two halves of neighbouring samples).
TEST(Nd2PlaneRoundTrip, EightSignificantBitsHeldInSixteen) {
  // KV_ImageSampleBits returns the significant depth, except when 16-bit samples hold 8 or fewer
  // significant bits; then it returns 16. So {16, 8} and {16, 1} give 16, while {16, 9} gives 9.
  struct DepthCase {
    uint8_t inMemory, significant;
    uint32_t kernelBits;
  } depths[] = {{8, 8, 8}, {8, 5, 5}, {16, 12, 12}, {16, 9, 9}, {16, 16, 16}, {16, 8, 16},
                {16, 1, 16}};
  for (const DepthCase& d : depths) {
    SKvImageAttributes a{};
    a.uiBpcInMemory = d.inMemory;
    a.uiBpcSignificant = d.significant;
    EXPECT_EQ(KV_ImageSampleBits(a), d.kernelBits) << int(d.inMemory) << "/" << int(d.significant);
  }

  kvtest::TempDir dir;
  for (int version : {2, 3}) {
    SCOPED_TRACE(version);
    const std::string path = dir.file("held.nd2");
    Nd2Layout layout;
    layout.bits = 8;
    layout.bitsInMemory = 16;
    layout.components = 3;
    // 8 significant bits held in 16-bit samples, 3 components, two sequences.
    kvtest::WriteNd2Fixture(path, version, layout, 2);
    kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path);
    ASSERT_TRUE(reader);
    SKvImageAttributes a{};
    ASSERT_EQ(reader->GetImageAttributes(&a), KV_OK);
    ASSERT_EQ(a.uiBpcInMemory, 16);
    ASSERT_EQ(a.uiBpcSignificant, 8);
    std::vector<uint8_t> plane(uint64_t{a.uiWidthBytes} * a.uiHeight);
    ASSERT_EQ(reader->GetImage(1, plane.data()), KV_OK);
    ASSERT_TRUE(plane == kvtest::Nd2Plane(a, 1));

    const uint32_t pixels = a.uiWidth * a.uiHeight;
    // 0xEEEE is above 255, so a sample the copy leaves unwritten fails the range check as well as
    // the comparison.
    std::vector<uint16_t> one(pixels, 0xEEEE);
    // Gathers one sample per pixel into a packed row of width 16-bit values, which the check below
    // compares with component 2. The source steps uiComp samples a pixel at the file's stride, and
    // the depth passed is 16 from KV_ImageSampleBits, not the significant 8.
    ASSERT_EQ(KV_CopyComponent(one.data(), 1, a.uiWidth * 2, 0, plane.data(), a.uiComp,
                               a.uiWidthBytes, 2, KV_ImageSampleBits(a), a.uiWidth, pixels),
              KV_OK);
    for (uint32_t y = 0; y < a.uiHeight; ++y)
      for (uint32_t x = 0; x < a.uiWidth; ++x) {
        const std::vector<uint8_t> want = Sample(plane, a, x, y, 2);
        // The stored sample is little-endian, low byte first, and with 8 significant bits it must
        // not exceed 255.
        ASSERT_EQ(one[y * a.uiWidth + x], want[0] | (want[1] << 8)) << x << "," << y;
        ASSERT_LE(one[y * a.uiWidth + x], 255);
      }
  }
}

}  // namespace
