// Opens arbitrary bytes as a chunked container, reads every chunk its map
// names, whole and in parts, decodes each as a plane and a times cache, and
// rebuilds the map when it is missing. A container that opens is then
// continued with a chunk added: when that succeeds, every chunk that read
// before reads the same and the added one reads as written; when it fails,
// the bytes are as they were.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "nd2/file_chunker.h"
#include "nd2/nd2_acq_times.h"
#include "nd2/nd2_plane_chunk.h"

namespace {

constexpr int kMaxNames = 256;
constexpr char kAdded[] = "FuzzAdded!";

// A broken promise of the container: the fuzzer reports it as a crash.
void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// What each of the first names of the map reads: its data, or nothing.
using Contents = std::map<std::string, std::vector<uint8_t>>;
constexpr uint8_t kUnreadable[] = {0xEE, 0xEE, 0xEE};

Contents ReadEveryChunk(CKvFileChunker& chunker) {
  Contents contents;
  CKvByteArray out(4096);
  CKvStringA name;
  std::string after;
  for (int i = 0; i < kMaxNames && chunker.GetNextChunkName(&name, after.c_str()) == KV_OK; ++i) {
    after = name.GetString();
    if (chunker.GetChunk(&out, after.c_str()) == KV_OK) {
      const auto* bytes = static_cast<const uint8_t*>(out.GetData());
      contents[after].assign(bytes, bytes + out.GetSize());
      uint8_t plane[4096];
      kv::detail::DecodePlaneChunk(out.GetData(), out.GetSize(), true, plane, sizeof plane);
      kv::detail::DecodePlaneChunk(out.GetData(), out.GetSize(), false, plane, sizeof plane);
      kv::detail::DecodeAcqTimes(out.GetData(), out.GetSize());
    } else {
      contents[after].assign(std::begin(kUnreadable), std::end(kUnreadable));
    }
    SKvChunkHeader cache{};
    chunker.GetChunkPart(&cache, &out, 8, 64, after.c_str());
    chunker.GetChunkPart(&cache, &out, 0, 16, after.c_str());
  }
  return contents;
}

void ContinueWithAChunk(const uint8_t* data, size_t size, const Contents& before) {
  CKvByteArray memory(data, size, 4096);
  CKvFileChunker writer;
  CKvStringA version;
  if (writer.OpenMemory(&memory, false, true, &version) != KV_OK) {
    Require(memory.GetSize() == size && std::memcmp(memory.GetData(), data, size) == 0);
    return;
  }
  const std::string added(5000, '\x5A');
  const int wrote = writer.WriteChunk(reinterpret_cast<const uint8_t*>(added.data()),
                                      uint32_t(added.size()), kAdded);
  if (wrote != KV_OK || writer.Finalize() != KV_OK) {
    writer.Finalize();
    Require(memory.GetSize() == size && std::memcmp(memory.GetData(), data, size) == 0);
    return;
  }
  CKvFileChunker reader;
  Require(reader.OpenMemory(&memory, true, false, nullptr) == KV_OK);
  CKvByteArray out(4096);
  Require(reader.GetChunk(&out, kAdded) == KV_OK && out.GetSize() == added.size() &&
          std::memcmp(out.GetData(), added.data(), added.size()) == 0);
  for (const auto& [name, bytes] : before) {
    if (name == kAdded) continue;
    const bool read = reader.GetChunk(&out, name.c_str()) == KV_OK;
    const auto* got = static_cast<const uint8_t*>(out.GetData());
    Require(read ? std::vector<uint8_t>(got, got + out.GetSize()) == bytes
                 : bytes == std::vector<uint8_t>(std::begin(kUnreadable), std::end(kUnreadable)));
  }
  reader.Finalize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CKvByteArray memory(data, size, 4096);
  CKvFileChunker chunker;
  CKvStringA version;
  const int rc = chunker.OpenMemory(&memory, true, false, &version);
  Contents before;
  if (rc == KV_OK) before = ReadEveryChunk(chunker);
  if (rc == KV_ERR_NOT_PRESENT &&
      chunker.CreateMissingChunkMap(nullptr, nullptr, nullptr) == KV_OK) {
    ReadEveryChunk(chunker);
    // What the rebuild wrote must open as a whole container.
    CKvFileChunker reopened;
    if (reopened.OpenMemory(&memory, true, false, nullptr) != KV_OK) __builtin_trap();
    reopened.Finalize();
  }
  chunker.Finalize();
  // Only maps read whole are compared: a name beyond the first ones read
  // could come to read otherwise without any loss.
  if (rc == KV_OK && before.size() < kMaxNames) ContinueWithAChunk(data, size, before);
  return 0;
}
