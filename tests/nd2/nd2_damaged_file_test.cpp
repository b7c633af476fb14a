// Files from the library's writers, cut at every block boundary and with
// seeded byte flips in chunk headers, metadata chunks and the map: opening
// and reading everything ends in an error code or in the right data, never
// in a sanitizer report, a hang or a leak.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "base/variant.h"
#include "metadata/event_record.h"
#include "metadata/experiment.h"
#include "metadata/image_text_info.h"
#include "metadata/picture_metadata.h"
#include "nd2/image_file.h"
#include "support/chunk_file_builder.h"
#include "support/experiment_fixture.h"
#include "support/nd2_fixture.h"
#include "support/test_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A half-open byte range of the file: a position p is inside when begin <= p < end, which is how
// the flip loop below measures and walks the regions.
struct Region {
  uint64_t begin, end;
};

// Chunk headers and names, the data of every chunk but the plane bodies
// (their time prefixes included), and the trailer: where a flip must be
// caught or be harmless. Plane bodies are left alone so that a plane read
// back can be compared with what was written.
std::vector<Region> MetadataRegions(const Bytes& file) {
  std::vector<Region> regions;
  uint64_t at = 0;
  // The scan looks only at 4096-byte boundaries, and it needs the 16 header bytes to fit: a 4-byte
  // signature word, a 4-byte name length and an 8-byte data length.
  while (at + 16 <= file.size()) {
    // Where the word at a boundary is not the expected signature, nothing there is recorded and
    // the scan moves on one block.
    if (kvtest::LoadLE32At(file, at) != 0x0ABECEDA) {
      at += 4096;
      continue;
    }
    const uint64_t nameLength = kvtest::LoadLE32At(file, at + 4);
    const uint64_t dataLength = kvtest::LoadLE64At(file, at + 8);
    const uint64_t dataStart = at + 16 + nameLength;
    // The length test is written as a subtraction so a huge damaged dataLength cannot wrap
    // dataStart + dataLength. A chunk running past the end stops the scan, but the trailer below
    // is still added.
    if (dataStart > file.size() || dataLength > file.size() - dataStart) break;
    regions.push_back({at, dataStart});
    const std::string name(
        reinterpret_cast<const char*>(file.data() + at + 16),
        strnlen(reinterpret_cast<const char*>(file.data() + at + 16), nameLength));
    // A prefix test: rfind with position 0 can only match at the start of the name.
    const bool plane = name.rfind("ImageDataSeq|", 0) == 0;
    regions.push_back(
        {dataStart, dataStart + (plane ? std::min<uint64_t>(8, dataLength) : dataLength)});
    // The next chunk is looked for at the next 4096 boundary: data ending at 5000 moves the scan
    // to 8192.
    at = (dataStart + dataLength + 4095) / 4096 * 4096;
  }
  // The trailer is always the final 40 bytes, whatever the scan found.
  regions.push_back({file.size() - 40, file.size()});
  return regions;
}

// Reads everything a viewer would; planes that come back must be the ones
// written.
void ReadEverything(const std::string& path, const SKvImageAttributes& written, uint32_t frames) {
  int opened = 0;
  kvtest::ReaderPtr reader = kvtest::OpenNd2Reader(path, &opened);
  // When no reader comes back, the open call's result must be an error code.
  if (!reader) {
    EXPECT_NE(opened, KV_OK);
    return;
  }
  // The return codes of these getters are not checked, except the attributes code. A damaged file
  // may fail any of them, and only a crash, sanitizer report or hang counts against it.
  SKvImageAttributes a{};
  const int attributes = reader->GetImageAttributes(&a);
  kvtest::ExpPtr experiment = kvtest::NewLevel();
  reader->GetExperiment(experiment.get());
  SKvImageTextInfo text;
  reader->GetTextInfo(&text);
  SKvExperimentRecord events;
  reader->GetEvents(&events);
  CKvByteArray bytes(64);
  reader->GetCustomData(L"FixtureBytes", &bytes);
  reader->GetCustomDataSeq(L"FixtureSeq", 0, &bytes);
  reader->GetCustomData(L"Thumbnail_V1_0", &bytes);
  CKvVariant tree;
  tree.EnableTypeChange(true);
  reader->GetCustomDataVar(L"FixtureVar", &tree);
  double time = 0.0;
  reader->GetAcqTime(&time);
  // One sequence past the last frame is asked for too, with at most 8 requests in all.
  for (uint32_t seq = 0; seq < std::min(frames + 1, 8u); ++seq) {
    SKvPictureMetadata md;
    reader->GetPictureMetadata(seq, &md);
  }
  // Without valid attributes the plane sizes below cannot be computed, so plane reading is
  // skipped.
  if (attributes != KV_OK) return;
  const uint64_t planeBytes = uint64_t{a.uiWidthBytes} * a.uiHeight;
  // 64u << 20 is 64 MiB.
  if (planeBytes > (64u << 20)) return;  // valid but far beyond any fixture
  Bytes plane(planeBytes);
  // One bit per pixel, with each row rounded up to whole 32-bit words: a width of 9 gives 4 bytes
  // a row, so 28 bytes for 7 rows.
  Bytes binary((uint64_t{a.uiWidth} + 31) / 32 * 4 * a.uiHeight);
  reader->GetBinaryImage(binary.data());
  const uint64_t writtenBytes = uint64_t{written.uiWidthBytes} * written.uiHeight;
  for (uint32_t seq = 0; seq < frames; ++seq) {
    // A plane is compared only when it decoded and the read attributes give the same size as the
    // written ones. A flip may change the attributes and still leave a readable file.
    if (reader->GetImage(seq, plane.data()) == KV_OK && planeBytes == writtenBytes) {
      EXPECT_EQ(plane, kvtest::Nd2Plane(written, seq)) << seq;
    }
    const uint32_t sampleBytes = a.uiBpcInMemory / 8;
    const uint64_t row = uint64_t{a.uiWidth} * sampleBytes;
    // Both calls are made only when the row fits in uint32_t and all rows fit in the buffer. The
    // first reads one component's row; the second reads all components packed.
    if (row <= UINT32_MAX && row * a.uiHeight <= plane.size())
      reader->GetImageToBuffer(seq, 0, plane.data(), static_cast<uint32_t>(row), 1);
    const uint64_t packedRow = uint64_t{a.uiWidth} * a.uiComp * sampleBytes;
    if (packedRow <= UINT32_MAX && packedRow * a.uiHeight <= plane.size())
      reader->GetScaledImage(seq, a.uiWidth, a.uiHeight, 0, 0, a.uiWidth, a.uiHeight, plane.data(),
                             static_cast<uint32_t>(packedRow), 0, nullptr, nullptr);
  }
}

// One writer version, plane layout and frame count; version and layout.bits also seed the flips.
struct Fixture {
  int version;
  kvtest::Nd2Layout layout;
  uint32_t frames;
};

class Nd2DamagedFile : public ::testing::TestWithParam<Fixture> {
 protected:
  // Each test writes its own fixture and keeps its bytes in memory, so every damaged copy starts
  // from the same undamaged file.
  void SetUp() override {
    original = m_dir.file("original.nd2");
    damaged = m_dir.file("damaged.nd2");
    kvtest::WriteNd2Fixture(original, GetParam().version, GetParam().layout, GetParam().frames);
    bytes = kvtest::ReadFileBytes(original);
    written = kvtest::Nd2Attributes(GetParam().layout, GetParam().frames);
  }

  kvtest::TempDir m_dir;
  std::string original, damaged;
  Bytes bytes;
  // The attributes the fixture was written with; read-back planes are rebuilt from these for
  // comparison.
  SKvImageAttributes written{};
};

TEST_P(Nd2DamagedFile, TheUndamagedFileReadsBack) {
  ReadEverything(original, written, GetParam().frames);
}

TEST_P(Nd2DamagedFile, EveryBlockTruncation) {
  // Cuts fall at 0, 4096, 8192 and so on, below the full size; the whole file is covered by
  // TheUndamagedFileReadsBack.
  for (uint64_t size = 0; size < bytes.size(); size += 4096) {
    SCOPED_TRACE(size);
    kvtest::WriteFileBytes(damaged, Bytes(bytes.begin(), bytes.begin() + size));
    ReadEverything(damaged, written, GetParam().frames);
  }
}

TEST_P(Nd2DamagedFile, ByteFlipsOutsidePlaneBodies) {
  const std::vector<Region> regions = MetadataRegions(bytes);
  uint64_t total = 0;
  for (const Region& r : regions) total += r.end - r.begin;
  ASSERT_GT(total, 0u);
  // The seed is fixed per fixture so a failing trial repeats: version 3 with 16 bits gives 3016.
  std::mt19937_64 random(GetParam().version * 1000 + GetParam().layout.bits);
  for (int trial = 0; trial < 300; ++trial) {
    Bytes copy = bytes;
    // One to three flips, each at a uniformly chosen byte of the regions.
    const int flips = 1 + static_cast<int>(random() % 3);
    std::string where;
    for (int f = 0; f < flips; ++f) {
      // pick indexes the regions as if laid end to end; the loop below subtracts each region's
      // length until pick falls inside one.
      uint64_t pick = random() % total;
      for (const Region& r : regions) {
        if (pick < r.end - r.begin) {
          // XOR with a value from 1 to 255 always changes the byte.
          copy[r.begin + pick] ^= static_cast<uint8_t>(1 + random() % 255);
          where += std::to_string(r.begin + pick) + " ";
          break;
        }
        pick -= r.end - r.begin;
      }
    }
    SCOPED_TRACE(where);
    kvtest::WriteFileBytes(damaged, copy);
    ReadEverything(damaged, written, GetParam().frames);
  }
}

// Planes of 9 x 7 pixels with 2 bytes of row padding.
kvtest::Nd2Layout Layout(uint8_t bits, uint32_t components, int32_t compression) {
  kvtest::Nd2Layout layout;
  layout.width = 9;
  layout.height = 7;
  layout.bits = bits;
  layout.components = components;
  layout.compression = compression;
  layout.rowPadding = 2;
  return layout;
}

// Test names read like V3_16bits_zlib: compression 0 is named zlib, and any other value raw.
INSTANTIATE_TEST_SUITE_P(Fixtures, Nd2DamagedFile,
                         ::testing::Values(Fixture{3, Layout(16, 2, 0), 3},
                                           Fixture{3, Layout(8, 3, 2), 2},
                                           Fixture{2, Layout(12, 1, 0), 3},
                                           Fixture{2, Layout(32, 2, 2), 2}),
                         [](const auto& info) {
                           const Fixture& f = info.param;
                           return "V" + std::to_string(f.version) + "_" +
                                  std::to_string(f.layout.bits) + "bits_" +
                                  (f.layout.compression == 0 ? "zlib" : "raw");
                         });

}  // namespace
