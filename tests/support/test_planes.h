#pragma once

// Interleaved test pictures with padded rows, filled with reproducible
// values, so kernels can be checked against a per-sample reference and
// against writes into the row padding.

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace kvtest {

template <class T>
class Plane {
 public:
  // Rows of width x comps samples plus `padSamples` samples of padding; the
  // whole block starts as `fill`.
  Plane(uint32_t width, uint32_t rows, uint32_t comps, uint32_t padSamples = 3,
        T fill = T(0xA5A5A5A5u))
      : m_width(width),
        m_rows(rows),
        m_comps(comps),
        m_rowSamples(size_t{width} * comps + padSamples),
        m_data(m_rowSamples * rows + 1, fill) {}

  T* data() { return m_data.data(); }
  const T* data() const { return m_data.data(); }
  uint32_t rowBytes() const { return static_cast<uint32_t>(m_rowSamples * sizeof(T)); }
  uint32_t width() const { return m_width; }
  uint32_t rows() const { return m_rows; }
  uint32_t comps() const { return m_comps; }
  uint32_t pixels() const { return m_width * m_rows; }

  T& at(uint32_t x, uint32_t y, uint32_t c = 0) {
    return m_data[y * m_rowSamples + size_t{x} * m_comps + c];
  }
  const T& at(uint32_t x, uint32_t y, uint32_t c = 0) const {
    return m_data[y * m_rowSamples + size_t{x} * m_comps + c];
  }

  // Random samples below 2^bits (all bits of T when bits covers them), with
  // the extremes 0 and 2^bits - 1 placed at the start.
  Plane& Randomize(uint32_t bits, uint32_t seed) {
    std::mt19937 rng(seed);
    const uint64_t max = bits >= 8 * sizeof(T) ? T(~T(0)) : (uint64_t{1} << bits) - 1;
    std::uniform_int_distribution<uint64_t> dist(0, max);
    for (uint32_t y = 0; y < m_rows; ++y)
      for (uint32_t i = 0; i < m_width * m_comps; ++i) at(0, y, i) = static_cast<T>(dist(rng));
    if (m_width * m_comps >= 2) {
      at(0, 0, 0) = 0;
      at(0, 0, 1) = static_cast<T>(max);
    }
    return *this;
  }

  // True when every padding sample (and the guard after the last row) still
  // holds `fill`.
  bool PaddingIs(T fill) const {
    for (uint32_t y = 0; y < m_rows; ++y)
      for (size_t i = size_t{m_width} * m_comps; i < m_rowSamples; ++i)
        if (m_data[y * m_rowSamples + i] != fill) return false;
    return m_data.back() == fill;
  }

 private:
  uint32_t m_width, m_rows, m_comps;
  size_t m_rowSamples;
  std::vector<T> m_data;
};

}  // namespace kvtest
