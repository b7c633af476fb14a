#pragma once

// Planes as one zlib stream whose deflate data the writer cuts with full
// flushes into bands of equal size. Any zlib reader reads the stream whole;
// this reader inflates the bands at once on the row pool, since after a
// full flush a band needs nothing of the data before it. That keeps a
// compressed file playing at the rate of all cores while few planes are
// being read at a time.

#include <cstdint>

struct libdeflate_decompressor;

namespace kv::detail {

// Plane bytes between the writer's full flushes.
inline constexpr uint64_t kZlibBandBytes = uint64_t{1} << 20;

// The plane of planeSize bytes from a zlib stream (header, deflate data,
// Adler-32) into dst, the first band through decompressor and the others
// on the row pool. True only when every band gives its share and the
// plane's checksum is the stream's. False leaves dst undefined and the
// stream to be inflated whole: a stream without flushes, one whose bands
// differ in size, a flush mark that coded data holds by chance, damage, or
// memory that cannot be had.
bool InflateZlibBands(libdeflate_decompressor* decompressor, const uint8_t* stream,
                      uint64_t streamSize, uint8_t* dst, uint64_t planeSize);

}  // namespace kv::detail
