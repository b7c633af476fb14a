#pragma once

#include <cstdint>

struct jp2_local_input_box;
struct jp2_local_output_box;

// One value of a resolution box: mantissa N over 32768 and a decimal
// exponent, value = N / 32768 x 10^E. False for a value that is not above 0
// or cannot be held (nothing is set then).
bool KV_JP2EncodeResolutionValue(double value, uint16_t* mantissa, int8_t* exponent);

// The resolution super-box 'res ' with its capture ('resc') and display
// ('resd') sub-boxes. Resolutions are vertical grid points per metre; ratios
// are horizontal over vertical resolution. 0 means not set.
struct j2_resolution {
  float display_ratio = 0.0f;
  float capture_ratio = 0.0f;
  float display_res = 0.0f;
  float capture_res = 0.0f;

  void parse(jp2_local_input_box& res);
  // Ratios that are not above 0 become 1.
  void finalize();
  // A 'res ' sub-box of super, only when a ratio differs from 1 or a
  // resolution is set.
  void save_box(jp2_local_output_box& super) const;

 private:
  void parse_sub_box(jp2_local_input_box& box);
};

class jp2_resolution {
 public:
  explicit jp2_resolution(j2_resolution* record = nullptr) : state(record) {}
  bool exists() const { return state != nullptr; }

  void init(float aspect_ratio);
  void set_resolution(float resolution, bool for_display);
  void set_different_capture_aspect_ratio(float aspect_ratio);
  float get_resolution(bool for_display) const;
  float get_aspect_ratio(bool for_display) const;

 private:
  j2_resolution* state;
};
