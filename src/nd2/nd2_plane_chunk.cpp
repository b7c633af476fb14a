#include "nd2/nd2_plane_chunk.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cmath>
#include <cstring>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "nd2/little_endian.h"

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
  uLongf room = compressBound(static_cast<uLong>(size));
  out->SetSize(0);
  if (out->PutData(nullptr, room, 0, 0) != KV_OK || out->GetAllocatedSize() < room)
    return KV_ERR_NO_MEMORY;
  const int rc =
      compress2(static_cast<Bytef*>(out->GetBuffer(0)), &room, static_cast<const Bytef*>(plane),
                static_cast<uLong>(size), CompressionLevelFromParam(compressionParam));
  if (rc != Z_OK) return KV_ERR_NO_MEMORY;
  out->SetSize(room);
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
