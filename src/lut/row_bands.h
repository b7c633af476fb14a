#pragma once

// Splitting the rows of a plane among threads: the calling thread works the
// first band and joins the workers of the others in the order they were
// started. A worker that cannot be started leaves its band to the caller.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

namespace kv::detail {

// Logical processors this process may run on (its affinity mask, else what
// the standard library reports), at least 1.
uint32_t GetLogicalProcessorCount();

// Threads the colour-mixing kernels use: the limit set here, or the logical
// processors while it is 0 (the default). For measurements and tests.
void SetMixThreadLimit(uint32_t threads);
uint32_t GetMixThreadCount();

// Threads for a plane of `rows` rows: min(processors, rows), at least 1.
uint32_t RowBandCount(size_t rows, uint32_t processors);

// Rows [first, end) of band k of `bands`: band 0 is rows 0 .. rows / bands - 1,
// band k starts at k x rows / bands and the last band ends at rows.
struct RowBand {
  size_t first, end;
};
RowBand GetRowBand(size_t rows, uint32_t bands, uint32_t k);

using BandWork = std::function<void(uint32_t, RowBand)>;
// Starts a thread running work(k, band); throws when it cannot.
using BandStarter = std::thread (*)(const BandWork& work, uint32_t k, RowBand band);
std::thread StartBandThread(const BandWork& work, uint32_t k, RowBand band);

// Calls work(k, band k) for every band, band 0 on the calling thread and
// the others on threads of their own, and returns when all are done.
void RunRowBands(size_t rows, uint32_t bands, const BandWork& work,
                 BandStarter start = StartBandThread);

}  // namespace kv::detail
