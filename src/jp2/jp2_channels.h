#pragma once

#include <cstdint>
#include <vector>

struct jp2_local_input_box;
struct jp2_local_output_box;

// How image components (directly or through a palette table) become colour,
// opacity and pre-multiplied opacity channels: the component mapping box
// 'cmap' and the channel definition box 'cdef'.
struct j2_channels {
  struct slot {
    int32_t source;  // image component (channel number while a file is read); -1 unused
    int32_t lut;     // palette table; -1 none
  };
  struct cmap_entry {
    int32_t component;
    int32_t lut;
  };

  int32_t num_colours = 0;
  int32_t num_components = 0;  // 0 until finalized
  int32_t num_palette_components = 0;
  // slot = type * 3 + colour; type 0 colour, 1 opacity, 2 pre-multiplied opacity.
  slot slots[9] = {{0, -1},  {1, -1},  {2, -1},  {-1, -1}, {-1, -1},
                   {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
  std::vector<cmap_entry> cmap;  // channels of a 'cmap' box being read
  bool cmap_read = false;

  void process_cmap_box(jp2_local_input_box& cmap_box);
  void process_cdef_box(jp2_local_input_box& cdef);
  void finalize(int32_t colours, int32_t components, int32_t palette_components);
  void save_boxes(jp2_local_output_box& super) const;
};

class jp2_channels {
 public:
  explicit jp2_channels(j2_channels* record = nullptr) : state(record) {}
  bool exists() const { return state != nullptr; }

  void init(int32_t num_colours);
  void set_colour_mapping(int32_t colour_idx, int32_t component, int32_t lut = -1);
  void set_opacity_mapping(int32_t colour_idx, int32_t component, int32_t lut = -1);
  void set_premult_mapping(int32_t colour_idx, int32_t component, int32_t lut = -1);
  bool get_colour_mapping(int32_t colour_idx, int32_t& component, int32_t& lut) const;
  bool get_opacity_mapping(int32_t colour_idx, int32_t& component, int32_t& lut) const;
  bool get_premult_mapping(int32_t colour_idx, int32_t& component, int32_t& lut) const;
  int32_t get_num_colours() const;

 private:
  void set_mapping(int32_t type, int32_t colour_idx, int32_t component, int32_t lut);
  bool get_mapping(int32_t type, int32_t colour_idx, int32_t& component, int32_t& lut) const;
  j2_channels* state;
};
