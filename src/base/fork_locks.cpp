#include "base/fork_locks.h"

#include <pthread.h>

#include <array>
#include <atomic>
#include <new>

namespace kv::detail {

namespace {

struct KeptLock {
  pthread_mutex_t* mutex = nullptr;
  int kind = PTHREAD_MUTEX_NORMAL;  // as the child makes it anew
  std::array<std::condition_variable*, 2> waits{};
};

constexpr auto kRanks = static_cast<size_t>(LockRank::kCount);

// Constant-initialised, so that locks kept while the library loads find
// them ready whatever the order of its start-up. A lock is kept without
// taking a lock here: its maker may run, in that start-up, under another
// kept lock, which a fork takes only after g_forking.
constinit std::array<std::atomic<const KeptLock*>, kRanks> g_kept{};
// Held by the forking thread from before the fork to after it, with the
// locks it took then.
constinit std::mutex g_forking;
constinit std::array<const KeptLock*, kRanks> g_taken{};

void TakeAll() {
  g_forking.lock();
  for (size_t rank = 0; rank < kRanks; ++rank) {
    g_taken[rank] = g_kept[rank].load(std::memory_order_acquire);
    if (g_taken[rank] != nullptr) pthread_mutex_lock(g_taken[rank]->mutex);
  }
}

void ReleaseAll() {
  for (size_t rank = kRanks; rank-- > 0;)
    if (g_taken[rank] != nullptr) pthread_mutex_unlock(g_taken[rank]->mutex);
  g_forking.unlock();
}

// Made anew over the old ones, which are not destroyed: destroying a held
// mutex, or a condition variable with waiters, is undefined.
void RenewAll() {
  pthread_mutexattr_t attributes;
  const bool attributed = pthread_mutexattr_init(&attributes) == 0;
  for (const KeptLock* kept : g_taken) {
    if (kept == nullptr) continue;
    if (attributed && pthread_mutexattr_settype(&attributes, kept->kind) == 0)
      pthread_mutex_init(kept->mutex, &attributes);
    for (std::condition_variable* wait : kept->waits)
      if (wait) pthread_cond_init(wait->native_handle(), nullptr);
  }
  if (attributed) pthread_mutexattr_destroy(&attributes);
  pthread_mutex_init(g_forking.native_handle(), nullptr);
}

// Whether the fork handlers are registered.
bool HandlersRegistered() {
  static const bool registered = pthread_atfork(TakeAll, ReleaseAll, RenewAll) == 0;
  return registered;
}

// Made while the library loads, as this file's header asks.
[[maybe_unused]] const bool kHandlersMade = HandlersRegistered();

// The record stays for the life of the process, as the lock does.
void KeepAt(LockRank rank, const KeptLock& kept) {
  if (!HandlersRegistered()) return;
  if (const auto* record = new (std::nothrow) KeptLock(kept))
    g_kept[static_cast<size_t>(rank)].store(record, std::memory_order_release);
}

}  // namespace

void KeepAcrossFork(LockRank rank, std::mutex& lock, std::condition_variable* waitedOn,
                    std::condition_variable* alsoWaitedOn) {
  KeepAt(rank, {lock.native_handle(), PTHREAD_MUTEX_NORMAL, {waitedOn, alsoWaitedOn}});
}

void KeepAcrossFork(LockRank rank, std::recursive_mutex& lock) {
  KeepAt(rank, {lock.native_handle(), PTHREAD_MUTEX_RECURSIVE, {}});
}

std::recursive_mutex& NewRecursiveLockKeptAcrossFork(LockRank rank) {
  auto* lock = new std::recursive_mutex;
  KeepAcrossFork(rank, *lock);
  return *lock;
}

}  // namespace kv::detail
