#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class CKvByteArray;
struct libdeflate_decompressor;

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

// Inflates the zlib streams of planes. Decoding planes is the hot path of
// playback, so this uses libdeflate, which reads the same streams as zlib's
// uncompress faster when the output size is known, as a plane's is. Keep one
// per reader: the decompressor is allocated on first use and reused.
class KvPlaneInflater {
 public:
  // 0 only when stream inflates to exactly planeSize bytes in dst; -9 for a
  // damaged stream or one that gives fewer or more bytes; -3 when no
  // decompressor can be had.
  int Inflate(const void* stream, uint64_t streamSize, void* dst, uint64_t planeSize);

 private:
  struct Deleter {
    void operator()(libdeflate_decompressor* decompressor) const;
  };
  std::unique_ptr<libdeflate_decompressor, Deleter> m_decompressor;
};

// The plane of a chunk's data (time prefix included) into dst, which holds
// planeSize bytes: inflated when compressed, copied otherwise. A plane is
// returned only when exactly planeSize bytes arrive: -9 for data shorter than
// the prefix, damaged zlib data, or a plane larger or smaller than planeSize.
// inflater may be null (a temporary one is used).
int DecodePlaneChunk(const void* chunkData, uint64_t chunkSize, bool compressed, void* dst,
                     uint64_t planeSize, KvPlaneInflater* inflater = nullptr);

}  // namespace kv::detail
