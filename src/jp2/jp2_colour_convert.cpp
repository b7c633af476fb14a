/*
 * Converts lines of ICC-based samples in place, to sRGB for three colours or to sRGB-encoded
 * luminance for one. The first call of either conversion builds its tables in the shared j2_colour
 * record, and a non-empty srgb_curve marks them as built. For RGB there are three 1024-entry input
 * curves taken from the profile, a fixed-point 3x3 matrix taking the profile's primaries to linear
 * sRGB, and a 4096-entry encoding curve. Each pixel then goes through curve lookup, matrix product
 * and encoding lookup.
 */
#include <algorithm>
#include <cmath>

#include "jp2/jp2_colour.h"
#include "jp2/jp2_error.h"

using kv::detail::jp2_require;

namespace {

// D50 XYZ to linear sRGB.
constexpr double kXyzToSrgb[9] = {3.1337, -1.6173, -0.4907, -0.9785, 1.9162,
                                  0.0334, 0.0720,  -0.2290, 1.4056};

// The sRGB encoding with its linear segment near black.
double EncodeSrgb(double x) {
  static const double x0 = std::pow(0.08937034529451593, 2.4);
  static const double slope = 0.055 / (x0 * 1.4);
  return x <= x0 ? x * slope : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}

// Unit value to line sample: 0 gives -4096 and 0.5 gives 0, with floor rounding toward the lower
// sample.
int16_t FixedFromUnit(double y) {
  return int16_t(std::floor((y - 0.5) * 8192.0));
}

// Line sample to curve index: -4096 gives 0, 0 gives 512 and 4095 gives (8191 >> 3) = 1023. Values
// outside the line range clamp to the ends.
int32_t CurveIndex(int16_t sample) {
  return std::clamp((int32_t(sample) + 4096) >> 3, 0, 1023);
}

// The profile's curves are sampled at 1024 points and rounded to 15-bit integers. The product of
// kXyzToSrgb with the profile primaries is rounded to a fixed-point integer matrix.
void BuildRgbTables(j2_colour& c) {
  std::vector<float> lut(1024);
  for (int k = 0; k < 3; ++k) {
    c.icc_profile->get_lut(k, lut.data(), 10);
    c.icc_curves[k].resize(1024);
    for (int i = 0; i < 1024; ++i)
      c.icc_curves[k][size_t(i)] = int16_t(std::floor(lut[size_t(i)] * 32767.0 + 0.5));
  }
  float primaries[9];
  c.icc_profile->get_matrix(primaries);
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 3; ++col) {
      double sum = 0.0;
      for (int k = 0; k < 3; ++k) sum += kXyzToSrgb[3 * r + k] * primaries[3 * k + col];
      c.icc_matrix[3 * r + col] = int32_t(std::floor(sum * 8192.250007629627 + 0.5));
    }
  c.srgb_curve.resize(4096);
  for (int k = 0; k < 4096; ++k) c.srgb_curve[size_t(k)] = FixedFromUnit(EncodeSrgb(k / 4095.0));
}

}  // namespace

void jp2_colour::convert_icc_to_srgb(int16_t* red, int16_t* green, int16_t* blue, int32_t width) {
  jp2_require(state != nullptr && state->space == JP2_iccRGB_SPACE &&
                  state->icc_profile != nullptr && red != nullptr && green != nullptr &&
                  blue != nullptr,
              "convert_icc_to_srgb");
  j2_colour& c = *state;
  // The tables are built once and reused by every later call on this record.
  if (c.srgb_curve.empty()) BuildRgbTables(c);
  int16_t* lines[3] = {red, green, blue};
  for (int32_t i = 0; i < width; ++i) {
    int32_t v[3];
    for (int k = 0; k < 3; ++k) v[k] = c.icc_curves[k][size_t(CurveIndex(lines[k][i]))];
    for (int r = 0; r < 3; ++r) {
      // Adding 32768 rounds the shift by 16 to nearest. The result indexes the 4096-entry encoding
      // curve, and negative sums clamp to entry 0.
      const int64_t sum = int64_t(c.icc_matrix[3 * r]) * v[0] +
                          int64_t(c.icc_matrix[3 * r + 1]) * v[1] +
                          int64_t(c.icc_matrix[3 * r + 2]) * v[2] + 32768;
      const int64_t t = std::clamp<int64_t>(sum >> 16, 0, 4095);
      lines[r][i] = c.srgb_curve[size_t(t)];
    }
  }
}

void jp2_colour::convert_icc_to_slum(int16_t* line, int32_t width) {
  jp2_require(state != nullptr && state->space == JP2_iccLUM_SPACE &&
                  state->icc_profile != nullptr && line != nullptr,
              "convert_icc_to_slum");
  j2_colour& c = *state;
  // Here the profile curve feeds the encoding directly, so this table has 1024 entries indexed
  // like the input curve.
  if (c.srgb_curve.empty()) {
    std::vector<float> lut(1024);
    c.icc_profile->get_lut(0, lut.data(), 10);
    c.srgb_curve.resize(1024);
    for (int i = 0; i < 1024; ++i)
      c.srgb_curve[size_t(i)] = FixedFromUnit(EncodeSrgb(lut[size_t(i)]));
  }
  for (int32_t i = 0; i < width; ++i) line[i] = c.srgb_curve[size_t(CurveIndex(line[i]))];
}
