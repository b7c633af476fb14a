#pragma once

// The LUT panel's histogram picture: 256 x 120 pixels on grey (100, 100,
// 100), one filled curve per shown component, each column spanning from the
// smallest to the largest count of the bins that fall into it, scaled to the
// largest count of the inner bins (the first and last bins are left out)
// and bent by the zoom (0 linear, 1 and 2 lifting low counts).

#include <QImage>
#include <cstdint>

struct SKvHisto;

constexpr int kLutHistogramWidth = 256;
constexpr int kLutHistogramHeight = 120;

enum class LutHistogramCurves {
  None,      // a spectral image: the picture stays grey
  One,       // mono or one channel: one white curve of component
  RGBThree,  // red (component 2), green (1) and blue (0)
};

QImage LutHistogramPicture(const SKvHisto* histogram, LutHistogramCurves curves, uint32_t component,
                           double zoom);

namespace kv::detail {

// The row (0 at the bottom) of a count: (count / reference)^exponent x 119,
// truncated, at most 119; 119 when the reference is 0.
int HistogramRow(int64_t count, int64_t reference, double exponent);

}  // namespace kv::detail
