/*
 * Builds an altered chunk map for an ND2 file: it copies plane 1's stored chunk under plane 0's
 * name at a chosen offset, then appends a map listing every chunk of the original. The map points
 * at the original offsets except for plane 0, which points at the copy.
 */
#include "support/fake_plane_map.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "nd2/file_chunker.h"
#include "support/chunk_file_builder.h"

namespace kvtest {

std::vector<uint8_t> FakePlaneMap(const std::string& path, uint64_t at, uint64_t* mapAt) {
  const std::vector<uint8_t> file = ReadFileBytes(path);
  CKvFileChunker reader;
  // EXPECT_EQ does not stop the function, so a failed open or read still goes on and builds the
  // bytes.
  EXPECT_EQ(reader.OpenFile(Wide(path).c_str(), true, false, nullptr), KV_OK);
  CKvByteArray plane(4096);
  EXPECT_EQ(reader.GetChunk(&plane, "ImageDataSeq|1!"), KV_OK);
  // The builder starts counting at offset at, so the offsets it returns are offsets in the final
  // file.
  ChunkFileBuilder b(at);
  const uint64_t fake = b.Chunk(
      "ImageDataSeq|0!",
      std::string_view(static_cast<const char*>(plane.GetData()), size_t(plane.GetSize())));
  std::vector<std::pair<std::string, uint64_t>> entries;
  CKvStringA name;
  // Walks the chunk names in the file's own order, each call starting after the previous name,
  // beginning with an empty one.
  for (std::string after; reader.GetNextChunkName(&name, after.c_str()) == KV_OK;) {
    after = name.GetString();
    // Every other chunk keeps the offset that MappedOffset finds for it in the file's bytes.
    entries.emplace_back(after, after == "ImageDataSeq|0!" ? fake : MappedOffset(file, after));
  }
  // The reader is closed before the map is built from the collected entries.
  reader.Finalize();
  const uint64_t map = b.Map(entries);
  if (mapAt != nullptr) *mapAt = map;
  return b.bytes();
}

}  // namespace kvtest
