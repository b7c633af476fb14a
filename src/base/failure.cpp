/*
 * Writes the consistency-check failure marker to standard output and flushes it.
 */
#include "base/failure.h"

#include <cstdio>

namespace kv::detail {

void PrintFailure() {
  std::fputs("\nFailure!", stdout);
  std::fflush(stdout);
}

}  // namespace kv::detail
