#pragma once

// Reading ahead along playback: the planes the next ticks will show are read
// (and inflated) on spare cores while the current one is shown, so that
// playback of compressed files is bound by inflating on all cores rather
// than by one inflate per tick. Each worker reads through a reader of its
// own (readers serve one thread at a time) into one of a few plane buffers;
// a plane no longer wanted (a jump) is dropped, and one still being read
// when it is asked for is waited for rather than read twice. A plane can
// also be lent (to a drawing of the next position off the main thread)
// and stays held for take() when it is given back. Every member may be
// called from any thread.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class InputFileProtocol;

class PlaneReadAhead {
 public:
  // Opens a reader of the document's file for one worker; null when it
  // cannot, and that worker then reads nothing.
  using Opener = std::function<std::unique_ptr<InputFileProtocol>()>;

  // workers threads (at least 1) filling at most depth buffers of
  // planeBytes (at least 1).
  PlaneReadAhead(Opener open, uint64_t planeBytes, uint32_t workers, uint32_t depth);
  ~PlaneReadAhead();
  PlaneReadAhead(const PlaneReadAhead&) = delete;
  PlaneReadAhead& operator=(const PlaneReadAhead&) = delete;

  // The planes wanted next, nearest first (only the first depth() count).
  // Planes held or queued that are not among them are dropped; their reads
  // under way are thrown away when done.
  void want(const std::vector<int32_t>& seqs);
  // When the plane of seq is held or being read: waits for it, hands it
  // over by exchanging buffers with plane (a buffer of planeBytes, or null)
  // and answers true. false when it is neither (nor could be read): the
  // caller reads it itself.
  bool take(int32_t seq, std::unique_ptr<uint8_t[]>& plane);
  // The plane of seq, read only, lent until giveBack(seq): waits for it
  // while it is queued or being read; null when it is not wanted (or could
  // not be read). take() waits for a lent plane to come back; want() may
  // drop it meanwhile, its buffer then freed when it comes back.
  const uint8_t* lend(int32_t seq);
  void giveBack(int32_t seq);

  uint32_t depth() const { return static_cast<uint32_t>(m_slots.size()); }
  uint32_t workers() const { return static_cast<uint32_t>(m_threads.size()); }

  // Workers a document's read-ahead starts: the count set here, or one
  // fewer than the logical processors (at least 1) while it is negative
  // (the default); 0 reads nothing ahead. For measurements and tests.
  static void SetWorkerCount(int32_t workers);
  static uint32_t WorkerCount();

  // A read-ahead's memory is bounded by a byte budget (kBudgetBytes): its
  // plane buffers and what its workers' readers keep between reads,
  // readerBytes each (a reader of compressed planes keeps the stored chunk
  // it inflated last; a raw reader reads straight into the buffer and keeps
  // nothing). Playing a raw file of 32 MiB planes holds four of them (the
  // one shown and three read ahead, 96 MiB of the budget); a compressed
  // file's read-ahead has 3.5 planes' worth for its planes and its readers,
  // beside the one shown.
  static constexpr uint64_t kBudgetBytes = uint64_t{112} << 20;
  // What a reader of compressed planes keeps: the stored chunk, estimated
  // as the file's bytes a plane (fileBytes over planes), never more than a
  // plane (deflate stores an incompressible plane at about its size).
  static uint64_t ReaderBytesFor(uint64_t planeBytes, uint64_t fileBytes, uint32_t planes);
  static uint32_t WorkersFor(uint64_t planeBytes, uint32_t spare, uint64_t readerBytes);
  // Buffers a read-ahead of planes of planeBytes holds at most: one a
  // worker and one more, no more than 8, and within the budget beside the
  // workers' readers (at least one).
  static uint32_t DepthFor(uint64_t planeBytes, uint32_t workers, uint64_t readerBytes = 0);

 private:
  enum class State { Free, Queued, Reading, Ready };
  struct Slot {
    State state = State::Free;
    int32_t seq = -1;
    uint32_t rank = 0;     // place in the wanted list, nearest first
    bool dropped = false;  // read under way, or plane lent, no longer wanted
    bool lent = false;
    std::unique_ptr<uint8_t[]> data;
  };

  void WorkerLoop();
  Slot* NextQueued();
  Slot* Holding(int32_t seq);
  // The slot holding seq (null none) once no read or loan of it is under
  // way, and with queuedToo once it is not queued either while some worker
  // can still read it; lock holds m_lock.
  Slot* Settled(std::unique_lock<std::mutex>& lock, int32_t seq, bool queuedToo);

  Opener m_open;
  const uint64_t m_planeBytes;
  std::mutex m_lock;
  std::condition_variable m_queued;   // a slot was queued, or stop
  // A read finished, a plane came back, a worker quit or the wanted planes
  // changed.
  std::condition_variable m_changed;
  std::vector<Slot> m_slots;
  bool m_stop = false;
  uint32_t m_readers = 0;  // workers that have not given up (no reader)
  std::vector<std::thread> m_threads;
};
