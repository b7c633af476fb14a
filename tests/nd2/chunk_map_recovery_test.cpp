// Rebuilding lost maps: files cut short, files of a writer that was killed.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "nd2/file_chunker.h"
#include "support/chunk_file_builder.h"
#include "support/chunk_snapshot.h"
#include "support/test_paths.h"

namespace {

using kvtest::LoadLE64At;
using kvtest::Wide;

// The content of test chunk i: its name and data. Kinds alternate between a
// metadata chunk (data as prefix), a plane (8-byte prefix and a body) and a
// plane streamed in rows.
struct TestChunk {
  std::string name;
  std::vector<uint8_t> data;
  int kind;
};

TestChunk MakeChunk(int i) {
  TestChunk c;
  c.kind = i % 3;
  c.name = (c.kind == 0 ? "Meta|" : "ImageDataSeq|") + std::to_string(i) + "!";
  const size_t size = c.kind == 2 ? 8 + 1000 * size_t(1 + i % 9) : size_t(i) * 3331 % 70000 + 1;
  c.data.resize(size);
  uint32_t x = 2166136261u ^ uint32_t(i);
  for (auto& b : c.data) b = uint8_t((x = x * 16777619u + 7u) >> 24);
  return c;
}

int WriteTestChunk(CKvFileChunker& chunker, const TestChunk& c) {
  const uint8_t* d = c.data.data();
  const uint32_t n = uint32_t(c.data.size());
  if (c.kind == 0) return chunker.WriteChunk(d, n, c.name.c_str());
  if (c.kind == 1) return chunker.WriteChunk(d, 8, d + 8, n - 8, c.name.c_str());
  const uint64_t total = n - 8;
  for (uint64_t row = 0; row < total / 1000; ++row) {
    const int rc = chunker.WriteChunkStream(d, 8, d + 8 + row * 1000, 1000, total,
                                            row + 1 == total / 1000, c.name.c_str());
    if (rc != KV_OK) return rc;
  }
  return KV_OK;
}

bool ChunkMatches(CKvFileChunker& reader, const TestChunk& c) {
  CKvByteArray out(4096);
  return reader.GetChunk(&out, c.name.c_str()) == KV_OK && out.GetSize() == c.data.size() &&
         std::memcmp(out.GetData(), c.data.data(), c.data.size()) == 0;
}

class MapRecovery : public testing::Test {
 protected:
  void WriteFinalized(int count) {
    CKvFileChunker writer;
    CKvStringA version("Ver3.0");
    ASSERT_EQ(writer.OpenFile(Wide(m_path).c_str(), false, false, &version), KV_OK);
    for (int i = 0; i < count; ++i) ASSERT_EQ(WriteTestChunk(writer, MakeChunk(i)), KV_OK);
    ASSERT_EQ(writer.Finalize(), KV_OK);
  }
  uint64_t MapOffset() {
    const auto bytes = kvtest::ReadFileBytes(m_path);
    return LoadLE64At(bytes, bytes.size() - 8);
  }
  // Opens the file, which must have lost its map, and rebuilds it. A file
  // whose continuing writer was stopped still opens through the map it had.
  void Rebuild(KvAddChunksCallback add = nullptr, void* user = nullptr, bool mapKept = false) {
    CKvFileChunker chunker;
    CKvStringA version;
    ASSERT_EQ(chunker.OpenFile(Wide(m_path).c_str(), true, false, &version),
              mapKept ? KV_OK : KV_ERR_NOT_PRESENT);
    ASSERT_EQ(chunker.IsMapMissing(), !mapKept);
    EXPECT_STREQ(version.GetString(), "Ver3.0");
    ASSERT_EQ(chunker.CreateMissingChunkMap(add, user, nullptr), KV_OK);
    EXPECT_FALSE(chunker.IsMapMissing());
    EXPECT_EQ(chunker.Finalize(), KV_OK);
    EXPECT_EQ(std::filesystem::file_size(m_path) % 4096, 0u);
  }

  // Chunks 0 to lastDone read back whole; one finished after the last
  // report may be there, whole; none after it.
  void ExpectChunksThrough(int lastDone) {
    CKvFileChunker reader;
    ASSERT_EQ(reader.OpenFile(Wide(m_path).c_str(), true, false, nullptr), KV_OK);
    for (int i = 0; i <= lastDone; ++i) EXPECT_TRUE(ChunkMatches(reader, MakeChunk(i))) << i;
    const TestChunk next = MakeChunk(lastDone + 1);
    if (reader.HasChunk(next.name.c_str())) {
      EXPECT_TRUE(ChunkMatches(reader, next));
    }
    EXPECT_FALSE(reader.HasChunk(MakeChunk(lastDone + 2).name.c_str()));
    reader.Finalize();
  }

  kvtest::TempDir m_dir;
  std::string m_path = m_dir.file("recover.nd2");
};

TEST_F(MapRecovery, FileCutBeforeItsMap) {
  WriteFinalized(12);
  // A continued file whose writer rewrote a chunk: the newer one counts.
  CKvFileChunker more;
  CKvStringA version;
  ASSERT_EQ(more.OpenFile(Wide(m_path).c_str(), false, true, &version), KV_OK);
  TestChunk rewritten = MakeChunk(13);
  rewritten.name = MakeChunk(3).name;
  ASSERT_EQ(WriteTestChunk(more, rewritten), KV_OK);
  ASSERT_EQ(more.Finalize(), KV_OK);
  std::filesystem::resize_file(m_path, MapOffset());
  Rebuild();
  CKvFileChunker reader;
  ASSERT_EQ(reader.OpenFile(Wide(m_path).c_str(), true, false, nullptr), KV_OK);
  for (int i = 0; i < 12; ++i)
    EXPECT_TRUE(ChunkMatches(reader, i == 3 ? rewritten : MakeChunk(i))) << i;
  EXPECT_TRUE(reader.HasChunk("ND2 FILE SIGNATURE CHUNK NAME01!"));
  reader.Finalize();
}

struct Offered {
  std::vector<std::string> seen;
  int offers = 0;
};

int AddTwoChunks(SKvChunkHeader* header, CKvStringA* name, CKvByteArray* data, void* user) {
  auto* state = static_cast<Offered*>(user);
  const std::string text = name->GetString();
  if (text.rfind("##ADD_NEW_CHUNKS##", 0) != 0) {
    EXPECT_EQ(header->uiMagic, 0x0ABECEDAu);
    state->seen.push_back(text);
    return 0;
  }
  EXPECT_EQ(text, "##ADD_NEW_CHUNKS##" + std::to_string(state->offers));
  if (state->offers == 2) return KV_ERR_NO_MORE;
  const std::string content = "added " + std::to_string(state->offers);
  data->PutData(content.data(), content.size(), 0, 2);
  *name = ("New" + std::to_string(state->offers++)).c_str();
  return 0;
}

TEST_F(MapRecovery, FileCutInsideItsLastChunk) {
  WriteFinalized(3);  // the last chunk, 2, is a streamed plane
  // Cut 100 bytes into the data of the last chunk.
  const auto bytes = kvtest::ReadFileBytes(m_path);
  uint64_t last = 0;
  for (uint64_t at = 0; at + 32 < bytes.size(); at += 4096)
    if (std::string(bytes.begin() + at + 16, bytes.begin() + at + 31) == "ImageDataSeq|2!")
      last = at;
  ASSERT_GT(last, 0u);
  std::filesystem::resize_file(m_path, last + 4096 + 100);

  Offered offered;
  Rebuild(AddTwoChunks, &offered);
  const std::vector<std::string> expected = {"ND2 FILE SIGNATURE CHUNK NAME01!", "Meta|0!",
                                             "ImageDataSeq|1!"};
  EXPECT_EQ(offered.seen, expected);
  // The new chunks follow the last complete chunk.
  const auto rebuilt = kvtest::ReadFileBytes(m_path);
  EXPECT_EQ(std::string(rebuilt.begin() + last + 16, rebuilt.begin() + last + 21), "New0!");

  CKvFileChunker reader;
  ASSERT_EQ(reader.OpenFile(Wide(m_path).c_str(), true, false, nullptr), KV_OK);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(ChunkMatches(reader, MakeChunk(i))) << i;
  CKvByteArray out(4096);
  EXPECT_EQ(reader.GetChunk(&out, "ImageDataSeq|2!"), KV_ERR_NOT_PRESENT);
  ASSERT_EQ(reader.GetChunk(&out, "New1"), KV_OK);
  EXPECT_EQ(std::string(static_cast<const char*>(out.GetData()), out.GetSize()), "added 1");
  reader.Finalize();
}

bool CancelAtOnce(double, int) {
  return true;
}

TEST_F(MapRecovery, CancelledRebuildWritesNothing) {
  WriteFinalized(5);
  std::filesystem::resize_file(m_path, MapOffset());
  const auto before = kvtest::ReadFileBytes(m_path);
  CKvFileChunker chunker;
  ASSERT_EQ(chunker.OpenFile(Wide(m_path).c_str(), true, false, nullptr), KV_ERR_NOT_PRESENT);
  EXPECT_EQ(chunker.CreateMissingChunkMap(nullptr, nullptr, CancelAtOnce), KV_ERR_NO_MORE);
  EXPECT_EQ(chunker.Finalize(), KV_OK);
  EXPECT_TRUE(kvtest::ReadFileBytes(m_path) == before);
}

TEST_F(MapRecovery, NothingFoundWritesNothing) {
  WriteFinalized(2);
  std::filesystem::resize_file(m_path, MapOffset());
  CKvFileChunker chunker;
  ASSERT_EQ(chunker.OpenFile(Wide(m_path).c_str(), true, false, nullptr), KV_ERR_NOT_PRESENT);
  // The file is replaced by bytes without a single chunk before the rebuild.
  const std::vector<uint8_t> garbage(20000, 0x5A);
  kvtest::WriteFileBytes(m_path, garbage);
  EXPECT_EQ(chunker.CreateMissingChunkMap(nullptr, nullptr, nullptr), KV_ERR_INVALID_DATA);
  EXPECT_EQ(chunker.Finalize(), KV_OK);
  EXPECT_TRUE(kvtest::ReadFileBytes(m_path) == garbage);
}

// The writer runs in a child process that reports each finished chunk's
// index through a pipe and is killed before it can finalize.
// With a first index above 0 the child continues the existing file as the
// writers' resume does, reading chunk 0 back before every chunk it adds.
class KilledWriter {
 public:
  KilledWriter(const std::string& path, int chunks, int first = 0) : m_first(first) {
    if (pipe(m_pipe) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      close(m_pipe[0]);
      _exit(Write(path, chunks));
    }
    close(m_pipe[1]);
  }
  ~KilledWriter() {
    if (m_pid > 0) Kill();
    close(m_pipe[0]);
  }
  // The index of the next chunk reported done, or -1 when the child ended.
  int NextDone() {
    int index = -1;
    return read(m_pipe[0], &index, sizeof index) == sizeof index ? index : -1;
  }
  void Kill() {
    kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
  }
  bool Started() const { return m_pid > 0; }

 private:
  int Write(const std::string& path, int chunks) {
    CKvFileChunker writer;
    CKvStringA version("Ver3.0");
    const bool append = m_first > 0;
    if (writer.OpenFile(Wide(path).c_str(), false, append, &version) != KV_OK) return 1;
    // Like the ND2 writers: space for the planes to come is reserved in a
    // new file.
    if (!append && writer.ReserveSize(40960000) != KV_OK) return 2;
    CKvByteArray scratch(4096);
    for (int i = m_first; chunks < 0 || i < m_first + chunks; ++i) {
      if (append && writer.GetChunk(&scratch, MakeChunk(0).name.c_str()) != KV_OK) return 5;
      if (WriteTestChunk(writer, MakeChunk(i)) != KV_OK) return 3;
      if (write(m_pipe[1], &i, sizeof i) != sizeof i) return 4;
    }
    pause();
    return 0;
  }

  int m_first = 0;
  int m_pipe[2] = {-1, -1};
  pid_t m_pid = -1;
};

// Starts a writer from chunk `first` (continuing the file when above 0),
// waits until it reports chunk `wait` done, kills it a moment later and
// returns the last chunk it reported done; -2 when it could not run.
int KillWriterAfter(const std::string& path, int first, int wait, std::mt19937& random) {
  int lastDone = first - 1;
  KilledWriter child(path, -1, first);
  if (!child.Started()) return -2;
  while (lastDone < wait) {
    const int done = child.NextDone();
    if (done < 0) return -2;
    lastDone = done;
  }
  usleep(useconds_t(random() % 3000));
  child.Kill();
  for (int more; (more = child.NextDone()) >= 0;) lastDone = more;
  return lastDone;
}

TEST_F(MapRecovery, WriterKilledBeforeFinalize) {
  constexpr int kChunks = 30;
  {
    KilledWriter child(m_path, kChunks);
    ASSERT_TRUE(child.Started());
    for (int i = 0; i < kChunks; ++i) ASSERT_EQ(child.NextDone(), i);
    child.Kill();
  }
  Rebuild();
  CKvFileChunker reader;
  ASSERT_EQ(reader.OpenFile(Wide(m_path).c_str(), true, false, nullptr), KV_OK);
  for (int i = 0; i < kChunks; ++i) EXPECT_TRUE(ChunkMatches(reader, MakeChunk(i))) << i;
  reader.Finalize();
}

TEST_F(MapRecovery, WriterKilledAtAnyMoment) {
  std::mt19937 random(12345);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const int lastDone = KillWriterAfter(m_path, 0, 5 + int(random() % 20), random);
    ASSERT_GE(lastDone, 0);
    Rebuild();
    ExpectChunksThrough(lastDone);
  }
}

// A writer continuing a finalized file is killed at any moment, round after
// round: the file reads exactly as before through the map it had, and after
// the map is rebuilt, every chunk the file held before and every chunk
// reported done reads back whole.
TEST_F(MapRecovery, AppendingWriterKilledAtAnyMoment) {
  constexpr int kExisting = 12;
  WriteFinalized(kExisting);
  std::mt19937 random(777);
  int next = kExisting;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const uint64_t sizeBefore = std::filesystem::file_size(m_path);
    const kvtest::ChunkContents before = kvtest::ReadChunkContents(m_path);
    const int lastDone = KillWriterAfter(m_path, next, next + 2 + int(random() % 10), random);
    ASSERT_GE(lastDone, next);
    EXPECT_GE(std::filesystem::file_size(m_path), sizeBefore);
    EXPECT_TRUE(kvtest::ReadChunkContents(m_path) == before);
    Rebuild(nullptr, nullptr, true);
    ExpectChunksThrough(lastDone);
    next = lastDone + 1;
  }
}

}  // namespace
