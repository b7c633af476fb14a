#pragma once

#include <cstdint>

namespace kv::detail {

// Logical processors this process may run on (its affinity mask, else what
// the standard library reports), at least 1. Containers, batch schedulers
// and `taskset` give a process fewer than the machine has.
uint32_t GetLogicalProcessorCount();

}  // namespace kv::detail
