#pragma once

// Tap lists of the filtered resampling passes: for every destination
// position (a column of a horizontal pass, a row of a vertical pass) the
// source positions that contribute to it and their fixed-point weights,
// computed once per pass and shared by every row or column.

#include <cstddef>
#include <cstdint>
#include <vector>

// One tap. Horizontal passes: uiOffset counts samples from the first sample
// of the source row (column 0 of the picture, or of the buffer in a window
// pass). Vertical passes: uiOffset is the intermediate row. uiWeight is a
// fixed-point weight whose one is the list's scale (1024 for integer
// samples, 65536 for floats).
struct SKvResampleTap {
  uint32_t uiOffset;
  uint32_t uiWeight;
};

// The taps of one destination position; weights add up to exactly one. A
// list without taps (only in window passes) means no source data.
struct SKvResampleTaps {
  const SKvResampleTap* pTaps;
  uint32_t uiCount;
};

// The window that a filtered window resize computes: columns left to
// right - 1 of the virtual picture, and the source rows top to bottom - 1
// (context included) that its intermediate picture holds.
struct SKvWindowRect {
  uint32_t left, top, right, bottom;
};

namespace kv::detail {

using ResampleFilter = double (*)(double);

// One axis of a pass. Position i has its centre at
// c = (i + shift + 0.5) x scale - 0.5 + bias source positions; candidates j
// around it are clamped to lo..hi (the edge repeats), or, with keepOnly,
// left out when outside lo..hi (the rest renormalised). A kept candidate's
// offset is (j - lo) x stride.
struct TapAxis {
  double scale;
  double shift;
  double bias;
  int64_t lo, hi;
  bool keepOnly;
  uint32_t stride;
};

// Fixed-point form of the weights: integer kernels round to 1/1024, float
// kernels truncate to 1/65536.
struct TapScale {
  uint32_t one;
  bool roundHalf;
};
constexpr TapScale kIntegerTaps{1024, true};
constexpr TapScale kFloatTaps{65536, false};

// Width of the filter's non-zero range in source positions at a scale.
int64_t FilterWidth(uint32_t support, double scale);

// The tap lists of `positions` destination positions. Throws
// std::bad_alloc when they cannot be stored.
class TapTable {
 public:
  TapTable(const TapAxis& axis, uint32_t positions, ResampleFilter filter, uint32_t support,
           TapScale scale);
  const SKvResampleTaps& operator[](size_t i) const { return m_lists[i]; }

 private:
  std::vector<SKvResampleTap> m_taps;
  std::vector<SKvResampleTaps> m_lists;
};

}  // namespace kv::detail
