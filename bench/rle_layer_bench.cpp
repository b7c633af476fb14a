// Showing a binary layer over a 2048 x 2048 frame: the blob decompressed
// into an object set and painted into a 32-bit layer picture, next to its
// baselines: bare zlib uncompress of the same stream (and libdeflate's, which
// the decoder uses), and a plain fill of the same picture.

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "base/memory.h"
#include "imaging/pic_buf.h"
#include "nd2/rle_bin.h"
#include "nd2/rle_bin_label.h"
#include "nd2/rle_bin_paint.h"
#include "nd2/rle_bin_record.h"

namespace {

constexpr uint32_t kSide = 2048;

// A layer of round cells and rings (about a fifth of the frame set) as the
// blob a file stores, and the layer picture the viewer paints into.
struct Layer {
  std::vector<uint8_t> blob;
  uint32_t recordSize = 0;
  SKvPicBuf picture{};

  Layer() {
    SKvPicBuf mask;
    KV_PicBufInit(&mask);
    KV_PicBufAlloc(&mask, kSide, kSide, 0, 8, 1, true);
    auto* bytes = static_cast<uint8_t*>(mask.pData);
    std::mt19937 random(1);
    for (int i = 0; i < 3000; ++i) {
      const int cx = int(random() % kSide), cy = int(random() % kSide), r = 3 + int(random() % 14);
      const bool ring = random() % 4 == 0;
      for (int y = std::max(cy - r, 0); y <= std::min(cy + r, int(kSide) - 1); ++y)
        for (int x = std::max(cx - r, 0); x <= std::min(cx + r, int(kSide) - 1); ++x) {
          const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
          if (d2 <= r * r && !(ring && d2 < (r - 2) * (r - 2))) bytes[uint64_t(y) * mask.uiWidthBytes + x] = 1;
        }
    }
    SKvRleBin set;
    KV_RleBinInit(&set, 0, true);
    KV_RleBinLabelPicBuf(&set, &mask, 8);
    uint64_t size = 0;
    uint8_t* zip = KV_RleBinToZip(&set, 6, 1, &size);
    blob.assign(zip, zip + size);
    recordSize = 28 + set.uiDataSize;
    KV_Free(zip);
    KV_RleBinFree(&set);
    KV_PicBufFree(&mask);
    KV_PicBufInit(&picture);
    KV_PicBufAlloc(&picture, kSide, kSide, 0, 32, 1, true);
  }
  ~Layer() { KV_PicBufFree(&picture); }
};

Layer& TheLayer() {
  static Layer layer;
  return layer;
}

void Counters(benchmark::State& state) {
  state.counters["blob_bytes"] = double(TheLayer().blob.size());
  state.counters["record_bytes"] = double(TheLayer().recordSize);
}

// Baseline: zlib's uncompress of the blob's stream into its record size.
void BM_ZlibUncompress(benchmark::State& state) {
  Layer& layer = TheLayer();
  std::vector<uint8_t> record(layer.recordSize);
  for (auto _ : state) {
    uLongf length = layer.recordSize;
    uncompress(record.data(), &length, layer.blob.data() + 4, uLong(layer.blob.size() - 4));
    benchmark::DoNotOptimize(record.data());
  }
  Counters(state);
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMicrosecond);

// Second baseline: libdeflate, the inflater the decoder uses.
void BM_LibdeflateUncompress(benchmark::State& state) {
  Layer& layer = TheLayer();
  std::vector<uint8_t> record(layer.recordSize);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  for (auto _ : state) {
    size_t length = 0;
    libdeflate_zlib_decompress(d, layer.blob.data() + 4, layer.blob.size() - 4, record.data(),
                               record.size(), &length);
    benchmark::DoNotOptimize(record.data());
  }
  libdeflate_free_decompressor(d);
}
BENCHMARK(BM_LibdeflateUncompress)->Unit(benchmark::kMicrosecond);

// The blob into an object set: inflate, adopt the record, check every object.
void BM_FromZip(benchmark::State& state) {
  Layer& layer = TheLayer();
  SKvRleBin set;
  KV_RleBinInit(&set, 0, true);
  for (auto _ : state) {
    KV_RleBinFromZip(&set, 1, layer.blob.data(), layer.blob.size());
    benchmark::DoNotOptimize(set.pObjects);
  }
  KV_RleBinFree(&set);
  Counters(state);
}
BENCHMARK(BM_FromZip)->Unit(benchmark::kMicrosecond);

// Baseline: a plain fill of the 32-bit layer picture.
void BM_PlainFill(benchmark::State& state) {
  SKvPicBuf& pic = TheLayer().picture;
  for (auto _ : state) {
    std::fill_n(static_cast<uint32_t*>(pic.pData), uint64_t(kSide) * kSide, 0xFF00FF00u);
    benchmark::DoNotOptimize(pic.pData);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pic.uiSize));
}
BENCHMARK(BM_PlainFill)->Unit(benchmark::kMicrosecond);

// Clearing the layer picture and painting every object into it.
void BM_Paint(benchmark::State& state) {
  Layer& layer = TheLayer();
  SKvRleBin set;
  KV_RleBinInit(&set, 0, true);
  KV_RleBinFromZip(&set, 1, layer.blob.data(), layer.blob.size());
  for (auto _ : state) {
    KV_RleBinPaintPicBuf(&layer.picture, &set, 0xFF00FF00u);
    benchmark::DoNotOptimize(layer.picture.pData);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(layer.picture.uiSize));
  KV_RleBinFree(&set);
}
BENCHMARK(BM_Paint)->Unit(benchmark::kMicrosecond);

// One layer of a shown frame, against zlib's uncompress plus a plain fill.
void BM_FromZipAndPaint(benchmark::State& state) {
  Layer& layer = TheLayer();
  SKvRleBin set;
  KV_RleBinInit(&set, 0, true);
  for (auto _ : state) {
    KV_RleBinFromZip(&set, 1, layer.blob.data(), layer.blob.size());
    KV_RleBinPaintPicBuf(&layer.picture, &set, 0xFF00FF00u);
    benchmark::DoNotOptimize(layer.picture.pData);
    benchmark::ClobberMemory();
  }
  KV_RleBinFree(&set);
  Counters(state);
}
BENCHMARK(BM_FromZipAndPaint)->Unit(benchmark::kMicrosecond);

void BM_UncompressAndFill(benchmark::State& state) {
  Layer& layer = TheLayer();
  std::vector<uint8_t> record(layer.recordSize);
  for (auto _ : state) {
    uLongf length = layer.recordSize;
    uncompress(record.data(), &length, layer.blob.data() + 4, uLong(layer.blob.size() - 4));
    std::fill_n(static_cast<uint32_t*>(layer.picture.pData), uint64_t(kSide) * kSide, 0xFF00FF00u);
    benchmark::DoNotOptimize(layer.picture.pData);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_UncompressAndFill)->Unit(benchmark::kMicrosecond);

}  // namespace
