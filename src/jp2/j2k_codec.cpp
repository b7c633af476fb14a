#include "jp2/j2k_codec.h"

#include <algorithm>
#include <atomic>

#include "base/processor_count.h"
#include "jp2/opj_codec.h"

namespace {

class OpjCodec final : public IKvJ2kCodec {
 public:
  std::unique_ptr<IKvJ2kDecoder> create_decoder() override {
    return kv::detail::CreateOpjDecoder();
  }
  std::unique_ptr<IKvJ2kEncoder> create_encoder() override {
    return kv::detail::CreateOpjEncoder();
  }
};

IKvJ2kCodec* OpenJpeg() {
  static IKvJ2kCodec* const codec = new OpjCodec;
  return codec;
}

// Made while the library loads and never destroyed, as base/fork_locks.h
// asks.
[[maybe_unused]] const bool kOpenJpegMade = (OpenJpeg(), true);

std::atomic<IKvJ2kCodec*> g_replacement{nullptr};
std::atomic<int32_t> g_decode_threads{0};
std::atomic<int32_t> g_encode_threads{0};

// Unset, a codec uses the processors this process may run on: counting the
// machine's cores instead starts threads that only take turns on a process
// pinned to a few of them.
int32_t ThreadsOrProcessors(int32_t threads) {
  if (threads > 0) return threads;
  return int32_t(std::clamp<uint32_t>(kv::detail::GetLogicalProcessorCount(), 1, 256));
}

}  // namespace

int64_t kdu_compressed_source::read_fully(uint8_t* buf, int64_t num_bytes) {
  int64_t done = 0;
  while (done < num_bytes) {
    const int32_t got = read(buf + done, int32_t(std::min<int64_t>(num_bytes - done, INT32_MAX)));
    if (got <= 0) break;
    done += got;
  }
  return done;
}

IKvJ2kCodec* KV_GetJ2kCodec() {
  IKvJ2kCodec* replacement = g_replacement.load();
  return replacement != nullptr ? replacement : OpenJpeg();
}

void KV_SetJ2kCodec(IKvJ2kCodec* codec) {
  g_replacement.store(codec);
}

void KV_SetJ2kDecodeThreads(int32_t threads) {
  g_decode_threads.store(std::max(threads, 0));
}

int32_t KV_GetJ2kDecodeThreads() {
  return ThreadsOrProcessors(g_decode_threads.load());
}

void KV_SetJ2kEncodeThreads(int32_t threads) {
  g_encode_threads.store(std::max(threads, 0));
}

int32_t KV_GetJ2kEncodeThreads() {
  return ThreadsOrProcessors(g_encode_threads.load());
}
