// The seed files of the container's fuzz target come from the writer. This
// test writes them again and checks that the kept files match byte for byte,
// so the writer's layout cannot drift unnoticed. With KV_WRITE_CORPUS set it
// rewrites the kept files instead.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "nd2/file_chunker.h"
#include "support/chunk_file_builder.h"
#include "support/test_paths.h"

namespace {

std::vector<uint8_t> Bytes(const CKvByteArray& a) {
  const auto* p = static_cast<const uint8_t*>(a.GetData());
  return std::vector<uint8_t>(p, p + a.GetSize());
}

// Writes a container in memory; finalize false leaves it without a map.
std::vector<uint8_t> Written(const std::function<void(CKvFileChunker&)>& fill,
                             bool finalize = true) {
  // Failures are recorded with EXPECT rather than ASSERT because gtest's ASSERT cannot be used in
  // a function that returns a value; the bytes are still returned, so the later comparison shows
  // how they differ.
  CKvByteArray memory(4096);
  CKvFileChunker writer;
  CKvStringA version("Ver3.0");
  EXPECT_EQ(writer.OpenMemory(&memory, false, false, &version), KV_OK);
  fill(writer);
  if (finalize) {
    EXPECT_EQ(writer.Finalize(), KV_OK);
  }
  // The bytes are copied after Finalize, so a finalized seed includes its map.
  return Bytes(memory);
}

// The size is cut to uint32_t, which the short test strings always fit.
void Put(CKvFileChunker& w, const char* name, const std::string& data) {
  EXPECT_EQ(
      w.WriteChunk(reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()), name),
      KV_OK);
}

// One kept corpus file: its name under the corpus folder and the bytes the writer produces for it
// now.
struct Seed {
  const char* file;
  std::vector<uint8_t> bytes;
};

std::vector<Seed> MakeSeeds() {
  // A 600-byte plane: written whole once, then streamed as six rows of 100 bytes.
  const std::string plane(600, '\x5A');
  std::vector<Seed> seeds;
  seeds.push_back({"empty_map.nd2", Written([](CKvFileChunker&) {})});
  seeds.push_back({"metadata_and_planes.nd2", Written([&](CKvFileChunker& w) {
                     Put(w, "ImageAttributesLV!", "attributes");
                     Put(w, "CustomData|AcqTimesCache!", std::string(16, '\x01'));
                     const uint8_t time[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
                     w.WriteChunk(time, 8, reinterpret_cast<const uint8_t*>(plane.data()), 600,
                                  "ImageDataSeq|0!");
                     // Each call passes the same 8-byte prefix and the declared total of 600; only
                     // row 5 sets the flag that ends the chunk.
                     for (int row = 0; row < 6; ++row)
                       w.WriteChunkStream(
                           time, 8, reinterpret_cast<const uint8_t*>(plane.data()) + row * 100, 100,
                           600, row == 5, "ImageDataSeq|1!");
                     // The name ImageAttributesLV! is written a second time, so this seed holds a
                     // duplicate chunk name.
                     Put(w, "ImageAttributesLV!", "rewritten");
                   })});
  // Passing false skips Finalize, so this seed is a container without a map.
  seeds.push_back({"missing_map.nd2", Written(
                                          [](CKvFileChunker& w) {
                                            Put(w, "ImageTextInfoLV!", "text");
                                            Put(w, "ImageEvents!", "<variant/>");
                                          },
                                          false)});
  return seeds;
}

TEST(ChunkCorpus, SeedsComeFromTheWriter) {
  const std::filesystem::path folder = kvtest::SourceDir() + "/fuzz/corpus/chunk_container";
  // Rewrite mode needs only the variable to be set; any value, even an empty one, turns it on.
  const bool rewrite = std::getenv("KV_WRITE_CORPUS") != nullptr;
  for (const Seed& seed : MakeSeeds()) {
    SCOPED_TRACE(seed.file);
    const std::string path = (folder / seed.file).string();
    // The file is rewritten before the existence check, so a newly added seed passes on its first
    // rewrite run.
    if (rewrite) kvtest::WriteFileBytes(path, seed.bytes);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(kvtest::ReadFileBytes(path) == seed.bytes);
  }
}

}  // namespace
