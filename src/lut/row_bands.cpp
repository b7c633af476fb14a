#include "lut/row_bands.h"

#include <algorithm>
#include <atomic>

#include "base/fork_locks.h"
#include "base/processor_count.h"

namespace kv::detail {

namespace {

std::atomic<uint32_t> g_mixThreadLimit{0};

// Bands a thread of balanced work gets: enough that the last band taken
// is short next to the whole, few enough that taking one stays cheap.
constexpr uint32_t kBandsPerThread = 4;

// Set while this thread works a band: a band that asks for bands of its own
// (a banded kernel called on a part of a plane) works them itself, since
// the other threads are busy with the outer job's bands already.
thread_local bool t_inBand = false;
// Work this thread posts can wait for any other (see AheadOfNeed).
thread_local bool t_ahead = false;

std::thread StartThread(std::function<void()> body) {
  return std::thread(std::move(body));
}

}  // namespace

void SetMixThreadLimit(uint32_t threads) {
  g_mixThreadLimit.store(threads);
}

uint32_t GetMixThreadCount() {
  const uint32_t limit = g_mixThreadLimit.load();
  return limit != 0 ? limit : GetLogicalProcessorCount();
}

uint32_t RowBandCount(size_t rows, uint32_t threads) {
  const size_t n = std::min<size_t>(threads, rows);
  return n == 0 ? 1 : static_cast<uint32_t>(n);
}

uint32_t BalancedRowBandCount(size_t rows, uint32_t threads) {
  if (threads <= 1) return 1;
  const uint64_t bands = std::min<uint64_t>(uint64_t{threads} * kBandsPerThread, UINT32_MAX);
  return RowBandCount(rows, static_cast<uint32_t>(bands));
}

RowBand GetRowBand(size_t rows, uint32_t bands, uint32_t k) {
  return {k * rows / bands, std::min((size_t{k} + 1) * rows / bands, rows)};
}

// One Run call: bands are taken by counting `next` up; `done` and `users`
// (threads inside TakeBands) change under the pool's lock, and the job
// leaves the queue only when all bands are done and no thread holds it.
struct RowBandPool::Job {
  const BandWork* work;
  size_t rows;
  uint32_t bands;
  std::atomic<uint32_t> next{0};
  uint32_t done = 0;
  uint32_t users = 0;
  bool ahead = false;  // posted by work done ahead of need
};

RowBandPool::RowBandPool(uint32_t workers, ThreadStarter start)
    : m_wanted(workers), m_start(start ? start : StartThread) {}

uint32_t RowBandPool::Workers() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return static_cast<uint32_t>(m_workers.size());
}

// Under the pool's lock, so that a fork (which takes it first) never copies
// a pool half started; the workers wait for the lock before they look for
// bands.
void RowBandPool::StartWorkers() {
  if (m_started) return;
  m_started = true;
  try {
    m_workers.reserve(m_wanted);
  } catch (const std::bad_alloc&) {
    return;
  }
  for (uint32_t i = 0; i < m_wanted; ++i) {
    try {
      m_workers.push_back(m_start([this] { WorkerLoop(); }));
    } catch (const std::exception&) {
      // Fewer workers: the others and the callers take their share.
    }
  }
}

RowBandPool::~RowBandPool() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_stop = true;
  }
  m_posted.notify_all();
  for (auto& t : m_workers) t.join();
}

void RowBandPool::TakeBands(Job& job) {
  uint32_t mine = 0;
  const bool outer = t_inBand;
  t_inBand = true;
  for (uint32_t k = job.next.fetch_add(1); k < job.bands; k = job.next.fetch_add(1), ++mine)
    (*job.work)(k, GetRowBand(job.rows, job.bands, k));
  t_inBand = outer;
  std::lock_guard<std::mutex> hold(m_lock);
  job.done += mine;
  --job.users;
  m_progress.notify_all();
}

void RowBandPool::WorkerLoop() {
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    m_posted.wait(lock, [this] {
      if (m_stop) return true;
      for (Job* j : m_jobs)
        if (j->next.load() < j->bands) return true;
      return false;
    });
    if (m_stop) return;
    // Jobs someone waits for now come before those done ahead of need.
    Job* taken = nullptr;
    for (Job* j : m_jobs)
      if (j->next.load() < j->bands && (taken == nullptr || (taken->ahead && !j->ahead))) {
        taken = j;
        if (!j->ahead) break;
      }
    if (taken == nullptr) continue;
    ++taken->users;
    lock.unlock();
    TakeBands(*taken);
    lock.lock();
  }
}

void RowBandPool::Run(size_t rows, uint32_t bands, const BandWork& work) {
  if (bands == 0) return;
  if (t_inBand) {
    for (uint32_t k = 0; k < bands; ++k) work(k, GetRowBand(rows, bands, k));
    return;
  }
  Job job;
  job.work = &work;
  job.rows = rows;
  job.bands = bands;
  job.users = 1;  // the caller
  job.ahead = t_ahead;
  bool posted = false;
  if (bands > 1) {
    std::lock_guard<std::mutex> hold(m_lock);
    StartWorkers();
    try {
      if (!m_workers.empty()) {
        m_jobs.push_back(&job);
        posted = true;
      }
    } catch (const std::bad_alloc&) {
      // Not posted: the caller works every band.
    }
  }
  // Waking the workers for a job they cannot take costs a system call per
  // worker (a single-band read of every plane would pay it).
  if (posted) m_posted.notify_all();
  TakeBands(job);
  std::unique_lock<std::mutex> lock(m_lock);
  m_progress.wait(lock, [&] { return job.done == job.bands && job.users == 0; });
  const auto it = std::find(m_jobs.begin(), m_jobs.end(), &job);
  if (it != m_jobs.end()) m_jobs.erase(it);
}

AheadOfNeed::AheadOfNeed() : m_outer(t_ahead) {
  t_ahead = true;
}

AheadOfNeed::~AheadOfNeed() {
  t_ahead = m_outer;
}

void RowBandPool::KeepAcrossFork() {
  kv::detail::KeepAcrossFork(LockRank::kRowBandPool, m_lock, &m_posted, &m_progress);
}

namespace {

struct SharedPool {
  SharedPool() { pool.KeepAcrossFork(); }
  RowBandPool pool{std::min(GetLogicalProcessorCount(), 64u) - 1};
};

}  // namespace

RowBandPool& SharedRowBandPool() {
  static SharedPool* const shared = new SharedPool;
  return shared->pool;
}

namespace {

// Made while the library loads and never destroyed, as base/fork_locks.h
// asks; its workers start with its first job and wait through the exit.
[[maybe_unused]] const bool kSharedRowBandPoolMade = (SharedRowBandPool(), true);

}  // namespace

void RunRowBands(size_t rows, uint32_t bands, const BandWork& work) {
  SharedRowBandPool().Run(rows, bands, work);
}

}  // namespace kv::detail
