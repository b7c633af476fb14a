#pragma once

#include <cstdint>
#include <vector>

struct jp2_local_input_box;
struct jp2_local_output_box;

// The palette box 'pclr': num_components lookup tables of num_entries values.
// Values are held left-aligned in 32 bits, unsigned tables offset by 2^31, so
// every table is signed and centred on 0. Depths: +n unsigned, -n signed.
struct j2_palette {
  int32_t num_components = 0;  // 0 = no palette
  int32_t num_entries = 0;
  std::vector<int32_t> bit_depths;
  std::vector<int32_t> luts;  // table c at [c * num_entries]

  void parse(jp2_local_input_box& pclr);
  void finalize() const;
  void save_box(jp2_local_output_box& super) const;
};

class jp2_palette {
 public:
  explicit jp2_palette(j2_palette* record = nullptr) : state(record) {}
  bool exists() const { return state != nullptr; }

  void init(int32_t num_components, int32_t num_entries);
  void set_lut(int32_t comp_idx, const int32_t* values, int32_t bit_depth, bool is_signed);

  int32_t get_num_components() const;
  int32_t get_num_entries() const;
  int32_t get_bit_depth(int32_t comp_idx) const;
  bool get_signed(int32_t comp_idx) const;
  // 16-bit fixed point with 13 fractional bits, or floats in -0.5..0.5.
  void get_lut(int32_t comp_idx, int16_t* out) const;
  void get_lut(int32_t comp_idx, float* out) const;
  // The table in its stored form (left-aligned, centred on 0).
  const int32_t* get_stored_lut(int32_t comp_idx) const;

 private:
  void check_component(int32_t comp_idx) const;
  j2_palette* state;
};
