/*
 * Keeps a small pool of plane slots that worker threads fill ahead of playback. want() ranks the
 * wanted sequence indexes and queues them into free slots. Workers take the lowest-ranked queued
 * slot, read it outside the lock and mark it Ready. take() hands the buffer to the caller, while
 * lend() and giveBack() let a drawing read it in place. One mutex guards all slot state: m_queued
 * wakes workers and m_changed wakes callers waiting in Settled. The static helpers size the worker
 * count and the depth against kBudgetBytes.
 */
#include "app/document/plane_read_ahead.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "app/input/input_file_protocol.h"
#include "base/processor_count.h"
#include "lut/row_bands.h"

namespace {

constexpr uint32_t kMostPlanesAhead = 8;

// -1 means unset, so WorkerCount falls back to the processor count.
std::atomic<int32_t> g_readAheadWorkers{-1};

}  // namespace

void PlaneReadAhead::SetWorkerCount(int32_t workers) {
  g_readAheadWorkers.store(workers);
}

uint32_t PlaneReadAhead::WorkerCount() {
  const int32_t set = g_readAheadWorkers.load();
  if (set >= 0) return static_cast<uint32_t>(set);
  // One logical processor is left over and there is at least one worker: 1 or 2 processors give 1
  // worker, 8 give 7.
  return std::max(kv::detail::GetLogicalProcessorCount(), 2u) - 1;
}

uint64_t PlaneReadAhead::ReaderBytesFor(uint64_t planeBytes, uint64_t fileBytes, uint32_t planes) {
  // The file's bytes per plane, capped at one plane; for example, a 100 MiB file of 50 planes of 4
  // MiB gives 2 MiB. A plane count of 0 counts as 1.
  return std::min(planeBytes, fileBytes / std::max(planes, 1u));
}

uint32_t PlaneReadAhead::WorkersFor(uint64_t planeBytes, uint32_t spare, uint64_t readerBytes) {
  const uint64_t each = planeBytes + readerBytes;
  // Each worker costs a buffer plus its reader's chunk; for example, 32 MiB planes with 8 MiB
  // readers give 112 / 40 = 2 workers. A zero cost leaves spare as the only bound, and the result
  // is never below 1.
  const uint64_t byMemory = each > 0 ? kBudgetBytes / each : spare;
  return static_cast<uint32_t>(std::max<uint64_t>(1, std::min<uint64_t>(spare, byMemory)));
}

uint32_t PlaneReadAhead::DepthFor(uint64_t planeBytes, uint32_t workers, uint64_t readerBytes) {
  const uint64_t readers = uint64_t{workers} * readerBytes;
  // The readers are paid for first, and the buffers share what is left. For example, 32 MiB raw
  // planes with 3 workers leave room for 3 buffers, which is below the 4 wanted.
  const uint64_t left = kBudgetBytes > readers ? kBudgetBytes - readers : 0;
  const uint64_t byMemory = planeBytes > 0 ? left / planeBytes : kMostPlanesAhead;
  const uint64_t wanted = std::min<uint64_t>(uint64_t{workers} + 1, kMostPlanesAhead);
  return static_cast<uint32_t>(std::max<uint64_t>(1, std::min(wanted, byMemory)));
}

PlaneReadAhead::PlaneReadAhead(Opener open, uint64_t planeBytes, uint32_t workers, uint32_t depth)
    : m_open(std::move(open)), m_planeBytes(planeBytes), m_slots(std::max(depth, 1u)) {
  // The workers wait for the count of them that read.
  const std::lock_guard<std::mutex> hold(m_lock);
  // m_readers is counted while the lock is held, so a worker that gives up at once blocks on the
  // lock until it has been counted.
  for (uint32_t i = 0; i < std::max(workers, 1u); ++i) {
    try {
      m_threads.emplace_back([this] { WorkerLoop(); });
      ++m_readers;
    } catch (const std::exception&) {
      break;  // fewer workers; without any, take() finds nothing and the caller reads
    }
  }
}

PlaneReadAhead::~PlaneReadAhead() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // m_stop is set under the lock so that a worker cannot miss the notify between its predicate
    // check and its wait.
    m_stop = true;
  }
  m_queued.notify_all();
  for (std::thread& t : m_threads) t.join();
}

PlaneReadAhead::Slot* PlaneReadAhead::Holding(int32_t seq) {
  for (Slot& s : m_slots)
    if (s.state != State::Free && !s.dropped && s.seq == seq) return &s;
  return nullptr;
}

PlaneReadAhead::Slot* PlaneReadAhead::NextQueued() {
  Slot* next = nullptr;
  for (Slot& s : m_slots)
    if (s.state == State::Queued && (next == nullptr || s.rank < next->rank)) next = &s;
  return next;
}

void PlaneReadAhead::want(const std::vector<int32_t>& seqs) {
  // Entries beyond the slot count are ignored.
  const size_t count = std::min(seqs.size(), m_slots.size());
  const auto wanted = [&](int32_t seq) {
    return std::find(seqs.begin(), seqs.begin() + count, seq) != seqs.begin() + count;
  };
  {
    std::lock_guard<std::mutex> hold(m_lock);
    for (Slot& s : m_slots) {
      if (s.state == State::Free || wanted(s.seq)) continue;
      // A slot that is being read or lent cannot be freed now; dropped makes the worker or
      // giveBack free it later.
      if (s.state == State::Reading || s.lent)
        s.dropped = true;
      else
        s.state = State::Free;
    }
    for (size_t k = 0; k < count; ++k) {
      // A plane that is already held or queued keeps its slot and only takes its new rank.
      if (Slot* held = Holding(seqs[k])) {
        held->rank = static_cast<uint32_t>(k);
        continue;
      }
      const auto free = std::find_if(m_slots.begin(), m_slots.end(),
                                     [](const Slot& s) { return s.state == State::Free; });
      // Free slots can run out while dropped reads or loans still occupy them; the remaining seqs
      // are then not queued.
      if (free == m_slots.end()) break;
      free->state = State::Queued;
      free->seq = seqs[k];
      free->rank = static_cast<uint32_t>(k);
    }
  }
  m_queued.notify_all();
  // A borrower waiting for a queued plane dropped here gives up.
  m_changed.notify_all();
}

PlaneReadAhead::Slot* PlaneReadAhead::Settled(std::unique_lock<std::mutex>& lock, int32_t seq,
                                              bool queuedToo) {
  Slot* s = Holding(seq);
  while (s != nullptr && (s->state == State::Reading || s->lent ||
                          (queuedToo && s->state == State::Queued && m_readers > 0))) {
    m_changed.wait(lock);
    s = Holding(seq);
  }
  return s;
}

bool PlaneReadAhead::take(int32_t seq, std::unique_ptr<uint8_t[]>& plane) {
  std::unique_lock<std::mutex> lock(m_lock);
  Slot* s = Settled(lock, seq, false);
  if (s == nullptr) return false;
  const bool ready = s->state == State::Ready;
  // A plane no worker has started yet is read sooner by the caller.
  if (ready) s->data.swap(plane);
  // The slot is freed either way; after the swap, a ready slot keeps the caller's old buffer,
  // which the next read reuses.
  s->state = State::Free;
  return ready;
}

const uint8_t* PlaneReadAhead::lend(int32_t seq) {
  std::unique_lock<std::mutex> lock(m_lock);
  // A queued plane is waited for too: the caller is off the main thread and
  // has no reader.
  Slot* s = Settled(lock, seq, true);
  // A plane that is not wanted, was dropped, or whose read failed (its slot then freed) gives
  // null.
  if (s == nullptr || s->state != State::Ready) return nullptr;
  s->lent = true;
  return s->data.get();
}

void PlaneReadAhead::giveBack(int32_t seq) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto lent = std::find_if(m_slots.begin(), m_slots.end(),
                                   [&](const Slot& s) { return s.lent && s.seq == seq; });
    // When nothing is lent under seq, the call does nothing.
    if (lent == m_slots.end()) return;
    lent->lent = false;
    // A plane dropped while it was lent is freed only now.
    if (lent->dropped) {
      lent->state = State::Free;
      lent->dropped = false;
    }
  }
  m_changed.notify_all();
}

void PlaneReadAhead::WorkerLoop() {
  const kv::detail::AheadOfNeed ahead;
  std::unique_ptr<InputFileProtocol> reader;
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    m_queued.wait(lock, [this] { return m_stop || NextQueued() != nullptr; });
    if (m_stop) return;
    Slot& slot = *NextQueued();
    slot.state = State::Reading;
    const int32_t seq = slot.seq;
    // While the slot is Reading, no other member frees or refills it: want only marks it dropped,
    // and take and lend wait.
    std::unique_ptr<uint8_t[]> data = std::move(slot.data);
    lock.unlock();
    // The reader is opened on the worker's first read and kept across reads.
    if (!reader) reader = m_open ? m_open() : nullptr;
    // A buffer is allocated only when the slot has none; a failed allocation counts as a failed
    // read.
    if (!data) data.reset(new (std::nothrow) uint8_t[m_planeBytes]);
    const bool read = reader != nullptr && data != nullptr &&
                      reader->dataAtSeqenceIndex(seq, data.get()) != nullptr;
    lock.lock();
    slot.data = std::move(data);
    // A failed or dropped read frees the slot, so take() answers false and the caller reads the
    // plane itself.
    slot.state = read && !slot.dropped ? State::Ready : State::Free;
    slot.dropped = false;
    m_changed.notify_all();
    // A worker without a reader leaves the planes to the others.
    if (reader == nullptr) {
      --m_readers;
      return;
    }
  }
}
