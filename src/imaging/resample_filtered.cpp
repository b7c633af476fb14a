// Filtered separable resize: a horizontal pass from the needed source rows
// into an intermediate picture of the destination's width, then a vertical
// pass from the intermediate into the destination. The intermediate holds
// only the rows the vertical filter reads: the rectangle's (or window's)
// rows and a context margin above and below.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "base/memory.h"
#include "base/result_codes.h"
#include "imaging/pixel_rows.h"
#include "imaging/resample_bands.h"
#include "imaging/resample_kernels.h"
#include "imaging/resample_passes.h"

using namespace kv::detail;

namespace {

struct BlockFree {
  void operator()(void* p) const { KV_Free(p); }
};

template <class T>
const T* ByteOffset(const T* p, ptrdiff_t bytes) {
  return reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(p) + bytes);
}

// Both passes. sourceRow(k) gives the source row of intermediate row k (its
// first sample at the origin of the horizontal taps), or null for a row of
// fill pixels. Everything is allocated before the destination is written.
template <class P, class RowFn>
int TwoPasses(const TapAxis& hAxis, const TapAxis& vAxis, ResampleFilter filter, uint32_t support,
              uint32_t comps, uint32_t width, size_t rows, const ResampleTarget& dst,
              RowFn&& sourceRow, const typename P::Sample* fill) {
  using T = typename P::Sample;
  using Acc = typename P::Acc;
  const size_t rowSamples = size_t{width} * comps;
  const size_t align = std::is_floating_point_v<T> ? 16 : 4;
  const size_t interRowBytes = (rowSamples * sizeof(T) + align - 1) / align * align;
  if (rows > SIZE_MAX / interRowBytes) return KV_ERR_NO_MEMORY;
  const std::unique_ptr<uint8_t, BlockFree> inter(
      static_cast<uint8_t*>(KV_Alloc(0, uint64_t{interRowBytes} * rows)));
  if (!inter) return KV_ERR_NO_MEMORY;
  const TapTable hx(hAxis, width, filter, support, P::kTaps);
  const TapTable vy(vAxis, dst.height, filter, support, P::kTaps);
  const uint32_t hBands = ResampleBandCount(rows, rowSamples);
  const uint32_t vBands = ResampleBandCount(dst.height, rowSamples);
  std::vector<Acc> hAcc(size_t{hBands} * comps), vAcc(size_t{vBands} * rowSamples);

  const auto interRow = [&](size_t k) {
    return reinterpret_cast<T*>(inter.get() + k * interRowBytes);
  };
  WithComps(comps, [&](auto n) {
    using N = decltype(n);
    RunResampleBands(rows, hBands, [&](uint32_t band, size_t first, size_t end) {
      size_t k = first;
      if constexpr (N::kFixed > 0) {
        // Groups of rows while every row of the group has its source.
        for (; k + kRowGroup <= end; k += kRowGroup) {
          const T* in[kRowGroup];
          T* out[kRowGroup];
          bool whole = true;
          for (size_t r = 0; r < kRowGroup; ++r) {
            in[r] = sourceRow(k + r);
            out[r] = interRow(k + r);
            whole = whole && in[r];
          }
          if (!whole) break;
          FilterRowGroup<P, N::kFixed>(out, in, hx, width, fill);
        }
      }
      for (; k < end; ++k) {
        T* out = interRow(k);
        if (const T* in = sourceRow(k))
          FilterRowWith<P>(out, in, hx, width, n, fill, hAcc.data() + size_t{band} * comps);
        else
          for (uint32_t i = 0; i < width; ++i)
            std::memcpy(out + size_t{i} * comps, fill, sizeof(T) * comps);
      }
    });
  });
  RunResampleBands(dst.height, vBands, [&](uint32_t band, size_t first, size_t end) {
    FilterColumns<P>(static_cast<uint8_t*>(dst.data), dst.rowBytes, inter.get(), interRowBytes,
                     rowSamples, vy, first, end, vAcc.data() + size_t{band} * rowSamples);
  });
  return KV_OK;
}

// The vertical context margin follows the horizontal scale: the support when
// the width is not reduced, else the filter's width at the horizontal scale.
template <class P>
int ResizeWith(const ResampleTarget& dst, const ResampleSource& src, uint32_t comps,
               ResampleFilter filter, uint32_t support) {
  using T = typename P::Sample;
  const double sx = static_cast<double>(src.rectW) / dst.width,
               sy = static_cast<double>(src.rectH) / dst.height;
  const int64_t margin = dst.width >= src.rectW ? int64_t{support} : FilterWidth(support, sx);
  const int64_t above = std::min<int64_t>(margin, src.rectY);
  const int64_t end = int64_t{src.rectY} + src.rectH;
  const int64_t below = end < src.height ? std::min<int64_t>(margin, src.height - end) : 0;
  const auto rows = static_cast<size_t>(above + src.rectH + below);

  // Rows past the picture's bottom repeat its last row; columns are read
  // from the picture's column 0.
  const T* column0 = static_cast<const T*>(src.data) - size_t{src.rectX} * comps;
  const auto sourceRow = [&](size_t k) {
    const int64_t r = std::min<int64_t>(int64_t{src.rectY} - above + int64_t(k), src.height - 1);
    return ByteOffset(column0, static_cast<ptrdiff_t>(r - src.rectY) * src.rowBytes);
  };
  const TapAxis h{sx, 0.0, double(src.rectX), 0, int64_t{src.width} - 1, false, comps};
  const TapAxis v{sy, 0.0, double(above), 0, int64_t(rows) - 1, false, 1};
  return TwoPasses<P>(h, v, filter, support, comps, dst.width, rows, dst, sourceRow, nullptr);
}

// Source columns the buffer lacks are left out of the horizontal taps;
// source rows it lacks become rows of fill pixels.
template <class P>
int WindowWith(const ResampleWindow& dst, const ResampleBuffer& src, uint32_t comps,
               ResampleFilter filter, uint32_t support) {
  using T = typename P::Sample;
  const double sx = static_cast<double>(src.fullW) / dst.fullW,
               sy = static_cast<double>(src.fullH) / dst.fullH;
  const int64_t fullH = src.fullH;
  const int64_t first =
      std::min<int64_t>(static_cast<int64_t>(std::floor(dst.winY * sy)), fullH - 1);
  const int64_t n =
      std::clamp<int64_t>(static_cast<int64_t>(std::ceil(dst.winH * sy)), 1, fullH - first);
  const int64_t margin = sy > 1.0 ? FilterWidth(support, sy) : int64_t{support};
  const int64_t below = std::min(fullH - first - n, margin);
  const int64_t above = std::min(margin, first);
  const int64_t total = n + above + below;
  const SKvWindowRect rect{dst.winX, static_cast<uint32_t>(first - above), dst.winX + dst.winW,
                           static_cast<uint32_t>(first - above + total)};

  const int64_t bufEnd = std::min<int64_t>(int64_t{src.x} + src.bufW, src.fullW);
  const auto* buffer = static_cast<const T*>(src.data);
  const auto sourceRow = [&](size_t k) -> const T* {
    const int64_t r = int64_t{rect.top} + int64_t(k);
    if (r < src.y || r >= int64_t{src.y} + src.bufH) return nullptr;
    return ByteOffset(buffer, static_cast<ptrdiff_t>(r - src.y) * src.rowBytes);
  };
  const TapAxis h{sx, double(dst.winX), 0.0, src.x, bufEnd - 1, true, comps};
  const TapAxis v{sy, double(dst.winY), -double(rect.top), 0, total - 1, false, 1};
  const ResampleTarget out{dst.data, dst.rowBytes, dst.winW, dst.winH};
  return TwoPasses<P>(h, v, filter, support, comps, dst.winW, static_cast<size_t>(total), out,
                      sourceRow, static_cast<const T*>(src.fill));
}

}  // namespace

namespace kv::detail {

int FilteredResize(SampleKind kind, const ResampleTarget& dst, const ResampleSource& src,
                   uint32_t comps, ResampleFilter filter, uint32_t support) {
  return Guarded([&] {
    switch (kind) {
      case SampleKind::k8:
        return ResizeWith<IntegerSamples<uint8_t>>(dst, src, comps, filter, support);
      case SampleKind::k16:
        return ResizeWith<IntegerSamples<uint16_t>>(dst, src, comps, filter, support);
      case SampleKind::kFloat:
        return ResizeWith<FloatSamples>(dst, src, comps, filter, support);
      default:
        return ResizeWith<MaskedFloatSamples>(dst, src, comps, filter, support);
    }
  });
}

int FilteredWindow(SampleKind kind, const ResampleWindow& dst, const ResampleBuffer& src,
                   uint32_t comps, ResampleFilter filter, uint32_t support) {
  return Guarded([&] {
    return kind == SampleKind::k8
               ? WindowWith<IntegerSamples<uint8_t>>(dst, src, comps, filter, support)
               : WindowWith<IntegerSamples<uint16_t>>(dst, src, comps, filter, support);
  });
}

}  // namespace kv::detail
