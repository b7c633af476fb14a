// What the ND2 writers put into the container: attributes, time prefixes,
// the acquisition-times chunk, compression levels, metadata records, and
// what they report.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/lite_variant_reader.h"
#include "base/result_codes.h"
#include "base/serializer_xml.h"
#include "base/variant.h"
#include "metadata/experiment.h"
#include "metadata/library_startup.h"
#include "metadata/picture_metadata.h"
#include "nd2/file_chunker.h"
#include "nd2/image_file.h"
#include "nd2/nd2_acq_times.h"
#include "nd2/nd2_attributes.h"
#include "nd2/nd2_chunk_names.h"
#include "nd2/nd2_output_file_v02.h"
#include "nd2/nd2_plane_chunk.h"
#include "nd2/nd2_xml_chunk.h"
#include "support/chunk_file_builder.h"
#include "support/nd2_fixture.h"
#include "support/test_paths.h"

namespace {

using namespace kv::detail;

// The chunks of a finished file, read with the container alone.
class StoredFile {
 public:
  // Opens the file for reading with the container alone, the first true argument. m_ok records
  // whether the open succeeded.
  explicit StoredFile(const std::string& path) {
    m_ok = m_chunker.OpenFile(kvtest::Wide(path).c_str(), true, false, nullptr) == KV_OK;
  }
  // Finalize runs in the destructor, so a test can drop the object and reopen the same path.
  ~StoredFile() { m_chunker.Finalize(); }
  bool ok() const { return m_ok; }
  bool Has(const std::string& name) const { return m_chunker.HasChunk(name.c_str()); }
  // Returns the chunk's bytes, or an empty vector when GetChunk fails, so a missing chunk and an
  // empty one look alike.
  std::vector<uint8_t> Chunk(const std::string& name) {
    CKvByteArray data(4096);
    if (m_chunker.GetChunk(&data, name.c_str()) != KV_OK) return {};
    const auto* bytes = static_cast<const uint8_t*>(data.GetData());
    return std::vector<uint8_t>(bytes, bytes + data.GetSize());
  }
  // A plane chunk starts with its time in 8 bytes. A missing or shorter chunk gives -99.0, a value
  // no test sets, so it fails any comparison with a real time.
  double Prefix(uint32_t seq) {
    const std::vector<uint8_t> data = Chunk(ImageDataSeqChunkName(seq));
    return data.size() >= 8 ? DecodePlaneTime(data.data()) : -99.0;
  }
  // A missing times chunk gives an empty range, which is decoded with size 0.
  std::vector<double> Times() {
    const std::vector<uint8_t> data = Chunk("CustomData|AcqTimesCache!");
    return DecodeAcqTimes(data.data(), data.size());
  }
  // The attributes of either version's chunk.
  SKvImageAttributes Attributes(int version) {
    SKvImageAttributes a{};
    if (version == 3) {
      CKvLiteVariantR reader;
      if (m_chunker.GetChunk(&reader, kImageAttributesLiteChunk) == KV_OK)
        AttributesFromLite(&reader, &a);
    } else {
      CKvByteArray data(1024);
      CKvSerializerXMLString serializer;
      CKvVariant tree;
      tree.EnableTypeChange(true);
      if (m_chunker.GetChunk(&data, kImageAttributesChunk) == KV_OK &&
          DecodeXmlChunk(&serializer, data, &tree) == KV_OK)
        AttributesFromVariant(tree, &a);
    }
    return a;
  }

 private:
  CKvFileChunker m_chunker;
  bool m_ok = false;
};

// Each test runs once per container version, 2 and 3, from the instantiation at the end.
class Nd2Writer : public ::testing::TestWithParam<int> {
 protected:
  // Every test uses a 6 by 4 single-component plane unless it changes m_layout before calling
  // NewWriter.
  void SetUp() override {
    InitLibraryAndRecordTemplates();
    m_layout.width = 6;
    m_layout.height = 4;
    m_layout.components = 1;
  }
  int version() const { return GetParam(); }
  std::string path() const { return m_dir.file("written.nd2"); }
  const char* attributesChunk() const {
    return version() == 3 ? kImageAttributesLiteChunk : kImageAttributesChunk;
  }
  // The attributes are kept in m_attributes so Flush builds planes that match them and tests can
  // edit and resend them. frames becomes the declared sequence count, as
  // AttributesChunkOnlyWithACountOrAPlane shows with 4.
  kvtest::WriterPtr NewWriter(uint32_t frames = 0) {
    kvtest::WriterPtr writer = kvtest::OpenNd2Writer(path(), version());
    m_attributes = kvtest::Nd2Attributes(m_layout, frames);
    EXPECT_EQ(writer->SetImageAttributes(&m_attributes), KV_OK);
    return writer;
  }
  int Flush(IKvOutputImageFile* writer, uint32_t seq) {
    // Builds the plane for seq from the current attributes and stores it.
    return writer->FlushData(seq, kvtest::Nd2Plane(m_attributes, seq).data());
  }
  // Sends metadata that carries only a time. force is passed on; 1 makes the writer store the full
  // record, as ForcedRecordsAreWrittenInFull checks.
  int SetTime(IKvOutputImageFile* writer, uint32_t seq, double time, intptr_t force = 0) {
    SKvPictureMetadata md;
    md.dTimeMSec = time;
    return writer->SetPictureMetadata(seq, &md, force);
  }

  kvtest::TempDir m_dir;
  kvtest::Nd2Layout m_layout;
  SKvImageAttributes m_attributes{};
};

TEST_P(Nd2Writer, PlanesWithoutTimesAndTheFinalCount) {
  {
    // The writer's scope ends before StoredFile opens the path, so releasing the writer completes
    // the file.
    kvtest::WriterPtr writer = NewWriter();
    for (uint32_t seq = 0; seq < 3; ++seq) ASSERT_EQ(Flush(writer.get(), seq), KV_OK);
  }
  StoredFile file(path());
  ASSERT_TRUE(file.ok());
  const SKvImageAttributes a = file.Attributes(version());
  // With no declared count, the stored count comes from the planes: indices 0 to 2 give 3.
  EXPECT_EQ(a.uiSequenceCount, 3u);
  EXPECT_EQ(a.uiTileWidth, 6u);
  EXPECT_EQ(a.uiTileHeight, 4u);
  // Planes flushed without a time get the prefix 0.0.
  for (uint32_t seq = 0; seq < 3; ++seq) EXPECT_EQ(file.Prefix(seq), 0.0);
  // No time was ever set: no times chunk.
  EXPECT_FALSE(file.Has("CustomData|AcqTimesCache!"));
}

TEST_P(Nd2Writer, TimesOfStoredPlanesOnly) {
  {
    kvtest::WriterPtr writer = NewWriter();
    ASSERT_EQ(SetTime(writer.get(), 0, 10.0), KV_OK);
    ASSERT_EQ(SetTime(writer.get(), 1, 20.0), KV_OK);
    // Seq 4 gets a time but never a plane, so its entry in the times chunk is -1.0.
    ASSERT_EQ(SetTime(writer.get(), 4, 50.0), KV_OK);  // never stored: -1.0
    for (uint32_t seq = 0; seq < 3; ++seq) ASSERT_EQ(Flush(writer.get(), seq), KV_OK);
    // Outside the time store: stored with the prefix 0.0, no time recorded.
    ASSERT_EQ(Flush(writer.get(), 10000001), KV_OK);
  }
  StoredFile file(path());
  EXPECT_EQ(file.Prefix(0), 10.0);
  EXPECT_EQ(file.Prefix(1), 20.0);
  EXPECT_EQ(file.Prefix(2), 0.0);
  EXPECT_EQ(file.Prefix(10000001), 0.0);
  // The list runs to the highest index with a time, 4. Seqs 0 and 1 have a time and a plane, 2 has
  // a plane without a time, 3 has nothing and 4 has a time without a plane, so all but the first
  // two read -1.0. The plane at 10000001 adds no entry.
  EXPECT_EQ(file.Times(), (std::vector<double>{10.0, 20.0, -1.0, -1.0, -1.0}));
  // Version 3 names its metadata chunks with an extra "LV".
  const std::string lite = version() == 3 ? "LV" : "";
  EXPECT_TRUE(file.Has("ImageMetadataSeq" + lite + "|0!"));
  EXPECT_TRUE(file.Has("ImageCalibration|0!"));
  // Seq 1 has a time and a plane but no metadata or calibration chunk of its own; only seq 0's are
  // stored here.
  EXPECT_FALSE(file.Has("ImageMetadataSeq" + lite + "|1!"));
  EXPECT_FALSE(file.Has("ImageCalibration|1!"));
  // The count is the highest flushed index plus one: 10000001 + 1.
  EXPECT_EQ(file.Attributes(version()).uiSequenceCount, 10000002u);
}

TEST_P(Nd2Writer, TheLastSequenceIndexDoesNotWrapTheCount) {
  {
    kvtest::WriterPtr writer = NewWriter();
    // UINT32_MAX + 1 would wrap to 0 in 32 bits, so the count stops at UINT32_MAX instead.
    ASSERT_EQ(Flush(writer.get(), UINT32_MAX), KV_OK);
  }
  EXPECT_EQ(StoredFile(path()).Attributes(version()).uiSequenceCount, UINT32_MAX);
}

TEST_P(Nd2Writer, ForcedRecordsAreWrittenInFull) {
  {
    kvtest::WriterPtr writer = NewWriter();
    ASSERT_EQ(SetTime(writer.get(), 0, 1.0), KV_OK);
    // Seq 5 never gets a plane, yet force 1 makes its metadata record stored anyway.
    ASSERT_EQ(SetTime(writer.get(), 5, 2.0, 1), KV_OK);
    ASSERT_EQ(Flush(writer.get(), 0), KV_OK);
  }
  StoredFile file(path());
  EXPECT_TRUE(file.Has(ImageMetadataSeqChunkName(5, version() == 3)));
}

TEST_P(Nd2Writer, CompressionLevels) {
  // The zlib header's FLEVEL: 0 for level 1, 2 for level 6, 3 for level 9.
  const struct {
    double param;
    int flevel;
  } cases[] = {{0.5, 2}, {-3.0, 2}, {0.0, 2}, {12.0, 3}, {1.0, 0}, {9.9, 3}};
  for (const auto& c : cases) {
    {
      kvtest::WriterPtr writer = NewWriter();
      // The changed compression parameter is sent again before the first plane so that it applies
      // to it.
      m_attributes.dCompressionParam = c.param;
      ASSERT_EQ(writer->SetImageAttributes(&m_attributes), KV_OK);
      ASSERT_EQ(Flush(writer.get(), 0), KV_OK);
    }
    StoredFile file(path());
    const std::vector<uint8_t> chunk = file.Chunk(ImageDataSeqChunkName(0));
    ASSERT_GT(chunk.size(), 10u);
    // The chunk's first 8 bytes are the time prefix, so bytes 8 and 9 are the zlib header. The top
    // two bits of byte 9 are FLEVEL.
    EXPECT_EQ(chunk[9] >> 6, c.flevel) << c.param;
  }
}

TEST_P(Nd2Writer, IncompressiblePlanesAreStillStoredCompressed) {
  m_layout.width = 64;
  m_layout.height = 64;
  // 64 by 64 samples of 2 bytes filled with random bytes that deflate cannot shrink.
  std::vector<uint8_t> noise(64 * 64 * 2);
  // A fixed seed keeps the noise the same on every run.
  std::mt19937 random(7);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  {
    kvtest::WriterPtr writer = NewWriter();
    ASSERT_EQ(writer->FlushData(0, noise.data()), KV_OK);
  }
  kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path());
  ASSERT_TRUE(reader);
  std::vector<uint8_t> out(noise.size());
  ASSERT_EQ(reader->GetImage(0, out.data()), KV_OK);
  // The plane must read back exactly, however little compression gained.
  EXPECT_EQ(out, noise);
}

TEST_P(Nd2Writer, CallersTimesBlockStandsUntilATimeChanges) {
  const double mine[] = {7.0, 8.0};
  {
    kvtest::WriterPtr writer = NewWriter();
    ASSERT_EQ(SetTime(writer.get(), 0, 10.0), KV_OK);
    ASSERT_EQ(Flush(writer.get(), 0), KV_OK);
    // The caller's own AcqTimesCache data takes the place of the times the writer collected.
    ASSERT_EQ(writer->SetCustomData(L"AcqTimesCache", mine, sizeof mine), KV_OK);
  }
  // No time is set after it, so the caller's two values are what is stored.
  EXPECT_EQ(StoredFile(path()).Times(), (std::vector<double>{7.0, 8.0}));
  {
    kvtest::WriterPtr writer = NewWriter();
    ASSERT_EQ(SetTime(writer.get(), 0, 10.0), KV_OK);
    ASSERT_EQ(Flush(writer.get(), 0), KV_OK);
    ASSERT_EQ(writer->SetCustomData(L"AcqTimesCache", mine, sizeof mine), KV_OK);
    // A time set after the caller's block makes the writer store its own list again. That list is
    // 10.0 for seq 0 and -1.0 for seq 1, which has a time but no plane.
    ASSERT_EQ(SetTime(writer.get(), 1, 30.0), KV_OK);
  }
  EXPECT_EQ(StoredFile(path()).Times(), (std::vector<double>{10.0, -1.0}));
}

TEST_P(Nd2Writer, IncompleteAttributesAreReportedAfterTheFileIsComplete) {
  kvtest::WriterPtr writer = NewWriter();
  ASSERT_EQ(Flush(writer.get(), 0), KV_OK);
  // 0 significant bits is accepted by SetImageAttributes here but leaves the attributes
  // incomplete. Only Finalize reports it.
  m_attributes.uiBpcSignificant = 0;
  ASSERT_EQ(writer->SetImageAttributes(&m_attributes), KV_OK);
  // The first Finalize reports the problem yet completes the file, as the checks below show. A
  // second call returns KV_OK.
  EXPECT_EQ(writer->Finalize(), KV_ERR_INVALID_DATA);
  EXPECT_EQ(writer->Finalize(), KV_OK);
  StoredFile file(path());
  EXPECT_TRUE(file.ok());
  EXPECT_TRUE(file.Has(ImageDataSeqChunkName(0)));
}

TEST_P(Nd2Writer, AttributesChunkOnlyWithACountOrAPlane) {
  { kvtest::WriterPtr writer = NewWriter(); }
  EXPECT_FALSE(StoredFile(path()).Has(attributesChunk()));
  { kvtest::WriterPtr writer = NewWriter(4); }
  StoredFile file(path());
  ASSERT_TRUE(file.Has(attributesChunk()));
  EXPECT_EQ(file.Attributes(version()).uiSequenceCount, 4u);
}

// A new file that took no plane and counts none opens for no reader: its
// writer takes it away again, finalized or released, a plane the file
// could not take (its size limit) making no difference; and so does a
// discard (which leaves the path as it was before the writer), planes or
// none.
TEST_P(Nd2Writer, ANewFileThatOpensForNoReaderGoes) {
  // The four ways a writer can end. In the first three no plane is stored, and in every case the
  // path must be gone once the writer is released.
  enum class End { Finalized, Released, PlaneRefused, DiscardedWithAPlane };
  for (const End end :
       {End::Finalized, End::Released, End::PlaneRefused, End::DiscardedWithAPlane}) {
    SCOPED_TRACE(static_cast<int>(end));
    kvtest::WriterPtr writer = NewWriter();
    // A custom-data item alone does not make the file readable.
    ASSERT_EQ(writer->SetCustomData(L"Item", "x", 1), KV_OK);
    if (end == End::PlaneRefused) {
      struct rlimit old {};
      ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
      // SIGXFSZ is ignored so that a write past the limit fails with an error instead of ending
      // the process.
      const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
      struct rlimit limited = old;
      // The limit is the current file size, so the plane's write cannot fit.
      limited.rlim_cur = std::filesystem::file_size(path());
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
      const int flushed = Flush(writer.get(), 0);
      // The old limit and handler are restored right after the flush, before anything else writes.
      setrlimit(RLIMIT_FSIZE, &old);
      signal(SIGXFSZ, oldHandler);
      EXPECT_NE(flushed, KV_OK);
    }
    if (end == End::Finalized || end == End::PlaneRefused) {
      // With no stored plane and no count, Finalize reports KV_ERR_INVALID_DATA. Whether the file
      // is gone is checked once the writer is released.
      EXPECT_EQ(writer->Finalize(), KV_ERR_INVALID_DATA);
    }
    if (end == End::DiscardedWithAPlane) {
      ASSERT_EQ(Flush(writer.get(), 0), KV_OK);
      // Discard takes the file away even though a plane was stored.
      EXPECT_EQ(dynamic_cast<IKvDiscardableOutput*>(writer.get())->Discard(), KV_OK);
    }
    // Releasing the writer is the last step, and the path must not exist afterwards.
    writer.reset();
    EXPECT_FALSE(std::filesystem::exists(path()));
  }
}

TEST_P(Nd2Writer, RefusedAttributes) {
  kvtest::WriterPtr writer = NewWriter();
  SKvImageAttributes oneBit = m_attributes;
  // One significant bit is refused as invalid data.
  oneBit.uiBpcSignificant = 1;
  EXPECT_EQ(writer->SetImageAttributes(&oneBit), KV_ERR_INVALID_DATA);
  // Row bytes that cannot hold a row would make planes read past the
  // caller's buffer.
  SKvImageAttributes narrow = m_attributes;
  // Six single-component samples take 12 row bytes here, so 11 cannot hold a row.
  narrow.uiWidthBytes = 11;
  EXPECT_EQ(writer->SetImageAttributes(&narrow), KV_ERR_ARGUMENT);
  ASSERT_EQ(Flush(writer.get(), 0), KV_OK);
  ASSERT_EQ(writer->Finalize(), KV_OK);
  // Both refusals leave the attributes from NewWriter in force, so 12 is stored.
  EXPECT_EQ(StoredFile(path()).Attributes(version()).uiWidthBytes, 12u);
}

TEST_P(Nd2Writer, PlanesNeedAttributesThatDescribeThem) {
  kvtest::WriterPtr writer = kvtest::OpenNd2Writer(path(), version());
  const std::vector<uint8_t> plane(64);
  // Without attributes a plane has no layout and is refused as invalid data. A null plane is
  // refused as an argument error.
  EXPECT_EQ(writer->FlushData(0, plane.data()), KV_ERR_INVALID_DATA);
  EXPECT_EQ(writer->FlushData(0, nullptr), KV_ERR_ARGUMENT);
}

// Planes are stored only under attributes the file's readers take: 32-bit
// integer samples read in version 2, which keeps no pixel type (32 bits are
// float there), but not in version 3; more significant bits than bits in
// memory in neither. Nothing is stored for a plane refused.
TEST_P(Nd2Writer, PlanesOnlyUnderAttributesTheReadersTake) {
  // A 16-bit base layout; each case then changes the bit depths.
  m_layout.bits = 16;
  SKvImageAttributes integer32 = kvtest::Nd2Attributes(m_layout, 0);
  // 32 bits in memory and significant, with pixel type 1. Row bytes of 0 leave the row size to the
  // writer.
  integer32.uiBpcInMemory = integer32.uiBpcSignificant = 32;
  integer32.ePixelType = 1;
  integer32.uiWidthBytes = 0;
  SKvImageAttributes overfull = kvtest::Nd2Attributes(m_layout, 0);
  // 17 significant bits do not fit the 16 in memory.
  overfull.uiBpcSignificant = 17;
  // 6 by 4 samples of 4 bytes make 96 bytes, enough for either case.
  const std::vector<uint8_t> plane(6 * 4 * 4, 7);
  for (const SKvImageAttributes& a : {integer32, overfull}) {
    SCOPED_TRACE(int{a.uiBpcSignificant});
    // Only the 32-bit case in version 2 is expected to be stored and read back.
    const bool readable = version() == 2 && a.uiBpcSignificant == 32;
    {
      kvtest::WriterPtr writer = kvtest::OpenNd2Writer(path(), version());
      // SetImageAttributes accepts both cases; the refusal comes at FlushData.
      ASSERT_EQ(writer->SetImageAttributes(&a), KV_OK);
      EXPECT_EQ(writer->FlushData(0, plane.data()), readable ? KV_OK : KV_ERR_INVALID_DATA);
      writer->Finalize();
    }
    // A refused plane leaves no data chunk behind.
    EXPECT_EQ(StoredFile(path()).Has(ImageDataSeqChunkName(0)), readable);
    int rc = KV_OK;
    kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path(), &rc);
    if (readable) {
      ASSERT_TRUE(reader) << rc;
      std::vector<uint8_t> out(plane.size());
      ASSERT_EQ(reader->GetImage(0, out.data()), KV_OK);
      EXPECT_EQ(out, plane);
    }
    // The file is removed so the next case starts from a fresh path.
    std::remove(path().c_str());
  }
}

TEST_P(Nd2Writer, GivenCountDoesNotChangeThePlaneLayout) {
  // With a count the attributes are stored at the end only; planes still
  // use the row bytes the file ends with.
  m_attributes = kvtest::Nd2Attributes(m_layout, 2);
  // Row bytes of 0 leave the row size to the writer. The planes below assume 4 rows of 12 bytes.
  m_attributes.uiWidthBytes = 0;
  {
    kvtest::WriterPtr writer = kvtest::OpenNd2Writer(path(), version());
    ASSERT_EQ(writer->SetImageAttributes(&m_attributes), KV_OK);
    const std::vector<uint8_t> plane(12 * 4, 9);
    // Both planes are stored under the count of 2 given up front.
    ASSERT_EQ(writer->FlushData(0, plane.data()), KV_OK);
    ASSERT_EQ(writer->FlushData(1, plane.data()), KV_OK);
  }
  kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path());
  ASSERT_TRUE(reader);
  std::vector<uint8_t> out(12 * 4);
  ASSERT_EQ(reader->GetImage(1, out.data()), KV_OK);
  EXPECT_EQ(out, std::vector<uint8_t>(12 * 4, 9));
}

TEST_P(Nd2Writer, RowsOfARawPlane) {
  // Compression 2 is used for a raw plane, which this test writes one row at a time.
  m_layout.compression = 2;
  {
    kvtest::WriterPtr writer = NewWriter();
    // The static_cast assumes that the writer of either version is a CKvND2OutputFile_V02.
    auto* nd2 = static_cast<CKvND2OutputFile_V02*>(writer.get());
    const std::vector<uint8_t> plane = kvtest::Nd2Plane(m_attributes, 0);
    for (uint32_t row = 0; row < 4; ++row)
      ASSERT_EQ(nd2->WriteImageRowOfFirstPlane(row, plane.data() + row * 12), KV_OK);
    // This call is refused as an argument error. The read-back shows the plane still matches the
    // rows written before it.
    EXPECT_EQ(nd2->WriteImageRow(0, 4, plane.data()), KV_ERR_ARGUMENT);
  }
  kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path());
  ASSERT_TRUE(reader);
  std::vector<uint8_t> out(48);
  ASSERT_EQ(reader->GetImage(0, out.data()), KV_OK);
  // The four 12-byte rows together make the whole plane.
  EXPECT_EQ(out, kvtest::Nd2Plane(m_attributes, 0));
}

TEST_P(Nd2Writer, ResultsAreReal) {
  kvtest::WriterPtr writer = NewWriter(1);
  // Setting the file's acquisition time before completion succeeds.
  ASSERT_EQ(writer->SetAcqTime(5.0), KV_OK);
  ASSERT_EQ(writer->Finalize(), KV_OK);
  // After the file is complete nothing more can be stored, and the writer
  // says so.
  EXPECT_NE(writer->SetAcqTime(6.0), KV_OK);
  // An empty name, a name holding the '!' that ends chunk names, an empty payload and a null
  // variant are all argument errors.
  EXPECT_EQ(writer->SetCustomData(L"", "x", 1), KV_ERR_ARGUMENT);
  EXPECT_EQ(writer->SetCustomData(L"a!b", "x", 1), KV_ERR_ARGUMENT);
  EXPECT_EQ(writer->SetCustomData(L"x", "x", 0), KV_ERR_ARGUMENT);
  EXPECT_EQ(writer->SetCustomDataVar(L"x", nullptr), KV_ERR_ARGUMENT);
}

TEST_P(Nd2Writer, AFailedTimesChunkIsReported) {
  // A file size limit lets the planes in but not the large times chunk.
  m_layout.width = 1;
  m_layout.height = 1;
  kvtest::WriterPtr writer = NewWriter(1);
  ASSERT_EQ(Flush(writer.get(), 0), KV_OK);
  // 200000 times make the times chunk far larger than the planes.
  for (uint32_t seq = 0; seq < 200000; ++seq) ASSERT_EQ(SetTime(writer.get(), seq, seq), KV_OK);
  ASSERT_EQ(Flush(writer.get(), 199999), KV_OK);
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = old;
  // 64 KiB lets the two small planes stand but not the times chunk that Finalize has to write.
  limited.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const int rc = writer->Finalize();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  // Finalize must report that the times chunk was not stored.
  EXPECT_NE(rc, KV_OK);
}

TEST_P(Nd2Writer, ReaderOverTheFileBeingWritten) {
  kvtest::WriterPtr writer = NewWriter();
  ASSERT_EQ(SetTime(writer.get(), 0, 3.0), KV_OK);
  ASSERT_EQ(Flush(writer.get(), 0), KV_OK);
  IKvInputImageFile* reader = nullptr;
  // 0 asks for a new reader over the file being written; ReaderPtr takes ownership of it.
  ASSERT_EQ(writer->CreateInputFile(0, &reader, nullptr), KV_OK);
  kvtest::ReaderPtr owned(reader);
  std::vector<uint8_t> out(48);
  ASSERT_EQ(reader->GetImage(0, out.data()), KV_OK);
  // Seq 1 has not been flushed yet.
  EXPECT_EQ(reader->GetImage(1, out.data()), KV_ERR_NOT_PRESENT);

  ASSERT_EQ(SetTime(writer.get(), 1, 4.0), KV_OK);
  ASSERT_EQ(Flush(writer.get(), 1), KV_OK);
  IKvInputImageFile* same = reader;
  // -1 refreshes the reader passed in rather than making a new one, and the same pointer comes
  // back. After that the reader sees plane 1 and its time.
  ASSERT_EQ(writer->CreateInputFile(-1, &same, nullptr), KV_OK);
  EXPECT_EQ(same, reader);
  ASSERT_EQ(reader->GetImage(1, out.data()), KV_OK);
  EXPECT_EQ(out, kvtest::Nd2Plane(m_attributes, 1));
  SKvPictureMetadata md;
  ASSERT_EQ(reader->GetPictureMetadata(1, &md), KV_OK);
  EXPECT_EQ(md.dTimeMSec, 4.0);

  // A refresh is only for a reader this writer made; names in data calls
  // never reach the reader's state.
  kvtest::WriterPtr other = kvtest::OpenNd2Writer(m_dir.file("other.nd2"), version());
  IKvInputImageFile* foreign = reader;
  // A reader made by another writer cannot be refreshed by this one.
  EXPECT_EQ(other->CreateInputFile(-1, &foreign, nullptr), KV_ERR_ARGUMENT);
  CKvByteArray smuggled(8);
  const CKvFileChunker* address = nullptr;
  // The array holds a null container pointer, and the names below must not be able to set reader
  // fields from it.
  smuggled.PutData(&address, sizeof address, 0, 0);
  EXPECT_EQ(reader->GetCustomDataSeq(L"HACK_SET_m_fileChunker", 0, &smuggled), KV_ERR_NOT_PRESENT);
  EXPECT_EQ(reader->GetCustomDataSeq(L"HACK_SET_m_uiTotalSeqCount", 9, &smuggled),
            KV_ERR_NOT_PRESENT);
  // The reader still reads plane 1, so its state is unchanged.
  ASSERT_EQ(reader->GetImage(1, out.data()), KV_OK);
}

TEST_P(Nd2Writer, ReaderOverAFileWithoutChunks) {
  kvtest::WriterPtr writer = NewWriter();
  IKvInputImageFile* reader = nullptr;
  ASSERT_EQ(writer->CreateInputFile(0, &reader, nullptr), KV_OK);
  kvtest::ReaderPtr owned(reader);
  // Nothing is in the file yet: one sequence, an empty experiment (kept for
  // version 2; version 3 reads its own chunk, which is not there).
  SKvExperiment* experiment = nullptr;
  ASSERT_EQ(KV_ExpCreate(&experiment), KV_OK);
  // Version 2 gives an empty experiment when there is nothing to read, while version 3 reports its
  // chunk as not present. Either way the type stays 0.
  EXPECT_EQ(reader->GetExperiment(experiment), version() == 2 ? KV_OK : KV_ERR_NOT_PRESENT);
  EXPECT_EQ(experiment->eType, 0);
  KV_ExpDelete(experiment);
  SKvImageAttributes a{};
  // There is no attributes chunk yet, so attributes are not present and no plane can be read.
  EXPECT_EQ(reader->GetImageAttributes(&a), KV_ERR_NOT_PRESENT);
  std::vector<uint8_t> out(48);
  EXPECT_NE(reader->GetImage(0, out.data()), KV_OK);
}

// Space for the planes an experiment declares is reserved within bounds:
// loops may declare far more planes than are ever written, and a writer
// stopped before its end leaves the file as long as it was reserved.
TEST_P(Nd2Writer, TheSpaceReservedForDeclaredPlanesIsBounded) {
  // items is the time loop's declared count; reserved is the file size right after the first
  // plane.
  struct Case {
    uint32_t items;
    uint64_t reserved;
  } cases[] = {{1000, 40960000}, {1000000, 48001024}, {1u << 30, 64000000}, {UINT32_MAX, 64000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    // Each case starts with no file, so one case's size does not carry over to the next.
    std::remove(path().c_str());
    kvtest::WriterPtr writer = NewWriter();
    // This is the plane size the reservations above are worked from.
    ASSERT_EQ(m_attributes.uiWidthBytes * m_attributes.uiHeight, 48u);
    SKvExperiment* loop = nullptr;
    ASSERT_EQ(KV_ExpCreate(&loop), KV_OK);
    ASSERT_EQ(KV_ExpSetupLevel(loop, KV_EXP_TIME, false, c.items, 0, 0, 1), KV_OK);
    EXPECT_EQ(writer->SetExperiment(loop), KV_OK);
    KV_ExpDelete(loop);
    // The reservation shows in the file size once the first plane is written.
    ASSERT_EQ(Flush(writer.get(), 0), KV_OK);
    EXPECT_EQ(std::filesystem::file_size(path()), c.reserved);
    ASSERT_EQ(writer->Finalize(), KV_OK);
    // After Finalize the file is below even the smallest reservation, so the unused space is given
    // back.
    EXPECT_LT(std::filesystem::file_size(path()), 40960000u);
  }
}

// Runs every test as V2 and V3.
INSTANTIATE_TEST_SUITE_P(Versions, Nd2Writer, ::testing::Values(2, 3),
                         [](const auto& info) { return "V" + std::to_string(info.param); });

}  // namespace
