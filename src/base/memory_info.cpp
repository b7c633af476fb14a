/*
 * Reports the free bytes of the root file system and estimates usable memory from the physical
 * page count.
 */
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>

#include "base/memory.h"
#include "base/result_codes.h"

int64_t kv::detail::UsableMemoryBytes(int64_t physical) {
  // Example: 8e9 bytes gives max(6e9, 7e9), which is 7e9. 2e9 bytes gives max(1.5e9, 1e9), which
  // is 1.5e9.
  const int64_t threeQuarters = physical * 3 / 4;
  const int64_t allButOneGigabyte = physical - 1000000000;
  return threeQuarters > allButOneGigabyte ? threeQuarters : allButOneGigabyte;
}

int KV_GetMemoryInfo(uint64_t* diskFreeBytes, uint64_t* usableMemoryBytes) {
  struct statvfs disk {};
  if (diskFreeBytes && statvfs("/", &disk) == 0)
    *diskFreeBytes = uint64_t(disk.f_frsize) * uint64_t(disk.f_bfree);
  if (usableMemoryBytes) {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // When sysconf cannot tell, physical is 0, and UsableMemoryBytes then gives max(0, -1e9),
    // which is 0.
    const int64_t physical = pages > 0 && pageSize > 0 ? int64_t(pages) * pageSize : 0;
    const int64_t usable = kv::detail::UsableMemoryBytes(physical);
    *usableMemoryBytes = usable > 0 ? uint64_t(usable) : 0;
    std::fprintf(stderr, "System has %g MB of memory\n", double(usable) / 1000000.0);
  }
  return KV_OK;
}
