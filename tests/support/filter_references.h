#pragma once

// Plain, slow references of the square-window filters, computed pixel by
// pixel from their definitions, for the filter tests to compare against.
// Planes are packed vectors of width x height samples.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace kvtest {

// Window of size s around i: i - before .. i + after with half = ceil(s/2),
// before = s - half, after = half - 1.
struct Window {
  int64_t before, after;
  explicit Window(int64_t s) : before(s - (s + 1) / 2), after((s + 1) / 2 - 1) {}
  Window Mirrored() const {
    Window w(1);
    w.before = after;
    w.after = before;
    return w;
  }
};

// The box mean over the window clipped to the picture: integer samples
// round down, floats are averaged in double.
template <class T>
std::vector<T> BoxMeanReference(const std::vector<T>& src, int64_t w, int64_t h, int64_t s) {
  const Window win(s);
  std::vector<T> out(src.size());
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x) {
      long double sum = 0;
      int64_t n = 0;
      for (int64_t yy = std::max<int64_t>(0, y - win.before); yy <= std::min(h - 1, y + win.after);
           ++yy)
        for (int64_t xx = std::max<int64_t>(0, x - win.before);
             xx <= std::min(w - 1, x + win.after); ++xx) {
          sum += src[yy * w + xx];
          ++n;
        }
      if constexpr (std::is_floating_point_v<T>)
        out[y * w + x] = static_cast<T>(sum / n);
      else
        out[y * w + x] = static_cast<T>(static_cast<uint64_t>(sum) / n);
    }
  return out;
}

// Extreme of line[lo..hi] after moving the window inside 0..n-1 (and
// clipping it when it is longer).
template <class T>
T WindowExtreme(const std::vector<T>& line, int64_t i, Window win, bool min) {
  const int64_t n = static_cast<int64_t>(line.size());
  int64_t lo = i - win.before, hi = i + win.after;
  if (lo < 0) hi -= lo, lo = 0;
  if (hi > n - 1) lo -= hi - (n - 1), hi = n - 1;
  lo = std::max<int64_t>(lo, 0);
  T best = min ? std::numeric_limits<T>::max() : std::numeric_limits<T>::lowest();
  if constexpr (std::is_floating_point_v<T>)
    best = min ? std::numeric_limits<T>::infinity() : -std::numeric_limits<T>::infinity();
  for (int64_t j = lo; j <= hi; ++j)
    if (min ? line[j] < best : line[j] > best) best = line[j];
  return best;
}

template <class T>
T ColumnStep(T a, T b, int k) {
  if constexpr (std::is_floating_point_v<T>) {
    const T d = b - a;
    return k == 1 ? a + d * T(0.25) : (k == 2 ? a + d * T(0.5) : (a + d * T(0.5)) + d * T(0.25));
  } else {
    const int64_t d = int64_t(b) - int64_t(a);
    auto floorDiv = [](int64_t v, int64_t q) { return (v - ((v % q + q) % q)) / q; };
    const int64_t v = a + (k == 1 ? floorDiv(d, 4)
                                  : (k == 2 ? floorDiv(d, 2) : floorDiv(d, 2) + floorDiv(d, 4)));
    return static_cast<T>(std::clamp<int64_t>(v, std::min(a, b), std::max(a, b)));
  }
}

template <class T>
T RowStep(T a, T b, int k) {
  if constexpr (std::is_floating_point_v<T>)
    return (a * T(4 - k) + b * T(k)) * T(0.25);
  else
    return static_cast<T>((int64_t(a) * (4 - k) + int64_t(b) * k) / 4);
}

// The local minimum (min) or maximum plane: exact on every fourth column
// (and the columns past the last one), interpolated between; then exact on
// every fourth row (and the rows past the last), interpolated between.
template <class T>
std::vector<T> LocalExtremeReference(const std::vector<T>& base, int64_t w, int64_t h, int64_t s,
                                     bool min) {
  const Window vertical(s), horizontal = vertical.Mirrored();
  const int64_t lastCol = (w - 1) / 4 * 4, lastRow = (h - 1) / 4 * 4;
  std::vector<T> p(base.size());
  for (int64_t c = 0; c < w; ++c) {
    if (c % 4 != 0 && c < lastCol) continue;
    std::vector<T> column(h);
    for (int64_t y = 0; y < h; ++y) column[y] = base[y * w + c];
    for (int64_t y = 0; y < h; ++y) p[y * w + c] = WindowExtreme(column, y, vertical, min);
  }
  for (int64_t y = 0; y < h; ++y)
    for (int64_t c = 0; c + 4 <= lastCol; c += 4)
      for (int k = 1; k < 4; ++k)
        p[y * w + c + k] = ColumnStep(p[y * w + c], p[y * w + c + 4], k);
  for (int64_t r = 0; r < h; ++r) {
    if (r % 4 != 0 && r < lastRow) continue;
    const std::vector<T> row(p.begin() + r * w, p.begin() + (r + 1) * w);
    for (int64_t x = 0; x < w; ++x) p[r * w + x] = WindowExtreme(row, x, horizontal, min);
  }
  for (int64_t r = 0; r + 4 <= lastRow; r += 4)
    for (int k = 1; k < 4; ++k)
      for (int64_t x = 0; x < w; ++x)
        p[(r + k) * w + x] = RowStep(p[r * w + x], p[(r + 4) * w + x], k);
  return p;
}

}  // namespace kvtest
