#pragma once

#include <cstdint>
#include <vector>

#include "jp2/j2k_codec.h"
#include "jp2/jp2_colour.h"

class jp2_source;

// Which code-stream components make the output channels, through which
// palette table, and whether an ICC profile converts them to sRGB.
struct kdu_channel_mapping {
  int32_t num_channels = 0;
  std::vector<int32_t> source_components;
  std::vector<const int32_t*> palette_luts;  // stored palette tables, borrowed from the source
  int32_t palette_entries = 0;
  jp2_colour colour;  // ICC conversion when its space is an ICC one

  // From a JP2 header and its code-stream: the header's one or three
  // colours through its channel mapping and palette when the colours come
  // from a palette or the code-stream has as many components; otherwise
  // (grey with alpha, four or more components) every component as it is,
  // in code-stream order. False when the header names no usable colour.
  bool configure(jp2_source& source, const IKvJ2kDecoder& codestream);
  // From a raw code-stream: every component, in code-stream order.
  void configure(const IKvJ2kDecoder& codestream);
  // The largest bit depth of the components the channels come from, so
  // that no channel is held in fewer bits than it was coded with.
  int32_t get_bit_depth(const IKvJ2kDecoder& codestream) const;
  // Whether any of those components holds signed samples.
  bool get_signed(const IKvJ2kDecoder& codestream) const;
};

// Called after each delivered row with the rows delivered so far in the
// current process call; true asks to stop.
typedef bool (*kdu_row_callback)(void* user, int32_t rows_done);

// Decodes a region of a code-stream at a resolution and delivers parts of it
// as rows of interleaved 8- or 16-bit channel samples.
class kdu_region_decompressor {
 public:
  // full_region is on the full-resolution grid; discard_levels resolution
  // levels are dropped. The region delivered is get_region(). 0 or a
  // negative code of the decoder.
  int start(IKvJ2kDecoder& codestream, const kdu_channel_mapping& mapping, int32_t discard_levels,
            const kdu_dims& full_region);
  // The decoded region on the reduced grid.
  kdu_dims get_region() const { return region; }
  // Delivers part (inside get_region()) into buffer, which points at the
  // sample of part's first row and column; rows row_gap bytes apart, channels
  // interleaved, sample_bytes 1 or 2, values scaled to precision_bits.
  // 0 done, 1 stopped by the callback, negative on a bad request.
  int process(const kdu_dims& part, uint8_t* buffer, int64_t row_gap, int32_t sample_bytes,
              int32_t precision_bits, kdu_row_callback callback = nullptr, void* user = nullptr);
  void finish();

 private:
  template <typename T>
  void convert_row(int32_t row, const kdu_dims& part, T* out, int32_t precision_bits);
  // The samples of channel c for width image points of row y from column
  // first of the region on.
  const int32_t* source_row(int32_t c, int32_t y, int32_t first, int32_t width);

  // Where a channel's samples come from for each image column of the
  // region: a plain offset into the plane's rows, or a column table when
  // the component is sampled more coarsely or covers less than the region.
  struct column_source {
    int64_t offset = 0;
    std::vector<int32_t> columns;
    std::vector<int32_t> line;  // the gathered samples of one row
  };

  IKvJ2kDecoder* decoder = nullptr;
  kdu_channel_mapping map;
  kdu_dims region;
  std::vector<SKvJ2kPlane> planes;
  std::vector<column_source> sources;
  std::vector<int16_t> icc_lines[3];
};
