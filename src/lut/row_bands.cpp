#include "lut/row_bands.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace kv::detail {

uint32_t GetLogicalProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<uint32_t>(n);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {
std::atomic<uint32_t> g_mixThreadLimit{0};
}  // namespace

void SetMixThreadLimit(uint32_t threads) { g_mixThreadLimit.store(threads); }

uint32_t GetMixThreadCount() {
  const uint32_t limit = g_mixThreadLimit.load();
  return limit != 0 ? limit : GetLogicalProcessorCount();
}

uint32_t RowBandCount(size_t rows, uint32_t processors) {
  const size_t n = std::min<size_t>(processors, rows);
  return n == 0 ? 1 : static_cast<uint32_t>(n);
}

RowBand GetRowBand(size_t rows, uint32_t bands, uint32_t k) {
  const size_t first = k * rows / bands;
  const size_t end = std::min((size_t{k} + 1) * rows / bands, rows);
  return {first, end};
}

std::thread StartBandThread(const BandWork& work, uint32_t k, RowBand band) {
  return std::thread(std::cref(work), k, band);
}

void RunRowBands(size_t rows, uint32_t bands, const BandWork& work, BandStarter start) {
  if (bands == 0) bands = 1;
  // Slot k - 1 holds worker k; a slot left empty (no memory for the slots,
  // or a thread that could not be started) is worked by the caller.
  std::vector<std::thread> workers;
  try {
    workers.resize(bands - 1);
  } catch (const std::bad_alloc&) {
  }
  for (size_t k = 1; k <= workers.size(); ++k) {
    try {
      workers[k - 1] = start(work, static_cast<uint32_t>(k),
                             GetRowBand(rows, bands, static_cast<uint32_t>(k)));
    } catch (const std::exception&) {
    }
  }
  work(0, GetRowBand(rows, bands, 0));
  for (uint32_t k = 1; k < bands; ++k)
    if (k > workers.size() || !workers[k - 1].joinable()) work(k, GetRowBand(rows, bands, k));
  for (auto& t : workers)
    if (t.joinable()) t.join();
}

}  // namespace kv::detail
