/*
 * Reads and writes the JP2 resolution super-box with its capture and display sub-boxes, and gives
 * access to their values. parse walks the sub-boxes and fills a j2_resolution record. finalize
 * gives unset ratios a value, and save_box writes only the sub-boxes a reader could not rebuild
 * from the others. Each stored value is a 16-bit numerator over a 16-bit denominator times a power
 * of ten. The jp2_resolution handle needs init before its setters.
 */
#include "jp2/jp2_resolution.h"

#include <cfloat>
#include <cmath>

#include "jp2/jp2_box_types.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_local.h"

using kv::detail::jp2_error;
using kv::detail::jp2_require;

namespace {

constexpr float kRatioTolerance = 0.01f;

// The exponent comes from a signed byte, so byte 0xFE means -2, applied as two multiplications by
// 0.1f.
double ApplyExponent(double value, int8_t exponent) {
  for (int i = 0; i < exponent; ++i) value *= 10.0;
  for (int i = 0; i > exponent; --i) value *= double(0.1f);
  return value;
}

void SaveSubBox(jp2_local_output_box& super, uint32_t type, double vertical, double horizontal) {
  uint16_t vn = 0, hn = 0;
  int8_t ve = 0, he = 0;
  if (!KV_JP2EncodeResolutionValue(vertical, &vn, &ve) ||
      !KV_JP2EncodeResolutionValue(horizontal, &hn, &he))
    jp2_error(
        "Unable to save resolution information having illegal or ridiculously small or large "
        "values!");
  jp2_local_output_box box;
  box.open(&super, type);
  box.write(vn);
  // Both denominators are 32768, the mantissa scale used by KV_JP2EncodeResolutionValue.
  box.write(uint16_t(32768));
  box.write(hn);
  box.write(uint16_t(32768));
  const uint8_t exponents[2] = {uint8_t(ve), uint8_t(he)};
  box.write(exponents, 2);
  box.close();
}

}  // namespace

void j2_resolution::parse(jp2_local_input_box& res) {
  // After a successful parse or init the display ratio is positive, so it marks a res box already
  // read.
  if (display_ratio > 0.0f)
    jp2_error("JP2 file contains multiple instances of the resolution (res) box!");
  jp2_local_input_box sub;
  // A box type of 0 ends the walk. Sub-boxes of other types are skipped by closing them.
  for (sub.open(&res); sub.get_box_type() != 0; sub.open(&res)) {
    if (sub.get_box_type() == j2_capture_resolution_box ||
        sub.get_box_type() == j2_display_resolution_box)
      parse_sub_box(sub);
    else
      sub.close();
  }
  if (!(display_res > 0.0f) && !(capture_res > 0.0f))
    jp2_error(
        "The JP2 resolution box must contain at least one of the capture or display resolution "
        "sub-boxes.");
  if (!res.close())
    jp2_error("Malformed resolution box found in JP2 file.  Box appears to be too long.");
}

void j2_resolution::parse_sub_box(jp2_local_input_box& box) {
  jp2_require(box.get_box_type() == j2_capture_resolution_box ||
                  box.get_box_type() == j2_display_resolution_box,
              "resolution sub-box");
  uint16_t vn = 0, vd = 0, hn = 0, hd = 0;
  uint8_t exponents[2];
  if (!box.read(vn) || !box.read(vd) || !box.read(hn) || !box.read(hd) ||
      box.read(exponents, 2) != 2 || vn == 0 || vd == 0 || hn == 0 || hd == 0)
    jp2_error(
        "Malformed capture or display resolution sub-box found in JP2 file.  Insufficient or "
        "illegal data fields.");
  // Example: vn 3, vd 1 and exponent byte 2 give 300.
  const double v = ApplyExponent(double(vn) / vd, int8_t(exponents[0]));
  const double h = ApplyExponent(double(hn) / hd, int8_t(exponents[1]));
  // Values a float cannot hold (or that vanish in it) would become an
  // infinite or zero resolution; the box is as unusable as one with a zero.
  if (!(v <= FLT_MAX && h <= FLT_MAX && float(v) > 0.0f && float(h) > 0.0f && float(h / v) > 0.0f &&
        h / v <= FLT_MAX))
    jp2_error(
        "Malformed capture or display resolution sub-box found in JP2 file.  Insufficient or "
        "illegal data fields.");
  const float ratio = float(h / v);
  if (box.get_box_type() == j2_capture_resolution_box) {
    capture_ratio = ratio;
    capture_res = float(v);
    // A missing sub-box inherits the ratio of the one present, in either order. Example: a capture
    // sub-box alone, with v 2 and h 3, sets both ratios to 1.5 and leaves display_res at 0.
    if (!(display_res > 0.0f)) display_ratio = ratio;
  } else {
    display_ratio = ratio;
    display_res = float(v);
    if (!(capture_res > 0.0f)) capture_ratio = ratio;
  }
  if (!box.close())
    jp2_error(
        "Malformed capture or display resolution sub-box found in JP2 file.  Box appears to be "
        "too long.");
}

void j2_resolution::finalize() {
  if (!(display_ratio > 0.0f)) display_ratio = 1.0f;
  if (!(capture_ratio > 0.0f)) capture_ratio = 1.0f;
}

bool KV_JP2EncodeResolutionValue(double value, uint16_t* mantissa, int8_t* exponent) {
  if (!std::isfinite(value) || value <= 0.0) return false;
  int e = 0;
  // Scales up by tens until the value is at least 1, giving up after 128 steps, then down until it
  // is at most 1.
  for (int i = 0; i < 128 && value < 1.0; ++i) {
    value *= 10.0;
    --e;
  }
  while (value > 1.0 && e < 127) {
    value *= double(0.1f);
    ++e;
  }
  // Example: 250 becomes 0.25 with exponent 3, and 8192.5 rounds down to mantissa 8192. The range
  // test fails when a step limit stopped normalization, which happens for tiny or huge values.
  const double scaled = value * 32768.0 + 0.5;
  if (!(scaled >= 1.0 && scaled < 65536.0)) return false;
  *mantissa = uint16_t(int32_t(scaled));
  *exponent = int8_t(e);
  return true;
}

void j2_resolution::save_box(jp2_local_output_box& super) const {
  // A ratio within 1% of 1 with no resolution needs no sub-box, because finalize restores 1 when
  // the file is read.
  const bool display = std::fabs(display_ratio - 1.0f) > kRatioTolerance || display_res > 0.0f;
  bool capture = std::fabs(capture_ratio - 1.0f) > kRatioTolerance || capture_res > 0.0f;
  if (!display && !capture) return;
  jp2_local_output_box res;
  res.open(&super, j2_resolution_box);
  if (display) {
    // When no resolution is set, a vertical value of 1 is written, so the horizontal value carries
    // the ratio.
    const double v = display_res > 0.0f ? display_res : 1.0;
    SaveSubBox(res, j2_display_resolution_box, v, double(display_ratio) * v);
    // parse copies the display ratio into a missing capture sub-box. Capture is therefore written
    // only when its ratio differs from the display ratio or it has its own resolution. Example:
    // both ratios 2 and no resolutions write only the display sub-box, vertical 1 and horizontal
    // 2.
    capture =
        std::fabs(capture_ratio / display_ratio - 1.0f) > kRatioTolerance || capture_res > 0.0f;
  }
  if (capture) {
    const double v = capture_res > 0.0f ? capture_res : 1.0;
    SaveSubBox(res, j2_capture_resolution_box, v, double(capture_ratio) * v);
  }
  res.close();
}

void jp2_resolution::init(float aspect_ratio) {
  jp2_require(state != nullptr, "state != NULL");
  if (state->display_ratio > 0.0f)
    jp2_error("JP2 resolution information may be initialized only once!");
  state->display_ratio = aspect_ratio;
  state->capture_ratio = aspect_ratio;
  state->display_res = 0.0f;
  state->capture_res = 0.0f;
}

void jp2_resolution::set_resolution(float resolution, bool for_display) {
  // A positive display ratio shows that init or parse has already run.
  jp2_require(state != nullptr && state->display_ratio > 0.0f,
              "(state != NULL) && (state->display_ratio > 0.0F)");
  (for_display ? state->display_res : state->capture_res) = resolution;
}

void jp2_resolution::set_different_capture_aspect_ratio(float aspect_ratio) {
  jp2_require(state != nullptr && state->display_ratio > 0.0f,
              "(state != NULL) && (state->display_ratio > 0.0F)");
  state->capture_ratio = aspect_ratio;
}

float jp2_resolution::get_resolution(bool for_display) const {
  jp2_require(state != nullptr, "state != NULL");
  return for_display ? state->display_res : state->capture_res;
}

float jp2_resolution::get_aspect_ratio(bool for_display) const {
  jp2_require(state != nullptr, "state != NULL");
  return for_display ? state->display_ratio : state->capture_ratio;
}
