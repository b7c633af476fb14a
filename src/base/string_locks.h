#pragma once

#include <mutex>

// The three process-wide locks of the string classes. They exist before the
// first string is built (static initialisers build strings) and are never
// destroyed, so strings may still be released during static destruction.
//
// Lock order: the string lock first, then a body lock; a body lock is never
// held while the string lock is requested.
namespace kv::detail {

// Guards the characters, length and capacity of every string body.
inline std::recursive_mutex& StringLock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

// Guards the reference counts of the bodies of one character width.
template <typename Ch>
std::recursive_mutex& BodyLock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

using LockGuard = std::lock_guard<std::recursive_mutex>;

}  // namespace kv::detail
