/*
 * Serializes a minimal ICC input-device profile, big-endian, into a byte vector. ToneCurve encodes
 * or samples the transfer curve. jp2_build_icc_profile then uses ProfileWriter to write the
 * 128-byte header, the tag table, one shared `curv' element and, for three colours, three `XYZ '
 * colorant elements. Every tag offset is derived from the point count n before anything is
 * written.
 */
#include <cmath>

#include "jp2/jp2_box_types.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_icc_profile.h"

using kv::detail::jp2_error;
using kv::detail::jp2_require;

namespace {

class ProfileWriter {
 public:
  explicit ProfileWriter(size_t size) { bytes.reserve(size); }
  void u32(uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(v >> shift));
  }
  void u16(uint16_t v) {
    bytes.push_back(uint8_t(v >> 8));
    bytes.push_back(uint8_t(v));
  }
  void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
  void s15fixed16(float value) {
    jp2_require(std::isfinite(value) && std::fabs(value) < 32767.0f, "colorant within s15Fixed16");
    // Adding one half before the integer conversion rounds 0.5 to 32768 (0x00008000), and the
    // range check keeps the product inside int32.
    u32(uint32_t(int32_t(double(value) * 65536.0 + 0.5)));
  }
  void tag(const char* name) { bytes.insert(bytes.end(), name, name + 4); }
  std::vector<uint8_t> bytes;
};

// The points of the tone curve (see the curve rules of restricted profiles).
std::vector<uint16_t> ToneCurve(float gamma, float beta, int32_t num_points) {
  // u8Fixed8 gamma, e.g. 2.2 gives 2.2 * 256 + 0.5 = 563.7, stored as 563; a one-point curve means
  // a pure power law.
  const std::vector<uint16_t> power_law = {uint16_t(int32_t(gamma * 256.0 + 0.5))};
  if (beta == 0.0f) return power_law;
  // With gamma 1 and a nonzero beta the curve is the identity, which is encoded as zero points.
  if (gamma == 1.0f) return {};
  if (gamma < 1.0f)
    jp2_error(
        "Currently can only construct profiles having gamma values greater than or equal to 1.0.");
  if (num_points == 1) return power_law;
  jp2_require(num_points >= 2 && num_points <= 65535, "num_points in 1..65535");
  // b is the breakpoint where the linear piece meets the power law; with gamma 3 and beta 1, b =
  // 0.5 and slope = 0.75^3 / 0.5 = 0.84375, so both pieces give 0.421875 at x = 0.5.
  const double b = beta / (gamma - 1.0);
  const double t = std::pow(b * gamma / (1.0 + beta), double(gamma));
  const double slope = t / b;
  std::vector<uint16_t> points(static_cast<size_t>(num_points));
  for (int32_t i = 0; i < num_points; ++i) {
    const double x = double(i) / (num_points - 1);
    const double y = x < b ? x * slope : std::pow((x + beta) / (1.0 + beta), double(gamma));
    points[size_t(i)] = uint16_t(int32_t(y * 65535.0));
  }
  return points;
}

}  // namespace

std::vector<uint8_t> jp2_build_icc_profile(const float* matrix3x3, float gamma, float beta,
                                           int32_t num_points) {
  // gamma is used as a u8Fixed8Number for power-law curves; it must fit.
  jp2_require(std::isfinite(gamma) && gamma >= 0.0f && gamma < 256.0f && std::isfinite(beta),
              "gamma and beta are finite");
  const std::vector<uint16_t> curve = ToneCurve(gamma, beta, num_points);
  const bool rgb = matrix3x3 != nullptr;
  const uint32_t n = uint32_t(curve.size());
  // Gray is 128 header + 4 count + 12 entry + 12 curve = 156 + 2n; RGB, with six 12-byte entries
  // and three 20-byte XYZ elements, is 276 + 2n.
  const uint32_t size = (rgb ? 276 : 156) + 2 * n;
  ProfileWriter w(size);
  w.u32(size);
  w.u32(0);
  w.u32(0x02200000);
  w.u32(jp2_box_code("scnr"));
  w.u32(rgb ? jp2_box_code("RGB ") : jp2_box_code("GRAY"));
  w.u32(jp2_box_code("XYZ "));
  for (uint16_t v : {2001, 1, 1, 0, 0, 0}) w.u16(v);
  w.u32(jp2_box_code("acsp"));
  w.u32(0);
  w.u32(0x00C00000);
  w.zeros(8);
  w.u32(0x80000000);
  w.u32(0);
  w.u32(0);  // perceptual rendering intent
  w.u32(0x0000F6D6);
  w.u32(0x00010000);
  w.u32(0x0000D32D);
  w.zeros(48);
  const uint32_t curve_size = 12 + 2 * n;
  if (rgb) {
    w.u32(6);
    for (const char* tag : {"rTRC", "gTRC", "bTRC"}) {
      w.tag(tag);
      // All three channels share the single curve element at 204 = 132 + 6 * 12, just past the tag
      // table.
      w.u32(204);
      w.u32(curve_size);
    }
    const char* colorants[3] = {"rXYZ", "gXYZ", "bXYZ"};
    for (uint32_t c = 0; c < 3; ++c) {
      w.tag(colorants[c]);
      w.u32(216 + 2 * n + 20 * c);
      w.u32(20);
    }
  } else {
    w.u32(1);
    w.u32(jp2_box_code("kTRC"));
    w.u32(144);
    w.u32(curve_size);
  }
  w.u32(jp2_box_code("curv"));
  w.u32(0);
  w.u32(n);
  for (uint16_t v : curve) w.u16(v);
  for (int c = 0; rgb && c < 3; ++c) {
    w.u32(jp2_box_code("XYZ "));
    w.u32(0);
    for (int r = 0; r < 3; ++r) w.s15fixed16(matrix3x3[3 * r + c]);
  }
  // Catches any drift between the hard-coded offsets and the bytes actually appended.
  if (w.bytes.size() != size) jp2_error("Built ICC profile has an inconsistent length.");
  return std::move(w.bytes);
}
