#include "base/fork_locks.h"

#include <pthread.h>

#include <array>

namespace kv::detail {

namespace {

struct KeptLock {
  pthread_mutex_t* mutex = nullptr;
  int kind = PTHREAD_MUTEX_NORMAL;  // as the child makes it anew
  std::array<std::condition_variable*, 2> waits{};
};

constexpr auto kRanks = static_cast<size_t>(LockRank::kCount);

// Constant-initialised, so that locks kept while the program starts find
// them ready whatever the order of the start-up.
constinit std::mutex g_keptGuard;
constinit std::array<KeptLock, kRanks> g_kept{};

void TakeAll() {
  g_keptGuard.lock();
  for (const KeptLock& kept : g_kept)
    if (kept.mutex) pthread_mutex_lock(kept.mutex);
}

void ReleaseAll() {
  for (size_t rank = kRanks; rank-- > 0;)
    if (g_kept[rank].mutex) pthread_mutex_unlock(g_kept[rank].mutex);
  g_keptGuard.unlock();
}

// Made anew over the old ones, which are not destroyed: destroying a held
// mutex, or a condition variable with waiters, is undefined.
void RenewAll() {
  pthread_mutexattr_t attributes;
  const bool attributed = pthread_mutexattr_init(&attributes) == 0;
  for (const KeptLock& kept : g_kept) {
    if (!kept.mutex) continue;
    if (attributed && pthread_mutexattr_settype(&attributes, kept.kind) == 0)
      pthread_mutex_init(kept.mutex, &attributes);
    for (std::condition_variable* wait : kept.waits)
      if (wait) pthread_cond_init(wait->native_handle(), nullptr);
  }
  if (attributed) pthread_mutexattr_destroy(&attributes);
  pthread_mutex_init(g_keptGuard.native_handle(), nullptr);
}

void KeepAt(LockRank rank, const KeptLock& kept) {
  // Registered outside the guard: a fork runs the handlers with the C
  // library's own lock of them taken, which pthread_atfork asks for too.
  static const bool handlers = pthread_atfork(TakeAll, ReleaseAll, RenewAll) == 0;
  if (!handlers) return;
  const std::lock_guard<std::mutex> guard(g_keptGuard);
  g_kept[static_cast<size_t>(rank)] = kept;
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
