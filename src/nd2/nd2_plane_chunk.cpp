#include "nd2/nd2_plane_chunk.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cmath>
#include <cstring>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "nd2/little_endian.h"
#include "nd2/zlib_bands.h"

namespace kv::detail {

void EncodePlaneTime(double timeMSec, uint8_t out[kPlaneTimePrefixSize]) {
  StoreLEDouble(out, timeMSec);
}

double DecodePlaneTime(const uint8_t in[kPlaneTimePrefixSize]) {
  return LoadLEDouble(in);
}

int CompressionLevelFromParam(double compressionParam) {
  // Compared as a double first: a huge value or a NaN has no integer part.
  if (!(compressionParam >= 1.0)) return 6;
  if (compressionParam >= 10.0) return 9;
  return static_cast<int>(compressionParam);
}

int CompressPlane(const void* plane, uint64_t size, double compressionParam, CKvByteArray* out) {
  if (plane == nullptr || out == nullptr) return KV_ERR_ARGUMENT;
  // A full flush adds an empty stored block and the bits before it: a few
  // bytes more than one stream's bound for each.
  const uint64_t flushes = size > 0 ? (size - 1) / kZlibBandBytes : 0;
  const uint64_t room = compressBound(static_cast<uLong>(size)) + 16 * (flushes + 1);
  out->SetSize(0);
  if (out->PutData(nullptr, room, 0, 0) != KV_OK || out->GetAllocatedSize() < room)
    return KV_ERR_NO_MEMORY;
  z_stream z{};
  if (deflateInit(&z, CompressionLevelFromParam(compressionParam)) != Z_OK)
    return KV_ERR_NO_MEMORY;
  auto* const buffer = static_cast<Bytef*>(out->GetBuffer(0));
  const auto* const in = static_cast<const Bytef*>(plane);
  uint64_t done = 0;
  int rc = Z_OK;
  // Band by band, each ended by a full flush and the last by the stream's
  // end; deflate is called until a band's input is taken and its output
  // did not fill the room given.
  while (rc == Z_OK) {
    const uint64_t end = size - done > kZlibBandBytes ? done + kZlibBandBytes : size;
    const int flush = end == size ? Z_FINISH : Z_FULL_FLUSH;
    z.next_in = const_cast<Bytef*>(in + done);
    z.avail_in = static_cast<uInt>(end - done);
    do {
      const uint64_t left = room - z.total_out;
      z.next_out = buffer + z.total_out;
      z.avail_out = static_cast<uInt>(left < UINT32_MAX ? left : UINT32_MAX);
      rc = deflate(&z, flush);
    } while (rc == Z_OK && (z.avail_in > 0 || z.avail_out == 0) && z.total_out < room);
    done = end;
    if (rc == Z_STREAM_END || z.avail_in > 0 || (flush == Z_FULL_FLUSH && z.avail_out == 0)) break;
  }
  const uint64_t made = z.total_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return KV_ERR_NO_MEMORY;
  out->SetSize(made);
  return KV_OK;
}

void KvPlaneInflater::Deleter::operator()(libdeflate_decompressor* decompressor) const {
  libdeflate_free_decompressor(decompressor);
}

int KvPlaneInflater::Inflate(const void* stream, uint64_t streamSize, void* dst,
                             uint64_t planeSize) {
  if (stream == nullptr || dst == nullptr) return KV_ERR_INVALID_DATA;
  if (streamSize > SIZE_MAX || planeSize > SIZE_MAX) return KV_ERR_INVALID_DATA;
  if (!m_decompressor) {
    m_decompressor.reset(libdeflate_alloc_decompressor());
    if (!m_decompressor) return KV_ERR_NO_MEMORY;
  }
  if (InflateZlibBands(m_decompressor.get(), static_cast<const uint8_t*>(stream), streamSize,
                       static_cast<uint8_t*>(dst), planeSize))
    return KV_OK;
  // Without an output count libdeflate insists on exactly planeSize bytes:
  // a short stream is LIBDEFLATE_SHORT_OUTPUT, a long one
  // LIBDEFLATE_INSUFFICIENT_SPACE.
  const libdeflate_result rc =
      libdeflate_zlib_decompress(m_decompressor.get(), stream, static_cast<size_t>(streamSize), dst,
                                 static_cast<size_t>(planeSize), nullptr);
  return rc == LIBDEFLATE_SUCCESS ? KV_OK : KV_ERR_INVALID_DATA;
}

int DecodePlaneChunk(const void* chunkData, uint64_t chunkSize, bool compressed, void* dst,
                     uint64_t planeSize, KvPlaneInflater* inflater) {
  if (chunkData == nullptr || dst == nullptr || chunkSize < kPlaneTimePrefixSize)
    return KV_ERR_INVALID_DATA;
  const auto* stored = static_cast<const uint8_t*>(chunkData) + kPlaneTimePrefixSize;
  const uint64_t storedSize = chunkSize - kPlaneTimePrefixSize;
  if (!compressed) {
    if (storedSize != planeSize) return KV_ERR_INVALID_DATA;
    if (storedSize > 0) std::memcpy(dst, stored, storedSize);
    return KV_OK;
  }
  if (inflater != nullptr) return inflater->Inflate(stored, storedSize, dst, planeSize);
  KvPlaneInflater local;
  return local.Inflate(stored, storedSize, dst, planeSize);
}

}  // namespace kv::detail
