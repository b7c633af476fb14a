#pragma once

#include <mutex>

// The three process-wide locks of the string classes. They exist before the
// first string is built (static initialisers build strings) and are never
// destroyed, so strings may still be released during static destruction.
// They are kept across fork (base/fork_locks.h).
//
// Lock order: the string lock first, then a body lock; a body lock is never
// held while the string lock is requested.
namespace kv::detail {

// Guards the characters, length and capacity of every string body.
std::recursive_mutex& StringLock();

// Guards the reference counts of the bodies of one character width.
template <typename Ch>
std::recursive_mutex& BodyLock();
template <>
std::recursive_mutex& BodyLock<char>();
template <>
std::recursive_mutex& BodyLock<wchar_t>();

using LockGuard = std::lock_guard<std::recursive_mutex>;

}  // namespace kv::detail
