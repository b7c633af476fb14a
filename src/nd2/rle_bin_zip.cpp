// Blobs: a record's 32-bit length followed by the record as a zlib stream.
// Written with zlib's compress2 at the caller's level; read with libdeflate,
// which inflates the same streams in one call and faster, into a block of
// the claimed length.

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <memory>

#include "base/memory.h"
#include "base/result_codes.h"
#include "nd2/little_endian.h"
#include "nd2/rle_bin_detail.h"
#include "nd2/rle_bin_record.h"

using namespace kv::detail;

namespace {

// Deflate never inflates more than 1032 bytes per stream byte (258-byte
// matches of two bits each).
constexpr uint64_t kMaxInflateRatio = 1032;

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

libdeflate_decompressor* ThreadDecompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
      libdeflate_alloc_decompressor());
  return decompressor.get();
}

void SetSize(uint64_t* outSize, uint64_t size) {
  if (outSize != nullptr) *outSize = size;
}

// Inflates a blob's stream into a new block of its claimed length. 0; -9 for
// a damaged or implausible blob; -3 when no block can be had.
int Inflate(const uint8_t* blob, uint64_t blobSize, KvBlockPtr<uint8_t>* record, uint64_t* length) {
  if (blob == nullptr || blobSize < 4) return KV_ERR_INVALID_DATA;
  const uint64_t claimed = LoadLE32(blob);
  const uint64_t stream = blobSize - 4;
  if (claimed == 0 || claimed > KV_RLEBIN_MAX_RECORD || claimed > stream * kMaxInflateRatio)
    return KV_ERR_INVALID_DATA;
  KvBlockPtr<uint8_t> block(static_cast<uint8_t*>(KV_Alloc(0, claimed)));
  libdeflate_decompressor* decompressor = ThreadDecompressor();
  if (!block || decompressor == nullptr) return KV_ERR_NO_MEMORY;
  size_t inflated = 0;
  if (libdeflate_zlib_decompress(decompressor, blob + 4, static_cast<size_t>(stream), block.get(),
                                 static_cast<size_t>(claimed), &inflated) != LIBDEFLATE_SUCCESS)
    return KV_ERR_INVALID_DATA;
  *record = std::move(block);
  *length = inflated;
  return KV_OK;
}

// The blob of size bytes at data (fewer than 2^32).
uint8_t* Compress(const uint8_t* data, uint64_t size, int32_t level, uint64_t* outSize) {
  SetSize(outSize, 0);
  if ((data == nullptr && size > 0) || size > UINT32_MAX) return nullptr;
  const uLong bound = compressBound(static_cast<uLong>(size));
  KvBlockPtr<uint8_t> blob(static_cast<uint8_t*>(KV_Alloc(0, uint64_t(bound) + 4)));
  if (!blob) return nullptr;
  uLongf compressed = bound;
  if (compress2(blob.get() + 4, &compressed, data, static_cast<uLong>(size), level) != Z_OK)
    return nullptr;
  StoreLE32(blob.get(), static_cast<uint32_t>(size));
  const uint64_t length = uint64_t(compressed) + 4;
  // Blobs are handed on to a writer: give back the unused room.
  if (void* shrunk = KV_Realloc(blob.get(), length, 0); shrunk != nullptr) {
    blob.release();
    blob.reset(static_cast<uint8_t*>(shrunk));
  }
  SetSize(outSize, length);
  return blob.release();
}

}  // namespace

uint8_t* KV_RleBinZipBuffer(const uint8_t* data, uint64_t size, int32_t level, uint32_t,
                            uint64_t* outSize) {
  return Compress(data, size, level, outSize);
}

uint8_t* KV_RleBinToZip(const SKvRleBin* set, int32_t level, uint32_t, uint64_t* outSize) {
  SetSize(outSize, 0);
  if (set == nullptr) return nullptr;
  // A run-form set is written as its labelled copy, made once here.
  SKvRleBin objects;
  KV_RleBinInit(&objects, 0, true);
  const SKvRleBin* source = set;
  if (!set->bObjects) {
    if (KV_RleBinCopyToObjects(&objects, set) != KV_OK) {
      KV_RleBinFree(&objects);
      return nullptr;
    }
    source = &objects;
  }
  uint8_t* blob = nullptr;
  const uint64_t length = KV_RleBinSerialize(source, nullptr);
  KvBlockPtr<uint8_t> record(static_cast<uint8_t*>(KV_Alloc(0, length)));
  if (length > 0 && record) {
    KV_RleBinSerialize(source, record.get());
    blob = Compress(record.get(), length, level, outSize);
  }
  KV_RleBinFree(&objects);
  return blob;
}

uint8_t* KV_RleBinUnzip(uint32_t, const uint8_t* blob, uint64_t blobSize, uint64_t* outSize) {
  SetSize(outSize, 0);
  KvBlockPtr<uint8_t> record;
  uint64_t length = 0;
  if (Inflate(blob, blobSize, &record, &length) != KV_OK) return nullptr;
  SetSize(outSize, length);
  return record.release();
}

int KV_RleBinFromZip(SKvRleBin* set, uint32_t, const uint8_t* blob, uint64_t blobSize) {
  if (set == nullptr) return KV_ERR_ARGUMENT;
  // A caller that paints whatever the set holds never shows stale objects.
  KV_RleBinFree(set);
  if (!set->bObjects) return KV_ERR_INVALID_DATA;
  KvBlockPtr<uint8_t> record;
  uint64_t length = 0;
  int rc = Inflate(blob, blobSize, &record, &length);
  if (rc == KV_OK) rc = LoadRecord(set, record.get(), length, true);
  if (rc == KV_OK && set->pObjects == record.get()) record.release();
  return rc;
}
