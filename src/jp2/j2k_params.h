#pragma once

#include <cstdint>
#include <vector>

// Geometry and code-stream parameters shared by the JP2 header objects and
// the JPEG 2000 codec interface. Coordinates are {y, x}: rows first.

struct kdu_coords {
  int32_t y = 0;
  int32_t x = 0;
  bool operator==(const kdu_coords&) const = default;
};

struct kdu_dims {
  kdu_coords pos;
  kdu_coords size;
  bool operator==(const kdu_dims&) const = default;
  int64_t area() const { return size.y > 0 && size.x > 0 ? int64_t(size.y) * size.x : 0; }
  // The overlap with other (an empty size when there is none).
  kdu_dims intersection(const kdu_dims& other) const;
};

// The parameters of one code-stream: its size ("S" attributes) and how it is
// coded ("C" attributes). The size is set through the fields; the coding
// choices also through parameter strings such as "Clayers=12" and
// "Creversible=yes". finalize_all() completes and checks the set before a
// code-stream is made from it.
class siz_params {
 public:
  int32_t components = 0;          // Scomponents
  kdu_coords size;                 // Ssize: extent of the reference grid
  kdu_coords origin;               // Sorigin: first row and column of the image
  kdu_coords tile_size;            // Stiles; {0, 0}: one tile holding the image
  std::vector<int32_t> precision;  // Sprecision; the last value carries over
  std::vector<bool> is_signed;     // Ssigned; the last value carries over
  kdu_coords sampling{1, 1};       // Ssampling of every component

  int32_t layers = 1;      // Clayers: quality layers
  bool reversible = true;  // Creversible: 5/3 integer wavelet, lossless
  int32_t levels = 5;      // Clevels: decomposition levels wanted
  int32_t ycc = -1;        // Cycc: colour transform; -1 = default (3 components)
  int64_t max_bytes = 0;   // byte budget of a lossy code-stream; 0 = none

  // "Sdims": the image size {rows, columns} from the origin.
  void set_dims(kdu_coords dims);
  kdu_coords get_dims() const { return {size.y - origin.y, size.x - origin.x}; }

  // Parses one "name=value" coding string: Clayers, Creversible, Clevels,
  // Cycc. False for an unknown name or an illegal value (nothing changes).
  bool parse_string(const char* text);

  // Carries the last precision and signedness over to every component, picks
  // the colour-transform default and checks every value. False when the set
  // cannot describe a code-stream (no components, an empty image, a precision
  // outside 1..16, a sampling other than 1, layers outside 1..100).
  bool finalize_all();

  int32_t get_precision(int32_t component) const;
  bool get_signed(int32_t component) const;

  // Limits of the code-streams this library makes.
  static constexpr int32_t max_components = 16384;
  static constexpr int32_t max_precision = 16;
  static constexpr int32_t max_layers = 100;
};
