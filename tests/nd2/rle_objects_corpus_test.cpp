// The seeds of the object-set fuzz target come from the library's writer:
// blobs of several sets and bare records (the older versions written word by
// word). This test makes them again and checks the kept files: blobs by the
// record they inflate to, records byte for byte. With KV_WRITE_CORPUS set it
// rewrites the kept files instead.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/memory.h"
#include "nd2/rle_bin_record.h"
#include "nd2/rle_label_image.h"
#include "support/chunk_file_builder.h"
#include "support/rle_fixtures.h"
#include "support/test_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kvtest::RleSet;

Bytes RecordOf(const SKvRleBin& set) {
  Bytes record(KV_RleBinSerialize(&set, nullptr));
  KV_RleBinSerialize(&set, record.data());
  return record;
}

// The record a blob inflates to, after its 4-byte length.
Bytes Inflated(const Bytes& blob) {
  uint64_t length = 0;
  uint8_t* record = KV_RleBinUnzip(1, blob.data(), blob.size(), &length);
  Bytes bytes(record, record + length);
  KV_Free(record);
  return bytes;
}

struct Seed {
  std::string file;
  Bytes bytes;
  bool blob;
};

std::vector<Seed> MakeSeeds() {
  std::vector<Seed> seeds;
  RleSet example, cells, empty, labels, callers(true, 8);
  kvtest::LabelText(example, {"........", "..###...", "........", "........"});
  kvtest::MakeCellLayer(cells, 64, 48, 10, 4);
  KV_RleBinSetSize(&empty, 32, 16);
  kvtest::PicBuf pic;
  kvtest::PictureFromText(pic, {"1.2.", "..2.", "3..1"});
  KV_RleBinFromLabelImage(&labels, &pic, 4);
  kvtest::LabelText(callers, {"##..#", "#...#"});
  for (auto [name, set] : {std::pair{"example", &example}, std::pair{"cells", &cells},
                           std::pair{"empty", &empty}, std::pair{"label_image", &labels},
                           std::pair{"caller_bytes", &callers}}) {
    seeds.push_back({std::string(name) + ".blob", kvtest::BlobOf(*set), true});
    seeds.push_back({std::string(name) + ".record", RecordOf(*set), false});
  }
  seeds.push_back({"version2.record",
                   kvtest::Words({2, 8, 4, 1, 60, 0, 0, 1, 2, 1, 4, 1, 60, 1, 44, 0, 7, 7, 1, 1, 2, 3}),
                   false});
  // Version 1: a colour word and 9 skipped bytes after the object header.
  Bytes v1 = kvtest::Words({1, 8, 4, 1, 65, 0, 0, 1, 2, 1, 4, 1, 65, 1, 49, 0, 0xAA0000FF});
  v1.insert(v1.end(), 9, 0xEE);
  const Bytes row = kvtest::Words({1, 1, 2, 3});
  v1.insert(v1.end(), row.begin(), row.end());
  seeds.push_back({"version1.record", v1, false});
  return seeds;
}

TEST(RleObjectsCorpus, SeedsComeFromTheWriter) {
  const std::filesystem::path folder = kvtest::SourceDir() + "/fuzz/corpus/rle_objects";
  const bool rewrite = std::getenv("KV_WRITE_CORPUS") != nullptr;
  for (const Seed& seed : MakeSeeds()) {
    SCOPED_TRACE(seed.file);
    const std::string path = (folder / seed.file).string();
    if (rewrite) {
      std::filesystem::create_directories(folder);
      kvtest::WriteFileBytes(path, seed.bytes);
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    const Bytes kept = kvtest::ReadFileBytes(path);
    if (seed.blob) {
      EXPECT_TRUE(Inflated(kept) == Inflated(seed.bytes));
    } else {
      EXPECT_TRUE(kept == seed.bytes);
    }
    // Every seed is a sound input, so fuzzing starts from sets that load.
    RleSet set;
    EXPECT_EQ(seed.blob ? KV_RleBinFromZip(&set, 1, kept.data(), kept.size())
                        : KV_RleBinDeserialize(&set, kept.data(), kept.size()),
              0);
  }
}

}  // namespace
