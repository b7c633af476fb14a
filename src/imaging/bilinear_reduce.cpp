#include "imaging/bilinear_reduce.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "imaging/pixel_rows.h"
#include "lut/row_bands.h"

namespace kv::detail {

namespace {

constexpr uint32_t kBytes = 4;  // bytes of a pixel, each sampled alone
constexpr uint32_t kOne = 256;  // a weight of one
constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FFu;
constexpr uint64_t kHalf = 0x0080008000800080u;  // rounding, in each lane

// Rows top and bottom mixed byte by byte, bottom weighing w: the products
// and their sum stay below 255 x 256 + 128, so sums of 16 bits (the lanes
// the vector units take) hold them.
KV_SIMD_CLONES void MixRows(const uint8_t* top, const uint8_t* bottom, uint32_t w, size_t bytes,
                            uint16_t* mixed) {
  const auto keep = static_cast<uint16_t>(kOne - w);
  const auto take = static_cast<uint16_t>(w);
  for (size_t i = 0; i < bytes; ++i) {
    const auto sum = static_cast<uint16_t>(static_cast<uint16_t>(top[i] * keep) +
                                           static_cast<uint16_t>(bottom[i] * take) + 128);
    mixed[i] = static_cast<uint16_t>(sum >> 8);
  }
}

}  // namespace

// Where reduced pixel i samples a line: the pixel before its centre, the
// one after (the last pixel's neighbour is itself), and the weight of the
// one after.
struct BilinearReduction::Tap {
  uint32_t first, next, weight;

  static Tap Of(uint32_t i, uint32_t from, uint32_t to) {
    const double centre = (i + 0.5) * from / to - 0.5;
    const double at = std::clamp(centre, 0.0, double(from - 1));
    const auto first = static_cast<uint32_t>(at);
    const auto weight = static_cast<uint32_t>(std::lround((at - first) * kOne));
    const uint32_t next = std::min(first + 1, from - 1);
    return weight >= kOne ? Tap{next, next, 0} : Tap{first, next, weight};
  }
};

namespace {

// One reduced row from a mixed row: each pixel's two columns mixed, a
// pixel's four 16-bit lanes at once (each lane below 256, so its products
// and their sum stay within the lane), then packed to bytes.
template <class Tap>
void MixColumns(const uint16_t* mixed, const Tap* columns, uint32_t dstWidth, uint8_t* dst) {
  for (uint32_t x = 0; x < dstWidth; ++x) {
    const Tap c = columns[x];
    uint64_t a, b;
    std::memcpy(&a, mixed + size_t{c.first} * kBytes, sizeof a);
    std::memcpy(&b, mixed + size_t{c.next} * kBytes, sizeof b);
    uint64_t lanes = ((a * (kOne - c.weight) + b * c.weight + kHalf) >> 8) & kLowBytes;
    lanes |= lanes >> 8;
    const auto pixel = static_cast<uint32_t>((lanes & 0xFFFFu) | ((lanes >> 16) & 0xFFFF0000u));
    std::memcpy(dst + size_t{x} * kBytes, &pixel, kBytes);
  }
}

}  // namespace

BilinearReduction::BilinearReduction(const uint8_t* src, size_t srcRowBytes, uint32_t width,
                                     uint32_t rows, uint8_t* dst, size_t dstRowBytes,
                                     uint32_t dstWidth, uint32_t dstRows)
    : m_src(src),
      m_srcRowBytes(srcRowBytes),
      m_width(width),
      m_rows(rows),
      m_dst(dst),
      m_dstRowBytes(dstRowBytes),
      m_dstWidth(dstWidth),
      m_dstRows(dstRows) {
  if (src == nullptr || dst == nullptr || width == 0 || rows == 0 || dstWidth == 0 ||
      dstRows == 0 || dstWidth > width || dstRows > rows)
    return;
  std::unique_ptr<Tap[]> columns(new (std::nothrow) Tap[dstWidth]);
  m_rowTaps.reset(new (std::nothrow) Tap[dstRows]);
  m_made.reset(new (std::nothrow) uint8_t[dstRows]());
  if (!columns || !m_rowTaps || !m_made) return;
  for (uint32_t x = 0; x < dstWidth; ++x) columns[x] = Tap::Of(x, width, dstWidth);
  for (uint32_t y = 0; y < dstRows; ++y) m_rowTaps[y] = Tap::Of(y, rows, dstRows);
  m_columns = std::move(columns);
}

BilinearReduction::~BilinearReduction() = default;

void BilinearReduction::MakeRows(size_t first, size_t end, uint16_t* mixed) {
  for (size_t y = first; y < end; ++y) {
    const Tap r = m_rowTaps[y];
    MixRows(m_src + r.first * m_srcRowBytes, m_src + r.next * m_srcRowBytes, r.weight,
            size_t{m_width} * kBytes, mixed);
    MixColumns(mixed, m_columns.get(), m_dstWidth, m_dst + y * m_dstRowBytes);
    m_made[y] = 1;
  }
}

void BilinearReduction::RowsWritten(size_t first, size_t end) {
  if (!ok() || first >= end) return;
  // The reduced rows sample rows in order: those sampling only [first, end)
  // are a run.
  const Tap* taps = m_rowTaps.get();
  const Tap* from = std::lower_bound(taps, taps + m_dstRows, first,
                                     [](const Tap& t, size_t row) { return t.first < row; });
  const Tap* to = from;
  while (to != taps + m_dstRows && to->next < end) ++to;
  if (from == to) return;
  // None made when no memory can be had: Finish makes them.
  std::unique_ptr<uint16_t[]> mixed(new (std::nothrow) uint16_t[size_t{m_width} * kBytes]);
  if (mixed) MakeRows(size_t(from - taps), size_t(to - taps), mixed.get());
}

void BilinearReduction::Finish() {
  if (!ok()) return;
  std::unique_ptr<uint16_t[]> mixed(new (std::nothrow) uint16_t[size_t{m_width} * kBytes]);
  if (!mixed) return;
  for (size_t y = 0; y < m_dstRows; ++y)
    if (m_made[y] == 0) MakeRows(y, y + 1, mixed.get());
}

}  // namespace kv::detail
