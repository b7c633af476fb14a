/*
 * Renders the LUT panel's histogram as a QImage. LutHistogramPicture checks the histogram, chooses
 * one white curve or three colour curves, and drops curves for components the histogram lacks. It
 * takes one reference count shared by all curves and turns the zoom into an exponent. DrawCurve
 * then walks the picture's columns, grouping consecutive bins into each column, and draws a filled
 * band from the smallest to the largest count in the group. HistogramRow maps a count to a row, so
 * all curves share one vertical scale.
 */
#include "app/lut_panel/lut_histogram_picture.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

#include "lut/histo.h"

namespace {

// Histograms deeper than this are not drawn (a column would read too many
// bins to be a picture of anything).
constexpr uint32_t kMaxBinBits = 24;
// Row 119 is the top of the 120-row picture; rows run 0..119 from the bottom.
constexpr int kTopRow = kLutHistogramHeight - 1;

struct Curve {
  uint32_t component;
  QColor stroke;
  QColor fill;
};

// Negative bin values are counted as 0, so they neither lower a band nor become the reference.
int64_t Count(const SKvHisto* histogram, uint32_t component, uint32_t bin) {
  return std::max<int64_t>(KV_HistoGetBin(histogram, component, bin), 0);
}

// b carries over between columns, so each bin is read once. With 1024 bins, column x reads bins
// 4x..4x+3 because end is (x+1) x 4. smallest starts at the reference so the first bin read lowers
// it.
void DrawCurve(QPainter& painter, const SKvHisto* histogram, const Curve& curve, uint32_t bins,
               int64_t reference, double exponent) {
  // Rows count from the bottom of the picture.
  auto y = [](int row) { return double(kTopRow - row); };
  QPainterPath path;
  uint32_t b = 0;
  for (int x = 0; x < kLutHistogramWidth; ++x) {
    int64_t largest = 0;
    int64_t smallest = reference;
    const float end = float(x + 1) * (1.0f / float(kLutHistogramWidth)) * float(bins);
    for (; b < bins && float(b) < end; ++b) {
      const int64_t count = Count(histogram, curve.component, b);
      largest = std::max(largest, count);
      smallest = std::min(smallest, count);
    }
    const int low = kv::detail::HistogramRow(smallest, reference, exponent);
    const int high = kv::detail::HistogramRow(largest, reference, exponent);
    // Within each column the path goes to the low row, then straight up to the high row, so the
    // stroke shows the spread of the bins.
    if (x == 0)
      path.moveTo(x, y(low));
    else
      path.lineTo(x, y(low));
    path.lineTo(x, y(high));
  }
  // y(-10) is 129, below the picture's last pixel row, so the fill reaches the bottom edge and the
  // closing line is out of view.
  path.lineTo(kLutHistogramWidth - 1, y(-10));
  path.lineTo(0, y(-10));
  path.closeSubpath();
  painter.fillPath(path, curve.fill);
  painter.strokePath(path, QPen(curve.stroke, 1.0));
}

}  // namespace

namespace kv::detail {

int HistogramRow(int64_t count, int64_t reference, double exponent) {
  // With no positive reference, every count maps to the top row.
  if (reference <= 0) return kTopRow;
  // Example: count 25, reference 100, exponent 1 gives 0.25 x 119 = 29.75, truncated to row 29.
  const double h = std::pow(double(count) / double(reference), exponent) * kTopRow;
  return h < kTopRow ? int(h) : kTopRow;
}

}  // namespace kv::detail

QImage LutHistogramPicture(const SKvHisto* histogram, LutHistogramCurves curves, uint32_t component,
                           double zoom) {
  QImage image(kLutHistogramWidth, kLutHistogramHeight, QImage::Format_RGB32);
  // This grey picture is returned unchanged for a null histogram, for None, and for a bit depth of
  // 0 or above 24.
  image.fill(qRgb(100, 100, 100));
  if (histogram == nullptr || curves == LutHistogramCurves::None || histogram->uiBpc == 0 ||
      histogram->uiBpc > kMaxBinBits)
    return image;
  // One bin per value of the depth: 8 bits gives 256 bins, 12 bits gives 4096.
  const uint32_t bins = uint32_t{1} << histogram->uiBpc;
  std::vector<Curve> list;
  if (curves == LutHistogramCurves::One) {
    list.push_back({component, QColor::fromRgbF(1, 1, 1, 0.8), QColor::fromRgbF(1, 1, 1, 0.6)});
  } else {
    list.push_back({2, QColor::fromRgbF(1, 0, 0, 0.8), QColor::fromRgbF(1, 0.1f, 0.1f, 0.6f)});
    list.push_back({1, QColor::fromRgbF(0, 1, 0, 0.8), QColor::fromRgbF(0.1f, 1, 0.1f, 0.6f)});
    list.push_back({0, QColor::fromRgbF(0, 0, 1, 0.8), QColor::fromRgbF(0.1f, 0.1f, 1, 0.6f)});
  }
  // A one-component histogram drawn as RGBThree keeps only the blue curve (component 0).
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const Curve& c) { return c.component >= histogram->uiComp; }),
             list.end());
  // The reference is the largest count of the inner bins of every curve.
  int64_t reference = 0;
  for (const Curve& curve : list) {
    for (uint32_t b = 1; b + 1 < bins; ++b)
      reference = std::max(reference, Count(histogram, curve.component, b));
  }
  // Zoom 0 gives exponent 1, so the picture is linear. Zoom 1 gives log 0.7 / log 0.5, about 0.51,
  // so a count at a quarter of the reference rises from row 29 to about row 58. Zoom 2 gives about
  // 0.15.
  const double exponent = std::log(1.0 - ((1.0 - zoom / 2.0) * 0.4 + 0.1)) / std::log(0.5);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Curves are painted in list order, so in RGB blue lies over green and green over red.
  for (const Curve& curve : list) DrawCurve(painter, histogram, curve, bins, reference, exponent);
  return image;
}
