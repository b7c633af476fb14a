// Area-average shrink: each destination pixel is the mean of a block of
// source pixels of the rounded reduction ratio. The blocks span the whole
// rectangle: the pixels left over (or missing) are spread over the blocks by
// an error accumulator, so neighbouring blocks may overlap or leave pixels
// between them. Large blocks are sampled on a sparse grid of at most ten
// pixels along each axis, centred in the block.

#include "imaging/resample_area.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "imaging/pixel_rows.h"
#include "imaging/resample_bands.h"
#include "imaging/resample_kernels.h"

using namespace kv::detail;

namespace {

// The rounded ratio of a source extent to a destination extent (0 for
// enlargements by more than two).
int64_t BlockSize(uint32_t source, uint32_t dest) {
  return static_cast<int64_t>(static_cast<double>(source) / dest + 0.5);
}

// First source position of each of n blocks of size r that together span
// n x r + rem positions: the remainder goes one by one to the positions where
// an accumulator of |rem| / n passes a half; the last block takes the rest,
// so that it ends exactly at the extent.
std::vector<int64_t> BlockStarts(uint32_t n, int64_t r, int64_t rem) {
  std::vector<int64_t> adjust(n);
  const int64_t sign = rem > 0 ? 1 : -1;
  const double frac = std::fabs(double(rem) / n);
  double acc = 0.0;
  int64_t count = 0;
  for (uint32_t p = 0; p < n; ++p) {
    if (acc + 0.5 >= 1.0 && std::llabs(count) <= std::llabs(rem)) {
      adjust[p] = sign;
      count += sign;
      acc -= 1.0;
    }
    acc += frac;
  }
  adjust[n - 1] += rem - count;
  std::vector<int64_t> starts(n);
  starts[0] = adjust[0];
  for (uint32_t p = 1; p < n; ++p) starts[p] = starts[p - 1] + r + adjust[p];
  return starts;
}

// The sampling grid of blocks of size r: every step-th pixel, centred.
struct Grid {
  int64_t step, samples, offset;
  explicit Grid(int64_t r)
      : step(r / 10 + 1), samples((r + step - 1) / step), offset(((r - 1) % step + 1) / 2) {}
};

// Sample positions of every block (n blocks of `grid`) times unit, each
// limited to the `avail` positions the source really has (the edge repeats
// where a rectangle reaches past its picture).
std::vector<int64_t> SamplePositions(const std::vector<int64_t>& starts, const Grid& grid,
                                     int64_t avail, int64_t unit) {
  std::vector<int64_t> at(starts.size() * grid.samples);
  for (size_t b = 0; b < starts.size(); ++b)
    for (int64_t k = 0; k < grid.samples; ++k)
      at[b * grid.samples + k] =
          std::clamp<int64_t>(starts[b] + grid.offset + k * grid.step, 0, avail - 1) * unit;
  return at;
}

// Sums the sample rows of a block row column by column, then each block's
// sample columns of those sums. The job's fields are read once: the sums
// written in the loops could otherwise alias them.
// sums = row (first) or sums += row, sample by sample.
template <class T>
KV_SIMD_CLONES void SumRows(uint32_t* __restrict sums, const T* __restrict row, size_t n,
                            bool first) {
  if (first) {
    for (size_t s = 0; s < n; ++s) sums[s] = row[s];
  } else {
    for (size_t s = 0; s < n; ++s) sums[s] += row[s];
  }
}

template <class T, class N>
void AverageRows(const SKvShrinkJob& job, N n) {
  const uint32_t c = n.get();
  const uint32_t samplesX = job.uiSamplesX, samplesY = job.uiSamplesY, width = job.uiDstW;
  const size_t rowSamples = job.uiRowSamples;
  const int64_t* const columns = job.pColumns;
  const int64_t* const rowsAt = job.pRows;
  const auto* const src = static_cast<const uint8_t*>(job.pSrc);
  auto* const dst = static_cast<uint8_t*>(job.pDst);
  const size_t dstRowBytes = job.uiDstRowBytes;
  uint32_t* __restrict const sums = job.pSums;
  // Sums stay below 2^23 (at most 100 samples of 16 bits) and count at most
  // 100, so multiplying by ceil(2^32 / count) divides exactly.
  const uint32_t count = samplesX * samplesY;
  const uint64_t reciprocal = ((uint64_t{1} << 32) + count - 1) / count;
  for (uint32_t j = job.uiFirstRow, end = job.uiEndRow; j < end; ++j) {
    const int64_t* rows = rowsAt + size_t{j} * samplesY;
    SumRows(sums, reinterpret_cast<const T*>(src + rows[0]), rowSamples, true);
    for (uint32_t y = 1; y < samplesY; ++y)
      SumRows(sums, reinterpret_cast<const T*>(src + rows[y]), rowSamples, false);
    T* out = reinterpret_cast<T*>(dst + j * dstRowBytes);
    for (uint32_t i = 0; i < width; ++i, out += c) {
      const int64_t* cols = columns + size_t{i} * samplesX;
      if constexpr (N::kFixed > 0) {
        uint64_t acc[N::kFixed] = {};
        for (uint32_t x = 0; x < samplesX; ++x)
          for (uint32_t k = 0; k < c; ++k) acc[k] += sums[cols[x] + k];
        for (uint32_t k = 0; k < c; ++k) out[k] = static_cast<T>((acc[k] * reciprocal) >> 32);
      } else {
        for (uint32_t k = 0; k < c; ++k) {
          uint64_t sum = 0;
          for (uint32_t x = 0; x < samplesX; ++x) sum += sums[cols[x] + k];
          out[k] = static_cast<T>((sum * reciprocal) >> 32);
        }
      }
    }
  }
}

template <class T>
void AverageRowsOf(const SKvShrinkJob& job) {
  WithComps(job.uiComps, [&](auto n) { AverageRows<T>(job, n); });
}

}  // namespace

void* KV_ShrinkAreaThread(void* job) {
  const auto& j = *static_cast<const SKvShrinkJob*>(job);
  if (j.uiBits == 8)
    AverageRowsOf<uint8_t>(j);
  else if (j.uiBits >= 9 && j.uiBits <= 16)
    AverageRowsOf<uint16_t>(j);
  return nullptr;
}

namespace kv::detail {

bool AreaBlocksFit(const ResampleTarget& dst, const ResampleSource& src) {
  return BlockSize(src.rectW, dst.width) >= 1 && BlockSize(src.rectH, dst.height) >= 1;
}

int AreaShrink(SampleKind kind, const ResampleTarget& dst, const ResampleSource& src,
               uint32_t comps) {
  return Guarded([&] {
    const int64_t rx = BlockSize(src.rectW, dst.width), ry = BlockSize(src.rectH, dst.height);
    const Grid gx(rx), gy(ry);
    const int64_t availW = std::min<int64_t>(src.rectW, int64_t{src.width} - src.rectX);
    const int64_t availH = std::min<int64_t>(src.rectH, int64_t{src.height} - src.rectY);
    const std::vector<int64_t> columns = SamplePositions(
        BlockStarts(dst.width, rx, int64_t{src.rectW} - rx * dst.width), gx, availW, comps);
    const std::vector<int64_t> rows =
        SamplePositions(BlockStarts(dst.height, ry, int64_t{src.rectH} - ry * dst.height), gy,
                        availH, src.rowBytes);

    SKvShrinkJob job{};
    job.uiBits = kind == SampleKind::k8 ? 8 : 16;
    job.uiComps = comps;
    job.pDst = dst.data;
    job.uiDstRowBytes = dst.rowBytes;
    job.uiDstW = dst.width;
    job.uiDstH = dst.height;
    job.pSrc = src.data;
    job.uiSamplesX = static_cast<uint32_t>(gx.samples);
    job.uiSamplesY = static_cast<uint32_t>(gy.samples);
    job.pColumns = columns.data();
    job.pRows = rows.data();
    job.uiRowSamples = static_cast<uint32_t>(availW * comps);
    const uint64_t work = job.uiRowSamples * uint64_t{job.uiSamplesY};
    const uint32_t bands = ResampleBandCount(dst.height, work);
    std::vector<uint32_t> sums(size_t{bands} * job.uiRowSamples);
    RunResampleBands(dst.height, bands, [&](uint32_t band, size_t first, size_t end) {
      SKvShrinkJob part = job;
      part.pSums = sums.data() + size_t{band} * job.uiRowSamples;
      part.uiFirstRow = static_cast<uint32_t>(first);
      part.uiEndRow = static_cast<uint32_t>(end);
      KV_ShrinkAreaThread(&part);
    });
    return KV_OK;
  });
}

}  // namespace kv::detail
