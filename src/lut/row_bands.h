#pragma once

// Splitting the rows of a plane among threads. Bands of rows are handed to
// a small pool of worker threads that lives for the process (starting
// threads for every frame costs milliseconds on a busy machine); the calling
// thread works bands too, and returns when every band is done. A worker
// that cannot be started leaves its share to the threads there are, in the
// end to the caller alone.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kv::detail {

// Threads the banded kernels use: the limit set here, or the logical
// processors while it is 0 (the default). For measurements and tests.
void SetMixThreadLimit(uint32_t threads);
uint32_t GetMixThreadCount();

// Bands for a plane of `rows` rows: min(threads, rows), at least 1.
uint32_t RowBandCount(size_t rows, uint32_t threads);
// Bands for work that keeps nothing per band: a few for each thread (the
// threads take them as they come free), so that a thread that starts late
// or is preempted on a busy machine leaves its rows to the others instead
// of holding the caller up. One band for one thread; never more bands than
// rows, at least 1.
uint32_t BalancedRowBandCount(size_t rows, uint32_t threads);

// Rows [first, end) of band k of `bands`: band k starts at k x rows / bands
// and the last band ends at rows (100 rows in 8 bands: 0..11, 12..24, ...,
// 87..99).
struct RowBand {
  size_t first, end;
};
RowBand GetRowBand(size_t rows, uint32_t bands, uint32_t k);

using BandWork = std::function<void(uint32_t band, RowBand rows)>;
// Told of rows [first, end) of a picture once a banded kernel has written
// them, on the thread that wrote them, while they are still in its cache.
using RowsWritten = std::function<void(size_t first, size_t end)>;
// Starts a thread running body; throws when it cannot.
using ThreadStarter = std::thread (*)(std::function<void()> body);

// A pool of up to `workers` threads, started with its first job of more than
// one band: a program that never works in bands starts none.
class RowBandPool {
 public:
  explicit RowBandPool(uint32_t workers, ThreadStarter start = nullptr);
  ~RowBandPool();
  RowBandPool(const RowBandPool&) = delete;
  RowBandPool& operator=(const RowBandPool&) = delete;

  // The workers started so far.
  uint32_t Workers() const;
  // Keeps the pool's lock consistent across fork(), for the one pool that
  // lives as long as the process. A forked child has none of the workers
  // started before the fork: there every band is worked by the caller.
  void KeepAcrossFork();
  // Calls work(k, band k) once for every band k and returns when all are
  // done; each band on whichever thread takes it first. Called from within
  // a band (of any pool), it works every band on the calling thread.
  void Run(size_t rows, uint32_t bands, const BandWork& work);

 private:
  struct Job;
  // Starts the workers once; the caller holds m_lock.
  void StartWorkers();
  void WorkerLoop();
  void TakeBands(Job& job);

  const uint32_t m_wanted;
  const ThreadStarter m_start;
  bool m_started = false;
  mutable std::mutex m_lock;
  std::condition_variable m_posted;    // a job was posted, or stop
  std::condition_variable m_progress;  // a job's band count or users changed
  std::deque<Job*> m_jobs;
  bool m_stop = false;
  std::vector<std::thread> m_workers;
};

// While one lives, the bands this thread posts are work done ahead of need
// (reading the planes playback shows next): the pool's workers take the
// bands of any other job first, so that what someone waits for now is not
// queued behind it.
class AheadOfNeed {
 public:
  AheadOfNeed();
  ~AheadOfNeed();
  AheadOfNeed(const AheadOfNeed&) = delete;
  AheadOfNeed& operator=(const AheadOfNeed&) = delete;

 private:
  bool m_outer;
};

// The process-wide pool: one worker fewer than the logical processors.
// Never destroyed: calls made while the process exits still use it.
RowBandPool& SharedRowBandPool();

// SharedRowBandPool ().Run (rows, bands, work).
void RunRowBands(size_t rows, uint32_t bands, const BandWork& work);

}  // namespace kv::detail
