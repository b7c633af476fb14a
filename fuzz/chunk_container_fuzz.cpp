// Opens arbitrary bytes as a chunked container, reads every chunk its map
// names, whole and in parts, decodes each as a plane and a times cache, and
// rebuilds the map when it is missing.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "nd2/file_chunker.h"
#include "nd2/nd2_acq_times.h"
#include "nd2/nd2_plane_chunk.h"

namespace {

void ReadEveryChunk(CKvFileChunker& chunker) {
  CKvByteArray out(4096);
  CKvStringA name;
  std::string after;
  for (int i = 0; i < 256 && chunker.GetNextChunkName(&name, after.c_str()) == KV_OK; ++i) {
    after = name.GetString();
    if (chunker.GetChunk(&out, after.c_str()) == KV_OK) {
      uint8_t plane[4096];
      kv::detail::DecodePlaneChunk(out.GetData(), out.GetSize(), true, plane, sizeof plane);
      kv::detail::DecodePlaneChunk(out.GetData(), out.GetSize(), false, plane, sizeof plane);
      kv::detail::DecodeAcqTimes(out.GetData(), out.GetSize());
    }
    SKvChunkHeader cache{};
    chunker.GetChunkPart(&cache, &out, 8, 64, after.c_str());
    chunker.GetChunkPart(&cache, &out, 0, 16, after.c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CKvByteArray memory(data, size, 4096);
  CKvFileChunker chunker;
  CKvStringA version;
  const int rc = chunker.OpenMemory(&memory, true, false, &version);
  if (rc == KV_OK) ReadEveryChunk(chunker);
  if (rc == KV_ERR_NOT_PRESENT &&
      chunker.CreateMissingChunkMap(nullptr, nullptr, nullptr) == KV_OK) {
    ReadEveryChunk(chunker);
    // What the rebuild wrote must open as a whole container.
    CKvFileChunker reopened;
    if (reopened.OpenMemory(&memory, true, false, nullptr) != KV_OK) __builtin_trap();
    reopened.Finalize();
  }
  chunker.Finalize();
  return 0;
}
