/*
 * Checks three producers of in-memory TIFF bytes by decoding them with libtiff: the thumbnail a
 * document file yields, the TIFF encoder on its own, and the process entry's encoding self-test
 * line. Decode reads the bytes through a set of client callbacks that share one Reading cursor, so
 * nothing is written to disk. The thumbnail is compared pixel by pixel with the image the document
 * itself draws at the position it opens on. Failing inputs are expected to give no value or an
 * empty buffer, not a partial image.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "app/application/nd2_loader.h"
#include "app/application/process_entry.h"
#include "app/platform/tiff_encoder.h"
#include "metadata/experiment.h"
#include "support/open_document.h"

namespace {

// A TIFF decoded back with libtiff.
struct Decoded {
  // Stays all zero when libtiff cannot open the bytes, so the size assertions that follow fail.
  uint32_t width = 0, height = 0;
  uint16_t samples = 0, bits = 0, photometric = 0;
  std::vector<std::vector<uint8_t>> rows;
};

// Cursor shared by the client callbacks; the vector must outlive the TIFF handle.
struct Reading {
  const std::vector<uint8_t>* bytes;
  uint64_t position = 0;
};

tmsize_t Read(thandle_t h, void* data, tmsize_t size) {
  auto& r = *static_cast<Reading*>(h);
  // A position past the end, which Seek allows, leaves zero bytes to read, so libtiff sees end of
  // data.
  const uint64_t left = r.bytes->size() - std::min<uint64_t>(r.position, r.bytes->size());
  const uint64_t n = std::min<uint64_t>(left, uint64_t(size));
  std::memcpy(data, r.bytes->data() + r.position, n);
  r.position += n;
  return tmsize_t(n);
}
// The decoder only reads; reporting zero bytes written refuses any write.
tmsize_t Write(thandle_t, void*, tmsize_t) {
  return 0;
}
toff_t Seek(thandle_t h, toff_t offset, int whence) {
  auto& r = *static_cast<Reading*>(h);
  // No bounds check: SEEK_END counts from the buffer size, and Read clamps whatever position
  // results.
  r.position = (whence == SEEK_SET   ? 0
                : whence == SEEK_CUR ? r.position
                                     : r.bytes->size()) +
               offset;
  return r.position;
}
int Close(thandle_t) {
  return 0;
}
toff_t Size(thandle_t h) {
  return static_cast<Reading*>(h)->bytes->size();
}
// Returning 0 tells libtiff the data is not mapped, so it falls back to Read and Seek.
int Map(thandle_t, void**, toff_t*) {
  return 0;
}
void Unmap(thandle_t, void*, toff_t) {}

Decoded Decode(const std::vector<uint8_t>& bytes) {
  Decoded d;
  Reading reading{&bytes};
  TIFF* tiff = TIFFClientOpen("memory", "r", &reading, Read, Write, Seek, Close, Size, Map, Unmap);
  if (tiff == nullptr) return d;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &d.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &d.height);
  TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &d.samples);
  TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &d.bits);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &d.photometric);
  // Decodes one scanline at a time and stops at the first failure, so rows.size() tells how many
  // rows actually decoded.
  for (uint32_t y = 0; y < d.height; ++y) {
    std::vector<uint8_t> row(TIFFScanlineSize(tiff));
    if (TIFFReadScanline(tiff, row.data(), y, 0) != 1) break;
    d.rows.push_back(std::move(row));
  }
  TIFFClose(tiff);
  return d;
}

TEST(Thumbnail, TheHomePlaneOfAZStackAsTIFF) {
  kvtest::TempDir dir;
  kvtest::DocFileDesc desc;
  desc.width = 9;
  desc.height = 4;
  desc.bits = 8;
  desc.loops = {{KV_EXP_TIME, 2}, {KV_EXP_ZSTACK, 5}};
  const std::string path = dir.file("stack.nd2");
  kvtest::WriteDocFile(path, desc);
  // The expected image: the document's own at its opening position, the Z
  // home plane (2), after the open's auto-contrast.
  HLVDocument reference;
  ASSERT_TRUE(reference.readFromURL(path, nullptr, nullptr));
  ASSERT_EQ(reference.sequenceIndex(), 2);
  const RgbaImage expected = reference.imageAtSequenceIndex(2);

  // Both a plain path and a file URL must resolve to the same file and the same picture.
  for (const std::string& url : {path, "file://" + path}) {
    const auto tiff = ND2Loader::getImageFor(url);
    ASSERT_TRUE(tiff.has_value()) << url;
    const Decoded d = Decode(*tiff);
    ASSERT_EQ(d.width, 9u);
    ASSERT_EQ(d.height, 4u);
    EXPECT_EQ(d.samples, 3);
    EXPECT_EQ(d.bits, 8);
    EXPECT_EQ(d.photometric, PHOTOMETRIC_RGB);
    ASSERT_EQ(d.rows.size(), 4u);
    // When the reference image stores blue first, TIFF channel c is compared with component 2 - c,
    // so that R, G and B line up.
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 9; ++x)
        for (int c = 0; c < 3; ++c)
          EXPECT_EQ(d.rows[y][x * 3 + c], expected.pixel(x, y)[expected.blueFirst ? 2 - c : c])
              << x << "," << y;
  }
}

TEST(Thumbnail, UnreadableFilesGiveNothing) {
  kvtest::TempDir dir;
  // A missing file and a file whose contents are not a document both give no value rather than an
  // empty buffer.
  EXPECT_FALSE(ND2Loader::getImageFor(dir.file("missing.nd2")).has_value());
  const std::string junk = dir.file("junk.nd2");
  FILE* file = std::fopen(junk.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("ND2? no", file);
  std::fclose(file);
  EXPECT_FALSE(ND2Loader::getImageFor(junk).has_value());
}

TEST(TiffEncoder, GreySixteenBitRoundTripAndRowsThatDoNotFit) {
  const uint16_t samples[2][3] = {{0, 1000, 65535}, {7, 8, 9}};
  const auto* bytes = reinterpret_cast<const uint8_t*>(samples);
  // The samples are 16-bit values in native byte order, so each 6-byte row is compared byte for
  // byte after decoding.
  const std::vector<uint8_t> tiff = KvEncodeTiff({bytes, 3, 2, 6, 1, 1, 16});
  const Decoded d = Decode(tiff);
  ASSERT_EQ(d.rows.size(), 2u);
  EXPECT_EQ(d.bits, 16);
  EXPECT_EQ(d.photometric, PHOTOMETRIC_MINISBLACK);
  EXPECT_EQ(std::memcmp(d.rows[1].data(), samples[1], 6), 0);
  EXPECT_EQ(std::memcmp(d.rows[0].data(), samples[0], 6), 0);
  // Rows shorter than the width, odd depths, null data: nothing.
  EXPECT_TRUE(KvEncodeTiff({bytes, 4, 2, 6, 1, 1, 16}).empty());
  EXPECT_TRUE(KvEncodeTiff({bytes, 3, 2, 6, 1, 1, 12}).empty());
  EXPECT_TRUE(KvEncodeTiff({nullptr, 3, 2, 6, 1, 1, 16}).empty());
  EXPECT_TRUE(KvEncodeTiff({bytes, 1, 1, 6, 2, 3, 8}).empty());
}

TEST(ProcessEntry, EncodingSelfTestLine) {
  // The locale must be set before printing; a null result fails here rather than producing a
  // misleading line.
  ASSERT_NE(ProcessEntry::SetCharacterLocale(), nullptr);
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ProcessEntry::PrintEncodingSelfTest(out);
  // The line is read back from the start of the temporary file; at most 63 bytes are taken, which
  // leaves room for the zeroed terminator.
  std::rewind(out);
  char line[64] = {};
  const size_t n = std::fread(line, 1, sizeof line - 1, out);
  std::fclose(out);
  EXPECT_EQ(std::string(line, n), "<\xE6\xB0\xB4-\xE6\xB0\xB4-\xE6\xB0\xB4>\n");
}

}  // namespace
