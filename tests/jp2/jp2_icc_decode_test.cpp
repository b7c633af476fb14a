// JP2 files that carry an ICC profile in their colour box, made with the
// library's box layer and codec, decoded whole by the reader: the samples
// come back converted from the profile's space into sRGB.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "jp2/image_format_jp2.h"
#include "jp2/jp2_colour.h"
#include "jp2/jp2_input_file.h"
#include "jp2/jp2_source.h"
#include "metadata/image_attributes.h"
#include "support/chunk_file_builder.h"
#include "support/j2k_test_streams.h"
#include "support/test_paths.h"

namespace {

constexpr int32_t kW = 16, kH = 8;

// sRGB primaries adapted to D50, rows X, Y, Z: a profile with them and a
// linear curve holds linear sRGB.
const float kSrgbD50[9] = {0.4361f, 0.3851f, 0.1431f, 0.2225f, 0.7169f,
                           0.0606f, 0.0139f, 0.0971f, 0.7141f};

double EncodeSrgb(double v) {
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

uint8_t Sample(int32_t x, int32_t y, int32_t k) {
  return uint8_t((x * 16 + y * 29 + k * 85) & 255);
}

// A one-frame JP2 file of kW x kH 8-bit samples whose colour box the set-up
// fills.
void WriteJp2(const std::string& path, int32_t components,
              const std::function<void(jp2_colour)>& colour) {
  std::vector<uint8_t> samples(size_t(kW) * kH * components);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      for (int32_t k = 0; k < components; ++k)
        samples[size_t((y * kW + x) * components + k)] = Sample(x, y, k);
  CKvByteArray file;
  jp2_target target;
  target.open(&file);
  siz_params siz;
  siz.components = components;
  siz.set_dims({kH, kW});
  siz.precision = {8};
  ASSERT_TRUE(siz.finalize_all());
  target.access_dimensions().init(&siz);
  colour(target.access_colour());
  ASSERT_EQ(kvtest::EncodePlane(siz, samples.data(), target), KV_OK);
  ASSERT_TRUE(target.close());
  const uint8_t* data = static_cast<const uint8_t*>(file.GetData());
  kvtest::WriteFileBytes(path, std::vector<uint8_t>(data, data + file.GetSize()));
}

TEST(Jp2IccDecode, FramesComeBackInSrgb) {
  struct Case {
    const char* name;
    int32_t components;
    std::function<void(jp2_colour)> colour;
    int32_t tolerance;
    std::function<double(double)> expected;  // in 0..1 to sRGB 0..1
  } cases[] = {
      {"enumerated sRGB", 3, [](jp2_colour c) { c.init(JP2_sRGB_SPACE); }, 0,
       [](double v) { return v; }},
      {"sRGB profile", 3, [](jp2_colour c) { c.init(kSrgbD50, 2.4f, 0.055f); }, 2,
       [](double v) { return v; }},
      {"linear RGB profile", 3, [](jp2_colour c) { c.init(kSrgbD50, 1.0f); }, 2, EncodeSrgb},
      {"linear grey profile", 1, [](jp2_colour c) { c.init(1.0f); }, 2, EncodeSrgb},
      {"grey profile of gamma 2.2", 1, [](jp2_colour c) { c.init(2.2f); }, 2,
       [](double v) { return EncodeSrgb(std::pow(v, 563.0 / 256.0)); }},
  };
  kvtest::TempDir dir;
  CKvImageFormatJP2 format;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("icc.jp2");
    WriteJp2(path, c.components, c.colour);
    CKvJP2InputFile* reader = nullptr;
    ASSERT_EQ(CKvJP2InputFile::Open(&format, CKvStringW(kvtest::Wide(path).c_str()), &reader),
              KV_OK);
    reader->AddRef();
    SKvImageAttributes a{};
    ASSERT_EQ(reader->GetImageAttributes(&a), KV_OK);
    ASSERT_EQ(a.uiComp, uint32_t(c.components));
    std::vector<uint8_t> frame(size_t(a.uiWidthBytes) * a.uiHeight);
    ASSERT_EQ(reader->GetImage(0, frame.data()), KV_OK);
    reader->Release();

    // Colour frames come out blue, green, red.
    int32_t changed = 0;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x)
        for (int32_t k = 0; k < c.components; ++k) {
          const uint8_t in = Sample(x, y, k);
          const int32_t want = int32_t(std::lround(255.0 * c.expected(in / 255.0)));
          const int32_t got =
              frame[size_t(y) * a.uiWidthBytes + size_t(x * c.components + c.components - 1 - k)];
          EXPECT_LE(std::abs(got - want), c.tolerance) << x << "," << y << "," << k;
          changed += got != in;
        }
    // The profiles that are not sRGB change most samples.
    if (c.expected(0.5) != 0.5) {
      EXPECT_GT(changed, kW * kH * c.components / 2);
    }
  }
}

// A profile whose size field claims more than its box holds, or whose tag
// table points past its end, makes the file refused at opening.
TEST(Jp2IccDecode, DamagedProfilesAreRefused) {
  kvtest::TempDir dir;
  CKvImageFormatJP2 format;
  const std::string path = dir.file("damaged.jp2");
  WriteJp2(path, 3, [](jp2_colour c) { c.init(kSrgbD50, 2.4f, 0.055f); });
  const std::vector<uint8_t> good = kvtest::ReadFileBytes(path);
  const std::string text(good.begin(), good.end());
  const size_t colr = text.find("colr");
  ASSERT_NE(colr, std::string::npos);
  const size_t profile = colr + 4 + 3;  // method, precedence, approximation
  struct Case {
    const char* name;
    size_t at;  // from the profile's start
    uint8_t value;
  } cases[] = {
      {"size beyond the box", 0, 0x7F},
      {"tag offset beyond the profile", 128 + 4 + 4, 0x7F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    bytes[profile + c.at] = c.value;
    kvtest::WriteFileBytes(path, bytes);
    CKvJP2InputFile* reader = nullptr;
    EXPECT_EQ(CKvJP2InputFile::Open(&format, CKvStringW(kvtest::Wide(path).c_str()), &reader),
              KV_ERR_INVALID_DATA);
    EXPECT_EQ(reader, nullptr);
  }
}

}  // namespace
