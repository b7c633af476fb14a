// Planes written in bands cut by full flushes: one zlib stream that zlib
// reads whole, inflated band by band on the row pool, and read whole
// whenever the bands do not hold together.

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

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

// Smooth 12-bit structure and noise in 16-bit samples.
Bytes Plane(size_t bytes, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes plane(bytes);
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    const uint32_t value = uint32_t(i / 2 % 1000 * 3 + i / 4000 + random() % 64) & 0xFFF;
    plane[i] = uint8_t(value);
    plane[i + 1] = uint8_t(value >> 8);
  }
  return plane;
}

Bytes Compress(const Bytes& plane) {
  CKvByteArray packed(4096);
  EXPECT_EQ(CompressPlane(plane.data(), plane.size(), 6.0, &packed), KV_OK);
  const auto* data = static_cast<const uint8_t*>(packed.GetData());
  return Bytes(data, data + packed.GetSize());
}

int Uncompress(const Bytes& stream, Bytes* out) {
  uLongf size = out->size();
  const int rc = uncompress(out->data(), &size, stream.data(), stream.size());
  return rc == Z_OK && size == out->size() ? KV_OK : KV_ERR_INVALID_DATA;
}

struct Decompressor {
  std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> d{
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor};
  bool Bands(const Bytes& stream, Bytes* out) {
    return InflateZlibBands(d.get(), stream.data(), stream.size(), out->data(), out->size());
  }
};

// One band, two with a last of two bytes, three with a shorter last: zlib
// reads the stream whole, the bands give the same plane.
TEST(ZlibBands, BandedPlanesReadWholeAndInBands) {
  const size_t band = size_t(kZlibBandBytes);
  for (const size_t bytes : {band, band + 2, 2 * band + band / 3}) {
    SCOPED_TRACE(bytes);
    const Bytes plane = Plane(bytes, uint32_t(bytes));
    const Bytes stream = Compress(plane);
    Bytes whole(bytes), banded(bytes), inflated(bytes);
    ASSERT_EQ(Uncompress(stream, &whole), KV_OK);
    EXPECT_EQ(whole, plane);
    Decompressor d;
    EXPECT_EQ(d.Bands(stream, &banded), bytes > band);
    if (bytes > band) {
      EXPECT_EQ(banded, plane);
    }
    KvPlaneInflater inflater;
    ASSERT_EQ(inflater.Inflate(stream.data(), stream.size(), inflated.data(), bytes), KV_OK);
    EXPECT_EQ(inflated, plane);
  }
}

// Flips anywhere in a banded stream and planes of other sizes: the reader
// agrees with zlib on every stream, through the bands or not.
TEST(ZlibBands, DamageAndOtherSizesAgreeWithZlib) {
  const size_t bytes = 2 * size_t(kZlibBandBytes) + 1000;
  const Bytes plane = Plane(bytes, 5);
  const Bytes stream = Compress(plane);
  std::mt19937 random(11);
  KvPlaneInflater inflater;
  int damaged = 0;
  for (int trial = 0; trial < 60; ++trial) {
    Bytes broken = stream;
    const size_t at = random() % broken.size();
    broken[at] ^= uint8_t(1u << (random() % 8));
    Bytes fromZlib(bytes), fromBands(bytes);
    const int zlibResult = Uncompress(broken, &fromZlib);
    EXPECT_EQ(inflater.Inflate(broken.data(), broken.size(), fromBands.data(), bytes), zlibResult)
        << at;
    if (zlibResult == KV_OK) {
      EXPECT_EQ(fromBands, fromZlib);
    } else {
      ++damaged;
    }
  }
  EXPECT_GT(damaged, 50);
  for (const size_t other : {bytes - 1, bytes + 1, bytes - 1000, size_t(kZlibBandBytes)}) {
    Bytes out(other);
    Decompressor d;
    EXPECT_FALSE(d.Bands(stream, &out)) << other;
    EXPECT_EQ(inflater.Inflate(stream.data(), stream.size(), out.data(), other),
              KV_ERR_INVALID_DATA)
        << other;
  }
}

// Flushes at other places than equal bands (another writer's): read whole.
TEST(ZlibBands, UnevenFlushesAreReadWhole) {
  const Bytes plane = Plane(900000, 7);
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
