#pragma once

// Histogram records that release their bins at the end of a test, a plain
// counting reference and helpers that read or preset whole blocks.

#include <cstdint>
#include <cstring>
#include <vector>

#include "lut/histo.h"

namespace kvtest {

struct Histo : SKvHisto {
  Histo() { KV_HistoInit(this); }
  ~Histo() { KV_HistoFree(this); }
  Histo(const Histo&) = delete;
  Histo& operator=(const Histo&) = delete;
};

using Blocks = std::vector<std::vector<uint64_t>>;

// Block b of the record as counts: block 0 the combined one, block c + 1
// component c (a one-component record has block 0 only).
inline std::vector<uint64_t> ReadBlock(const SKvHisto& h, uint32_t b) {
  const size_t bins = size_t{1} << h.uiBpc;
  std::vector<uint64_t> out(bins);
  const auto* base = static_cast<const uint8_t*>(h.pHisto) + b * bins * h.uiElemSize;
  for (size_t v = 0; v < bins; ++v) {
    if (h.uiElemSize == 4) {
      uint32_t x;
      std::memcpy(&x, base + v * 4, 4);
      out[v] = x;
    } else {
      std::memcpy(&out[v], base + v * 8, 8);
    }
  }
  return out;
}

inline Blocks ReadBlocks(const SKvHisto& h) {
  Blocks out;
  for (uint32_t b = 0; b < (h.uiComp > 1 ? h.uiComp + 1 : 1); ++b) out.push_back(ReadBlock(h, b));
  return out;
}

// Writes counts into component c's block (through ppHistoComps).
inline void WriteComp(SKvHisto& h, uint32_t c, const std::vector<uint64_t>& counts) {
  for (size_t v = 0; v < counts.size(); ++v) {
    if (h.uiElemSize == 4)
      static_cast<uint32_t*>(h.ppHistoComps[c])[v] = static_cast<uint32_t>(counts[v]);
    else
      static_cast<uint64_t*>(h.ppHistoComps[c])[v] = counts[v];
  }
}

// The plain count: every everyX-th pixel of every everyY-th of the
// pixelCount / width rows, samples masked to `bits`, the mean of a
// multi-component pixel in block 0. Blocks laid out as ReadBlocks.
template <class T>
Blocks ReferenceCount(const T* data, uint32_t rowBytes, uint32_t comps, uint32_t bits,
                      uint32_t everyX, uint32_t everyY, uint32_t width, uint64_t pixelCount) {
  const uint64_t mask = (uint64_t{1} << bits) - 1;
  Blocks out(comps > 1 ? comps + 1 : 1, std::vector<uint64_t>(size_t{1} << bits));
  const uint64_t rows = width ? pixelCount / width : 0;
  for (uint64_t r = 0; r < rows; r += everyY) {
    const T* row =
        reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(data) + r * rowBytes);
    for (uint64_t x = 0; x < width; x += everyX) {
      uint64_t sum = 0;
      for (uint32_t c = 0; c < comps; ++c) {
        const uint64_t v = row[x * comps + c] & mask;
        sum += v;
        ++out[comps > 1 ? c + 1 : 0][v];
      }
      if (comps > 1) ++out[0][sum / comps];
    }
  }
  return out;
}

}  // namespace kvtest
