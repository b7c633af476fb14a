#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "support/chunk_file_builder.h"
#include "support/jp2_reader_fixture.h"
#include "support/pnm_image.h"
#include "support/test_paths.h"
#include "support/tool_runner.h"

// Code-streams of layouts the library's writer never makes (two, four and
// five components, components sampled on a coarser grid, sYCC colour,
// signed samples, irreversible coding), made by opj_compress, read through the reader and
// compared with the components opj_decompress gives for the same file.

namespace {

using Bytes = std::vector<uint8_t>;

// One component as opj_decompress writes it to a PGX file.
struct Component {
  uint32_t width = 0, height = 0, bits = 0;
  bool is_signed = false;
  std::vector<int32_t> samples;
};

bool ReadPgx(const std::string& path, Component* out) {
  const Bytes bytes = kvtest::ReadFileBytes(path);
  size_t end = 0;
  while (end < bytes.size() && bytes[end] != '\n') ++end;
  if (end == bytes.size()) return false;
  char endian[3] = {}, sign = 0;
  if (sscanf(std::string(bytes.begin(), bytes.begin() + end).c_str(), "PG %2s %c %u %u %u", endian,
             &sign, &out->bits, &out->width, &out->height) != 5 ||
      std::string(endian) != "ML")
    return false;
  out->is_signed = sign == '-';
  const size_t step = out->bits > 8 ? 2 : 1;
  const size_t count = size_t(out->width) * out->height;
  if (bytes.size() - end - 1 < count * step) return false;
  out->samples.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = &bytes[end + 1 + i * step];
    const uint32_t v = step == 2 ? uint32_t(p[0]) << 8 | p[1] : p[0];
    out->samples[i] = out->is_signed ? int32_t(step == 2 ? int16_t(v) : int8_t(v)) : int32_t(v);
  }
  return true;
}

// Planes of an image for opj_compress's raw input: one component after the
// other, each at its own size, big-endian samples.
struct RawImage {
  uint32_t width, height, comps, bits;
  bool is_signed;
  std::vector<uint32_t> steps;  // per component, the same across and down; empty: 1
};

uint32_t StepOf(const RawImage& image, uint32_t c) {
  return image.steps.empty() ? 1 : image.steps[c];
}

void WriteRaw(const std::string& path, const RawImage& image) {
  Bytes bytes;
  for (uint32_t c = 0; c < image.comps; ++c) {
    const uint32_t step = StepOf(image, c);
    for (uint32_t y = 0; y < image.height / step; ++y)
      for (uint32_t x = 0; x < image.width / step; ++x) {
        const uint32_t top = 1u << image.bits;
        int32_t v = int32_t((x * 37 + y * 11 + c * 71 + ((x * y) & 5)) % top);
        if (image.is_signed) v -= int32_t(top / 2);
        if (image.bits > 8) bytes.push_back(uint8_t(uint32_t(v) >> 8));
        bytes.push_back(uint8_t(v));
      }
  }
  kvtest::WriteFileBytes(path, bytes);
}

// opj_compress's description of the raw input.
std::string RawFormat(const RawImage& image) {
  std::string format = std::to_string(image.width) + "," + std::to_string(image.height) + "," +
                       std::to_string(image.comps) + "," + std::to_string(image.bits) + "," +
                       (image.is_signed ? "s" : "u");
  if (!image.steps.empty()) {
    format += "@";
    for (uint32_t c = 0; c < image.comps; ++c) {
      const std::string step = std::to_string(StepOf(image, c));
      format += (c == 0 ? "" : ":") + step + "x" + step;
    }
  }
  return format;
}

// A frame as our reader holds it, built from opj_decompress's components:
// components interleaved (three held in reverse order), each component's
// sample repeated over the image points it covers, signed samples offset by
// half their range. Row padding keeps the fill 0xEE, as a caller's buffer
// filled so does.
Bytes ExpectedFrame(const std::vector<Component>& comps, const SKvImageAttributes& a) {
  Bytes frame(size_t(a.uiWidthBytes) * a.uiHeight, 0xEE);
  const uint32_t bytes = a.uiBpcInMemory / 8;
  for (uint32_t y = 0; y < a.uiHeight; ++y)
    for (uint32_t x = 0; x < a.uiWidth; ++x)
      for (uint32_t c = 0; c < a.uiComp; ++c) {
        const Component& comp = comps[c];
        const uint32_t across = a.uiWidth / comp.width, down = a.uiHeight / comp.height;
        int64_t v = comp.samples[size_t(y / down) * comp.width + x / across];
        if (comp.is_signed) v += int64_t(1) << (comp.bits - 1);
        const uint32_t k = a.uiComp == 3 ? 2 - c : c;
        uint8_t* at = &frame[size_t(y) * a.uiWidthBytes + (size_t(x) * a.uiComp + k) * bytes];
        at[0] = uint8_t(v);
        if (bytes == 2) at[1] = uint8_t(v >> 8);
      }
  return frame;
}

// A PAM image of two (grey and alpha) or four (RGBA) components, which
// opj_compress codes under a grey or sRGB JP2 header.
void WritePamWithAlpha(const std::string& path, uint32_t width, uint32_t height, uint32_t comps) {
  const std::string head = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " +
                           std::to_string(height) + "\nDEPTH " + std::to_string(comps) +
                           "\nMAXVAL 255\nTUPLTYPE " +
                           (comps == 2 ? "GRAYSCALE_ALPHA" : "RGB_ALPHA") + "\nENDHDR\n";
  Bytes bytes(head.begin(), head.end());
  for (uint16_t v : kvtest::PnmPattern(width, height, comps, 255).samples)
    bytes.push_back(uint8_t(v));
  kvtest::WriteFileBytes(path, bytes);
}

class OpjComponentLayouts : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"opj_compress", "opj_decompress"})
      ASSERT_TRUE(kvtest::HaveTool(tool)) << tool << " (libopenjp2-tools) is not installed";
  }

  // opj_decompress's components of coded (PGX files, one per component),
  // decoded with the given extra options.
  std::vector<Component> TheirComponents(const std::string& coded, uint32_t comps,
                                         const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv = {"opj_decompress", "-i", coded, "-o", dir.file("out.pgx")};
    argv.insert(argv.end(), options.begin(), options.end());
    std::string log;
    EXPECT_EQ(kvtest::RunTool(argv, &log), 0) << log;
    std::vector<Component> out(comps);
    for (uint32_t c = 0; c < comps; ++c)
      EXPECT_TRUE(ReadPgx(dir.file("out_" + std::to_string(c) + ".pgx"), &out[c])) << c;
    return out;
  }

  kvtest::TempDir dir;
};

TEST_F(OpjComponentLayouts, EveryComponentIsReadAsOpjDecompressGivesIt) {
  struct Case {
    const char* name;
    const char* input;  // raw, ppm or pam
    RawImage image;
    const char* extension;
    std::vector<std::string> options;
    uint32_t width, height;  // of the image grid
  } cases[] = {
      {"grey with alpha", "pam", {24, 16, 2, 8, false, {}}, "jp2", {}, 24, 16},
      {"RGBA", "pam", {24, 16, 4, 8, false, {}}, "jp2", {}, 24, 16},
      // Raw input names no colour space: the JP2 header's is 0.
      {"two components, no colour named", "raw", {24, 16, 2, 8, false, {}}, "jp2", {}, 24, 16},
      {"five 10-bit components", "raw", {20, 14, 5, 10, false, {}}, "j2k", {"-t", "8,8"}, 20, 14},
      {"second component on a 2 x 2 grid", "raw", {24, 16, 2, 8, false, {1, 2}}, "j2k", {}, 24, 16},
      {"four components, two on a 2 x 2 grid",
       "raw",
       {24, 16, 4, 12, false, {1, 2, 2, 1}},
       "j2k",
       {"-t", "16,16"},
       24,
       16},
      {"every component on a 2 x 2 grid", "raw", {24, 16, 3, 8, false, {2, 2, 2}}, "j2k", {}, 12, 8},
      // opj_compress names this sYCC in the JP2 header; opj_decompress gives
      // the colours.
      {"sYCC, colour differences on a 2 x 2 grid",
       "raw",
       {24, 16, 3, 8, false, {1, 2, 2}},
       "jp2",
       {},
       24,
       16},
      // The reference grid is 2 x 22 - 1 wide and 2 x 15 - 1 high.
      {"opj_compress -s 2,2 of a colour PNM",
       "ppm",
       {22, 15, 3, 8, false, {}},
       "jp2",
       {"-s", "2,2"},
       22,
       15},
      {"signed 12-bit grey", "raw", {20, 14, 1, 12, true, {}}, "j2k", {}, 20, 14},
      {"signed 8-bit grey", "raw", {20, 14, 1, 8, true, {}}, "jp2", {}, 20, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string kind = c.input;
    const std::string input = dir.file("in." + kind);
    const std::string coded = dir.file(std::string("coded.") + c.extension);
    std::vector<std::string> compress = {"opj_compress", "-i", input, "-o", coded, "-n", "2"};
    if (kind == "ppm") {
      kvtest::WritePnm(input, kvtest::PnmPattern(c.image.width, c.image.height, 3, 255));
    } else if (kind == "pam") {
      WritePamWithAlpha(input, c.image.width, c.image.height, c.image.comps);
    } else {
      WriteRaw(input, c.image);
      compress.insert(compress.end(), {"-F", RawFormat(c.image)});
    }
    compress.insert(compress.end(), c.options.begin(), c.options.end());
    std::string log;
    ASSERT_EQ(kvtest::RunTool(compress, &log), 0) << log;
    const std::vector<Component> theirs = TheirComponents(coded, c.image.comps);

    kvtest::Jp2Reader reader;
    ASSERT_EQ(reader.open_by_extension(coded), KV_OK);
    const SKvImageAttributes a = reader.attributes();
    EXPECT_EQ(a.uiWidth, c.width);
    EXPECT_EQ(a.uiHeight, c.height);
    EXPECT_EQ(a.uiComp, c.image.comps);
    EXPECT_EQ(a.uiBpcSignificant, c.image.bits);
    EXPECT_EQ(a.ePixelType, c.image.is_signed ? KV_PIXEL_TYPE_SIGNED_OFFSET : 0);
    EXPECT_EQ(a.eCompression, 0);  // opj_compress codes reversibly by default
    const Bytes expected = ExpectedFrame(theirs, a);
    Bytes frame(expected.size(), 0xEE);
    ASSERT_EQ(reader->GetImage(0, frame.data()), KV_OK);
    EXPECT_EQ(frame, expected);

    // The last component of the frame as held, alone in a buffer.
    const uint32_t bytes = a.uiBpcInMemory / 8;
    const uint32_t last = a.uiComp - 1;
    Bytes one(size_t(a.uiWidth) * bytes * a.uiHeight, 0xEE);
    ASSERT_EQ(reader->GetImageToBuffer(0, last, one.data(), a.uiWidth * bytes, 1), KV_OK);
    Bytes alone;
    for (uint32_t y = 0; y < a.uiHeight; ++y)
      for (uint32_t x = 0; x < a.uiWidth; ++x)
        for (uint32_t b = 0; b < bytes; ++b)
          alone.push_back(expected[size_t(y) * a.uiWidthBytes + (size_t(x) * a.uiComp + last) * bytes + b]);
    EXPECT_EQ(one, alone);
  }
}

TEST_F(OpjComponentLayouts, ScaledWindowsOfRawCodestreamsMatchTheirReducedDecode) {
  const RawImage image{40, 28, 5, 8, false, {}};
  const std::string raw = dir.file("in.raw");
  const std::string coded = dir.file("coded.j2k");
  WriteRaw(raw, image);
  std::string log;
  ASSERT_EQ(kvtest::RunTool({"opj_compress", "-i", raw, "-o", coded, "-F", RawFormat(image), "-n",
                             "3", "-t", "16,16"},
                            &log),
            0)
      << log;
  const std::vector<Component> theirs = TheirComponents(coded, 5, {"-r", "1"});
  ASSERT_EQ(theirs[0].width, 20u);

  kvtest::Jp2Reader reader;
  ASSERT_EQ(reader.open_raw(coded), KV_OK);
  SKvImageAttributes half = reader.attributes();
  half.uiWidth = 20;
  half.uiHeight = 14;
  half.uiWidthBytes = 100;
  const Bytes expected = ExpectedFrame(theirs, half);
  Bytes ours(expected.size(), 0xEE);
  ASSERT_EQ(reader->GetScaledImage(0, 20, 14, 0, 0, 20, 14, ours.data(), 100, 0, nullptr, nullptr),
            KV_OK);
  EXPECT_EQ(ours, expected);
}

TEST_F(OpjComponentLayouts, CompressionIsReportedAsCoded) {
  const RawImage image{64, 48, 3, 8, false, {}};
  const std::string raw = dir.file("in.raw");
  WriteRaw(raw, image);
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int32_t compression;
  } cases[] = {
      {"reversible", {}, 0},
      {"irreversible at a tenth", {"-I", "-r", "10"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string coded = dir.file("coded.j2k");
    std::vector<std::string> compress = {"opj_compress", "-i", raw, "-o", coded,
                                         "-F",           RawFormat(image)};
    compress.insert(compress.end(), c.options.begin(), c.options.end());
    std::string log;
    ASSERT_EQ(kvtest::RunTool(compress, &log), 0) << log;
    kvtest::Jp2Reader reader;
    ASSERT_EQ(reader.open_raw(coded), KV_OK);
    const SKvImageAttributes a = reader.attributes();
    EXPECT_EQ(a.eCompression, c.compression);
    // The parameter of lossy coding is the coded size over the samples'.
    const double fraction = double(kvtest::ReadFileBytes(coded).size()) / (64 * 48 * 3);
    EXPECT_DOUBLE_EQ(a.dCompressionParam, c.compression == 1 ? fraction : 0.0);
  }
}

}  // namespace
