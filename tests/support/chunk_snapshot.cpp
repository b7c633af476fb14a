/*
 * Reads every chunk of a container file into a map sorted by name, and writes such a map back out
 * in a chosen order. Tests use this to rebuild a file with its attributes chunk moved.
 * ReadChunkContents feeds WriteReorderedNd2, which works out the order and passes it to
 * WriteChunksInOrder. The version text read from the source is carried into the new file
 * unchanged.
 */
#include "support/chunk_snapshot.h"

#include <gtest/gtest.h>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "nd2/file_chunker.h"
#include "support/chunk_file_builder.h"

namespace kvtest {

namespace {
constexpr char kSnapshotMapChunk[] = "ND2 FILEMAP SIGNATURE NAME 0001!";
constexpr char kSnapshotTimesChunk[] = "CustomData|AcqTimesCache!";
}  // namespace

bool IsAttributesChunkName(const std::string& name) {
  // rfind from position 0 can only match at the start, so this is a starts-with test.
  return name.rfind("ImageAttributes", 0) == 0;
}

ChunkContents ReadChunkContents(const std::string& path, std::string* version) {
  ChunkContents chunks;
  CKvFileChunker reader;
  CKvStringA text;
  if (reader.OpenFile(Wide(path).c_str(), true, false, &text) != KV_OK) return chunks;
  if (version != nullptr) *version = text.GetString();
  CKvStringA name;
  std::string after;
  // The previous chunk's name goes back in as the point to continue after; on the first pass it is
  // empty.
  while (reader.GetNextChunkName(&name, after.c_str()) == KV_OK) {
    after = name.GetString();
    if (after == kSnapshotMapChunk) continue;
    CKvByteArray data(4096);
    if (reader.GetChunk(&data, after.c_str()) != KV_OK) {
      // A chunk that fails to read still gets an entry, so its name stays in the snapshot and a
      // rewrite writes it back with the marker byte as its data.
      chunks[after] = {0xEE};
      continue;
    }
    const auto* bytes = static_cast<const uint8_t*>(data.GetData());
    chunks[after] = std::vector<uint8_t>(bytes, bytes + data.GetSize());
  }
  reader.Finalize();
  return chunks;
}

void WriteChunksInOrder(const std::string& path, const std::string& version,
                        const ChunkContents& contents, const std::vector<std::string>& order) {
  CKvFileChunker writer;
  CKvStringA text(version.c_str());
  ASSERT_EQ(writer.OpenFile(Wide(path).c_str(), false, false, &text), KV_OK);
  for (const std::string& name : order) {
    const std::vector<uint8_t>& data = contents.at(name);
    ASSERT_EQ(writer.WriteChunk(data.data(), uint32_t(data.size()), name.c_str()), KV_OK) << name;
  }
  ASSERT_EQ(writer.Finalize(), KV_OK);
}

void WriteReorderedNd2(const std::string& source, const std::string& path, bool attributesFirst,
                       bool keepTimes) {
  std::string version;
  const ChunkContents chunks = ReadChunkContents(source, &version);
  ASSERT_FALSE(chunks.empty());
  std::vector<std::string> order;
  std::vector<std::string> ends;
  // The map iterates in name order, so the other chunks keep alphabetical order; attributes chunks
  // go to ends and the times chunk is held back from both lists.
  for (const auto& entry : chunks) {
    if (IsAttributesChunkName(entry.first))
      ends.push_back(entry.first);
    else if (entry.first != kSnapshotTimesChunk)
      order.push_back(entry.first);
  }
  if (keepTimes && chunks.count(kSnapshotTimesChunk) != 0)
    ends.insert(ends.begin(), kSnapshotTimesChunk);
  // Example: chunks A, ImageAttributesX, the times chunk and Z, with keepTimes, give ends {times,
  // ImageAttributesX}; attributesFirst yields times, ImageAttributesX, A, Z, otherwise A, Z,
  // times, ImageAttributesX.
  order.insert(attributesFirst ? order.begin() : order.end(), ends.begin(), ends.end());
  WriteChunksInOrder(path, version, chunks, order);
}

}  // namespace kvtest
