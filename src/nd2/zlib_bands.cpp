#include "nd2/zlib_bands.h"

#include <libdeflate.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "lut/row_bands.h"

namespace kv::detail {

namespace {

// The last bytes of a full flush: an empty stored block's lengths.
constexpr uint8_t kFlushMark[4] = {0x00, 0x00, 0xFF, 0xFF};
// An empty final stored block: ends a band's data as a stream of its own.
constexpr uint8_t kFinalEmptyBlock[5] = {0x01, 0x00, 0x00, 0xFF, 0xFF};
// More bands than this (1 TiB planes at the writer's band size) are not
// worth the start list.
constexpr size_t kMostBands = size_t{1} << 20;
constexpr size_t kZlibHeader = 2, kZlibTrailer = 4;

struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Inflates a band's deflate data (ended by the final empty block, in the
// reused buffer ended, unless it is the stream's last) into out; the bytes
// it gives in *made, which must be outSize unless made is given.
bool InflateBand(libdeflate_decompressor* d, std::vector<uint8_t>& ended, const uint8_t* data,
                 size_t size, bool last, uint8_t* out, size_t outSize, size_t* made = nullptr) {
  const uint8_t* in = data;
  size_t inSize = size;
  if (!last) {
    try {
      ended.resize(size + sizeof kFinalEmptyBlock);
    } catch (const std::bad_alloc&) {
      return false;
    }
    std::memcpy(ended.data(), data, size);
    std::memcpy(ended.data() + size, kFinalEmptyBlock, sizeof kFinalEmptyBlock);
    in = ended.data();
    inSize = ended.size();
  }
  size_t used = 0, given = 0;
  if (libdeflate_deflate_decompress_ex(d, in, inSize, out, outSize, &used, &given) !=
          LIBDEFLATE_SUCCESS ||
      used != inSize)
    return false;
  if (made != nullptr) *made = given;
  return made != nullptr || given == outSize;
}

bool ValidHeader(const uint8_t* s) {
  return (s[0] & 0x0F) == 8 && (s[0] >> 4) <= 7 && (s[0] * 256u + s[1]) % 31 == 0 &&
         (s[1] & 0x20) == 0;
}

}  // namespace

bool InflateZlibBands(libdeflate_decompressor* decompressor, const uint8_t* stream,
                      uint64_t streamSize, uint8_t* dst, uint64_t planeSize) {
  if (decompressor == nullptr || stream == nullptr || dst == nullptr || planeSize < 2 ||
      planeSize > SIZE_MAX || streamSize > SIZE_MAX ||
      streamSize < kZlibHeader + kZlibTrailer + sizeof kFlushMark || !ValidHeader(stream))
    return false;
  const uint8_t* data = stream + kZlibHeader;
  const size_t dataSize = size_t(streamSize) - kZlibHeader - kZlibTrailer;
  const uint8_t* t = stream + streamSize - kZlibTrailer;
  const uint32_t checksum =
      uint32_t{t[0]} << 24 | uint32_t{t[1]} << 16 | uint32_t{t[2]} << 8 | t[3];
  std::vector<size_t> starts;
  try {
    starts.push_back(0);
    for (size_t from = 0; from < dataSize;) {
      const void* mark = memmem(data + from, dataSize - from, kFlushMark, sizeof kFlushMark);
      if (mark == nullptr) break;
      from = size_t(static_cast<const uint8_t*>(mark) - data) + sizeof kFlushMark;
      if (from >= dataSize) break;
      if (starts.size() == kMostBands) return false;
      starts.push_back(from);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  const size_t bands = starts.size();
  if (bands < 2) return false;
  // The first band gives the size of all but the last.
  size_t bandBytes = 0;
  std::vector<uint8_t> ended;
  if (!InflateBand(decompressor, ended, data, starts[1], false, dst, size_t(planeSize),
                   &bandBytes) ||
      bandBytes == 0 || uint64_t{bands - 1} * bandBytes >= planeSize ||
      planeSize - uint64_t{bands - 1} * bandBytes > bandBytes)
    return false;
  std::unique_ptr<uint32_t[]> sums(new (std::nothrow) uint32_t[bands]);
  if (!sums) return false;
  sums[0] = libdeflate_adler32(1, dst, bandBytes);
  const auto share = [&](size_t k) {
    return k + 1 == bands ? size_t(planeSize) - k * bandBytes : bandBytes;
  };
  std::atomic<bool> failed{false};
  RunRowBands(bands - 1, BalancedRowBandCount(bands - 1, GetMixThreadCount()),
              [&](uint32_t, RowBand rows) {
                std::unique_ptr<libdeflate_decompressor, DecompressorFree> own(
                    libdeflate_alloc_decompressor());
                std::vector<uint8_t> scratch;
                for (size_t r = rows.first; r < rows.end && own && !failed; ++r) {
                  const size_t k = r + 1;
                  const bool last = k + 1 == bands;
                  const size_t end = last ? dataSize : starts[k + 1];
                  uint8_t* out = dst + k * bandBytes;
                  if (!InflateBand(own.get(), scratch, data + starts[k], end - starts[k], last, out,
                                   share(k)))
                    failed = true;
                  else
                    sums[k] = libdeflate_adler32(1, out, share(k));
                }
                if (!own) failed = true;
              });
  if (failed) return false;
  uLong sum = sums[0];
  for (size_t k = 1; k < bands; ++k) sum = adler32_combine(sum, sums[k], z_off_t(share(k)));
  return sum == checksum;
}

}  // namespace kv::detail
