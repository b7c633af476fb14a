#pragma once

// The library's process-wide locks across fork(). A child has only the
// thread that forked, so a lock another thread held at that moment would stay
// held in the child for good, and the data behind it half changed. Before a
// fork the forking thread therefore takes every lock kept here, in the order
// of their ranks; after it the parent lets them go, and the child makes its
// copies anew (it cannot unlock them: a recursive mutex answers only the
// thread that took it, and the child's thread is another one).
//
// For the same reason every process-wide object of the library is made
// while the library loads, never on first use: a namespace-scope object, a
// constant-initialised one, or a function-local static that a namespace-scope
// object of its own file makes at once (which keeps it ready for other
// files' start-up, whatever their order). A child forked while another
// thread is inside the making of a function-local static would wait for
// ever for it. Nor is any of them ever destroyed: a client's exit-time
// destructors and atexit handlers, which may call the library, run after
// those of every object made after theirs, the library's too where the
// client loads the shared library after making its own objects or a static
// link makes those first. So an object with a destructor is made with new
// and held by a pointer never deleted. Objects of one thread (thread_local)
// are not concerned.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kv::detail {

// The one order of the locks: a thread that holds one of them asks only for
// locks of later ranks, so taking them in this order before a fork never
// waits on a thread that waits on the fork. One lock per rank.
enum class LockRank : uint8_t {
  kHandleTable,      // the SDK's handles: copies and drops records that hold strings
  kWriterHolds,      // the file layer's table of writer holds
  kListVariants,     // every child list: copies values, looks up run types
  kRunTypes,         // the run-type registry: compares and copies names
  kStrings,          // the characters of every string
  kNarrowBodies,     // reference counts of narrow string bodies
  kWideBodies,       // reference counts of wide string bodies
  kAcosTableStart,   // start-up making the arc-cosine table, which it stores
  kAcosTables,       // the arc-cosine tables stored
  kCurrentPalette,   // the current palette
  kRandomGenerator,  // the shared random sequence
  kWormLocks,        // the state of every CKvWORMLock
  kRowBandPool,      // the shared pool of row-band workers
  kCount
};

// Keeps lock (and the condition variables waited on with it) consistent
// across fork() at rank. Call it before the lock is first used, while the
// library loads (as above): a lock kept later could be missed by a fork
// under way. It takes no lock, so its caller may hold kept locks.
void KeepAcrossFork(LockRank rank, std::mutex& lock, std::condition_variable* waitedOn = nullptr,
                    std::condition_variable* alsoWaitedOn = nullptr);
void KeepAcrossFork(LockRank rank, std::recursive_mutex& lock);

// A new recursive mutex kept across fork at rank and never destroyed, for a
// lock that objects released during static destruction still take.
std::recursive_mutex& NewRecursiveLockKeptAcrossFork(LockRank rank);

}  // namespace kv::detail
