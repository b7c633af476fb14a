/*
 * Parses a restricted ICC input-device profile held as bytes and serves its tone curves and
 * colorant matrix. init checks the header and walks the tag table. For each channel it records the
 * offset just past each element's type signature and reserved word, after check_tag has enforced
 * bounds and element types. get_lut and get_matrix read from those recorded offsets, so they need
 * a successful init; a stored zero means the tag was absent.
 */
#include "jp2/jp2_icc_profile.h"

#include <algorithm>
#include <cmath>

#include "jp2/big_endian.h"
#include "jp2/jp2_box_types.h"
#include "jp2/jp2_error.h"

using kv::detail::jp2_error;
using kv::detail::jp2_require;

namespace {

constexpr uint32_t kInputDevice = jp2_box_code("scnr");
constexpr uint32_t kGray = jp2_box_code("GRAY");
constexpr uint32_t kCurveType = jp2_box_code("curv");
constexpr uint32_t kXyzType = jp2_box_code("XYZ ");

}  // namespace

uint32_t jp2_icc_profile::read_u32(int64_t offset) const {
  return kv::detail::LoadBE32(buffer.data() + offset);
}

uint16_t jp2_icc_profile::read_u16(int64_t offset) const {
  return kv::detail::LoadBE16(buffer.data() + offset);
}

void jp2_icc_profile::init(std::vector<uint8_t>&& bytes) {
  buffer = std::move(bytes);
  if (buffer.size() < 4)
    jp2_error("Embedded ICC profile for JP2 file does not have a complete header.");
  const uint32_t declared = read_u32(0);
  if (declared < 132)
    jp2_error("Embedded ICC profile for JP2 file does not have a complete header.");
  // Only the declared size bounds later reads; any trailing bytes beyond it are kept but ignored.
  if (declared > buffer.size() || declared > uint32_t(INT32_MAX))
    jp2_error("Embedded ICC profile for JP2 file appears to have been truncated!");
  size = int32_t(declared);
  if (read_u32(12) != kInputDevice)
    jp2_error(
        "Embedded ICC profile for JP2 file must contain an input device profile (as opposed to a "
        "display profile, output profile, link profile, etc.).");
  // Any colour space other than GRAY is treated as three colours.
  num_colours = read_u32(16) == kGray ? 1 : 3;
  const uint32_t tags = read_u32(128);
  for (int i = 0; i < 3; ++i) trc_offsets[i] = colorant_offsets[i] = 0;
  // Entry offsets are formed in 64 bits so a huge tag count cannot wrap. Unknown tags are skipped,
  // a repeated tag overwrites the earlier one, and rTRC and kTRC share slot 0.
  for (uint64_t i = 0; i < tags; ++i) {
    const int64_t entry = 132 + 12 * int64_t(i);
    if (entry + 12 > size)
      jp2_error("Embedded ICC profile for JP2 file appears to have been truncated!");
    const uint32_t signature = read_u32(entry);
    const uint32_t offset = read_u32(entry + 4);
    const uint32_t length = read_u32(entry + 8);
    switch (signature) {
      case jp2_box_code("rTRC"):
      case jp2_box_code("kTRC"):
        trc_offsets[0] = check_tag(offset, length, true);
        break;
      case jp2_box_code("gTRC"):
        trc_offsets[1] = check_tag(offset, length, true);
        break;
      case jp2_box_code("bTRC"):
        trc_offsets[2] = check_tag(offset, length, true);
        break;
      case jp2_box_code("rXYZ"):
        colorant_offsets[0] = check_tag(offset, length, false);
        break;
      case jp2_box_code("gXYZ"):
        colorant_offsets[1] = check_tag(offset, length, false);
        break;
      case jp2_box_code("bXYZ"):
        colorant_offsets[2] = check_tag(offset, length, false);
        break;
      default:
        break;
    }
  }
  for (int c = 0; c < num_colours; ++c)
    if (trc_offsets[c] == 0)
      jp2_error(
          "Embedded ICC profile for JP2 file does not contain a complete set of tone reproduction "
          "curves!");
  for (int c = 0; num_colours == 3 && c < 3; ++c)
    if (colorant_offsets[c] == 0)
      jp2_error(
          "Embedded ICC profile for JP2 file does not contain a complete set of primary colorant "
          "specifications.");
}

int32_t jp2_icc_profile::check_tag(uint32_t offset, uint32_t length, bool curve) const {
  // Offsets and lengths are unsigned 32-bit fields; sums are taken in 64 bits.
  const int64_t o = offset, l = length;
  // Rejects elements that overlap the 128-byte header or end past the declared size; offset 204
  // with length 524 needs a size of at least 728.
  if (o > INT32_MAX || o + 8 <= 128 || o + l > size) {
    if (curve)
      jp2_error("Illegal tag offset or length value supplied in the JP2 embedded icc profile.");
    jp2_error("Illegal tag offset or length value supplied in JP2 embedded icc profile.");
  }
  if (curve) {
    if (l < 12 || read_u32(o) != kCurveType)
      jp2_error(
          "Did not find a valid `curv' data type in the embedded ICC profile's tone reproduction "
          "curve tag.");
    // The length must match exactly: 256 points need 12 + 512 = 524 bytes.
    if (l != 12 + 2 * int64_t(read_u32(o + 8)))
      jp2_error(
          "The `curv' data type used to represent an embedded ICC profile's tone reproduction "
          "curve appears to have been truncated.");
  } else if (l < 20 || read_u32(o) != kXyzType) {
    jp2_error(
        "Did not find a valid `XYZ ' data type in the embedded ICC profile's colorant description "
        "tag.");
  }
  // Since o + 8 > 128, the result is never zero, which lets zero mark a missing tag.
  return int32_t(o + 8);
}

const uint8_t* jp2_icc_profile::get_bytes(int32_t* num_bytes) const {
  // The declared size, which can be less than the buffer's length.
  if (num_bytes != nullptr) *num_bytes = size;
  return buffer.data();
}

void jp2_icc_profile::get_lut(int32_t channel_idx, float lut[], int32_t index_bits) const {
  jp2_require(channel_idx >= 0 && channel_idx < num_colours && index_bits >= 1 && index_bits <= 20,
              "get_lut");
  // index_bits of at least 1 gives at least 2 entries, so entries - 1 is never zero below.
  const int32_t entries = 1 << index_bits;
  const int64_t start = trc_offsets[channel_idx];
  const uint32_t points = read_u32(start);
  if (points == 0) {
    for (int32_t i = 0; i < entries; ++i) lut[i] = float(double(i) / (entries - 1));
    return;
  }
  if (points == 1) {
    // A single point holds a u8Fixed8 gamma: 563 / 256 is about 2.2.
    const double gamma = read_u16(start + 4) / 256.0;
    for (int32_t i = 0; i < entries; ++i)
      lut[i] = float(std::pow(double(i) / (entries - 1), gamma));
    return;
  }
  // Linear interpolation with fractional position p between points last and last + 1, and point()
  // clamps at the final point. With 3 points and 5 entries the step is 0.5, giving point 0, the
  // midpoint of 0 and 1, point 1 (p = 1.0 does not advance), the midpoint of 1 and 2, then point
  // 2.
  const double step = double(points - 1) / (entries - 1);
  auto point = [&](uint32_t k) {
    return read_u16(start + 4 + 2 * int64_t(std::min(k, points - 1))) / 65535.0;
  };
  uint32_t last = 0;
  double p = 0.0;
  for (int32_t i = 0; i < entries; ++i) {
    while (p > 1.0) {
      p -= 1.0;
      if (last < points - 1) ++last;
    }
    lut[i] = float(point(last + 1) * p + point(last) * (1.0 - p));
    p += step;
  }
}

void jp2_icc_profile::get_matrix(float m[9]) const {
  jp2_require(num_colours == 3, "num_colours == 3");
  for (int c = 0; c < 3; ++c) {
    jp2_require(colorant_offsets[c] > 128, "offset > 128");
    for (int r = 0; r < 3; ++r)
      m[c + 3 * r] = float(int32_t(read_u32(colorant_offsets[c] + 4 * r)) / 65536.0);
  }
}
