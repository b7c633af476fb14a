#include "base/string_locks.h"

#include "base/fork_locks.h"

namespace kv::detail {

std::recursive_mutex& StringLock() {
  static std::recursive_mutex& lock = NewRecursiveLockKeptAcrossFork(LockRank::kStrings);
  return lock;
}

template <>
std::recursive_mutex& BodyLock<char>() {
  static std::recursive_mutex& lock = NewRecursiveLockKeptAcrossFork(LockRank::kNarrowBodies);
  return lock;
}

template <>
std::recursive_mutex& BodyLock<wchar_t>() {
  static std::recursive_mutex& lock = NewRecursiveLockKeptAcrossFork(LockRank::kWideBodies);
  return lock;
}

namespace {

// Made while the library loads, as base/fork_locks.h asks: a
// body lock is first asked for under the string lock.
[[maybe_unused]] const bool kStringLocksMade =
    (StringLock(), BodyLock<char>(), BodyLock<wchar_t>(), true);

}  // namespace

}  // namespace kv::detail
