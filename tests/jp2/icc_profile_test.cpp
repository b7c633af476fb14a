/*
 * These tests cover the building and parsing of embedded ICC profiles and the jp2_colour
 * conversions built on them. Profiles come from jp2_build_icc_profile. Put32 then patches fields
 * at fixed ICC offsets to make damaged copies: the device class at 12, the tag count at 128, and
 * 12-byte tag entries from 132 holding signature, offset and length. ParseError turns each damaged
 * profile into the exact message that init reports. The last test runs sample lines through an RGB
 * profile and a luminance profile.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "jp2/jp2_colour.h"
#include "jp2/jp2_icc_profile.h"
#include "jp2_test_helpers.h"

namespace {

using kvtest::Jp2ErrorOf;
using Bytes = std::vector<uint8_t>;

// Writes v big-endian, most significant byte first. b must already hold at + 4 bytes, because
// operator[] does no growing or checking.
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

// Packs a four-character signature with the first character in the high byte, matching the byte
// order Put32 writes.
uint32_t Tag(const char* t) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
         (uint32_t(uint8_t(t[2])) << 8) | uint8_t(t[3]);
}

// sRGB primaries adapted to D50, rows X, Y, Z.
const float kSrgbD50[9] = {0.4361f, 0.3851f, 0.1431f, 0.2225f, 0.7169f,
                           0.0606f, 0.0139f, 0.0971f, 0.7141f};

// Takes bytes by value so it can move them into init, and yields whatever message Jp2ErrorOf
// captures from the throw.
std::string ParseError(Bytes bytes) {
  return Jp2ErrorOf([&] {
    jp2_icc_profile p;
    p.init(std::move(bytes));
  });
}

TEST(Jp2IccProfile, BuiltProfilesParse) {
  // With a zero offset the curve is a pure power and is stored as one gamma entry, whatever the
  // point count. That gives 128 header + 4 count + 12 tag entry + 12 curve header + 2 entry = 158
  // bytes.
  const Bytes grey = jp2_build_icc_profile(nullptr, 2.2f, 0.0f, 100);
  ASSERT_EQ(grey.size(), 158u);
  // The single entry is gamma in 8.8 fixed point: 2.2 * 256 = 563.2, stored as 563 = 0x0233.
  EXPECT_EQ(grey[156], 0x02);
  EXPECT_EQ(grey[157], 0x33);
  jp2_icc_profile p;
  p.init(Bytes(grey));
  EXPECT_EQ(p.get_num_colours(), 1);
  float lut[4];
  // A 2-bit table has 4 entries, so entry 1 is input 1/3 raised to the stored gamma 563/256, not
  // to 2.2.
  p.get_lut(0, lut, 2);
  EXPECT_NEAR(lut[1], std::pow(1.0 / 3.0, 563.0 / 256.0), 1e-6);

  const Bytes identity = jp2_build_icc_profile(kSrgbD50, 1.0f, 0.1f, 100);
  EXPECT_EQ(identity.size(), 276u);
  const Bytes two = jp2_build_icc_profile(kSrgbD50, 2.4f, 0.055f, 2);
  jp2_icc_profile rgb;
  rgb.init(Bytes(two));
  float m[9];
  rgb.get_matrix(m);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], kSrgbD50[i], 1e-4);
  EXPECT_EQ(two[218], 0xFF);  // the second of the two points: 65535

  // A gamma below 1 is refused only when an offset is also given.
  EXPECT_EQ(
      Jp2ErrorOf([] { jp2_build_icc_profile(nullptr, 0.8f, 0.1f, 10); }),
      "Currently can only construct profiles having gamma values greater than or equal to 1.0.");
  // With no offset, 0.8 * 256 = 204.8 is stored in the low byte as 205.
  EXPECT_EQ(jp2_build_icc_profile(nullptr, 0.8f, 0.0f, 10)[157], 205);
}

TEST(Jp2IccProfile, RejectsBrokenProfiles) {
  const Bytes rgb = jp2_build_icc_profile(kSrgbD50, 2.2f, 0.0f, 1);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
  };
  Bytes display = rgb;
  // Device class at header offset 12 becomes display, so the input-class check fires.
  Put32(display, 12, Tag("mntr"));
  Bytes no_bxyz = rgb;
  // Renames the sixth tag entry's signature, so the blue colorant is no longer found.
  Put32(no_bxyz, 132 + 12 * 5, Tag("zzzz"));
  Bytes no_gtrc = rgb;
  // Renames the second entry, the green curve, so the curve check fires rather than the colorant
  // check.
  Put32(no_gtrc, 132 + 12 * 1, Tag("zzzz"));
  Bytes curve_long = rgb;
  // Sets the first tag entry's length field to 16, the curve header plus two entries.
  Put32(curve_long, 132 + 8, 12 + 2 + 2);
  Bytes tag_outside = rgb;
  // The first tag's offset points far past the profile's end.
  Put32(tag_outside, 132 + 4, 0xFFFFFFF0u);
  Bytes many_tags = rgb;
  // A tag count of 0xFFFFFFFF needs a table far larger than the bytes.
  Put32(many_tags, 128, 0xFFFFFFFFu);
  Bytes header_only(131, 0);
  // The declared size matches the 131 bytes, so only the header-length check can fail.
  Put32(header_only, 0, 131);
  Bytes declared_larger = rgb;
  // The size field claims one byte more than is present.
  Put32(declared_larger, 0, uint32_t(rgb.size() + 1));
  const Case cases[] = {
      {"display class", display,
       "Embedded ICC profile for JP2 file must contain an input device profile (as opposed to a "
       "display profile, output profile, link profile, etc.)."},
      {"no bXYZ", no_bxyz,
       "Embedded ICC profile for JP2 file does not contain a complete set of primary colorant "
       "specifications."},
      {"no gTRC", no_gtrc,
       "Embedded ICC profile for JP2 file does not contain a complete set of tone reproduction "
       "curves!"},
      {"curve two bytes long", curve_long,
       "The `curv' data type used to represent an embedded ICC profile's tone reproduction curve "
       "appears to have been truncated."},
      {"tag outside", tag_outside,
       "Illegal tag offset or length value supplied in the JP2 embedded icc profile."},
      {"tag table past the end", many_tags,
       "Embedded ICC profile for JP2 file appears to have been truncated!"},
      {"131 bytes", header_only,
       "Embedded ICC profile for JP2 file does not have a complete header."},
      {"size past the bytes", declared_larger,
       "Embedded ICC profile for JP2 file appears to have been truncated!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseError(c.bytes), c.message);
  }
}

TEST(Jp2IccProfile, CurveForms) {
  for (int points : {0, 1, 256}) {
    SCOPED_TRACE(points);
    // A grey profile with a curve of this many points.
    Bytes b = jp2_build_icc_profile(nullptr, 2.0f, 0.0f, 1);
    // Cuts off the one-entry curve at 156, then rewrites the profile size, the tag length (132 +
    // 8) and the curve count (tag data at 144, count at 152) to fit the new entries.
    b.resize(156);
    Put32(b, 0, uint32_t(156 + 2 * points));
    Put32(b, 140, uint32_t(12 + 2 * points));
    Put32(b, 152, uint32_t(points));
    for (int i = 0; i < points; ++i) {
      // One point is gamma 563/256. 256 points of i * 257 run linearly from 0 to 65535, as does
      // the zero-point identity.
      const uint16_t v = points == 1 ? 0x0233 : uint16_t(i * 257);
      b.push_back(uint8_t(v >> 8));
      b.push_back(uint8_t(v));
    }
    jp2_icc_profile p;
    p.init(Bytes(b));
    float lut[1024];
    p.get_lut(0, lut, 10);
    EXPECT_FLOAT_EQ(lut[0], 0.0f);
    EXPECT_NEAR(lut[1023], 1.0f, 1e-6);
    // lut[512] is input 512/1023. It stays as is for the identity and the linear table, and is
    // raised to 2.19921875 for the gamma point.
    const double expected = points == 1 ? std::pow(512.0 / 1023.0, 2.19921875) : 512.0 / 1023.0;
    EXPECT_NEAR(lut[512], expected, 1e-3);
  }
}

TEST(Jp2IccProfile, ConversionsToSrgb) {
  // An sRGB-matched profile leaves samples close to unchanged.
  j2_colour c;
  jp2_colour colour(&c);
  colour.init(kSrgbD50, 2.4f, 0.055f, 1024);
  EXPECT_EQ(colour.get_space(), JP2_iccRGB_SPACE);
  // Samples span the signed range -4096..4095, ends included.
  int16_t r[5] = {-4096, -2000, 0, 2000, 4095}, g[5], b[5];
  for (int i = 0; i < 5; ++i) g[i] = b[i] = r[i];
  colour.convert_icc_to_srgb(r, g, b, 5);
  const int16_t expected[5] = {-4096, -2000, 0, 2000, 4095};
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(r[i], expected[i], 80) << i;
    EXPECT_NEAR(g[i], expected[i], 80) << i;
    EXPECT_NEAR(b[i], expected[i], 80) << i;
  }
  // Luminance: the ends of the nominal range and beyond map to the table's ends.
  j2_colour l;
  jp2_colour lum(&l);
  lum.init(1.0f, 0.0f, 1);
  EXPECT_EQ(lum.get_space(), JP2_iccLUM_SPACE);
  // -30000 and 30000 lie outside that range and must clamp to the same ends as -4096 and 4095.
  int16_t line[4] = {-4096, 4095, -30000, 30000};
  lum.convert_icc_to_slum(line, 4);
  EXPECT_EQ(line[0], line[2]);
  EXPECT_EQ(line[1], line[3]);
  EXPECT_EQ(line[0], -4096);
  EXPECT_EQ(line[1], 4095);
  // Converting through the wrong space is a misuse, not a crash.
  EXPECT_FALSE(Jp2ErrorOf([&] { lum.convert_icc_to_srgb(r, g, b, 5); }).empty());
}

}  // namespace
