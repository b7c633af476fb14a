#include "jp2/opj_tile_workers.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "base/result_codes.h"
#include "jp2/reduced_coordinate.h"

namespace kv::detail {

namespace {

struct CodecRelease {
  void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct ImageRelease {
  void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

// Copies the part of a tile's planes that lies in the region's planes;
// the samples copied, or -1 when the tile's planes do not match them.
int64_t CopyTile(const opj_image_t& tile, opj_image_t& region) {
  if (tile.numcomps != region.numcomps) return -1;
  int64_t copied = 0;
  for (OPJ_UINT32 c = 0; c < tile.numcomps; ++c) {
    const opj_image_comp_t& from = tile.comps[c];
    opj_image_comp_t& to = region.comps[c];
    if (from.data == nullptr || from.factor != to.factor || from.factor > 31) return -1;
    // The codec keeps a component's origin at full resolution.
    const auto factor = int32_t(from.factor);
    const int64_t fx = ReducedCoordinate(from.x0, factor), fy = ReducedCoordinate(from.y0, factor);
    const int64_t tx = ReducedCoordinate(to.x0, factor), ty = ReducedCoordinate(to.y0, factor);
    const int64_t x0 = std::max(fx, tx), x1 = std::min(fx + from.w, tx + to.w);
    const int64_t y0 = std::max(fy, ty), y1 = std::min(fy + from.h, ty + to.h);
    if (x1 <= x0 || y1 <= y0) continue;
    for (int64_t y = y0; y < y1; ++y)
      memcpy(to.data + (y - ty) * int64_t(to.w) + (x0 - tx),
             from.data + (y - fy) * int64_t(from.w) + (x0 - fx), size_t(x1 - x0) * sizeof(OPJ_INT32));
    copied += (x1 - x0) * (y1 - y0);
  }
  return copied;
}

// A plane is written first by the workers: in pages of 2 MB where the
// system has them, that is a page fault for every 2 MB instead of one for
// every 4 kB.
void AdviseHugePages(void* block, size_t bytes) {
  constexpr uintptr_t kHuge = uintptr_t(1) << 21;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHuge - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

// What the workers share: the next tile to take, the samples copied, and
// the first failure.
struct TileQueue {
  TileQueue(const SKvOpjTilePlan& plan, OpjSharedSource& shared, int32_t discard_levels,
            opj_image_t& region)
      : plan(plan), shared(shared), discard_levels(discard_levels), region(region) {}

  const SKvOpjTilePlan& plan;
  OpjSharedSource& shared;
  int32_t discard_levels;
  opj_image_t& region;
  std::atomic<int64_t> next{0};
  std::atomic<int64_t> copied{0};
  std::atomic<bool> failed{false};
  std::mutex lock;
  int code = KV_OK;
  std::exception_ptr thrown;

  void fail(int failure, std::exception_ptr exception) {
    const std::lock_guard<std::mutex> hold(lock);
    if (!failed.exchange(true)) {
      code = failure;
      thrown = exception;
    }
  }
};

// One worker: a codec of its own reads the header again and decodes the
// tiles this thread takes, in the order they are taken.
int DecodeTaken(TileQueue& queue, OpjCallState& calls) {
  const std::unique_ptr<opj_codec_t, CodecRelease> codec(opj_create_decompress(OPJ_CODEC_J2K));
  if (codec == nullptr) return KV_ERR_NO_MEMORY;
  calls.install(codec.get());
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  if (!opj_setup_decoder(codec.get(), &parameters)) return KV_ERR_FAIL;
  // 0 keeps everything on this thread (and overrides OPJ_NUM_THREADS).
  const SKvOpjTilePlan& plan = queue.plan;
  if (opj_has_thread_support())
    opj_codec_set_threads(codec.get(), plan.codec_threads > 1 ? plan.codec_threads : 0);
  OpjSharedStream stream(&queue.shared, &calls);
  if (stream.get() == nullptr) return KV_ERR_NO_MEMORY;
  opj_image_t* read = nullptr;
  const bool header = opj_read_header(stream.get(), codec.get(), &read);
  const std::unique_ptr<opj_image_t, ImageRelease> tile(read);
  if (!header || tile == nullptr ||
      !opj_set_decoded_resolution_factor(codec.get(), OPJ_UINT32(queue.discard_levels)))
    return KV_ERR_INVALID_DATA;
  const int64_t columns = plan.end_column - plan.first_column;
  const int64_t count = columns * (plan.end_row - plan.first_row);
  int64_t copied = 0;
  for (int64_t k = queue.next++; k < count && !queue.failed; k = queue.next++) {
    const uint64_t index = (plan.first_row + uint64_t(k / columns)) * plan.tiles_across +
                           plan.first_column + uint64_t(k % columns);
    if (!opj_get_decoded_tile(codec.get(), stream.get(), tile.get(), OPJ_UINT32(index)))
      return KV_ERR_INVALID_DATA;
    const int64_t samples = CopyTile(*tile, queue.region);
    if (samples < 0) return KV_ERR_INVALID_DATA;
    copied += samples;
  }
  queue.copied += copied;
  return KV_OK;
}

void Work(TileQueue& queue) noexcept {
  OpjCallState calls;
  int result = KV_ERR_FAIL;
  try {
    result = DecodeTaken(queue, calls);
  } catch (const std::bad_alloc&) {
    result = KV_ERR_NO_MEMORY;
  } catch (...) {
    calls.exception = std::current_exception();
  }
  if (result != KV_OK || calls.exception) queue.fail(result, calls.exception);
}

// The worker threads of one decode, joined however it ends.
class Workers {
 public:
  ~Workers() {
    for (std::thread& t : threads) t.join();
  }
  // Starts up to count threads working queue; one that cannot be started
  // leaves its share to those there are.
  void start(int32_t count, TileQueue& queue) {
    threads.reserve(size_t(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i) {
      try {
        threads.emplace_back(Work, std::ref(queue));
      } catch (const std::system_error&) {
        return;
      }
    }
  }

 private:
  std::vector<std::thread> threads;
};

// The component planes freed, as a codec expects them before it decodes.
void FreePlanes(opj_image_t& image) {
  for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
    opj_image_data_free(image.comps[c].data);
    image.comps[c].data = nullptr;
  }
}

int DecodeIntoPlanes(const SKvOpjTilePlan& plan, OpjSharedSource& shared, int32_t discard_levels,
                     opj_image_t& image) {
  FreePlanes(image);
  int64_t expected = 0;
  for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
    opj_image_comp_t& comp = image.comps[c];
    // As the codec leaves a plane it decodes nothing into.
    if (comp.w == 0 || comp.h == 0) return KV_ERR_INVALID_DATA;
    const size_t bytes = size_t(comp.w) * size_t(comp.h) * sizeof(OPJ_INT32);
    comp.data = static_cast<OPJ_INT32*>(opj_image_data_alloc(bytes));
    if (comp.data == nullptr) return KV_ERR_NO_MEMORY;
    AdviseHugePages(comp.data, bytes);
    expected += int64_t(comp.w) * comp.h;
  }
  TileQueue queue(plan, shared, discard_levels, image);
  {
    Workers workers;
    workers.start(plan.workers - 1, queue);
    Work(queue);
  }
  if (queue.thrown) std::rethrow_exception(queue.thrown);
  if (queue.code != KV_OK) return queue.code;
  // The tiles that the region meets fill it; planes that would leave a
  // sample unwritten are refused rather than handed out.
  return queue.copied == expected ? int(KV_OK) : int(KV_ERR_INVALID_DATA);
}

}  // namespace

int DecodeOpjTiles(const SKvOpjTilePlan& plan, OpjSharedSource& shared, int32_t discard_levels,
                   opj_image_t& image) {
  const int rc = DecodeIntoPlanes(plan, shared, discard_levels, image);
  if (rc != KV_OK) FreePlanes(image);
  return rc;
}

}  // namespace kv::detail
