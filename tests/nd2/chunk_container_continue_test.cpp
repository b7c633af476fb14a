// Continuing containers whose chunks or ends are damaged: what a file held
// reads the same after chunks were added to it and at every moment while
// they are, and a file that does not end with a trailer has no map,
// whatever the bytes before its end hold.

#include <gtest/gtest.h>
#include <unistd.h>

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

// A writer continuing the file at path adds "Added|0!", having read the
// chunk readFirst when one is named: every other name reads as before.
void ExpectAnAddedChunkChangesNothingElse(const std::string& path,
                                          const std::vector<std::string>& names,
                                          const char* readFirst = nullptr) {
  const auto before = ReadNames(path, names);
  CKvFileChunker more;
  CKvStringA version;
  ASSERT_EQ(more.OpenFile(Wide(path).c_str(), false, true, &version), KV_OK);
  if (readFirst != nullptr) {
    CKvByteArray out(4096);
    ASSERT_EQ(more.GetChunk(&out, readFirst), KV_OK);
  }
  ASSERT_EQ(Put(more, "Added|0!", kAdded), KV_OK);
  ASSERT_EQ(more.Finalize(), KV_OK);
  auto seen = ReadNames(path, names);
  EXPECT_EQ(seen.at("Added|0!"), kAdded);
  seen.at("Added|0!") = before.at("Added|0!");
  EXPECT_EQ(seen, before);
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

// A continuing writer that gives up leaves the file byte for byte as it
// was, however much it wrote; so does one that fails to take a chunk, and
// it takes nothing more.
TEST(ContainerContinue, AWriterThatGivesUpLeavesTheFileAsItWas) {
  kvtest::TempDir dir;
  const std::string path = dir.file("given_up.nd2");
  for (const Layout layout : {Layout::Writer, Layout::Unaligned}) {
    const Bytes base = TwoChunkFile(layout, true);
    kvtest::WriteFileBytes(path, base);
    CKvFileChunker more;
    CKvStringA version;
    ASSERT_EQ(more.OpenFile(Wide(path).c_str(), false, true, &version), KV_OK);
    ASSERT_EQ(Put(more, "Added|0!", kAdded), KV_OK);
    ASSERT_EQ(Put(more, "Kept!", kAdded), KV_OK);
    ASSERT_EQ(more.ReserveSize(1 << 20), KV_OK);
    EXPECT_EQ(more.Discard(), KV_OK);
    EXPECT_EQ(more.Finalize(), KV_OK);
    EXPECT_TRUE(kvtest::ReadFileBytes(path) == base);

    CKvByteArray memory(base.data(), base.size(), 4096);
    CKvFileChunker failing;
    ASSERT_EQ(failing.OpenMemory(&memory, false, true, &version), KV_OK);
    ASSERT_EQ(Put(failing, "Added|0!", kAdded), KV_OK);
    // More than the container can hold: the chunk is refused whole.
    ASSERT_NE(failing.WriteChunkStream(nullptr, 0, nullptr, 0, UINT64_MAX / 2, false, "Huge!"),
              KV_OK);
    EXPECT_NE(Put(failing, "Added|1!", kAdded), KV_OK);
    EXPECT_NE(failing.Finalize(), KV_OK);
    EXPECT_TRUE(ToBytes(memory) == base);
  }
}

// A writer holding the file between its writes keeps no reader out, not
// even one of its own thread (which would wait for itself): the file reads
// as before until the writer is done, and with the new chunk after.
TEST(ContainerContinue, AReaderOpensBetweenTheWritesOfAWriter) {
  kvtest::TempDir dir;
  const std::string path = dir.file("held.nd2");
  kvtest::WriteFileBytes(path, TwoChunkFile(Layout::Writer, true));
  const std::vector<std::string> names = {"Kept!", "Hurt!", "Added|0!"};
  const auto before = ReadNames(path, names);
  CKvFileChunker more;
  CKvStringA version;
  ASSERT_EQ(more.OpenFile(Wide(path).c_str(), false, true, &version), KV_OK);
  EXPECT_EQ(ReadNames(path, names), before);
  ASSERT_EQ(Put(more, "Added|0!", kAdded), KV_OK);
  ASSERT_EQ(more.ReserveSize(1 << 20), KV_OK);
  EXPECT_EQ(ReadNames(path, names), before);
  ASSERT_EQ(more.Finalize(), KV_OK);
  auto after = before;
  after.at("Added|0!") = kAdded;
  EXPECT_EQ(ReadNames(path, names), after);
}

// A file cut or grown from outside while a writer continues it: the
// writer writes nothing more into it, neither a chunk nor its map, fails,
// and gives it back the length it had when it was opened where it is at
// least that long; a file cut shorter is left as it is, never made longer.
TEST(ContainerContinue, AFileChangedFromOutsideIsNotWrittenInto) {
  struct Change {
    const char* what;
    int64_t length;  // the length the file is given, from its original one (< 0: cut)
    bool cutToZero;
    bool putAfter;  // another chunk is put before the finalization
  };
  const Change changes[] = {
      {"cut to nothing", 0, true, true},     {"cut to nothing", 0, true, false},
      {"cut short", -1000, false, true},     {"cut short", -1000, false, false},
      {"cut to past its end", 100, false, true}, {"grown", 1 << 20, false, false},
  };
  kvtest::TempDir dir;
  const std::string path = dir.file("changed.nd2");
  const Bytes base = TwoChunkFile(Layout::Writer, true);
  for (const Change& change : changes) {
    SCOPED_TRACE(testing::Message() << change.what << (change.putAfter ? ", chunk put" : ""));
    kvtest::WriteFileBytes(path, base);
    CKvFileChunker more;
    CKvStringA version;
    ASSERT_EQ(more.OpenFile(Wide(path).c_str(), false, true, &version), KV_OK);
    ASSERT_EQ(Put(more, "Added|0!", kAdded), KV_OK);
    const int64_t length = change.cutToZero ? 0 : int64_t(base.size()) + change.length;
    ASSERT_EQ(truncate(path.c_str(), length), 0);
    const Bytes outside = kvtest::ReadFileBytes(path);
    if (change.putAfter) {
      EXPECT_EQ(Put(more, "Added|1!", kAdded), KV_ERR_INVALID_DATA);
    }
    EXPECT_EQ(more.Finalize(), KV_ERR_INVALID_DATA);
    const Bytes left = kvtest::ReadFileBytes(path);
    EXPECT_TRUE(left == (length < int64_t(base.size()) ? outside : base));
  }
}

// A process that ignores the holds cuts the file after the writer's last
// look at its end; the writer's next write makes the file long again, with
// zeros where the cut took bytes (here the file is made long again from
// outside, as that write would). The writer's end is then where it left
// it, yet the file is not what it wrote: the close fails, and a file whose
// old part is whole is cut back to exactly what it was.
TEST(ContainerContinue, AFileCutFromOutsideAndMadeLongAgainIsNoSuccess) {
  kvtest::TempDir dir;
  const std::string path = dir.file("cut.nd2");
  const Bytes base = TwoChunkFile(Layout::Writer, true);
  const std::string item(300000, 'i');
  const uint64_t kept = base.size();
  const uint64_t cuts[] = {0, kept / 2, kept - 10, kept, kept + 150000};
  for (const uint64_t cut : cuts) {
    SCOPED_TRACE(cut);
    kvtest::WriteFileBytes(path, base);
    CKvFileChunker more;
    CKvStringA version;
    ASSERT_EQ(more.OpenFile(Wide(path).c_str(), false, true, &version), KV_OK);
    ASSERT_EQ(Put(more, "Added|0!", item), KV_OK);
    const uint64_t end = kvtest::ReadFileBytes(path).size();
    ASSERT_EQ(truncate(path.c_str(), off_t(cut)), 0);
    ASSERT_EQ(truncate(path.c_str(), off_t(end)), 0);
    const Bytes outside = kvtest::ReadFileBytes(path);
    EXPECT_EQ(more.Finalize(), KV_ERR_INVALID_DATA);
    const Bytes left = kvtest::ReadFileBytes(path);
    EXPECT_TRUE(left == Bytes(outside.begin(), outside.begin() + kept));
    if (cut >= kept) {
      EXPECT_TRUE(left == base);
    }
  }
}

// An entry that does not read goes from the map a continuing writer
// writes, and then its offset is no longer listed: a chunk that reached
// over its header (and so read as damaged) must go too, or it would read.
TEST(ContainerContinue, AChunkReachingOverADroppedOneStaysDamaged) {
  ChunkFileBuilder inner(4096 + 100 + 16 + 6 + 200);
  const uint64_t broken = inner.Header(ChunkFileBuilder::kMagic, 7, uint64_t{1} << 30);
  inner.Bytes("Broken!").Zeros(50);
  ChunkFileBuilder b;
  b.Signature();
  const uint64_t entry = b.size();
  b.Zeros(100);
  b.Chunk("Early!", std::string(200, 'e') + std::string(inner.bytes().begin(), inner.bytes().end()));
  ASSERT_EQ(broken, b.size() - inner.bytes().size());
  b.Zeros(300);
  b.Map({{"Early!", entry}, {"Broken!", broken}});
  kvtest::TempDir dir;
  const std::string path = dir.file("dropped.nd2");
  kvtest::WriteFileBytes(path, b.bytes());
  const std::vector<std::string> names = {"Early!", "Broken!", "Added|0!"};
  const auto before = ReadNames(path, names);
  ASSERT_EQ(before.at("Early!"), kNone);
  ASSERT_EQ(before.at("Broken!"), kNone);
  ExpectAnAddedChunkChangesNothingElse(path, names);
}

// A chunk found past where the map says keeps its entry in the map a
// continuing writer writes, also once the writer has read it: every other
// chunk is found and checked against the offsets the file lists, and an
// entry moved onto the header would make the chunk before it, which
// reaches over that header, read as damaged.
TEST(ContainerContinue, AChunkFoundPastItsEntryKeepsItsEntry) {
  ChunkFileBuilder b;
  b.Signature();
  const uint64_t kept = b.Chunk("Kept!", std::string(6000, 'k'));
  b.Zeros(700);
  const uint64_t past = b.Chunk("Past!", kHurt);
  b.Zeros(700);
  // "Kept!" reaches over the header of "Past!", which its entry misses.
  StoreLEAt(b.bytes(), kept + 8, past + 200 - kept - 16 - 5, 8);
  b.Map({{"Kept!", kept}, {"Past!", past - 300}});
  kvtest::TempDir dir;
  const std::string path = dir.file("past.nd2");
  kvtest::WriteFileBytes(path, b.bytes());
  const std::vector<std::string> names = {"Kept!", "Past!", "Added|0!"};
  const auto before = ReadNames(path, names);
  ASSERT_NE(before.at("Kept!"), kNone);
  ASSERT_EQ(before.at("Past!"), kHurt);
  ExpectAnAddedChunkChangesNothingElse(path, names, "Past!");
  EXPECT_EQ(MappedOffset(kvtest::ReadFileBytes(path), "Past!"), past - 300);
}

// A continuing writer's chunk "Added|0!" whose data is hostile: it places
// a whole chunk named "Kept!" with other data, and a whole map chunk listing
// it and closed by its trailer, at the file offset where that data lies.
// A reader that trusted anything but the end of the file would take them.
std::string HostileData(const Bytes& file, const std::string& added) {
  const uint64_t at = MappedOffset(file, added);
  const uint64_t dataAt = at + 16 + kvtest::LoadLE32At(file, at + 4);
  ChunkFileBuilder b(dataAt);
  const uint64_t kept = b.Chunk("Kept!", std::string(kKept.size(), 'X'));
  b.Map({{"Kept!", kept}, {"Hurt!", kept}});
  b.Bytes(std::string(64, 'h'));
  return std::string(b.bytes().begin(), b.bytes().end());
}

// The file a writer continuing base makes, adding the hostile chunk and a
// second one, built twice: the first time to learn where the data lies.
Bytes ContinuedWithHostileData(const Bytes& base, std::string* hostile) {
  auto continued = [&base](const std::string& data) {
    CKvByteArray memory(base.data(), base.size(), 4096);
    CKvFileChunker more;
    CKvStringA version;
    EXPECT_EQ(more.OpenMemory(&memory, false, true, &version), KV_OK);
    EXPECT_EQ(Put(more, "Added|0!", data), KV_OK);
    EXPECT_EQ(Put(more, "Added|1!", kAdded), KV_OK);
    EXPECT_EQ(more.Finalize(), KV_OK);
    return ToBytes(memory);
  };
  const size_t size = HostileData(base, "Kept!").size();
  *hostile = HostileData(continued(std::string(size, 'p')), "Added|0!");
  return continued(*hostile);
}

struct Tail {
  const char* what;
  // Makes the file from the one a continuing writer finished (its map at
  // newMap, the chunk it added at added, base the file before).
  void (*make)(Bytes& file, uint64_t added, uint64_t newMap, const Bytes& base);
};

// The states an earlier writer, which put the trailer that closes a file
// in last and nothing at the end meanwhile, left when it was stopped: the
// file does not end with a trailer, and however whole the map chunks and
// trailer texts before its end, it has no map. A writer refuses to
// continue it (it is never written over) and leaves it as it is.
TEST(ContainerContinue, AFileThatDoesNotEndWithATrailerHasNoMap) {
  const Tail tails[] = {
      {"zeros instead of the added chunk",
       [](Bytes& f, uint64_t added, uint64_t, const Bytes&) {
         f.resize(added);
         f.resize(added + 5000, 0);
       }},
      {"added chunk cut short, uncommitted",
       [](Bytes& f, uint64_t added, uint64_t, const Bytes&) {
         f.resize(added + 3000);
         StoreLEAt(f, added, 0, 4);
       }},
      {"added chunks whole, whole map and trailer in their data, no map",
       [](Bytes& f, uint64_t, uint64_t map, const Bytes&) { f.resize(map); }},
      {"map without its trailer",
       [](Bytes& f, uint64_t, uint64_t, const Bytes&) {
         std::fill(f.end() - 40, f.end(), uint8_t{0});
       }},
      {"trailer texts after the end, each pointing at the old map",
       [](Bytes& f, uint64_t, uint64_t, const Bytes& base) {
         f = base;
         for (int i = 0; i < 2000; ++i) f.insert(f.end(), base.end() - 40, base.end() - 8);
       }},
      {"trailer pointing at a chunk that is no map",
       [](Bytes& f, uint64_t added, uint64_t, const Bytes&) {
         StoreLEAt(f, f.size() - 8, added, 8);
       }},
  };
  kvtest::TempDir dir;
  const std::string path = dir.file("stopped.nd2");
  for (const Layout layout : {Layout::Writer, Layout::Unaligned}) {
    const Bytes base = TwoChunkFile(layout, true);
    std::string hostile;
    const Bytes finished = ContinuedWithHostileData(base, &hostile);
    const uint64_t added = MappedOffset(finished, "Added|0!");
    const uint64_t newMap = LoadLE64At(finished, finished.size() - 8);
    ASSERT_EQ(added, base.size());
    for (const Tail& tail : tails) {
      SCOPED_TRACE(std::string(layout == Layout::Writer ? "writer " : "unaligned ") + tail.what);
      Bytes file = finished;
      tail.make(file, added, newMap, base);
      kvtest::WriteFileBytes(path, file);
      {
        CKvFileChunker reader;
        CKvStringA version;
        EXPECT_EQ(reader.OpenFile(Wide(path).c_str(), true, false, &version), KV_ERR_NOT_PRESENT);
        EXPECT_TRUE(reader.IsMapMissing());
        EXPECT_STREQ(version.GetString(), "Ver3.0");
        reader.Finalize();
      }
      CKvFileChunker again;
      CKvStringA version;
      EXPECT_EQ(again.OpenFile(Wide(path).c_str(), false, true, &version), KV_ERR_INVALID_DATA);
      again.Finalize();
      EXPECT_TRUE(kvtest::ReadFileBytes(path) == file);
    }
  }
}

// The states a writer continuing a file leaves when it is stopped: what
// the file held, then any bytes at all (here whole chunks and a whole map
// with its trailer, listing "Kept!" elsewhere), then the copy of the old
// trailer that ends the file until the new map takes over. The file reads
// exactly as before, and can be continued again.
TEST(ContainerContinue, AStoppedWriterLeavesAFileThatReadsAsBefore) {
  kvtest::TempDir dir;
  const std::string path = dir.file("stopped.nd2");
  const std::vector<std::string> names = {"Kept!", "Hurt!", "Added|0!", "Added|1!", "Again!"};
  for (const Layout layout : {Layout::Writer, Layout::Unaligned}) {
    SCOPED_TRACE(layout == Layout::Writer ? "writer" : "unaligned");
    Bytes base = TwoChunkFile(layout, true);
    ASSERT_TRUE(kvtest::ClaimPastTheEnd(base, "Hurt!", {false, 1}));
    kvtest::WriteFileBytes(path, base);
    const auto before = ReadNames(path, names);
    ASSERT_EQ(before.at("Kept!"), kKept);
    std::string hostile;
    const Bytes finished = ContinuedWithHostileData(base, &hostile);
    const uint64_t newMap = LoadLE64At(finished, finished.size() - 8);
    // Every stop from the first new byte to the whole map, with the old
    // trailer at the end.
    for (uint64_t stop = base.size(); stop <= finished.size(); stop += 1000) {
      SCOPED_TRACE(testing::Message() << "stopped at " << stop << " of " << finished.size());
      Bytes file(finished.begin(), finished.begin() + int64_t(std::min(stop, newMap + 4096)));
      file.resize((file.size() + 40 + 4095) / 4096 * 4096, 0);
      std::copy(base.end() - 40, base.end(), file.end() - 40);
      kvtest::WriteFileBytes(path, file);
      EXPECT_EQ(ReadNames(path, names), before);
    }
    CKvFileChunker again;
    CKvStringA version;
    ASSERT_EQ(again.OpenFile(Wide(path).c_str(), false, true, &version), KV_OK);
    ASSERT_EQ(Put(again, "Again!", kAdded), KV_OK);
    ASSERT_EQ(again.Finalize(), KV_OK);
    auto seen = ReadNames(path, names);
    EXPECT_EQ(seen.at("Again!"), kAdded);
    seen.at("Again!") = kNone;
    EXPECT_EQ(seen, before);
  }
}

}  // namespace
