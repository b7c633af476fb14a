/*
 * Implements CKvWORMLock on one mutex and condition variable shared by all instances, made while
 * the library loads and registered with fork_locks at rank kWormLocks. Each lock call waits on the
 * shared condition until its predicate holds, then raises a counter. Each unlock checks the hold,
 * lowers the counter and notifies. Waiters of every instance wake together, and each rechecks its
 * own predicate.
 */
#include "base/wormlock.h"

#include <condition_variable>
#include <mutex>

#include "base/failure.h"
#include "base/fork_locks.h"
#include "base/result_codes.h"

namespace {

// Shared by every instance and never destroyed, so a lock may still be
// released during static destruction.
struct WormState {
  WormState() { kv::detail::KeepAcrossFork(kv::detail::LockRank::kWormLocks, mutex, &wakeUp); }
  std::mutex mutex;
  std::condition_variable wakeUp;
};

WormState& Worm() {
  static auto* state = new WormState;
  return *state;
}

// Made while the library loads, as base/fork_locks.h asks.
[[maybe_unused]] const bool kWormStateMade = (Worm(), true);

std::mutex& WormMutex() {
  return Worm().mutex;
}

std::condition_variable& WormWakeUp() {
  return Worm().wakeUp;
}

}  // namespace

int CKvWORMLock::LockExclusive() {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(WormMutex());
  WormWakeUp().wait(
      lock, [&] { return m_ReadCounter == 0 && (m_WriteCounter == 0 || m_WriterID == self); });
  // Repeated exclusive holds by the writer nest: each adds one, and the lock is free only once as
  // many releases bring the count back to 0.
  m_WriterID = self;
  ++m_WriteCounter;
  return KV_OK;
}

int CKvWORMLock::UnlockExclusive() {
  std::lock_guard<std::mutex> lock(WormMutex());
  if (m_WriteCounter <= 0 || m_WriterID != std::this_thread::get_id()) {
    kv::detail::PrintFailure();
    return KV_ERR_FAIL;
  }
  if (--m_WriteCounter == 0) {
    m_WriterID = std::thread::id();
    WormWakeUp().notify_all();
  }
  return KV_OK;
}

int CKvWORMLock::LockShared() {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(WormMutex());
  WormWakeUp().wait(lock, [&] { return m_WriteCounter == 0 || m_WriterID == self; });
  ++m_ReadCounter;
  return KV_OK;
}

int CKvWORMLock::UnlockShared() {
  std::lock_guard<std::mutex> lock(WormMutex());
  // Only the count is checked, because a shared hold records no thread id.
  if (m_ReadCounter <= 0) {
    kv::detail::PrintFailure();
    return KV_ERR_FAIL;
  }
  --m_ReadCounter;
  WormWakeUp().notify_all();
  return KV_OK;
}
