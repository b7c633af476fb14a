// Reading hand-built containers: signature, map, chunks, damage.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/result_codes.h"
#include "nd2/file_chunker.h"
#include "support/chunk_file_builder.h"
#include "support/test_paths.h"

namespace {

using kvtest::ChunkFileBuilder;
using kvtest::Wide;

// Copies exactly GetSize() bytes into a std::string, so zero bytes inside chunk data are kept and
// a failing comparison prints the text.
std::string Text(const CKvByteArray& a) {
  return std::string(static_cast<const char*>(a.GetData()), a.GetSize());
}

// Each test gets its own temporary directory and fixture path; TearDown finalizes m_chunker even
// when the test never opened it or stopped at a failed assertion.
class ContainerRead : public testing::Test {
 protected:
  // Opens the builder's bytes for reading from a file.
  int Open(ChunkFileBuilder& b, CKvStringA* version = nullptr) {
    // The file must hold the builder's bytes before OpenFile runs. The arguments true, false open
    // it for reading only; the write tests pass false to write. The version string, when not null,
    // receives the signature's text.
    b.WriteTo(m_path);
    return m_chunker.OpenFile(Wide(m_path).c_str(), true, false, version);
  }
  void TearDown() override { m_chunker.Finalize(); }

  kvtest::TempDir m_dir;
  // m_dir is declared before m_path, so the directory exists before file() builds the path from
  // it.
  std::string m_path = m_dir.file("fixture.nd2");
  CKvFileChunker m_chunker;
};

TEST_F(ContainerRead, ReadsChunksThroughTheMap) {
  ChunkFileBuilder b;
  b.Signature("Ver3.0");
  // Chunk returns the offset where the chunk's header starts; the map entries below are built from
  // these offsets.
  const uint64_t a = b.Chunk("ImageAttributesLV!", "attributes");
  b.AlignTo();
  const uint64_t e = b.Chunk("Empty!", "");
  // The last argument sets the name field's length: 40 bytes for this 25-byte name.
  // ChunkPartBounds shows this as uiNameLength. The reader must skip the whole field to reach the
  // data.
  const uint64_t c = b.Chunk("CustomData|AcqTimesCache!", std::string(5000, 't'), 40);
  b.Map({{"ImageAttributesLV!", a}, {"Empty!", e}, {"CustomData|AcqTimesCache!", c}});
  CKvStringA version;
  // With a valid signature and map the open succeeds and version takes the signature's text.
  ASSERT_EQ(Open(b, &version), KV_OK);
  EXPECT_STREQ(version.GetString(), "Ver3.0");
  EXPECT_FALSE(m_chunker.IsMapMissing());

  // The 5000-byte chunk is read into this same array, so GetChunk has to grow it past its initial
  // 1024.
  CKvByteArray out(1024);
  ASSERT_EQ(m_chunker.GetChunk(&out, "ImageAttributesLV!"), KV_OK);
  EXPECT_EQ(Text(out), "attributes");
  ASSERT_EQ(m_chunker.GetChunk(&out, "ImageAttributesLV"), KV_OK);  // '!' added
  EXPECT_EQ(Text(out), "attributes");
  // The lookup without '!' also works for a name that holds a '|' and a name field padded to 40
  // bytes.
  ASSERT_EQ(m_chunker.GetChunk(&out, "CustomData|AcqTimesCache"), KV_OK);
  EXPECT_EQ(Text(out), std::string(5000, 't'));
  // A chunk without data is an empty chunk, not an error.
  ASSERT_EQ(m_chunker.GetChunk(&out, "Empty!"), KV_OK);
  EXPECT_EQ(out.GetSize(), 0u);
  // A name the map does not list gives KV_ERR_NOT_PRESENT. Damaged data gives KV_ERR_INVALID_DATA
  // instead.
  EXPECT_EQ(m_chunker.GetChunk(&out, "Missing!"), KV_ERR_NOT_PRESENT);
  // HasChunk, unlike GetChunk, does not append '!': "Empty" is not found.
  EXPECT_TRUE(m_chunker.HasChunk("Empty!"));
  EXPECT_FALSE(m_chunker.HasChunk("Empty"));
}

// Every case damages a valid signature in one place. That alone must make the open fail with
// KV_ERR_INVALID_DATA.
TEST_F(ContainerRead, RefusesBadSignatures) {
  struct Case {
    const char* what;
    size_t at;  // byte to change, or the length to cut to
    bool cut;
  };
  // The offsets follow the signature header: the magic at 0, the name length at 4, the 8-byte data
  // length at 8 and the 32-byte name at 16..47. Each flip changes only the lowest bit of one byte,
  // so a single wrong bit must be caught. The first case cuts the file to 111 bytes instead.
  const Case cases[] = {{"short file", 111, true},   {"magic", 0, false},
                        {"name length", 4, false},   {"data length", 8, false},
                        {"name's first", 16, false}, {"name's last", 47, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChunkFileBuilder b;
    b.Signature();
    // The map is empty, so the signature damage is the only fault in the file.
    b.Map({});
    if (c.cut)
      b.bytes().resize(c.at);
    else
      b.bytes()[c.at] ^= 0x01;
    // A new chunker for each case keeps one failed open from affecting the next.
    CKvFileChunker chunker;
    b.WriteTo(m_path);
    EXPECT_EQ(chunker.OpenFile(Wide(m_path).c_str(), true, false, nullptr), KV_ERR_INVALID_DATA);
    // A bad signature is not reported as a missing map. Compare
    // MissingMapGivesNotPresentWithVersion, where IsMapMissing turns true.
    EXPECT_FALSE(chunker.IsMapMissing());
    chunker.Finalize();
  }
  // A file that does not exist gives the same KV_ERR_INVALID_DATA as a damaged one.
  EXPECT_EQ(m_chunker.OpenFile(Wide(m_dir.file("none.nd2")).c_str(), true, false, nullptr),
            KV_ERR_INVALID_DATA);
}

TEST_F(ContainerRead, VersionText) {
  ChunkFileBuilder b;
  // A 64-character version text must come back whole, with no truncation.
  b.Signature(std::string(64, 'V'));
  b.Map({});
  CKvStringA version;
  ASSERT_EQ(Open(b, &version), KV_OK);
  EXPECT_EQ(std::string(version.GetString()), std::string(64, 'V'));
}

TEST_F(ContainerRead, MissingMapGivesNotPresentWithVersion) {
  ChunkFileBuilder b;
  b.Signature("Ver2.0");
  // The chunk is followed by 100 zero bytes with neither a map nor a trailer.
  b.Chunk("A!", "a");
  b.Zeros(100);
  CKvStringA version;
  // The signature is still read: the open reports KV_ERR_NOT_PRESENT, sets IsMapMissing and fills
  // version.
  EXPECT_EQ(Open(b, &version), KV_ERR_NOT_PRESENT);
  EXPECT_TRUE(m_chunker.IsMapMissing());
  EXPECT_STREQ(version.GetString(), "Ver2.0");
}

TEST_F(ContainerRead, UnreadableMaps) {
  struct Case {
    const char* what;
    std::string mapData;
  };
  // One well-formed map entry: the name through its '!', then 16 bytes (an 8-byte offset and 8
  // more bytes), all zero here.
  const std::string entry = std::string("A!") + std::string(16, '\0');
  // The cases are: a second entry one byte short of its 16; 600 name bytes with no '!'; a 513-byte
  // name (512 is the most, see MapEdgeCases); and a zero byte inside a name.
  const Case cases[] = {
      {"entry cut short", entry + "B!" + std::string(15, '\0')},
      {"name without '!'", std::string(600, 'n') + entry},
      {"name over 511 bytes", std::string(512, 'n') + "!" + std::string(16, '\0')},
      {"zero byte in a name", std::string("A\0B!", 4) + std::string(16, '\0') + entry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChunkFileBuilder b;
    b.Signature();
    // RawMap stores the given bytes as the map chunk's data without checking them, and Trailer
    // points the file's end at that map. The reader therefore finds the map and meets the damage
    // inside it.
    const uint64_t map = b.RawMap(c.mapData);
    b.Trailer(map);
    CKvFileChunker chunker;
    b.WriteTo(m_path);
    // Every unreadable map is treated as a missing map, not as bad data.
    EXPECT_EQ(chunker.OpenFile(Wide(m_path).c_str(), true, false, nullptr), KV_ERR_NOT_PRESENT);
    EXPECT_TRUE(chunker.IsMapMissing());
    CKvStringA first;
    // Nothing is kept from a map that failed part way. The first case has a valid "A!" entry
    // before the short one, yet the walk finds no name.
    EXPECT_EQ(chunker.GetNextChunkName(&first, nullptr), KV_ERR_NOT_PRESENT);
    chunker.Finalize();
  }
}

TEST_F(ContainerRead, MapEdgeCases) {
  ChunkFileBuilder b;
  b.Signature();
  const uint64_t first = b.Chunk("Dup!", "first");
  const uint64_t second = b.Chunk("Dup!", "second");
  // 511 letters plus '!' make a 512-byte name, the longest the reader accepts. One more byte is
  // refused in UnreadableMaps.
  const std::string longName = std::string(511, 'L') + "!";
  const uint64_t longChunk = b.Chunk(longName, "long");
  std::string data;
  // Appends one map entry: the name, the offset as 8 little-endian bytes, then 8 zero bytes.
  auto put = [&](const std::string& name, uint64_t offset) {
    data += name;
    // The char conversion keeps only the low byte of each shift, so byte i holds bits 8i..8i+7 of
    // the offset.
    for (int i = 0; i < 8; ++i) data += char(offset >> (8 * i));
    data += std::string(8, '\0');
  };
  put("Dup!", first);
  put("Dup!", second);
  put(longName, longChunk);
  // The list stops after an entry, without the trailer text.
  const uint64_t map = b.RawMap(data);
  b.Trailer(map);
  ASSERT_EQ(Open(b), KV_OK);
  CKvByteArray out(1024);
  // "Dup!" is listed twice, and the earlier entry wins: the data is "first", not "second".
  ASSERT_EQ(m_chunker.GetChunk(&out, "Dup!"), KV_OK);
  EXPECT_EQ(Text(out), "first");
  ASSERT_EQ(m_chunker.GetChunk(&out, longName.c_str()), KV_OK);
  EXPECT_EQ(Text(out), "long");
}

TEST_F(ContainerRead, NamesInByteOrder) {
  ChunkFileBuilder b;
  b.Signature();
  // The names mix uppercase, lowercase, '|' and a name whose first byte is 0xC3. This checks how
  // bytes above 0x7F sort.
  const char* names[] = {"ImageAttributesLV!", "\xC3\x89tude!", "CustomData|AcqTimesCache!", "a!",
                         "Zeta!"};
  std::vector<std::pair<std::string, uint64_t>> entries;
  for (const char* n : names) entries.emplace_back(n, b.Chunk(n, "x"));
  b.Map(entries);
  ASSERT_EQ(Open(b), KV_OK);
  std::vector<std::string> walked;
  CKvStringA name;
  // An empty name starts the walk at the first name. Each later call passes the name just returned
  // and gets the next one, until the result is no longer KV_OK.
  for (int rc = m_chunker.GetNextChunkName(&name, ""); rc == KV_OK;) {
    walked.emplace_back(name.GetString());
    // The name is copied out first because the next call writes its result into the same name
    // object.
    const std::string after = walked.back();
    rc = m_chunker.GetNextChunkName(&name, after.c_str());
  }
  // Bytes compare as unsigned values: 'C' (0x43) < 'I' (0x49) < 'Z' (0x5A) < 'a' (0x61) < 0xC3.
  // The order of insertion plays no part.
  const std::vector<std::string> expected = {"CustomData|AcqTimesCache!", "ImageAttributesLV!",
                                             "Zeta!", "a!", "\xC3\x89tude!"};
  EXPECT_EQ(walked, expected);
  // "Zeta" is not listed, so the walk does not move on to the greater "Zeta!".
  EXPECT_EQ(m_chunker.GetNextChunkName(&name, "Zeta"), KV_ERR_NOT_PRESENT);  // no '!' added here
}

TEST_F(ContainerRead, ResynchronisesPastDamage) {
  ChunkFileBuilder b;
  b.Signature();
  // A little-endian kMagic starts with DA CE BE 0A. The garbage ends with only the first three of
  // these, so a scan must not match a partial magic.
  b.Bytes("garbage bytes before the header \xDA\xCE\xBE");  // an incomplete magic first
  // The map records this chunk 40 bytes too early, inside the garbage. The reader must scan
  // forward from the recorded offset to the real header.
  const uint64_t real = b.Chunk("Moved!", "found it");
  // A chunk whose header straddles a block boundary after a long gap.
  b.Zeros(4096 * 2 - 2 - b.size() % 4096);
  // The magic of this header is split across the block boundary.
  const uint64_t straddling = b.Chunk("Straddle!", "across");
  // "Straddle!" is recorded at the block boundary one whole block before its header, so the scan
  // crosses 4094 zero bytes. "Nowhere!" points 10 bytes into the Straddle chunk, past its start.
  b.Map(
      {{"Moved!", real - 40}, {"Straddle!", straddling + 2 - 4096}, {"Nowhere!", straddling + 10}});
  ASSERT_EQ(Open(b), KV_OK);
  CKvByteArray out(1024);
  ASSERT_EQ(m_chunker.GetChunk(&out, "Moved!"), KV_OK);
  EXPECT_EQ(Text(out), "found it");
  ASSERT_EQ(m_chunker.GetChunk(&out, "Straddle!"), KV_OK);
  EXPECT_EQ(Text(out), "across");
  // From inside the last chunk the search meets the map chunk: another
  // chunk's data is never returned under the name asked for.
  EXPECT_EQ(m_chunker.GetChunk(&out, "Nowhere!"), KV_ERR_INVALID_DATA);
  // GetChunkPart refuses "Nowhere!" just as GetChunk does. Its search from inside the last chunk
  // reaches the map chunk, whose name does not match.
  SKvChunkHeader nowhere{};
  EXPECT_EQ(m_chunker.GetChunkPart(&nowhere, &out, 0, 1, "Nowhere!"), KV_ERR_INVALID_DATA);

  // Parts of a resynchronised chunk come from where it really is.
  SKvChunkHeader cache{};
  // The part is taken from where the chunk really is: bytes 2..4 of "found it" are "und".
  ASSERT_EQ(m_chunker.GetChunkPart(&cache, &out, 2, 3, "Moved!"), KV_OK);
  EXPECT_EQ(Text(out), "und");
  // The same header cache is used again for a second part: bytes 6..7 are "it".
  ASSERT_EQ(m_chunker.GetChunkPart(&cache, &out, 6, 2, "Moved!"), KV_OK);
  EXPECT_EQ(Text(out), "it");
}

TEST_F(ContainerRead, LengthsBeyondTheFileAreRefused) {
  ChunkFileBuilder b;
  b.Signature();
  // The header claims 2^62 data bytes after a 4-byte name, far more than the file holds.
  const uint64_t hugeData = b.Header(ChunkFileBuilder::kMagic, 4, uint64_t(1) << 62);
  b.Bytes("Big!");
  b.AlignTo();
  // Here the name length 0xFFFFFFF0 is the impossible field, with only 4 data bytes.
  const uint64_t hugeName = b.Header(ChunkFileBuilder::kMagic, 0xFFFFFFF0u, 4);
  b.AlignTo();
  // "Far!" points 2^40 bytes in, past the end of the file. "Negative!" holds the largest 64-bit
  // offset, which would be -1 as a signed number.
  b.Map({{"Big!", hugeData},
         {"Name!", hugeName},
         {"Far!", uint64_t(1) << 40},
         {"Negative!", ~uint64_t(0)}});
  ASSERT_EQ(Open(b), KV_OK);
  CKvByteArray out(1024);
  for (const char* name : {"Big!", "Name!", "Far!", "Negative!"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(m_chunker.GetChunk(&out, name), KV_ERR_INVALID_DATA);
    SKvChunkHeader cache{};
    EXPECT_EQ(m_chunker.GetChunkPart(&cache, &out, 0, 1, name), KV_ERR_INVALID_DATA);
  }
  // None of the bogus lengths made the reader allocate memory to match: the array stayed under 1
  // MiB.
  EXPECT_LT(out.GetAllocatedSize(), 1u << 20);
}

TEST_F(ContainerRead, ChunkPartBounds) {
  ChunkFileBuilder b;
  b.Signature();
  // The name field is 4000 bytes long, so the 10 data bytes begin deep into the first block.
  const uint64_t at = b.Chunk("ImageDataSeq|0!", "0123456789", 4000);
  b.Map({{"ImageDataSeq|0!", at}});
  ASSERT_EQ(Open(b), KV_OK);
  CKvByteArray out(1024);
  SKvChunkHeader cache{};
  // The part read also fills cache with the chunk's header, whose fields are checked just below.
  ASSERT_EQ(m_chunker.GetChunkPart(&cache, &out, 6, 4, "ImageDataSeq|0"), KV_OK);
  EXPECT_EQ(Text(out), "6789");
  EXPECT_EQ(cache.uiNameLength, 4000u);
  EXPECT_EQ(cache.uiDataLength, 10u);
  // The end of the requested range, 6 + 5 = 11, passes the 10 data bytes, so the request is
  // refused.
  EXPECT_EQ(m_chunker.GetChunkPart(&cache, &out, 6, 5, "ImageDataSeq|0"), KV_ERR_INVALID_DATA);
  // An offset past the end is refused even when the length is zero.
  EXPECT_EQ(m_chunker.GetChunkPart(&cache, &out, 11, 0, "ImageDataSeq|0"), KV_ERR_INVALID_DATA);
  // Offset 10 with length 0 lies exactly at the end of the data: it is accepted and gives an empty
  // part.
  ASSERT_EQ(m_chunker.GetChunkPart(&cache, &out, 10, 0, "ImageDataSeq|0"), KV_OK);
  EXPECT_EQ(out.GetSize(), 0u);
  // offset + length would wrap around in 64 bits.
  EXPECT_EQ(m_chunker.GetChunkPart(&cache, &out, ~uint64_t(0) - 1, 4, "ImageDataSeq|0"),
            KV_ERR_INVALID_DATA);
  // An unlisted name gives KV_ERR_NOT_PRESENT here too, not KV_ERR_INVALID_DATA.
  EXPECT_EQ(m_chunker.GetChunkPart(&cache, &out, 0, 1, "ImageDataSeq|1"), KV_ERR_NOT_PRESENT);

  // A cache that does not belong to the chunk cannot make a large block.
  SKvChunkHeader wrong{ChunkFileBuilder::kMagic, 0, uint64_t(1) << 40};
  CKvByteArray fresh(1024);
  EXPECT_EQ(m_chunker.GetChunkPart(&wrong, &fresh, 0, 0xFFFFFFFFu, "ImageDataSeq|0"),
            KV_ERR_INVALID_DATA);
  // The refusal comes before any memory is reserved: fresh never allocates at all.
  EXPECT_EQ(fresh.GetAllocatedSize(), 0u);
}

TEST_F(ContainerRead, MemoryBackingReadsTheSameBytes) {
  ChunkFileBuilder b;
  b.Signature("Ver2.1");
  const uint64_t at = b.Chunk("M!", "memory");
  b.Map({{"M!", at}});
  // The builder's bytes are copied into an in-memory array, which is read through OpenMemory
  // instead of a file.
  CKvByteArray memory(b.bytes().data(), b.size(), 4096);
  CKvFileChunker chunker;
  CKvStringA version;
  ASSERT_EQ(chunker.OpenMemory(&memory, true, false, &version), KV_OK);
  EXPECT_STREQ(version.GetString(), "Ver2.1");
  CKvByteArray out(1024);
  // The '!' is added for memory-backed containers too.
  ASSERT_EQ(chunker.GetChunk(&out, "M"), KV_OK);
  EXPECT_EQ(Text(out), "memory");
  // A null array gives KV_ERR_INVALID_DATA. A null path in OpenFile gives KV_ERR_ARGUMENT instead
  // (OverlongPathIsRefused).
  EXPECT_EQ(chunker.OpenMemory(nullptr, true, false, nullptr), KV_ERR_INVALID_DATA);
  // Finalize still succeeds after that refused second open.
  EXPECT_EQ(chunker.Finalize(), KV_OK);
}

TEST_F(ContainerRead, CopiesShareTheStream) {
  ChunkFileBuilder b;
  b.Signature();
  const uint64_t at = b.Chunk("C!", "copy");
  b.Map({{"C!", at}});
  ASSERT_EQ(Open(b), KV_OK);
  CKvByteArray out(1024);
  {
    // The copy reads through the stream opened by m_chunker.
    auto* copy = new CKvFileChunker(m_chunker);
    ASSERT_EQ(copy->GetChunk(&out, "C!"), KV_OK);
    delete copy;  // without Finalize: the stream lives on in the original
  }
  ASSERT_EQ(m_chunker.GetChunk(&out, "C!"), KV_OK);
  EXPECT_EQ(Text(out), "copy");
  CKvFileChunker other;
  // CopyChunkMap gives an unopened chunker the map, so HasChunk answers without a file.
  EXPECT_EQ(other.CopyChunkMap(&m_chunker), KV_OK);
  EXPECT_TRUE(other.HasChunk("C!"));
  // A null source is refused with KV_ERR_ARGUMENT.
  EXPECT_EQ(other.CopyChunkMap(nullptr), KV_ERR_ARGUMENT);
}

TEST_F(ContainerRead, OverlongPathIsRefused) {
  // The file name alone is 5000 characters, inside an existing directory.
  const std::wstring path = Wide(m_dir.path()) + L"/" + std::wstring(5000, L'p');
  // Both the overlong path and the null path give KV_ERR_ARGUMENT. A path that is simply missing
  // gives KV_ERR_INVALID_DATA in the read tests.
  EXPECT_EQ(m_chunker.OpenFile(path.c_str(), false, false, nullptr), KV_ERR_ARGUMENT);
  EXPECT_EQ(m_chunker.OpenFile(nullptr, true, false, nullptr), KV_ERR_ARGUMENT);
}

}  // namespace
