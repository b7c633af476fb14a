// The plane decoder (libdeflate, whole or in the writer's bands) against
// zlib's uncompress on the same streams: identical planes, and a damaged
// stream is an error for both.

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "nd2/nd2_plane_chunk.h"
#include "nd2/zlib_bands.h"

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

Bytes Compress(const Bytes& plane, double level = 6.0) {
  CKvByteArray packed(4096);
  EXPECT_EQ(CompressPlane(plane.data(), plane.size(), level, &packed), KV_OK);
  const auto* data = static_cast<const uint8_t*>(packed.GetData());
  return Bytes(data, data + packed.GetSize());
}

TEST(Nd2PlaneDecoder, SamePlanesAsZlib) {
  KvPlaneInflater inflater;
  for (const double level : {1.0, 6.0, 9.0}) {
    for (uint32_t seed = 0; seed < 4; ++seed) {
      const Bytes plane = Plane(257, 131, seed);
      const Bytes stream = Compress(plane, level);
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

// A stream flipped anywhere (header, blocks, the Adler-32 trailer), small
// or cut into bands: the decoder agrees with zlib on every stream.
TEST(Nd2PlaneDecoder, DamagedStreamsFailForBoth) {
  struct Case {
    Bytes plane;
    int trials, damagedAtLeast;
  };
  const Case cases[] = {{Plane(128, 64, 9), 300, 250}, {Plane(1024, 1100, 5), 60, 50}};
  KvPlaneInflater inflater;
  for (const Case& c : cases) {
    const Bytes stream = Compress(c.plane);
    std::mt19937 random(3);
    int damaged = 0;
    for (int trial = 0; trial < c.trials; ++trial) {
      Bytes broken = stream;
      const size_t at = random() % broken.size();
      broken[at] ^= static_cast<uint8_t>(1u << (random() % 8));
      Bytes fromZlib(c.plane.size()), fromDeflate(c.plane.size());
      const int zlibResult = Uncompress(broken, &fromZlib);
      EXPECT_EQ(
          inflater.Inflate(broken.data(), broken.size(), fromDeflate.data(), fromDeflate.size()),
          zlibResult)
          << at;
      if (zlibResult == KV_OK) {
        EXPECT_EQ(fromDeflate, fromZlib);
      } else {
        ++damaged;
      }
    }
    EXPECT_GT(damaged, c.damagedAtLeast);
  }
  const Bytes plane = cases[0].plane;
  const Bytes stream = Compress(plane);
  // Truncated streams and empty input.
  for (size_t keep : {size_t{0}, size_t{2}, stream.size() / 2, stream.size() - 1}) {
    const Bytes cut(stream.begin(), stream.begin() + keep);
    Bytes out(plane.size());
    EXPECT_NE(Uncompress(cut, &out), KV_OK) << keep;
    EXPECT_EQ(inflater.Inflate(cut.data(), cut.size(), out.data(), out.size()), KV_ERR_INVALID_DATA)
        << keep;
  }
}

struct Decompressor {
  std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> d{
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor};
  bool Bands(const Bytes& stream, Bytes* out) {
    return InflateZlibBands(d.get(), stream.data(), stream.size(), out->data(), out->size());
  }
};

// The writer cuts planes of more than a band with full flushes: one band,
// two with a last of two bytes, three with a shorter last. zlib reads the
// stream whole, the bands give the same plane, and a plane of another size
// is an error either way.
TEST(Nd2PlaneDecoder, BandedPlanesReadWholeAndInBands) {
  const uint64_t band = kZlibBandBytes;
  KvPlaneInflater inflater;
  for (const Bytes& plane : {Plane(1024, 512, 1), Plane(3, 174763, 2), Plane(1024, 1100, 3)}) {
    SCOPED_TRACE(plane.size());
    const Bytes stream = Compress(plane);
    Bytes whole(plane.size()), banded(plane.size()), inflated(plane.size());
    ASSERT_EQ(Uncompress(stream, &whole), KV_OK);
    EXPECT_EQ(whole, plane);
    Decompressor d;
    EXPECT_EQ(d.Bands(stream, &banded), plane.size() > band);
    if (plane.size() > band) {
      EXPECT_EQ(banded, plane);
    }
    ASSERT_EQ(inflater.Inflate(stream.data(), stream.size(), inflated.data(), plane.size()), KV_OK);
    EXPECT_EQ(inflated, plane);
    for (const size_t other : {plane.size() - 1, plane.size() + 1, size_t(band) - 2}) {
      Bytes out(other);
      EXPECT_FALSE(d.Bands(stream, &out)) << other;
      EXPECT_EQ(inflater.Inflate(stream.data(), stream.size(), out.data(), other),
                KV_ERR_INVALID_DATA)
          << other;
    }
  }
}

// Flushes at other places than equal bands (another writer's): read whole.
TEST(Nd2PlaneDecoder, UnevenFlushesAreReadWhole) {
  const Bytes plane = Plane(600, 750, 7);
  Bytes stream(compressBound(plane.size()) + 64);
  z_stream z{};
  ASSERT_EQ(deflateInit(&z, 6), Z_OK);
  z.next_out = stream.data();
  z.avail_out = uInt(stream.size());
  const size_t cuts[] = {0, 300000, 700000, plane.size()};
  for (size_t i = 0; i + 1 < std::size(cuts); ++i) {
    z.next_in = const_cast<Bytef*>(plane.data() + cuts[i]);
    z.avail_in = uInt(cuts[i + 1] - cuts[i]);
    const bool last = i + 2 == std::size(cuts);
    ASSERT_EQ(deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH), last ? Z_STREAM_END : Z_OK);
  }
  stream.resize(z.total_out);
  deflateEnd(&z);
  Bytes banded(plane.size()), inflated(plane.size());
  Decompressor d;
  EXPECT_FALSE(d.Bands(stream, &banded));
  KvPlaneInflater inflater;
  ASSERT_EQ(inflater.Inflate(stream.data(), stream.size(), inflated.data(), plane.size()), KV_OK);
  EXPECT_EQ(inflated, plane);
}

}  // namespace
