#pragma once

// The border of the C API: no exception leaves an entry.

#include <new>
#include <utility>

#include "base/result_codes.h"

namespace kv::detail {

// The body's result; noMemory when memory ran out inside it, otherFailure
// for any other exception.
template <class Body, class Result = decltype(std::declval<Body>()())>
Result GuardSdkEntry(Body&& body, Result noMemory, Result otherFailure) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return noMemory;
  } catch (...) {
    return otherFailure;
  }
}

// For entries that answer a result code.
template <class Body>
auto GuardSdkEntry(Body&& body) noexcept {
  using Result = decltype(body());
  return GuardSdkEntry(std::forward<Body>(body), Result(KV_ERR_NO_MEMORY),
                       Result(KV_ERR_INVALID_DATA));
}

}  // namespace kv::detail
