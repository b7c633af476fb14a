#pragma once

#include <cstddef>
#include <cstdint>

class CKvByteArray;

// The data of a plane chunk "ImageDataSeq|%i!": an 8-byte little-endian
// double (the plane's acquisition time in milliseconds), then the plane raw
// or as one zlib stream.
namespace kv::detail {

constexpr size_t kPlaneTimePrefixSize = 8;

void EncodePlaneTime(double timeMSec, uint8_t out[kPlaneTimePrefixSize]);
double DecodePlaneTime(const uint8_t in[kPlaneTimePrefixSize]);

// The zlib level of a compression parameter: its integer part, 6 for 0 or
// less (and for a parameter that is not a number), 9 above 9.
int CompressionLevelFromParam(double compressionParam);

// The plane of size bytes as a zlib stream in out (replacing its contents).
// -3 when memory runs out or zlib fails; -4 for a null plane.
int CompressPlane(const void* plane, uint64_t size, double compressionParam, CKvByteArray* out);

// The plane of a chunk's data (time prefix included) into dst, which holds
// planeSize bytes: inflated when compressed, copied otherwise. -9 for data
// shorter than the prefix, damaged zlib data, or a plane larger than
// planeSize; a shorter plane fills the start of dst.
int DecodePlaneChunk(const void* chunkData, uint64_t chunkSize, bool compressed, void* dst,
                     uint64_t planeSize);

}  // namespace kv::detail
