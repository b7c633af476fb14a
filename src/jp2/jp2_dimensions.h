#pragma once

#include <cstdint>
#include <vector>

#include "jp2/j2k_params.h"

struct jp2_local_input_box;
struct jp2_local_output_box;

// The image header box 'ihdr' with the bits-per-component box 'bpcc'. The
// record lives in a JP2 source or target state; jp2_dimensions is the handle
// callers use. Depths: +n unsigned n bits, -n signed n bits, 0 not yet known.
struct j2_dimensions {
  int32_t height = 0;
  int32_t width = 0;
  int32_t num_components = 0;
  bool colour_space_unknown = false;
  bool ipr = false;
  std::vector<int32_t> bit_depths;

  void parse_ihdr(jp2_local_input_box& ihdr);
  void parse_bpcc(jp2_local_input_box& bpcc);
  void finalize();
  // 'ihdr' and, when the depths differ, 'bpcc' as sub-boxes of super.
  void save_boxes(jp2_local_output_box& super) const;
};

class jp2_dimensions {
 public:
  explicit jp2_dimensions(j2_dimensions* record = nullptr) : state(record) {}
  bool exists() const { return state != nullptr; }

  void init(kdu_coords size, int32_t num_components, bool colour_space_unknown = true);
  // From finalized code-stream parameters: the image size, the components
  // and their precision and signedness.
  void init(const siz_params* siz, bool colour_space_unknown = true);

  kdu_coords get_size() const;
  int32_t get_num_components() const;
  int32_t get_bit_depth(int32_t component_idx) const;
  bool get_signed(int32_t component_idx) const;
  void set_precision(int32_t component_idx, int32_t precision, bool is_signed);

 private:
  void check_component(int32_t component_idx) const;
  j2_dimensions* state;
};
