/*
 * Checks that GetLogicalProcessorCount equals the CPUs in the calling thread's affinity mask. It
 * first compares with sched_getaffinity, then with a thread pinned to the first allowed CPU, where
 * the count must be 1.
 */
#include "base/processor_count.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

namespace {

TEST(ProcessorCount, IsTheProcessorsTheThreadMayRunOn) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  EXPECT_EQ(kv::detail::GetLogicalProcessorCount(), uint32_t(CPU_COUNT(&all)));
  uint32_t pinned = 0;
  std::thread thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &one);
        break;
      }
    // If pinning fails, pinned stays 0 and the expectation below fails.
    if (sched_setaffinity(0, sizeof(one), &one) == 0)
      pinned = kv::detail::GetLogicalProcessorCount();
  });
  thread.join();
  EXPECT_EQ(pinned, 1u);
}

}  // namespace
