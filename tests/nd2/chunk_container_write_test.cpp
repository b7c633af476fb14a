// Writing containers: byte layout, the map, continuing files, refusals.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "nd2/file_chunker.h"
#include "support/chunk_file_builder.h"
#include "support/test_paths.h"

namespace {

using kvtest::LoadLE32At;
using kvtest::LoadLE64At;
using kvtest::Wide;

// Every chunk header and the signature start with this value, stored little-endian in their first
// four bytes.
constexpr uint32_t kMagic = 0x0ABECEDA;

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> v(size);
  // i * 7 repeats every 256 bytes, and adding i >> 8 shifts each 256-byte run. Runs therefore
  // differ, and data placed one block off does not compare equal.
  for (size_t i = 0; i < size; ++i) v[i] = uint8_t(seed + i * 7 + (i >> 8));
  return v;
}

std::string Text(const CKvByteArray& a) {
  return std::string(static_cast<const char*>(a.GetData()), a.GetSize());
}

// A chunk's data as text; its result code when it cannot be read.
std::string ChunkText(CKvFileChunker& chunker, const char* name) {
  CKvByteArray out(4096);
  const int rc = chunker.GetChunk(&out, name);
  // A failed read turns into "result <code>", so a failing EXPECT_EQ shows the result code.
  return rc == KV_OK ? Text(out) : "result " + std::to_string(rc);
}

// Checks the half-open range [from, to). The caller must keep to within bytes.size(), since
// nothing here checks the bounds.
bool AllZero(const std::vector<uint8_t>& bytes, uint64_t from, uint64_t to) {
  for (uint64_t i = from; i < to; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

class ContainerWrite : public testing::Test {
 protected:
  void OpenNew() {
    CKvStringA version("Ver3.0");
    // false, false creates a new container for writing, and the signature takes the version text
    // "Ver3.0".
    ASSERT_EQ(m_chunker.OpenFile(Wide(m_path).c_str(), false, false, &version), KV_OK);
  }
  void TearDown() override { m_chunker.Finalize(); }

  kvtest::TempDir m_dir;
  std::string m_path = m_dir.file("written.nd2");
  CKvFileChunker m_chunker;
};

TEST_F(ContainerWrite, MetadataChunkLayout) {
  OpenNew();
  const std::vector<uint8_t> data = Pattern(300, 1);
  // The name is given without '!'; the file stores "ImageAttributesLV!" (checked below), so
  // WriteChunk adds it.
  ASSERT_EQ(m_chunker.WriteChunk(data.data(), 300, "ImageAttributesLV"), KV_OK);
  // A null pointer with zero length writes a chunk with no data.
  ASSERT_EQ(m_chunker.WriteChunk(nullptr, 0, "Empty!"), KV_OK);
  ASSERT_EQ(m_chunker.WriteChunk(data.data(), 1, "Next!"), KV_OK);
  ASSERT_EQ(m_chunker.Finalize(), KV_OK);

  const auto bytes = kvtest::ReadFileBytes(m_path);
  // The signature: version text, zero-padded.
  EXPECT_EQ(LoadLE32At(bytes, 0), kMagic);
  EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 48),
            "ND2 FILE SIGNATURE CHUNK NAME01!");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[48])), "Ver3.0");
  // 300 bytes at 4096: the name field is padded so that the data ends the block.
  EXPECT_EQ(LoadLE32At(bytes, 4096), kMagic);
  // The name field is the 18-byte name plus 3762 zero bytes. The 16-byte header plus 3780 makes
  // 3796, and 3796 + 300 data bytes = 4096, so the data ends exactly at 8192.
  EXPECT_EQ(LoadLE32At(bytes, 4100), 18u + 3762u);
  EXPECT_EQ(LoadLE64At(bytes, 4104), 300u);
  EXPECT_EQ(std::string(bytes.begin() + 4112, bytes.begin() + 4130), "ImageAttributesLV!");
  // The padding runs from the name's end at 4112 + 18 = 4130 up to the data at 7892, all zeros.
  EXPECT_TRUE(AllZero(bytes, 4130, 4096 + 3796));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), bytes.begin() + 4096 + 3796));
  // A chunk without data: header and name, zero filler to the block's end.
  EXPECT_EQ(LoadLE32At(bytes, 8192), kMagic);
  // A chunk without data is not padded: its name field is just the 6 bytes of "Empty!". The rest
  // of the block, from 8192 + 22, is zero filler outside the chunk.
  EXPECT_EQ(LoadLE32At(bytes, 8196), 6u);
  EXPECT_EQ(LoadLE64At(bytes, 8200), 0u);
  EXPECT_TRUE(AllZero(bytes, 8192 + 22, 12288));
  // The next chunk starts at the next block.
  EXPECT_EQ(LoadLE32At(bytes, 12288), kMagic);
}

TEST_F(ContainerWrite, PlaneBodyStartsOnABlock) {
  OpenNew();
  ASSERT_EQ(m_chunker.WriteChunk(nullptr, 0, "Filler!"), KV_OK);  // so the plane starts at block 2
  const std::vector<uint8_t> prefix = Pattern(8, 9);
  // 244 full blocks plus 576 bytes: the body ends part way into a block, so the zero tail after it
  // is also checked.
  const std::vector<uint8_t> pixels = Pattern(244 * 4096 + 576, 3);
  // This overload takes an 8-byte prefix and a body. The data length stored is their sum, and the
  // body is placed at the start of a block.
  ASSERT_EQ(m_chunker.WriteChunk(prefix.data(), 8, pixels.data(), uint32_t(pixels.size()),
                                 "ImageDataSeq|0!"),
            KV_OK);
  ASSERT_EQ(m_chunker.WriteChunk(nullptr, 0, "After!"), KV_OK);
  ASSERT_EQ(m_chunker.Finalize(), KV_OK);

  const auto bytes = kvtest::ReadFileBytes(m_path);
  const uint64_t at = 2 * 4096;
  EXPECT_EQ(LoadLE32At(bytes, at), kMagic);
  const uint32_t nameField = LoadLE32At(bytes, at + 4);
  EXPECT_EQ(16 + nameField + 8, 4096u);  // the prefix ends where block 3 starts
  EXPECT_EQ(LoadLE64At(bytes, at + 8), 8 + pixels.size());
  EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), bytes.begin() + 3 * 4096 - 8));
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), bytes.begin() + 3 * 4096));
  // The body ends at 247 * 4096 + 576, and zeros fill the rest of that block. The next chunk
  // therefore begins at block 248.
  EXPECT_TRUE(AllZero(bytes, 3 * 4096 + pixels.size(), 248 * 4096));
  EXPECT_EQ(LoadLE32At(bytes, 248 * 4096), kMagic);
  EXPECT_EQ(std::string(bytes.begin() + 248 * 4096 + 16, bytes.begin() + 248 * 4096 + 22),
            "After!");
}

TEST_F(ContainerWrite, BodyWithoutPrefixReadsBack) {
  // The body must start right after the name field, not after the filler.
  OpenNew();
  const std::vector<uint8_t> body = Pattern(5000, 8);
  // The body is given with no prefix at all.
  ASSERT_EQ(m_chunker.WriteChunk(nullptr, 0, body.data(), 5000, "NoPrefix!"), KV_OK);
  // Arguments after the name-less prefix: the piece, its size, the announced total (5000 = the
  // piece) and true for the last piece.
  ASSERT_EQ(
      m_chunker.WriteChunkStream(nullptr, 0, body.data(), 5000, 5000, true, "NoPrefixStream!"),
      KV_OK);
  ASSERT_EQ(m_chunker.Finalize(), KV_OK);
  CKvFileChunker reader;
  ASSERT_EQ(reader.OpenFile(Wide(m_path).c_str(), true, false, nullptr), KV_OK);
  CKvByteArray out(4096);
  for (const char* name : {"NoPrefix!", "NoPrefixStream!"}) {
    ASSERT_EQ(reader.GetChunk(&out, name), KV_OK);
    ASSERT_EQ(out.GetSize(), body.size());
    EXPECT_EQ(std::memcmp(out.GetData(), body.data(), body.size()), 0) << name;
  }
  reader.Finalize();
}

TEST_F(ContainerWrite, FinalizedFileRoundTrips) {
  OpenNew();
  std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks;
  // The sizes are i * 1013 % 20000, e.g. 0 bytes for i = 0 and 20260 % 20000 = 260 for i = 20.
  // Most chunks span several blocks.
  for (int i = 0; i < 40; ++i)
    chunks.emplace_back("Chunk|" + std::to_string(i) + "!",
                        Pattern(size_t(i) * 1013 % 20000, uint8_t(i)));
  for (const auto& [name, data] : chunks) {
    // This overload writes the contents of a CKvByteArray.
    CKvByteArray array(data.data(), data.size(), 4096);
    ASSERT_EQ(m_chunker.WriteChunk(&array, name.c_str()), KV_OK);
  }
  // Rewriting a name points the map at the new chunk; the old one stays.
  const std::string replaced = "replaced content";
  // Given without '!', "Chunk|3" replaces the earlier "Chunk|3!" in the map.
  ASSERT_EQ(m_chunker.WriteChunk(reinterpret_cast<const uint8_t*>(replaced.data()),
                                 uint32_t(replaced.size()), "Chunk|3"),
            KV_OK);
  ASSERT_EQ(m_chunker.Finalize(), KV_OK);
  // A second Finalize on a finalized container also returns KV_OK.
  EXPECT_EQ(m_chunker.Finalize(), KV_OK);

  const auto bytes = kvtest::ReadFileBytes(m_path);
  // The finalized file ends on a block boundary.
  EXPECT_EQ(bytes.size() % 4096, 0u);
  // The file ends with a 40-byte trailer: 32 bytes of text, then the map's 8-byte offset.
  const uint64_t map = LoadLE64At(bytes, bytes.size() - 8);
  EXPECT_EQ(std::string(bytes.end() - 40, bytes.end() - 8), "ND2 CHUNK MAP SIGNATURE 0000001!");
  // The map is a chunk too: its 32-byte name starts 16 bytes after its magic, and its entries
  // follow at map + 48.
  EXPECT_EQ(std::string(bytes.begin() + map + 16, bytes.begin() + map + 48),
            "ND2 FILEMAP SIGNATURE NAME 0001!");
  // Entries in descending name order: the first is the largest name.
  EXPECT_EQ(std::string(bytes.begin() + map + 48, bytes.begin() + map + 56), "Chunk|9!");

  CKvFileChunker reader;
  ASSERT_EQ(reader.OpenFile(Wide(m_path).c_str(), true, false, nullptr), KV_OK);
  CKvByteArray out(4096);
  for (const auto& [name, data] : chunks) {
    ASSERT_EQ(reader.GetChunk(&out, name.c_str()), KV_OK) << name;
    // The map points at the rewritten chunk, so the reader finds the replacement text.
    if (name == "Chunk|3!")
      EXPECT_EQ(Text(out), replaced);
    else
      EXPECT_TRUE(
          std::vector<uint8_t>(static_cast<const uint8_t*>(out.GetData()),
                               static_cast<const uint8_t*>(out.GetData()) + out.GetSize()) == data)
          << name;
  }
  EXPECT_EQ(reader.Finalize(), KV_OK);
}

TEST_F(ContainerWrite, StreamedChunkEqualsWholeChunk) {
  const std::vector<uint8_t> prefix = Pattern(8, 5);
  const std::vector<uint8_t> plane = Pattern(37 * 1000, 11);
  // The whole-chunk file is written first and its bytes kept for comparison.
  OpenNew();
  ASSERT_EQ(m_chunker.WriteChunk(prefix.data(), 8, plane.data(), uint32_t(plane.size()), "Plane!"),
            KV_OK);
  ASSERT_EQ(m_chunker.Finalize(), KV_OK);
  const auto whole = kvtest::ReadFileBytes(m_path);

  CKvFileChunker streamed;
  CKvStringA version("Ver3.0");
  // A second new open of the same path replaces the file; the streamed write below must produce
  // the same bytes.
  ASSERT_EQ(streamed.OpenFile(Wide(m_path).c_str(), false, false, &version), KV_OK);
  // The prefix and the full plane size go with every row, and only the last row (36) passes true.
  // The 37 rows together give the same layout as one WriteChunk.
  for (size_t row = 0; row < 37; ++row)
    ASSERT_EQ(streamed.WriteChunkStream(prefix.data(), 8, plane.data() + row * 1000, 1000,
                                        plane.size(), row == 36, "Plane!"),
              KV_OK);
  ASSERT_EQ(streamed.Finalize(), KV_OK);
  EXPECT_TRUE(kvtest::ReadFileBytes(m_path) == whole);
}

TEST_F(ContainerWrite, StreamRules) {
  OpenNew();
  const std::vector<uint8_t> data = Pattern(6000, 2);
  // More than announced is refused before anything is written.
  EXPECT_EQ(m_chunker.WriteChunkStream(nullptr, 0, data.data(), 6000, 5000, true, "S!"),
            KV_ERR_ARGUMENT);
  // 3000 of the 5000 announced bytes; the stream stays open.
  ASSERT_EQ(m_chunker.WriteChunkStream(nullptr, 0, data.data(), 3000, 5000, false, "S!"), KV_OK);
  // 3000 + 2001 = 5001 passes the 5000 announced, so this piece is refused.
  EXPECT_EQ(m_chunker.WriteChunkStream(nullptr, 0, data.data(), 2001, 5000, false, "S!"),
            KV_ERR_ARGUMENT);
  // Another chunk completes the stream with zeros first.
  ASSERT_EQ(m_chunker.WriteChunk(data.data(), 10, "Other!"), KV_OK);
  // The same name after a complete stream starts a new chunk.
  ASSERT_EQ(m_chunker.WriteChunkStream(nullptr, 0, data.data(), 100, 100, false, "T!"), KV_OK);
  // The map then points at this second "T!", so the reader gets bytes 100..149.
  ASSERT_EQ(m_chunker.WriteChunkStream(nullptr, 0, data.data() + 100, 50, 50, false, "T!"), KV_OK);
  // Left incomplete: Finalize completes it.
  ASSERT_EQ(m_chunker.WriteChunkStream(nullptr, 0, data.data(), 10, 20, false, "U!"), KV_OK);
  ASSERT_EQ(m_chunker.Finalize(), KV_OK);

  CKvFileChunker reader;
  ASSERT_EQ(reader.OpenFile(Wide(m_path).c_str(), true, false, nullptr), KV_OK);
  CKvByteArray out(4096);
  // The stream that "Other!" cut short holds its 3000 bytes, then 2000 zeros up to the announced
  // 5000.
  ASSERT_EQ(reader.GetChunk(&out, "S!"), KV_OK);
  std::string expected(reinterpret_cast<const char*>(data.data()), 3000);
  expected.resize(5000, '\0');
  EXPECT_TRUE(Text(out) == expected);
  ASSERT_EQ(reader.GetChunk(&out, "Other!"), KV_OK);
  EXPECT_EQ(out.GetSize(), 10u);
  ASSERT_EQ(reader.GetChunk(&out, "T!"), KV_OK);
  EXPECT_TRUE(Text(out) == std::string(reinterpret_cast<const char*>(data.data()) + 100, 50));
  ASSERT_EQ(reader.GetChunk(&out, "U!"), KV_OK);
  expected.assign(reinterpret_cast<const char*>(data.data()), 10);
  expected.resize(20, '\0');
  EXPECT_EQ(Text(out), expected);
  reader.Finalize();
}

TEST_F(ContainerWrite, RefusedNames) {
  OpenNew();
  const uint8_t byte = 1;
  const std::string tooLong = std::string(512, 'n') + "!";
  const std::string longest = std::string(511, 'n') + "!";
  // The refused names: an empty name, a lone '!', '!' inside a name (with or without one at the
  // end), the map trailer's own text, and a 513-byte name.
  for (const char* name :
       {"", "!", "a!b!", "a!b", "ND2 CHUNK MAP SIGNATURE 0000001!", tooLong.c_str()}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(m_chunker.WriteChunk(&byte, 1, name), KV_ERR_ARGUMENT);
    EXPECT_EQ(m_chunker.WriteChunkStream(nullptr, 0, &byte, 1, 1, true, name), KV_ERR_ARGUMENT);
  }
  // 511 letters plus '!' (512 bytes) is the longest name that is accepted.
  ASSERT_EQ(m_chunker.WriteChunk(&byte, 1, longest.c_str()), KV_OK);
  ASSERT_EQ(m_chunker.Finalize(), KV_OK);
  CKvFileChunker reader;
  ASSERT_EQ(reader.OpenFile(Wide(m_path).c_str(), true, false, nullptr), KV_OK);
  CKvByteArray out(4096);
  EXPECT_EQ(reader.GetChunk(&out, longest.c_str()), KV_OK);
  // A container opened for reading refuses writes and reservations with KV_ERR_NOT_WRITABLE.
  EXPECT_EQ(reader.WriteChunk(&byte, 1, "X!"), KV_ERR_NOT_WRITABLE);
  EXPECT_EQ(reader.ReserveSize(1 << 20), KV_ERR_NOT_WRITABLE);
  reader.Finalize();
}

TEST_F(ContainerWrite, ReserveSizeOnlyExtends) {
  OpenNew();
  // The reservation grows the file to exactly the size asked for.
  ASSERT_EQ(m_chunker.ReserveSize(40960000), KV_OK);
  EXPECT_EQ(std::filesystem::file_size(m_path), 40960000u);
  // The reservation does not move the write position, so the first chunk still goes to block 1.
  ASSERT_EQ(m_chunker.WriteChunk(nullptr, 0, "AfterReserve!"), KV_OK);  // still at 4096
  // A reservation smaller than the file never shrinks it.
  ASSERT_EQ(m_chunker.ReserveSize(100), KV_OK);
  EXPECT_EQ(std::filesystem::file_size(m_path), 40960000u);
  ASSERT_EQ(m_chunker.Finalize(), KV_OK);
  const auto bytes = kvtest::ReadFileBytes(m_path);
  // Finalize cuts the file to three blocks: the signature, the chunk, and the map ending in its
  // trailer.
  EXPECT_EQ(bytes.size(), 3u * 4096);  // the map cuts the reserved tail
  EXPECT_EQ(std::string(bytes.begin() + 4096 + 16, bytes.begin() + 4096 + 29), "AfterReserve!");
}

// The offset the map at the end of a file records for name; 0 when the
// map does not list it. Only the file's tail is read.
uint64_t StoredOffset(const std::string& path, const std::string& name) {
  // A file that cannot be opened gives 0, the same as a missing name.
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return 0;
  uint8_t trailer[40];
  std::vector<uint8_t> tail;
  if (fseeko(f, -40, SEEK_END) == 0 && std::fread(trailer, 1, 40, f) == 40) {
    // The trailer's last 8 bytes, at 32..39, hold the map's offset.
    const off_t map = static_cast<off_t>(LoadLE64At(std::vector<uint8_t>(trailer, trailer + 40), 32));
    // After the trailer has been read, the position is the file's size, so tail runs from the map
    // to the end.
    const off_t end = ftello(f);
    tail.resize(size_t(end - map));
    // If the seek or the read fails, tail is emptied and the search below returns 0.
    if (fseeko(f, map, SEEK_SET) != 0 || std::fread(tail.data(), 1, tail.size(), f) != tail.size())
      tail.clear();
  }
  std::fclose(f);
  const auto found = std::search(tail.begin(), tail.end(), name.begin(), name.end());
  // The first place the name's bytes appear is used. There must be 8 bytes after it for the
  // offset.
  if (found == tail.end() || tail.end() - found < int64_t(name.size() + 8)) return 0;
  return LoadLE64At(tail, uint64_t(found - tail.begin()) + name.size());
}

// A chunk whose offset needs more than 32 bits. A writer reserves the
// file's size up front; here one continuing a small container reserves
// 5 GiB (a sparse hole) and stops, which leaves the file ending with its
// trailer past the hole, and the next writer appends a chunk after it. The map must record its full offset: a truncated one would
// still lead to the chunk, by a scan of the 4 GiB hole, so the stored offset
// is checked before anything is read. Only the few blocks written take disk
// space.
TEST_F(ContainerWrite, ChunkBeyondFourGiBRoundTrips) {
  // Writes a small finalized container that the reserving writer then continues.
  OpenNew();
  ASSERT_EQ(m_chunker.WriteChunk(reinterpret_cast<const uint8_t*>("one"), 3, "First!"), KV_OK);
  ASSERT_EQ(m_chunker.Finalize(), KV_OK);
  const std::vector<uint8_t> small = kvtest::ReadFileBytes(m_path);
  ASSERT_GE(small.size(), 40u);
  // The trailer is kept to check later that the reserving writer moved it whole.
  const std::vector<uint8_t> trailer(small.end() - 40, small.end());
  constexpr uint64_t kReserved = uint64_t{5} << 30;
  {
    CKvFileChunker reserving;
    // false, true continues an existing container for writing.
    ASSERT_EQ(reserving.OpenFile(Wide(m_path).c_str(), false, true, nullptr), KV_OK);
    ASSERT_EQ(reserving.ReserveSize(kReserved), KV_OK);
  }  // stopped without Finalize, which would cut the reservation
  // The continued file still ends with its trailer, past the reservation.
  const uint64_t reserved = std::filesystem::file_size(m_path);
  // The reservation did not cut the file: the 40-byte trailer now sits past the 5 GiB.
  ASSERT_GE(reserved, kReserved + 40);
  {
    FILE* f = std::fopen(m_path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> end(40);
    ASSERT_EQ(fseeko(f, -40, SEEK_END), 0);
    ASSERT_EQ(std::fread(end.data(), 1, end.size(), f), end.size());
    std::fclose(f);
    // The trailer past the hole is byte-for-byte the one the small file ended with.
    ASSERT_TRUE(end == trailer);
  }

  // 3 blocks plus 17 bytes, so the data spans four blocks and a part can be read from its second
  // block.
  std::vector<uint8_t> pattern(3 * 4096 + 17);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7 + i / 251);
  CKvFileChunker more;
  ASSERT_EQ(more.OpenFile(Wide(m_path).c_str(), false, true, nullptr), KV_OK);
  ASSERT_EQ(more.WriteChunk(pattern.data(), static_cast<uint32_t>(pattern.size()), "Beyond!"),
            KV_OK);
  ASSERT_EQ(more.Finalize(), KV_OK);
  EXPECT_GT(std::filesystem::file_size(m_path), reserved);

  // The chunk starts right after the hole and the trailer.
  const uint64_t beyond = reserved;
  // The new chunk begins right where the reserved file ended, after the moved trailer. This offset
  // passes 32 bits.
  ASSERT_EQ(StoredOffset(m_path, "Beyond!"), beyond);
  FILE* f = std::fopen(m_path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // A chunk header really starts at the stored offset.
  ASSERT_EQ(fseeko(f, static_cast<off_t>(beyond), SEEK_SET), 0);
  uint8_t head[4];
  ASSERT_EQ(std::fread(head, 1, 4, f), 4u);
  std::fclose(f);
  EXPECT_EQ(LoadLE32At(std::vector<uint8_t>(head, head + 4), 0), kMagic);

  CKvFileChunker reader;
  ASSERT_EQ(reader.OpenFile(Wide(m_path).c_str(), true, false, nullptr), KV_OK);
  CKvByteArray out(4096);
  ASSERT_EQ(reader.GetChunk(&out, "Beyond!"), KV_OK);
  ASSERT_EQ(out.GetSize(), pattern.size());
  EXPECT_EQ(std::memcmp(out.GetData(), pattern.data(), pattern.size()), 0);
  SKvChunkHeader cache{};
  CKvByteArray part(4096);
  // Offset 4096 + 5 reads 100 bytes from the second block of this chunk's data, through the 64-bit
  // offset.
  ASSERT_EQ(reader.GetChunkPart(&cache, &part, 4096 + 5, 100, "Beyond!"), KV_OK);
  EXPECT_EQ(std::memcmp(part.GetData(), pattern.data() + 4096 + 5, 100), 0);
  EXPECT_EQ(cache.uiDataLength, pattern.size());
  // The chunk from before the reservation is still listed and readable.
  EXPECT_EQ(ChunkText(reader, "First!"), "one");
  reader.Finalize();
}

TEST_F(ContainerWrite, ContinuingAFileKeepsItsChunks) {
  OpenNew();
  ASSERT_EQ(m_chunker.WriteChunk(reinterpret_cast<const uint8_t*>("one"), 3, "First!"), KV_OK);
  ASSERT_EQ(m_chunker.Finalize(), KV_OK);
  // The offset of the first map, from the last 8 bytes of the finalized file.
  const uint64_t oldMap =
      LoadLE64At(kvtest::ReadFileBytes(m_path), std::filesystem::file_size(m_path) - 8);

  CKvFileChunker more;
  CKvStringA version("Ver9.9");
  // When continuing, the passed text is not used: version comes back as the text in the file's
  // signature.
  ASSERT_EQ(more.OpenFile(Wide(m_path).c_str(), false, true, &version), KV_OK);
  EXPECT_STREQ(version.GetString(), "Ver3.0");  // the file's own text
  ASSERT_EQ(more.WriteChunk(reinterpret_cast<const uint8_t*>("two"), 3, "Second!"), KV_OK);
  ASSERT_EQ(more.Finalize(), KV_OK);

  const auto bytes = kvtest::ReadFileBytes(m_path);
  const uint64_t newMap = LoadLE64At(bytes, bytes.size() - 8);
  // Continuing appends a new map after the old one, and the trailer points at the new map.
  EXPECT_GT(newMap, oldMap);
  EXPECT_EQ(LoadLE32At(bytes, oldMap), kMagic);  // the old map stays, unreferenced
  CKvFileChunker reader;
  ASSERT_EQ(reader.OpenFile(Wide(m_path).c_str(), true, false, nullptr), KV_OK);
  CKvByteArray out(4096);
  // Chunks from before and after the continuation are read by names without '!'.
  ASSERT_EQ(reader.GetChunk(&out, "First"), KV_OK);
  EXPECT_EQ(Text(out), "one");
  ASSERT_EQ(reader.GetChunk(&out, "Second"), KV_OK);
  EXPECT_EQ(Text(out), "two");
  reader.Finalize();
}

// A continued file's own names and the names added to it form one map:
// walked in byte order by the writer and by a copy of its map, a rewritten
// name listed once, and the map written in descending order.
TEST_F(ContainerWrite, ContinuedNamesAndNewNamesFormOneMap) {
  // Three chunks are written and finalized; "C!" is then rewritten by the continuing writer.
  OpenNew();
  for (const char* name : {"A!", "C!", "E!"})
    ASSERT_EQ(m_chunker.WriteChunk(reinterpret_cast<const uint8_t*>("old"), 3, name), KV_OK);
  ASSERT_EQ(m_chunker.Finalize(), KV_OK);

  CKvFileChunker more;
  ASSERT_EQ(more.OpenFile(Wide(m_path).c_str(), false, true, nullptr), KV_OK);
  // The new names are given out of order and include the rewritten "C!".
  for (const char* name : {"F!", "B!", "C!", "D!"})
    ASSERT_EQ(more.WriteChunk(reinterpret_cast<const uint8_t*>("new"), 3, name), KV_OK);
  const std::vector<std::string> expected = {"A!", "B!", "C!", "D!", "E!", "F!"};
  // A null name starts the walk; each later call passes the name just returned.
  auto walk = [](const CKvFileChunker& chunker) {
    std::vector<std::string> names;
    CKvStringA name;
    for (int rc = chunker.GetNextChunkName(&name, nullptr); rc == KV_OK;
         rc = chunker.GetNextChunkName(&name, names.back().c_str()))
      names.emplace_back(name.GetString());
    return names;
  };
  EXPECT_EQ(walk(more), expected);
  CKvFileChunker copy;
  // A copy of the map taken before Finalize already holds both the continued names and the new
  // ones.
  ASSERT_EQ(copy.CopyChunkMap(&more), KV_OK);
  EXPECT_EQ(walk(copy), expected);
  ASSERT_EQ(more.Finalize(), KV_OK);

  const auto bytes = kvtest::ReadFileBytes(m_path);
  const uint64_t map = LoadLE64At(bytes, bytes.size() - 8);
  std::vector<std::string> listed;
  // Entries start after the map's 16-byte header and 32-byte name. The loop stops at the trailer
  // text, whose first byte is 'N', since no listed name starts with 'N'.
  for (auto at = bytes.begin() + int64_t(map) + 16 + 32; *at != 'N';) {
    const auto bang = std::find(at, bytes.end(), uint8_t('!'));
    listed.emplace_back(at, bang + 1);
    // This skips the '!' and the 16 bytes that follow each name.
    at = bang + 17;
  }
  EXPECT_EQ(listed, std::vector<std::string>(expected.rbegin(), expected.rend()));

  CKvFileChunker reader;
  ASSERT_EQ(reader.OpenFile(Wide(m_path).c_str(), true, false, nullptr), KV_OK);
  EXPECT_EQ(walk(reader), expected);
  // The rewritten "C!" reads the new data, and "E!" keeps the old.
  EXPECT_EQ(ChunkText(reader, "C!"), "new");
  EXPECT_EQ(ChunkText(reader, "E!"), "old");
  reader.Finalize();
}

// Reads move the position the container shares with its writes: every
// chunk appended, streamed ones included, still goes past everything the
// file held, whichever chunk was read just before.
TEST_F(ContainerWrite, ReadsBetweenAppendsMoveNoChunk) {
  OpenNew();
  const auto early = Pattern(5000, 1);
  const auto late = Pattern(300, 2);
  ASSERT_EQ(m_chunker.WriteChunk(early.data(), uint32_t(early.size()), "Early!"), KV_OK);
  ASSERT_EQ(m_chunker.WriteChunk(late.data(), uint32_t(late.size()), "Late!"), KV_OK);
  ASSERT_EQ(m_chunker.Finalize(), KV_OK);
  const uint64_t oldSize = std::filesystem::file_size(m_path);

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    CKvFileChunker more;
    CKvStringA version;
    ASSERT_EQ(more.OpenFile(Wide(m_path).c_str(), false, true, &version), KV_OK);
    CKvByteArray out(4096);
    const auto added = Pattern(10000 + 100 * size_t(round), uint8_t(10 + round));
    const std::string name = "Added" + std::to_string(round) + "!";
    // The read moves the position shared with writes just before the next append.
    ASSERT_EQ(more.GetChunk(&out, "Early"), KV_OK);
    // An 8-byte prefix and the rest of added as the body, so the chunk holds all of added.
    ASSERT_EQ(more.WriteChunk(added.data(), 8, added.data() + 8, uint32_t(added.size() - 8),
                              name.c_str()),
              KV_OK);
    // A chunk streamed in three pieces with reads in between.
    const std::string streamed = "Streamed" + std::to_string(round) + "!";
    const uint64_t piece = 3000;
    // Three pieces of 3000 make the 9000 announced, so the last piece completes the stream without
    // the last-piece flag.
    for (uint64_t at = 0; at < 3 * piece; at += piece) {
      ASSERT_EQ(more.GetChunk(&out, at == 0 ? "Late" : "Early"), KV_OK);
      // The same 8-byte prefix goes with each piece; the bodies are consecutive 3000-byte slices
      // of added.
      ASSERT_EQ(more.WriteChunkStream(added.data(), 8, added.data() + at, uint32_t(piece),
                                      3 * piece, false, streamed.c_str()),
                KV_OK);
    }
    ASSERT_EQ(more.GetChunk(&out, "Early"), KV_OK);
    ASSERT_EQ(more.Finalize(), KV_OK);
  }
  EXPECT_GT(std::filesystem::file_size(m_path), oldSize);

  CKvFileChunker reader;
  ASSERT_EQ(reader.OpenFile(Wide(m_path).c_str(), true, false, nullptr), KV_OK);
  CKvByteArray out(4096);
  ASSERT_EQ(reader.GetChunk(&out, "Early"), KV_OK);
  ASSERT_EQ(out.GetSize(), early.size());
  EXPECT_EQ(std::memcmp(out.GetData(), early.data(), early.size()), 0);
  ASSERT_EQ(reader.GetChunk(&out, "Late"), KV_OK);
  EXPECT_EQ(out.GetSize(), late.size());
  for (int round = 0; round < 3; ++round) {
    const auto added = Pattern(10000 + 100 * size_t(round), uint8_t(10 + round));
    ASSERT_EQ(reader.GetChunk(&out, ("Added" + std::to_string(round)).c_str()), KV_OK);
    ASSERT_EQ(out.GetSize(), added.size());
    EXPECT_EQ(std::memcmp(out.GetData(), added.data(), added.size()), 0) << round;
    ASSERT_EQ(reader.GetChunk(&out, ("Streamed" + std::to_string(round)).c_str()), KV_OK);
    // 8 prefix bytes plus 9000 streamed bytes.
    ASSERT_EQ(out.GetSize(), 8 + 9000u);
    const auto* streamedData = static_cast<const uint8_t*>(out.GetData());
    EXPECT_EQ(std::memcmp(streamedData, added.data(), 8), 0) << round;
    EXPECT_EQ(std::memcmp(streamedData + 8, added.data(), 9000), 0) << round;
  }
  reader.Finalize();
}

TEST_F(ContainerWrite, ExistingFilesWithoutAMapAreNeverWrittenOver) {
  // A container with a signature and a chunk but no map or trailer.
  kvtest::ChunkFileBuilder mapless;
  mapless.Signature();
  mapless.Chunk("A!", "a");
  const std::vector<std::vector<uint8_t>> contents = {
      std::vector<uint8_t>(10000, 'x'),  // not a container at all
      mapless.bytes(),                   // a container whose map is missing
  };
  for (const auto& content : contents) {
    kvtest::WriteFileBytes(m_path, content);
    CKvFileChunker chunker;
    CKvStringA version("Ver3.0");
    // Continuing a file that is not a valid container is refused before anything is written.
    EXPECT_EQ(chunker.OpenFile(Wide(m_path).c_str(), false, true, &version), KV_ERR_INVALID_DATA);
    // After that refused open, writes fail with KV_ERR_INVALID_DATA, not KV_ERR_NOT_WRITABLE.
    EXPECT_EQ(chunker.WriteChunk(reinterpret_cast<const uint8_t*>("z"), 1, "Z!"),
              KV_ERR_INVALID_DATA);
    EXPECT_EQ(chunker.Finalize(), KV_OK);
    // Neither file changed by a single byte.
    EXPECT_TRUE(kvtest::ReadFileBytes(m_path) == content);
  }
  // An empty file has nothing to lose: it becomes a new container.
  kvtest::WriteFileBytes(m_path, {});
  // An empty file opened to continue becomes a new container that a reader then opens.
  CKvFileChunker chunker;
  CKvStringA version("Ver3.0");
  ASSERT_EQ(chunker.OpenFile(Wide(m_path).c_str(), false, true, &version), KV_OK);
  ASSERT_EQ(chunker.Finalize(), KV_OK);
  CKvFileChunker reader;
  EXPECT_EQ(reader.OpenFile(Wide(m_path).c_str(), true, false, nullptr), KV_OK);
  reader.Finalize();
  // The same chunker is opened again after Finalize. Continuing a file that does not exist fails
  // and does not create it.
  EXPECT_EQ(chunker.OpenFile(Wide(m_dir.file("missing.nd2")).c_str(), false, true, &version),
            KV_ERR_INVALID_DATA);
  EXPECT_FALSE(std::filesystem::exists(m_dir.file("missing.nd2")));
}

// Runs body in a child process whose files may not grow beyond limit bytes
// and returns the child's exit code.
template <class Body>
int WithFileSizeLimit(rlim_t limit, Body body) {
  // The child gets the limit; the parent only waits for its exit code.
  const pid_t pid = fork();
  if (pid == 0) {
    // With SIGXFSZ ignored, a write past the limit fails with an error code instead of killing the
    // child.
    signal(SIGXFSZ, SIG_IGN);
    rlimit r{limit, limit};
    // The limit applies to every file the child writes.
    setrlimit(RLIMIT_FSIZE, &r);
    // _exit ends the child without running exit handlers or flushing stdio buffers copied from the
    // parent.
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // -1 when the child did not exit normally, e.g. when a signal killed it.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ContainerWrite, FinalizeReportsAFailedMap) {
  // The chunks fit; the map does not. Finalize must say so.
  const int code = WithFileSizeLimit(3 * 4096, [&] {
    CKvFileChunker chunker;
    CKvStringA version("Ver3.0");
    // Each failing step returns its own code, so the expected 0 shows which step went wrong.
    if (chunker.OpenFile(Wide(m_path).c_str(), false, false, &version) != KV_OK) return 1;
    const uint8_t byte = 7;
    if (chunker.WriteChunk(&byte, 1, "A!") != KV_OK || chunker.WriteChunk(&byte, 1, "B!") != KV_OK)
      return 2;
    if (chunker.WriteChunk(&byte, 1, "C!") == KV_OK) return 3;  // beyond the limit
    return chunker.Finalize() == KV_ERR_INVALID_DATA ? 0 : 4;
  });
  EXPECT_EQ(code, 0);
}

TEST_F(ContainerWrite, MemoryBackingRoundTrips) {
  // The writer builds the container inside this array instead of a file.
  CKvByteArray memory(4096);
  CKvFileChunker writer;
  CKvStringA version("Ver3.0");
  ASSERT_EQ(writer.OpenMemory(&memory, false, false, &version), KV_OK);
  const std::vector<uint8_t> body = Pattern(5000, 4);
  // The 8-byte prefix is body's first 8 bytes and the body is all 5000 bytes of body.
  ASSERT_EQ(writer.WriteChunk(body.data(), 8, body.data(), 5000, "Mem!"), KV_OK);
  ASSERT_EQ(writer.Finalize(), KV_OK);
  // The finalized memory container also ends on a block boundary.
  EXPECT_EQ(memory.GetSize() % 4096, 0u);

  CKvFileChunker reader;
  ASSERT_EQ(reader.OpenMemory(&memory, true, false, &version), KV_OK);
  CKvByteArray out(4096);
  SKvChunkHeader cache{};
  // Offset 8 skips the prefix, so the 5000 bytes read must equal body from its start.
  ASSERT_EQ(reader.GetChunkPart(&cache, &out, 8, 5000, "Mem!"), KV_OK);
  EXPECT_EQ(std::memcmp(out.GetData(), body.data(), 5000), 0);
  reader.Finalize();
}

}  // namespace
