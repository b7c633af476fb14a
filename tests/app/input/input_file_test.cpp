/*
 * Writes ND2 files from a DocFileDesc with kvtest::WriteDocFile, opens them again through
 * ND2InputFile::initFromURL, and checks what the bridge reports. The checks cover the experiment
 * loop summary, the planes handed out, acquisition times, attachments, channel descriptions and
 * binary layers. Every test follows the same order: write, open, then query. Expected planes are
 * rebuilt from the attributes the writer used, through Nd2Plane and HandedOut, rather than read
 * back from the file. Files that cannot be opened, including cut-off ones, must either fail to
 * open or fail their reads with zeroed buffers.
 */
#include "app/input/nd2_input_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "base/byte_array.h"
#include "metadata/experiment.h"
#include "metadata/picture_metadata.h"
#include "nd2/image_file.h"
#include "support/document_files.h"
#include "support/exp_tree_builder.h"
#include "support/nd2_fixture.h"
#include "support/test_paths.h"

namespace {

using kvtest::DocFileDesc;

// Keeps the attributes the file was written with next to the opened bridge. The attributes are the
// file's own layout, which can differ from what the bridge hands out. file is null when opening
// failed.
struct Opened {
  SKvImageAttributes attributes{};
  std::unique_ptr<ND2InputFile> file;
};

// Rewrites dir.file(name) on each call, so tests that keep several files open at once pass
// distinct names.
Opened Open(const kvtest::TempDir& dir, const DocFileDesc& desc,
            const std::string& name = "f.nd2") {
  const std::string path = dir.file(name);
  Opened opened;
  opened.attributes = kvtest::WriteDocFile(path, desc);
  opened.file = ND2InputFile::initFromURL(path);
  return opened;
}

// Fills the buffer with 0xAB first so that a read which zeroes it is visible. ok is true only when
// the bridge answers with the caller's own buffer. The buffer size comes from the bridge's output
// attributes, not from the file's.
std::vector<uint8_t> ReadPlane(ND2InputFile& file, int32_t seq, bool* ok = nullptr) {
  std::vector<uint8_t> plane(KvPlaneBytes(*file.imageAttributes()), 0xAB);
  const void* answer = file.dataAtSeqenceIndex(seq, plane.data());
  if (ok != nullptr) *ok = answer == plane.data();
  return plane;
}

// The fixture plane of seq as the bridge hands it out: the file's own, or
// its 16-bit samples as bytes in the rows of out.
std::vector<uint8_t> HandedOut(const SKvImageAttributes& file, const SKvImageAttributes& out,
                               uint32_t seq) {
  const std::vector<uint8_t> stored = kvtest::Nd2Plane(file, seq);
  // When the output keeps the file's sample size, the stored plane is the expected one.
  if (out.uiBpcInMemory == file.uiBpcInMemory) return stored;
  std::vector<uint8_t> bytes(KvPlaneBytes(out), 0);
  // Takes the first byte of each two-byte stored sample, row by row, and leaves any output row
  // padding at 0. For example, with width 4, one component, output rows of 4 bytes and file rows
  // of 8, output byte i of row y is stored byte 2i of that row.
  for (uint32_t y = 0; y < out.uiHeight; ++y)
    for (uint32_t i = 0; i < out.uiWidth * out.uiComp; ++i)
      bytes[uint64_t{y} * out.uiWidthBytes + i] = stored[uint64_t{y} * file.uiWidthBytes + 2 * i];
  return bytes;
}

// One written loop list with the summary it should produce: the loop count, the type and size of
// each described level, the time, Z and XY sizes, and the Z home index.
struct SummaryCase {
  const char* name;
  std::vector<std::pair<int32_t, uint32_t>> loops;
  int32_t loopsCount;
  std::vector<int32_t> types, sizes;
  int32_t time, z, xy;
  uint32_t zHome;
};

TEST(InputFileBridge, LoopSummary) {
  // With no experiment, one level of type 0 and size 0 is expected. For a Z stack, BuildLoops puts
  // home at (n-1)/2 with step 1 from 0, so 3 planes give index 1 and 21 give index 10. With five
  // levels, only four are counted, and the polarization level reads as type 0 and size 0.
  const SummaryCase cases[] = {
      {"no experiment", {}, 1, {0}, {0}, 0, 0, 0, 0},
      {"time x Z", {{KV_EXP_TIME, 5}, {KV_EXP_ZSTACK, 3}}, 2, {1, 2}, {5, 3}, 5, 3, 0, 1},
      {"XY positions", {{KV_EXP_XY_POS, 4}}, 1, {4}, {4}, 0, 0, 4, 0},
      {"Z stack of 21", {{KV_EXP_ZSTACK, 21}}, 1, {2}, {21}, 0, 21, 0, 10},
      {"five levels, four described",
       {{KV_EXP_TIME, 2},
        {KV_EXP_XY_POS, 2},
        {KV_EXP_POLAR, 2},
        {KV_EXP_ZSTACK, 2},
        {KV_EXP_CUSTOM, 2}},
       4,
       {1, 4, 0, 2},
       {2, 2, 0, 2},
       2,
       2,
       2,
       0},
  };
  kvtest::TempDir dir;
  for (const SummaryCase& c : cases) {
    SCOPED_TRACE(c.name);
    DocFileDesc desc;
    desc.loops = c.loops;
    Opened opened = Open(dir, desc);
    ASSERT_TRUE(opened.file);
    const NDExperimentSummary& s = *opened.file->experiment();
    EXPECT_EQ(s.loopsCount, c.loopsCount);
    for (size_t i = 0; i < c.types.size(); ++i) {
      EXPECT_EQ(s.loopType[i], c.types[i]) << i;
      EXPECT_EQ(s.loopSize[i], c.sizes[i]) << i;
    }
    EXPECT_EQ(s.timeLoopSize, c.time);
    EXPECT_EQ(s.zStackLoopSize, c.z);
    EXPECT_EQ(s.multipointLoopSize, c.xy);
    EXPECT_EQ(s.zHomeIndex, c.zHome);
    // BuildLoops writes a Z step of 1.0 for every Z level.
    if (c.z > 0) {
      EXPECT_DOUBLE_EQ(s.zStep, 1.0);
    }
  }
}

TEST(InputFileBridge, PlanesComeBackAsWritten) {
  struct Layout {
    std::vector<uint32_t> channels;
    uint8_t bits;
    int32_t compression;
    uint8_t inMemory = 0;
    uint32_t rowPadding = 0;
  };
  // Fields in order: channels, significant bits, compression, bits in memory, row padding. An
  // in-memory value of 0 is left to the writer. Two layouts hold 8 or fewer significant bits in
  // 16: one with 4 bytes of row padding, one compressed.
  const Layout layouts[] = {{{1}, 8, 0},  {{3}, 12, 2},       {{1, 1, 1, 1}, 16, 0},
                            {{2}, 32, 0}, {{1}, 8, 0, 16, 4}, {{1, 1}, 6, 2, 16, 0}};
  kvtest::TempDir dir;
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(int(layout.bits));
    DocFileDesc desc;
    desc.channels = layout.channels;
    desc.bits = layout.bits;
    desc.bitsInMemory = layout.inMemory;
    desc.rowPadding = layout.rowPadding;
    desc.compression = layout.compression;
    desc.loops = {{KV_EXP_TIME, 3}};
    Opened opened = Open(dir, desc);
    ASSERT_TRUE(opened.file);
    // Up to 8 significant bits come as bytes in packed rows.
    const SKvImageAttributes& out = *opened.file->imageAttributes();
    // Samples held in 16 bits are narrowed to packed rows of width times components bytes, which
    // drops the file's padding. Otherwise the file's own row width is kept.
    if (layout.bits <= 8) {
      EXPECT_EQ(out.uiBpcInMemory, 8);
      EXPECT_EQ(out.uiWidthBytes,
                layout.inMemory == 16 ? desc.width * out.uiComp : opened.attributes.uiWidthBytes);
    }
    EXPECT_EQ(out.uiBpcSignificant, layout.bits);
    // The time loop of 3 gives sequences 0 to 2.
    for (int32_t seq = 0; seq < 3; ++seq) {
      bool ok = false;
      EXPECT_EQ(ReadPlane(*opened.file, seq, &ok), HandedOut(opened.attributes, out, seq));
      EXPECT_TRUE(ok);
    }
    // Sequences the file does not hold answer null with the buffer zeroed.
    for (int32_t seq : {3, -1, INT32_MAX}) {
      // Starts true so that only a failed read can clear it.
      bool ok = true;
      const std::vector<uint8_t> plane = ReadPlane(*opened.file, seq, &ok);
      EXPECT_FALSE(ok) << seq;
      EXPECT_EQ(plane, std::vector<uint8_t>(plane.size(), 0)) << seq;
    }
  }
}

// A non-decreasing cache such as 0, 100, 100, 250 is kept as written, and CheckAcqTimes returns 0.
TEST(InputFileBridge, AcquisitionTimes) {
  kvtest::TempDir dir;
  DocFileDesc desc;
  desc.loops = {{KV_EXP_TIME, 4}};

  desc.acqTimes = kvtest::TimesCache({0, 100, 100, 250});
  Opened kept = Open(dir, desc, "kept.nd2");
  ASSERT_TRUE(kept.file);
  EXPECT_EQ(kept.file->GetLocalAcqTime(3), 250.0);
  EXPECT_EQ(kept.file->CheckAcqTimes(), 0);

  // 300 before 200 is out of order. The test expects frame 1 to read 100 while frame 2 keeps 200.
  desc.acqTimes = kvtest::TimesCache({0, 300, 200});
  Opened repaired = Open(dir, desc, "repaired.nd2");
  ASSERT_TRUE(repaired.file);
  EXPECT_EQ(repaired.file->GetLocalAcqTime(1), 100.0);
  EXPECT_EQ(repaired.file->GetLocalAcqTime(2), 200.0);
  // Beyond the cache: the time of the frame's metadata as the reader gives it.
  SKvPictureMetadata md;
  ASSERT_EQ(repaired.file->inputFileCore()->GetPictureMetadata(3, &md), 0);
  EXPECT_EQ(repaired.file->GetLocalAcqTime(3), md.dTimeMSec);

  // Four raw bytes are not even one whole double. The test expects CheckAcqTimes to give -9 and
  // frame 0 to fall back to its metadata time, which WriteDocFile sets to 10 * (0 + 1) = 10.
  desc.acqTimes = {1, 2, 3, 4};
  Opened partial = Open(dir, desc, "partial.nd2");
  ASSERT_TRUE(partial.file);
  EXPECT_EQ(partial.file->CheckAcqTimes(), -9);
  EXPECT_EQ(partial.file->GetLocalAcqTime(0), 10.0);
}

TEST(InputFileBridge, AttachmentNeedsItsNameField) {
  kvtest::TempDir dir;
  DocFileDesc desc;
  // 519 bytes is one short of the 520-byte name field that AttachmentRecord builds.
  desc.attachment.assign(519, 1);
  Opened short_ = Open(dir, desc, "short.nd2");
  ASSERT_TRUE(short_.file);
  EXPECT_EQ(short_.file->fileAttachment(), nullptr);
  desc.attachment = kvtest::AttachmentRecord(u"notes.txt", "hello");
  Opened whole = Open(dir, desc, "whole.nd2");
  ASSERT_TRUE(whole.file);
  ASSERT_NE(whole.file->fileAttachment(), nullptr);
  // 520 name bytes plus the 5 bytes of "hello" give 525.
  EXPECT_EQ(whole.file->fileAttachment()->GetSize(), 525u);
}

TEST(InputFileBridge, ChannelListAlwaysDescribesTheComponents) {
  kvtest::TempDir dir;
  DocFileDesc desc;
  desc.channels = {3};
  // The frame metadata describes two one-component channels, while the image holds three
  // components.
  desc.storedChannels = {1, 1};  // two channels stored for three components
  Opened opened = Open(dir, desc);
  ASSERT_TRUE(opened.file);
  const SKvPicturePlanes& planes = opened.file->pictureMetadata()->sPicturePlanes;
  ASSERT_EQ(planes.uiCount, 1u);
  EXPECT_EQ(planes.sPlane[0].uiCompCount, 3u);
  EXPECT_EQ(planes.uiCompCount, 3u);

  desc.channels = {1, 1};
  desc.storedChannels = {};
  Opened kept = Open(dir, desc, "kept.nd2");
  ASSERT_TRUE(kept.file);
  const SKvPicturePlanes& named = kept.file->pictureMetadata()->sPicturePlanes;
  ASSERT_EQ(named.uiCount, 2u);
  // Describe numbers channel names from 0, so the second plane is "Channel 1".
  EXPECT_TRUE(named.sPlane[1].sDescription == L"Channel 1");
}

TEST(InputFileBridge, UnusableFilesDoNotOpen) {
  kvtest::TempDir dir;
  EXPECT_EQ(ND2InputFile::initFromURL(dir.file("missing.nd2")), nullptr);
  {
    std::ofstream text(dir.file("plain.txt"));
    text << "not an image";
  }
  EXPECT_EQ(ND2InputFile::initFromURL(dir.file("plain.txt")), nullptr);
  {
    std::ofstream junk(dir.file("junk.nd2"), std::ios::binary);
    // 10000 copies of one byte, under an .nd2 extension.
    junk << std::string(10000, '\x5A');
  }
  EXPECT_EQ(ND2InputFile::initFromURL(dir.file("junk.nd2")), nullptr);

  // A file cut short: it either does not open or its lost planes read as
  // failures with zeroed buffers.
  DocFileDesc desc;
  desc.width = 64;
  desc.height = 64;
  desc.compression = 2;
  desc.loops = {{KV_EXP_TIME, 4}};
  const std::string path = dir.file("cut.nd2");
  kvtest::WriteDocFile(path, desc);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The cut lengths are half the file, all but its last 100 bytes, and a fixed 5000 bytes.
  for (size_t keep : {bytes.size() / 2, bytes.size() - 100, size_t{5000}}) {
    SCOPED_TRACE(keep);
    const std::string cut = dir.file("cut_" + std::to_string(keep) + ".nd2");
    // The temporary stream is closed at the end of this statement, before the file is opened.
    std::ofstream(cut, std::ios::binary).write(bytes.data(), std::streamsize(keep));
    std::unique_ptr<ND2InputFile> file = ND2InputFile::initFromURL(cut);
    if (!file) continue;
    for (int32_t seq = 0; seq < 4; ++seq) {
      bool ok = false;
      const std::vector<uint8_t> plane = ReadPlane(*file, seq, &ok);
      if (!ok) {
        EXPECT_EQ(plane, std::vector<uint8_t>(plane.size(), 0));
      }
    }
  }
}

TEST(InputFileBridge, PlanesAssembledFromSeveralFrames) {
  // Channels A and B on every time point, C only on odd ones: the plane of
  // time point 2 takes A and B from frame 2 and C from frame 1, for integer
  // and for float samples.
  using kvtest::Channels;
  using kvtest::Lvl;
  kvtest::TempDir dir;
  // (significant bits, bits in memory): 8 significant bits held in 16 are
  // assembled as words and handed out as bytes.
  for (auto [bits, inMemory] : {std::pair<uint8_t, uint8_t>{16, 16}, {32, 32}, {8, 16}}) {
    SCOPED_TRACE(int(bits));
    DocFileDesc desc;
    desc.channels = {1, 1, 1};
    desc.bits = bits;
    desc.bitsInMemory = inMemory;
    desc.experiment = Lvl(KV_EXP_TIME, 4, {Channels({L"A", L"B"}), Channels({L"A", L"B", L"C"})});
    Opened opened = Open(dir, desc);
    ASSERT_TRUE(opened.file);
    const SKvImageAttributes& out = *opened.file->imageAttributes();
    // Bytes per component in the handed-out plane. With three channels of one component each, a
    // pixel spans three samples.
    const size_t sample = out.uiBpcInMemory / 8;
    EXPECT_EQ(sample, bits <= 8 ? 1u : inMemory / 8u);
    const size_t pixelBytes = sample * 3;
    const std::vector<uint8_t> plane = ReadPlane(*opened.file, 2);
    const std::vector<uint8_t> frame2 = HandedOut(opened.attributes, out, 2);
    const std::vector<uint8_t> frame1 = HandedOut(opened.attributes, out, 1);
    ASSERT_EQ(plane.size(), frame2.size());
    // In each pixel, the first two samples (A, B) must match frame 2 and the third (C) must match
    // frame 1.
    for (size_t at = 0; at < plane.size(); at += pixelBytes) {
      ASSERT_EQ(std::memcmp(&plane[at], &frame2[at], 2 * sample), 0) << at;
      ASSERT_EQ(std::memcmp(&plane[at + 2 * sample], &frame1[at + 2 * sample], sample), 0) << at;
    }
    // Time point 3 holds every channel itself.
    EXPECT_EQ(ReadPlane(*opened.file, 3), HandedOut(opened.attributes, out, 3));
  }
}

TEST(InputFileBridge, RowsMustStartOnWholeSamples) {
  kvtest::TempDir dir;
  kvtest::Nd2Layout layout;
  layout.components = 1;
  layout.bits = 16;
  // With 16-bit samples, each row starts at an odd byte and is refused. The same padding with
  // 8-bit samples opens.
  layout.rowPadding = 1;  // 16-bit rows one byte apart from whole samples
  kvtest::WriteNd2Fixture(dir.file("odd.nd2"), 3, layout, 1);
  EXPECT_EQ(ND2InputFile::initFromURL(dir.file("odd.nd2")), nullptr);
  layout.bits = 8;
  kvtest::WriteNd2Fixture(dir.file("bytes.nd2"), 3, layout, 1);
  EXPECT_NE(ND2InputFile::initFromURL(dir.file("bytes.nd2")), nullptr);
}

TEST(InputFileBridge, BinaryLayerLists) {
  kvtest::TempDir dir;
  DocFileDesc desc;
  desc.loops = {{KV_EXP_TIME, 2}};
  // Two layers with no per-sequence data still give two list entries.
  desc.layers = {{0x0000FF, {}}, {0x00FF00, {}}};
  Opened listed = Open(dir, desc, "listed.nd2");
  ASSERT_TRUE(listed.file);
  EXPECT_EQ(listed.file->binaryMetadata()->GetCount(), 2u);

  // A layer kept the older way shows as one layer named "Binary".
  desc.layers.clear();
  // Only a custom record named this way, written for sequence 0, marks the layer.
  desc.markSequence0 = L"BinarySeqV1_0";
  Opened older = Open(dir, desc, "older.nd2");
  ASSERT_TRUE(older.file);
  ASSERT_EQ(older.file->binaryMetadata()->GetCount(), 1u);
  const SKvBinaryItem* item = older.file->binaryMetadata()->GetItem(0);
  EXPECT_TRUE(item->strName == L"Binary");
  EXPECT_EQ(item->uiState, 0x10000000u);
  EXPECT_TRUE(item->strFileTag == L"RleZipBinarySequence_1_v1");

  desc.markSequence0.clear();
  // With neither a list nor the mark, there are no layers.
  Opened none = Open(dir, desc, "none.nd2");
  ASSERT_TRUE(none.file);
  EXPECT_EQ(none.file->binaryMetadata()->GetCount(), 0u);
}

}  // namespace
