// The plane decoder (libdeflate) against zlib's uncompress on the same
// streams: identical planes, and a damaged stream is an error for both.

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "nd2/nd2_plane_chunk.h"

namespace {

using namespace kv::detail;
using Bytes = std::vector<uint8_t>;

// A 16-bit plane of smooth structure and noise, as microscopes give.
Bytes Plane(uint32_t width, uint32_t height, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes plane(uint64_t{width} * height * 2);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t value = (x * y / 7 + x * 3 + y * 5 + random() % 64) & 0xFFF;
      plane[(uint64_t{y} * width + x) * 2] = static_cast<uint8_t>(value);
      plane[(uint64_t{y} * width + x) * 2 + 1] = static_cast<uint8_t>(value >> 8);
    }
  return plane;
}

int Uncompress(const Bytes& stream, Bytes* out) {
  uLongf size = out->size();
  const int rc = uncompress(out->data(), &size, stream.data(), stream.size());
  return rc == Z_OK && size == out->size() ? KV_OK : KV_ERR_INVALID_DATA;
}

TEST(Nd2PlaneDecoder, SamePlanesAsZlib) {
  KvPlaneInflater inflater;
  for (const double level : {1.0, 6.0, 9.0}) {
    for (uint32_t seed = 0; seed < 4; ++seed) {
      const Bytes plane = Plane(257, 131, seed);
      CKvByteArray packed(4096);
      ASSERT_EQ(CompressPlane(plane.data(), plane.size(), level, &packed), KV_OK);
      const auto* data = static_cast<const uint8_t*>(packed.GetData());
      const Bytes stream(data, data + packed.GetSize());
      Bytes fromZlib(plane.size()), fromDeflate(plane.size());
      ASSERT_EQ(Uncompress(stream, &fromZlib), KV_OK);
      ASSERT_EQ(
          inflater.Inflate(stream.data(), stream.size(), fromDeflate.data(), fromDeflate.size()),
          KV_OK);
      EXPECT_EQ(fromDeflate, fromZlib);
      EXPECT_EQ(fromDeflate, plane);
    }
  }
}

TEST(Nd2PlaneDecoder, DamagedStreamsFailForBoth) {
  const Bytes plane = Plane(128, 64, 9);
  CKvByteArray packed(4096);
  ASSERT_EQ(CompressPlane(plane.data(), plane.size(), 6.0, &packed), KV_OK);
  const auto* data = static_cast<const uint8_t*>(packed.GetData());
  const Bytes stream(data, data + packed.GetSize());
  std::mt19937 random(3);
  KvPlaneInflater inflater;
  int damaged = 0;
  for (int trial = 0; trial < 300; ++trial) {
    Bytes broken = stream;
    // Flips anywhere: header, blocks and the Adler-32 trailer.
    const size_t at = random() % broken.size();
    broken[at] ^= static_cast<uint8_t>(1u << (random() % 8));
    Bytes fromZlib(plane.size()), fromDeflate(plane.size());
    const int zlibResult = Uncompress(broken, &fromZlib);
    const int deflateResult =
        inflater.Inflate(broken.data(), broken.size(), fromDeflate.data(), fromDeflate.size());
    // Both decoders check the Adler-32 checksum: they agree on every stream.
    EXPECT_EQ(deflateResult, zlibResult) << at;
    if (deflateResult == KV_OK) {
      EXPECT_EQ(fromDeflate, fromZlib);
    } else {
      ++damaged;
    }
  }
  EXPECT_GT(damaged, 250);
  // Truncated streams and empty input.
  for (size_t keep : {size_t{0}, size_t{2}, stream.size() / 2, stream.size() - 1}) {
    const Bytes cut(stream.begin(), stream.begin() + keep);
    Bytes out(plane.size());
    EXPECT_NE(Uncompress(cut, &out), KV_OK) << keep;
    EXPECT_EQ(inflater.Inflate(cut.data(), cut.size(), out.data(), out.size()), KV_ERR_INVALID_DATA)
        << keep;
  }
}

}  // namespace
