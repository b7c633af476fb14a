#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "jp2/jp2_icc_profile.h"

struct jp2_local_input_box;
struct jp2_local_output_box;

// Colour spaces of a JP2 colour specification.
enum : int32_t {
  // An enumerated space this library does not know; its components are
  // read as they are coded.
  JP2_UNKNOWN_SPACE = -1,
  JP2_sLUM_SPACE = 0,
  JP2_sRGB_SPACE = 1,
  JP2_sYCC_SPACE = 2,
  JP2_iccLUM_SPACE = 3,
  JP2_iccRGB_SPACE = 4,
};

// The colour specification box 'colr': an enumerated space or an embedded
// restricted ICC profile, with the conversion tables built from the profile
// on first use.
struct j2_colour {
  int32_t num_colours = 0;  // 0 = no colour information yet
  int32_t space = JP2_sLUM_SPACE;
  std::unique_ptr<jp2_icc_profile> icc_profile;
  std::vector<int16_t> icc_curves[3];
  int32_t icc_matrix[9] = {};
  std::vector<int16_t> srgb_curve;

  // The first colour box wins; later ones are skipped.
  void parse(jp2_local_input_box& colr);
  void finalize() const;
  void save_box(jp2_local_output_box& super) const;
  void set_profile(std::vector<uint8_t>&& bytes);
};

// Line samples of the conversions: 16-bit fixed point with 13 fractional
// bits, -4096..4095 standing for -0.5..0.5.
class jp2_colour {
 public:
  explicit jp2_colour(j2_colour* record = nullptr) : state(record) {}
  bool exists() const { return state != nullptr; }

  // An enumerated space (not an ICC one).
  void init(int32_t space);
  // A copy of a profile of num_bytes bytes.
  void init(const uint8_t* profile, int64_t num_bytes);
  // A built three-colour matrix/curve profile (matrix3x3 row-major: X, Y, Z
  // rows of the red, green and blue colorants) or a luminance profile.
  void init(const float matrix3x3[9], float gamma, float beta = 0.0f, int32_t num_points = 100);
  void init(float gamma, float beta = 0.0f, int32_t num_points = 100);

  int32_t get_num_colours() const;
  int32_t get_space() const;
  const uint8_t* get_icc_profile(int32_t* num_bytes = nullptr) const;
  bool get_icc_matrix(float m[9]) const;
  bool get_icc_lut(int32_t channel, float lut[], int32_t index_bits) const;

  // In place, for JP2_iccRGB_SPACE and JP2_iccLUM_SPACE colours.
  void convert_icc_to_srgb(int16_t* red, int16_t* green, int16_t* blue, int32_t width);
  void convert_icc_to_slum(int16_t* line, int32_t width);

 private:
  void check_uninitialized() const;
  j2_colour* state;
};
