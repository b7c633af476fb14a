/*
 * Checks that the reader and OpenJPEG's command-line tools agree. PNM test patterns are coded with
 * opj_compress, decoded by both opj_decompress and our reader, and the samples are compared. Other
 * tests go the other way and feed a file we write to opj_dump and opj_decompress. The fixture
 * requires the three tools and keeps every file in one temporary directory. OurSamples undoes the
 * reader's row padding and the reversed order of three-component pixels, so its output can be
 * compared directly with the PNM sample order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "support/chunk_file_builder.h"
#include "support/jp2_nd_file_builder.h"
#include "support/jp2_reader_fixture.h"
#include "support/test_paths.h"
#include "support/pnm_image.h"
#include "support/tool_runner.h"

// Files made by OpenJPEG's command-line tools decode through our reader to
// the samples opj_decompress gives, and the tools read what we write.

namespace {

using kvtest::Bytes;

// Our decode of a whole frame, samples without row padding, in the
// code-stream's component order (three-component pixels are held reversed,
// blue first).
std::vector<uint16_t> OurSamples(kvtest::Jp2Reader& reader) {
  const SKvImageAttributes a = reader.attributes();
  // The buffer is sized by the padded row width in bytes, so a row's samples start at y times
  // uiWidthBytes.
  Bytes frame(size_t(a.uiWidthBytes) * a.uiHeight);
  EXPECT_EQ(reader->GetImage(0, frame.data()), KV_OK);
  std::vector<uint16_t> out;
  for (uint32_t y = 0; y < a.uiHeight; ++y)
    for (uint32_t i = 0; i < a.uiWidth * a.uiComp; ++i) {
      const uint32_t c = i % a.uiComp;
      // k maps code-stream order to memory order. For three components it reverses each pixel.
      // With i = 3, c = 0, so k = 3 + 2 = 5. With i = 5, c = 2, so k = 3. Other component counts
      // keep k = i.
      const uint32_t k = i - c + (a.uiComp == 3 ? 2 - c : c);
      // At 8 bits per sample k indexes bytes; otherwise the row is read as 16-bit samples, so k
      // indexes those.
      out.push_back(a.uiBpcInMemory == 8
                        ? frame[size_t(y) * a.uiWidthBytes + k]
                        : reinterpret_cast<const uint16_t*>(&frame[size_t(y) * a.uiWidthBytes])[k]);
    }
  return out;
}

class OpjInterop : public testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in SetUp ends the test before its body runs, so a missing tool is reported
    // by name.
    for (const char* tool : {"opj_compress", "opj_decompress", "opj_dump"})
      ASSERT_TRUE(kvtest::HaveTool(tool)) << tool << " (libopenjp2-tools) is not installed";
  }

  // The image coded by opj_compress with the options into coded, and what
  // opj_decompress makes of that; false when a tool fails.
  bool CodeAndDecode(const kvtest::Pnm& image, const std::string& coded,
                     const std::vector<std::string>& options, kvtest::Pnm* theirs) {
    // The file names depend only on the component count, so each call overwrites the files of the
    // call before it.
    const std::string source = dir.file(image.comps == 3 ? "in.ppm" : "in.pgm");
    const std::string decoded = dir.file(image.comps == 3 ? "out.ppm" : "out.pgm");
    kvtest::WritePnm(source, image);
    std::vector<std::string> compress = {"opj_compress", "-i", source, "-o", coded};
    compress.insert(compress.end(), options.begin(), options.end());
    std::string log;
    // The && makes opj_decompress run only after opj_compress succeeds; the same log is passed to
    // both runs for the failure message.
    const bool coded_and_decoded =
        kvtest::RunTool(compress, &log) == 0 &&
        kvtest::RunTool({"opj_decompress", "-i", coded, "-o", decoded}, &log) == 0;
    EXPECT_TRUE(coded_and_decoded) << log;
    // The decoded PNM is read only when both tools succeeded.
    return coded_and_decoded && kvtest::ReadPnm(decoded, theirs);
  }

  kvtest::TempDir dir;
};

TEST_F(OpjInterop, TheirFilesDecodeToTheirSamples) {
  struct Case {
    const char* name;
    uint32_t width, height, comps, maxval;
    const char* extension;
    std::vector<std::string> options;
  } cases[] = {
      {"8-bit grey code-stream, tiles", 61, 47, 1, 255, "j2k", {"-t", "32,32", "-n", "4"}},
      {"8-bit colour JP2, irreversible", 80, 64, 3, 255, "jp2", {"-I", "-r", "10"}},
      {"12-bit grey JP2, 3 levels", 50, 33, 1, 4095, "jp2", {"-n", "3"}},
      {"16-bit grey code-stream, precincts", 64, 40, 1, 65535, "j2k", {"-c", "[32,32]"}},
      {"16-bit colour code-stream, lossy layers",
       33,
       21,
       3,
       65535,
       "j2k",
       {"-r", "40,10", "-n", "3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The extension decides the container: "jp2" gives a JP2 file and "j2k" a bare code-stream;
    // open_by_extension then chooses how to open it by the same extension.
    const std::string coded = dir.file(std::string("coded.") + c.extension);
    kvtest::Pnm theirs;
    ASSERT_TRUE(CodeAndDecode(kvtest::PnmPattern(c.width, c.height, c.comps, c.maxval), coded,
                              c.options, &theirs));

    kvtest::Jp2Reader reader;
    ASSERT_EQ(reader.open_by_extension(coded), KV_OK);
    const SKvImageAttributes a = reader.attributes();
    EXPECT_EQ(a.uiWidth, c.width);
    EXPECT_EQ(a.uiComp, c.comps);
    EXPECT_EQ(OurSamples(reader), theirs.samples);
  }
}

TEST_F(OpjInterop, ReducedWindowsMatchTheirReducedDecode) {
  const std::string source = dir.file("in.pgm");
  const std::string coded = dir.file("coded.jp2");
  const std::string decoded = dir.file("out.pgm");
  kvtest::WritePnm(source, kvtest::PnmPattern(120, 88, 1, 4095));
  std::string log;
  ASSERT_EQ(kvtest::RunTool({"opj_compress", "-i", source, "-o", coded, "-t", "64,64"}, &log), 0)
      << log;
  // A quarter-size window: (6, 4) to (26, 18) of the 30 x 22 reduction.
  ASSERT_EQ(
      kvtest::RunTool(
          {"opj_decompress", "-i", coded, "-o", decoded, "-r", "2", "-d", "24,16,104,72"}, &log),
      0)
      << log;
  kvtest::Pnm theirs;
  ASSERT_TRUE(kvtest::ReadPnm(decoded, &theirs));
  // This size confirms the tool decoded only the 20 x 14 window, not the whole 30 x 22 reduction.
  ASSERT_EQ(theirs.width, 20u);
  ASSERT_EQ(theirs.height, 14u);

  kvtest::Jp2Reader reader;
  ASSERT_EQ(reader.open_jp2(coded), KV_OK);
  std::vector<uint16_t> ours(20 * 14);
  // The target is the 30 x 22 reduction and the window is 20 x 14 at (6, 4); 40 is the row pitch
  // in bytes, 20 samples of two bytes each.
  ASSERT_EQ(reader->GetScaledImage(0, 30, 22, 6, 4, 20, 14, ours.data(), 40, 0, nullptr, nullptr),
            KV_OK);
  EXPECT_EQ(ours, theirs.samples);
}

TEST_F(OpjInterop, TheyReadWhatWeWrite) {
  const kvtest::Pnm image = kvtest::PnmPattern(48, 36, 1, 4095);
  // The 16-bit pattern samples are copied byte for byte, two bytes per sample in host order, as
  // the encoder's input.
  Bytes samples(image.samples.size() * 2);
  memcpy(samples.data(), image.samples.data(), samples.size());
  kvtest::NdFileSpec spec;
  spec.width = 48;
  spec.height = 36;
  spec.precision = 12;
  // The file holds two code-streams coded from the same samples.
  spec.codestreams = {kvtest::EncodeCodestream(48, 36, 1, 12, samples.data()),
                      kvtest::EncodeCodestream(48, 36, 1, 12, samples.data())};
  // The XML and UUID boxes put extra boxes in the file beside the code-streams.
  spec.xml = {{jp2_subtype_text_info, "<TextInfo />"}};
  spec.uuids = {{jp2_subtype_binary_layers, jp2_uuid_binary_layers, {1, 2, 3}}};
  const std::string path = dir.file("ours.jp2");
  ASSERT_EQ(kvtest::WriteNdFile(path, spec), KV_OK);
  std::string log;
  ASSERT_EQ(kvtest::RunTool({"opj_dump", "-i", path}, &log), 0) << log;
  // opj_dump must report the components as 12-bit.
  EXPECT_NE(log.find("prec=12"), std::string::npos) << log;
  const std::string decoded = dir.file("ours.pgm");
  ASSERT_EQ(kvtest::RunTool({"opj_decompress", "-i", path, "-o", decoded}, &log), 0) << log;
  kvtest::Pnm theirs;
  ASSERT_TRUE(kvtest::ReadPnm(decoded, &theirs));
  // What opj_decompress decodes from our file must equal the samples we coded.
  EXPECT_EQ(theirs.samples, image.samples);
}

// A flat picture in the middle of the range makes every packet empty, one
// byte of packet header: code-streams that hold their packets and nothing
// more, in every layout the tool writes, open and decode to its samples.
TEST_F(OpjInterop, CodestreamsOfEmptyPacketsDecode) {
  const std::vector<std::vector<std::string>> layouts = {
      {"-n", "6"},
      {"-n", "5", "-c", "[16,16]"},
      {"-r", "40,20,10", "-n", "4"},
      {"-t", "32,32", "-TP", "R"},
      {"-t", "40,24", "-T", "3,5", "-d", "9,7", "-n", "4"},
      {"-d", "7,5", "-c", "[32,32],[16,16]"},
      {"-SOP", "-EPH", "-c", "[8,8]", "-n", "3"},
      {"-p", "RPCL", "-c", "[32,32]", "-r", "20,10"},
      {"-b", "4,4", "-n", "3"},
      {"-s", "2,2", "-n", "3"},
      {"-PLT", "-TLM", "-t", "16,16", "-n", "3"},
  };
  // Every layout is tried in grey and in colour; the trace name joins the component count and the
  // options.
  for (const uint32_t comps : {1u, 3u})
    for (const std::vector<std::string>& options : layouts) {
      std::string name = std::to_string(comps);
      for (const std::string& o : options) name += " " + o;
      SCOPED_TRACE(name);
      kvtest::Pnm flat{97, 61, comps, 255, {}};
      // All 97 x 61 samples are 128.
      flat.samples.assign(size_t(97) * 61 * comps, 128);
      // Each case reuses the same file name and overwrites the previous one; open_raw below opens
      // it as a bare code-stream.
      const std::string coded = dir.file("flat.j2k");
      kvtest::Pnm theirs;
      ASSERT_TRUE(CodeAndDecode(flat, coded, options, &theirs));
      kvtest::Jp2Reader reader;
      ASSERT_EQ(reader.open_raw(coded), KV_OK);
      EXPECT_EQ(OurSamples(reader), theirs.samples);
    }
}

// Small code-blocks at ratios far beyond any use: what the tool makes of
// small pictures stays within the code-blocks the reader allows any
// code-stream. (Pictures past that floor take the tool half a minute.)
TEST_F(OpjInterop, HighlyCompressedCodestreamsOfSmallCodeBlocksDecode) {
  struct Case {
    uint32_t width, height, comps;
    std::vector<std::string> options;
  } cases[] = {
      {9, 7, 1, {"-b", "4,4", "-n", "2"}},
      {9, 7, 1, {"-b", "4,4", "-n", "2", "-r", "1000"}},
      {97, 61, 3, {"-b", "4,4", "-n", "5", "-r", "2000"}},
      {97, 61, 1, {"-b", "4,4", "-t", "16,16", "-n", "3", "-r", "500"}},
      {97, 61, 1, {"-b", "8,8", "-c", "[8,8]", "-n", "3", "-r", "1000"}},
      {97, 61, 3, {"-I", "-b", "4,4", "-n", "4", "-r", "3000"}},
  };
  for (const Case& c : cases) {
    // The trace name joins the size and the options, because the options are what tell the cases
    // apart.
    std::string name = std::to_string(c.width) + " x " + std::to_string(c.height);
    for (const std::string& o : c.options) name += " " + o;
    SCOPED_TRACE(name);
    const std::string coded = dir.file("small_blocks.j2k");
    kvtest::Pnm theirs;
    // The pattern is 8-bit (maxval 255) at each case's size and component count.
    ASSERT_TRUE(CodeAndDecode(kvtest::PnmPattern(c.width, c.height, c.comps, 255), coded, c.options,
                              &theirs));
    kvtest::Jp2Reader reader;
    ASSERT_EQ(reader.open_raw(coded), KV_OK);
    EXPECT_EQ(OurSamples(reader), theirs.samples);
  }
}

}  // namespace
