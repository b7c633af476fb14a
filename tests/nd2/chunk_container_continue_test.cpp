// Continuing containers whose chunks or ends are damaged: what a file held
// reads the same after chunks were added to it, and a file whose end holds
// no whole map (a writer stopped while continuing it) reads through the map
// before.

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "nd2/file_chunker.h"
#include "support/chunk_file_builder.h"
#include "support/test_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kvtest::ChunkFileBuilder;
using kvtest::LoadLE64At;
using kvtest::MappedOffset;
using kvtest::StoreLEAt;
using kvtest::Wide;

const std::string kKept(300, 'k');
const std::string kHurt(16, 'h');
const std::string kAdded(5000, 'a');

Bytes ToBytes(const CKvByteArray& array) {
  const auto* p = static_cast<const uint8_t*>(array.GetData());
  return Bytes(p, p + array.GetSize());
}

int Put(CKvFileChunker& writer, const char* name, const std::string& data) {
  return writer.WriteChunk(reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()),
                           name);
}

// What the file gives for each name: the chunk's data, or none.
constexpr char kNone[] = "(none)";
std::map<std::string, std::string> ReadNames(const std::string& path,
                                             const std::vector<std::string>& names) {
  std::map<std::string, std::string> seen;
  CKvFileChunker reader;
  const int opened = reader.OpenFile(Wide(path).c_str(), true, false, nullptr);
  EXPECT_EQ(opened, KV_OK);
  for (const std::string& name : names) {
    CKvByteArray out(4096);
    const bool read = opened == KV_OK && reader.GetChunk(&out, name.c_str()) == KV_OK;
    seen[name] = read ? std::string(static_cast<const char*>(out.GetData()), out.GetSize()) : kNone;
  }
  reader.Finalize();
  return seen;
}

enum class Layout { Writer, Unaligned };

// "Kept!" and "Hurt!" (last or first), the name of "Hurt!" followed by zero
// bytes: written by the container on whole blocks, or built byte by byte
// with nothing aligned.
Bytes TwoChunkFile(Layout layout, bool hurtLast) {
  std::vector<std::pair<const char*, const std::string*>> chunks = {{"Kept!", &kKept},
                                                                    {"Hurt!", &kHurt}};
  if (!hurtLast) std::swap(chunks[0], chunks[1]);
  if (layout == Layout::Unaligned) {
    ChunkFileBuilder b;
    b.Signature();
    std::vector<std::pair<std::string, uint64_t>> entries;
    for (const auto& [name, data] : chunks) entries.emplace_back(name, b.Chunk(name, *data, 24));
    b.Map(entries);
    return b.bytes();
  }
  CKvByteArray memory(4096);
  CKvFileChunker writer;
  CKvStringA version("Ver3.0");
  EXPECT_EQ(writer.OpenMemory(&memory, false, false, &version), KV_OK);
  for (const auto& [name, data] : chunks) EXPECT_EQ(Put(writer, name, *data), KV_OK);
  EXPECT_EQ(writer.Finalize(), KV_OK);
  return ToBytes(memory);
}

// The order of the two chunks, and whether the writer continuing the file
// writes "Kept!" again (its old chunk no longer listed then).
struct Order {
  bool hurtLast;
  bool keptAgain;
};

// Bytes appended after a file's end make a header that claimed more than
// the file held fit, and the old map and a chunk written again are no
// longer listed: the chunk must still read as damaged, whatever the
// container appends, and what else the file held reads as it did.
TEST(ContainerContinue, AChunkClaimingMoreThanTheFileHeldStaysDamaged) {
  // How much more than the file holds the header of "Hurt!" claims; less
  // than 0 reaches into the map.
  const kvtest::Overrun overruns[] = {
      {false, -100}, {false, 1}, {false, 3000}, {false, 1 << 20}, {false, int64_t{1} << 40},
      {true, -100},  {true, 1},  {true, 3000},  {true, 1 << 20}};
  const Order orders[] = {{true, false}, {false, false}, {false, true}};
  const std::string keptAgain(200, 'K');
  kvtest::TempDir dir;
  const std::string path = dir.file("continued.nd2");
  const std::vector<std::string> names = {"Kept!", "Hurt!", "Added|0!", "Added|1!"};
  for (const Layout layout : {Layout::Writer, Layout::Unaligned}) {
    for (const Order& order : orders) {
      for (const kvtest::Overrun& overrun : overruns) {
        SCOPED_TRACE(testing::Message() << (layout == Layout::Writer ? "writer" : "unaligned")
                                        << " hurt " << (order.hurtLast ? "last" : "first")
                                        << (order.keptAgain ? ", kept again " : " ") << overrun);
        Bytes file = TwoChunkFile(layout, order.hurtLast);
        ASSERT_TRUE(kvtest::ClaimPastTheEnd(file, "Hurt!", overrun));
        kvtest::WriteFileBytes(path, file);
        const auto before = ReadNames(path, names);
        ASSERT_EQ(before.at("Kept!"), kKept);
        ASSERT_EQ(before.at("Hurt!"), kNone);

        CKvFileChunker more;
        CKvStringA version;
        ASSERT_EQ(more.OpenFile(Wide(path).c_str(), false, true, &version), KV_OK);
        ASSERT_EQ(Put(more, "Added|0!", kAdded), KV_OK);
        if (order.keptAgain) {
          ASSERT_EQ(Put(more, "Kept!", keptAgain), KV_OK);
        }
        ASSERT_EQ(Put(more, "Added|1!", kAdded), KV_OK);
        ASSERT_EQ(more.Finalize(), KV_OK);

        const auto after = ReadNames(path, names);
        EXPECT_EQ(after.at("Added|0!"), kAdded);
        EXPECT_EQ(after.at("Added|1!"), kAdded);
        EXPECT_EQ(after.at("Kept!"), order.keptAgain ? keptAgain : kKept);
        EXPECT_EQ(after.at("Hurt!"), kNone);
      }
    }
  }
}

struct Tail {
  const char* what;
  // Makes the file from the one a continuing writer finished (its map at
  // newMap, the chunk it added at added).
  void (*make)(Bytes& file, uint64_t added, uint64_t newMap);
};

// A writer continuing the file was stopped at some step: the file then
// reads through the map it had, "Hurt!" (which now fits in the file) still
// as damaged, and it can be continued again.
TEST(ContainerContinue, AnEndWithoutAWholeMapReadsThroughTheMapBefore) {
  const Tail tails[] = {
      {"zeros instead of the added chunk",
       [](Bytes& f, uint64_t added, uint64_t) {
         f.resize(added);
         f.resize(added + 5000, 0);
       }},
      {"added chunk cut short, uncommitted",
       [](Bytes& f, uint64_t added, uint64_t) {
         f.resize(added + 3000);
         StoreLEAt(f, added, 0, 4);
       }},
      {"added chunk whole, no map", [](Bytes& f, uint64_t, uint64_t map) { f.resize(map); }},
      {"map without its trailer",
       [](Bytes& f, uint64_t, uint64_t) { std::fill(f.end() - 40, f.end(), uint8_t{0}); }},
      {"map uncommitted", [](Bytes& f, uint64_t, uint64_t map) { StoreLEAt(f, map, 0, 4); }},
      {"trailer pointing at a chunk that is no map",
       [](Bytes& f, uint64_t added, uint64_t) { StoreLEAt(f, f.size() - 8, added, 8); }},
  };
  kvtest::TempDir dir;
  const std::string path = dir.file("stopped.nd2");
  const std::vector<std::string> names = {"Kept!", "Hurt!", "Added|0!", "Added|1!"};
  for (const Layout layout : {Layout::Writer, Layout::Unaligned}) {
    Bytes base = TwoChunkFile(layout, true);
    ASSERT_TRUE(kvtest::ClaimPastTheEnd(base, "Hurt!", {false, 1}));
    CKvByteArray memory(base.data(), base.size(), 4096);
    {
      CKvFileChunker more;
      CKvStringA version;
      ASSERT_EQ(more.OpenMemory(&memory, false, true, &version), KV_OK);
      ASSERT_EQ(Put(more, "Added|0!", kAdded), KV_OK);
      ASSERT_EQ(more.Finalize(), KV_OK);
    }
    const Bytes finished = ToBytes(memory);
    const uint64_t added = MappedOffset(finished, "Added|0!");
    const uint64_t newMap = LoadLE64At(finished, finished.size() - 8);
    ASSERT_EQ(added, base.size());
    for (const Tail& tail : tails) {
      SCOPED_TRACE(std::string(layout == Layout::Writer ? "writer " : "unaligned ") + tail.what);
      Bytes file = finished;
      tail.make(file, added, newMap);
      kvtest::WriteFileBytes(path, file);
      auto seen = ReadNames(path, names);
      EXPECT_EQ(seen.at("Kept!"), kKept);
      EXPECT_EQ(seen.at("Hurt!"), kNone);
      EXPECT_EQ(seen.at("Added|0!"), kNone);

      CKvFileChunker again;
      CKvStringA version;
      ASSERT_EQ(again.OpenFile(Wide(path).c_str(), false, true, &version), KV_OK);
      ASSERT_EQ(Put(again, "Added|1!", kAdded), KV_OK);
      ASSERT_EQ(again.Finalize(), KV_OK);
      seen = ReadNames(path, names);
      EXPECT_EQ(seen.at("Kept!"), kKept);
      EXPECT_EQ(seen.at("Hurt!"), kNone);
      EXPECT_EQ(seen.at("Added|0!"), kNone);
      EXPECT_EQ(seen.at("Added|1!"), kAdded);
    }
  }
}

}  // namespace
