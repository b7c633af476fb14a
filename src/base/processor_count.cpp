/*
 * Counts the CPUs in the process's affinity mask and falls back to
 * std::thread::hardware_concurrency.
 */
#include "base/processor_count.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace kv::detail {

uint32_t GetLogicalProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<uint32_t>(n);
  }
  // hardware_concurrency may return 0, hence the floor of 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace kv::detail
