// Decoding tiled code-streams on several threads: the tiles of a picture
// that has many are decoded side by side, each thread with a codec of its
// own over the one source, and the samples never depend on the thread
// count. Runs under ThreadSanitizer as well, so it builds its pictures with
// the codec alone (the test support's in-memory target is all header).

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/result_codes.h"
#include "jp2/j2k_codec.h"
#include "jp2/kdu_region_decompressor.h"
#include "support/j2k_test_streams.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct SourceFailure : std::runtime_error {
  SourceFailure() : std::runtime_error("the source failed") {}
};

// A seekable source over bytes that notes the threads reading it, and
// throws when asked for anything past fail_at.
class Source : public kdu_compressed_source {
 public:
  explicit Source(const Bytes& bytes) : bytes(bytes) {}
  int32_t get_capabilities() override {
    return KDU_SOURCE_CAP_SEQUENTIAL | KDU_SOURCE_CAP_SEEKABLE;
  }
  int32_t read(uint8_t* buf, int32_t n) override {
    {
      const std::lock_guard<std::mutex> hold(lock);
      readers.insert(std::this_thread::get_id());
    }
    if (pos + size_t(n) > fail_at) throw SourceFailure();
    const size_t count = std::min(size_t(n), bytes.size() - std::min(pos, bytes.size()));
    if (count != 0) memcpy(buf, bytes.data() + pos, count);
    pos += count;
    return int32_t(count);
  }
  bool seek(int64_t offset) override {
    pos = size_t(offset);
    return true;
  }
  int64_t get_remaining_bytes() override {
    return int64_t(bytes.size()) - int64_t(std::min(pos, bytes.size()));
  }
  size_t reading_threads() {
    const std::lock_guard<std::mutex> hold(lock);
    return readers.size();
  }
  size_t fail_at = SIZE_MAX;

 private:
  const Bytes& bytes;
  size_t pos = 0;
  std::mutex lock;
  std::set<std::thread::id> readers;
};

constexpr int32_t kWidth = 1024, kHeight = 768;

// A grey 8-bit kWidth x kHeight picture in tiles of tile_width x
// tile_height (0: one tile), coded losslessly or lossily.
Bytes Picture(int32_t tile_width, int32_t tile_height, bool reversible) {
  Bytes samples(size_t(kWidth) * kHeight);
  uint32_t noise = 1;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      noise = noise * 1664525u + 1013904223u;
      samples[size_t(y) * kWidth + size_t(x)] = uint8_t((x * 3 + y * 5) / 16 + (noise >> 28));
    }
  siz_params siz;
  siz.components = 1;
  siz.set_dims({kHeight, kWidth});
  siz.precision = {8};
  if (tile_width != 0) siz.tile_size = {tile_height, tile_width};
  siz.parse_string(reversible ? "Creversible=yes" : "Creversible=no");
  if (!reversible) siz.max_bytes = kWidth * kHeight / 12;
  siz.finalize_all();
  kvtest::VectorTarget target;
  auto encoder = KV_GetJ2kCodec()->create_encoder();
  if (encoder->create(siz, &target) != KV_OK) return {};
  const int32_t offsets[1] = {0};
  const kdu_dims tiles = encoder->get_valid_tiles();
  for (int32_t ty = 0; ty < tiles.size.y; ++ty)
    for (int32_t tx = 0; tx < tiles.size.x; ++tx) {
      const kdu_dims tile = encoder->get_tile_dims({ty, tx});
      SKvJ2kTileSamples s;
      s.pData = samples.data() + size_t(tile.pos.y) * kWidth + size_t(tile.pos.x);
      s.iRowGap = kWidth;
      s.pComponentOffsets = offsets;
      if (encoder->write_tile({ty, tx}, s) != KV_OK) return {};
    }
  return encoder->flush() == KV_OK ? target.bytes : Bytes();
}

// The region (on the full-resolution grid) at discard levels dropped, as
// 8-bit samples, decoded on threads threads; the decode's result first.
// The source fails past fail_at once the header is read.
std::pair<int, Bytes> Read(Source& source, const kdu_dims& region, int32_t discard,
                           int32_t threads, size_t fail_at = SIZE_MAX) {
  KV_SetJ2kDecodeThreads(threads);
  auto decoder = KV_GetJ2kCodec()->create_decoder();
  int result = decoder->open(&source, SKvJ2kDecodeLimits());
  source.fail_at = fail_at;
  kdu_channel_mapping mapping;
  kdu_region_decompressor decompressor;
  Bytes out;
  if (result == KV_OK) {
    mapping.configure(*decoder);
    result = decompressor.start(*decoder, mapping, discard, region);
  }
  if (result == KV_OK) {
    const kdu_dims decoded = decompressor.get_region();
    out.resize(size_t(decoded.area()));
    result = decompressor.process(decoded, out.data(), decoded.size.x, 1, 8);
  }
  KV_SetJ2kDecodeThreads(0);
  return {result, out};
}

const kdu_dims kWhole{{0, 0}, {kHeight, kWidth}};
const kdu_dims kWindow{{60, 100}, {640, 800}};

TEST(J2kDecodeThreads, SamplesDoNotDependOnTheThreadCount) {
  struct Picture_ {
    const char* name;
    int32_t tile_width, tile_height;
  } pictures[] = {{"many tiles", 64, 64},
                  {"many tiles too small for their count", 32, 32},
                  {"few tiles", 512, 384},
                  {"one tile", 0, 0}};
  struct Area {
    const char* name;
    kdu_dims region;
    int32_t discard;
  } areas[] = {{"whole", kWhole, 0},
               {"reduced", kWhole, 1},
               {"window", kWindow, 0},
               {"reduced window", kWindow, 1}};
  for (const Picture_& p : pictures)
    for (const bool reversible : {true, false}) {
      const Bytes bytes = Picture(p.tile_width, p.tile_height, reversible);
      ASSERT_FALSE(bytes.empty());
      for (const Area& a : areas) {
        SCOPED_TRACE(std::string(p.name) + (reversible ? ", reversible, " : ", lossy, ") + a.name);
        Source one_source(bytes), many_source(bytes);
        const auto one = Read(one_source, a.region, a.discard, 1);
        const auto many = Read(many_source, a.region, a.discard, 4);
        ASSERT_EQ(one.first, KV_OK);
        ASSERT_EQ(many.first, KV_OK);
        EXPECT_EQ(one.second, many.second);
        EXPECT_EQ(one_source.reading_threads(), 1u);
      }
    }
}

TEST(J2kDecodeThreads, ManyTilesAreDecodedSideBySide) {
  const Bytes tiled = Picture(64, 64, true), whole = Picture(0, 0, true);
  Source tiled_source(tiled), whole_source(whole), window_source(tiled);
  ASSERT_EQ(Read(tiled_source, kWhole, 0, 4).first, KV_OK);
  EXPECT_GT(tiled_source.reading_threads(), 1u);
  // 768 tiles of 32 x 32 cost a codec on each thread (a header of all of
  // them, a walk over all of them for each tile) more than it takes over.
  const Bytes small = Picture(32, 32, true);
  Source small_source(small);
  ASSERT_EQ(Read(small_source, kWhole, 0, 4).first, KV_OK);
  EXPECT_EQ(small_source.reading_threads(), 1u);
  // One tile is decoded by the codec that read the header, with threads of
  // its own; so is a window in one tile.
  ASSERT_EQ(Read(whole_source, kWhole, 0, 4).first, KV_OK);
  EXPECT_EQ(whole_source.reading_threads(), 1u);
  ASSERT_EQ(Read(window_source, {{40, 40}, {20, 20}}, 0, 4).first, KV_OK);
  EXPECT_EQ(window_source.reading_threads(), 1u);
}

// A short code-stream is judged as one codec judges it, and a source that
// fails on a worker's thread fails the decode on the caller's.
TEST(J2kDecodeThreads, DamageAndFailuresAreTheSameOnAnyThreadCount) {
  const Bytes bytes = Picture(64, 64, true);
  const Bytes cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() * 7 / 10));
  Source one_source(cut), many_source(cut);
  const auto one = Read(one_source, kWhole, 0, 1);
  const auto many = Read(many_source, kWhole, 0, 4);
  EXPECT_EQ(one.first, many.first);
  EXPECT_EQ(one.second, many.second);

  Source failing(bytes);
  EXPECT_THROW(Read(failing, kWhole, 0, 4, bytes.size() / 2), SourceFailure);
  KV_SetJ2kDecodeThreads(0);
}

// Runs f on a thread of its own that may run on the first cpus processors
// this one may run on.
template <typename F>
auto OnProcessors(int cpus, F f) {
  decltype(f()) result{};
  std::thread thread([&] {
    cpu_set_t all, some;
    CPU_ZERO(&all);
    CPU_ZERO(&some);
    sched_getaffinity(0, sizeof(all), &all);
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&some) < cpus; ++cpu)
      if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &some);
    if (sched_setaffinity(0, sizeof(some), &some) == 0) result = f();
  });
  thread.join();
  return result;
}

TEST(J2kDecodeThreads, TheDefaultCountIsTheProcessorsTheProcessMayRunOn) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  for (const int cpus : {1, 2}) {
    if (cpus > CPU_COUNT(&all)) continue;
    SCOPED_TRACE(cpus);
    EXPECT_EQ(OnProcessors(cpus, KV_GetJ2kDecodeThreads), cpus);
    EXPECT_EQ(OnProcessors(cpus, KV_GetJ2kEncodeThreads), cpus);
  }
  KV_SetJ2kDecodeThreads(3);
  EXPECT_EQ(OnProcessors(1, KV_GetJ2kDecodeThreads), 3);
  KV_SetJ2kDecodeThreads(0);
}

}  // namespace
