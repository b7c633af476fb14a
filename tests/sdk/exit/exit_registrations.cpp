/*
 * Puts this program's own __cxa_atexit in place of the C library's: each registration is noted in
 * a fixed array and handed on to the next definition found through dlsym(RTLD_NEXT).
 * ExitRegistrations copies out the noted ones in order.
 */
#include "exit_registrations.h"

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace {

// Filled from the first registration on, before anything is allocated.
constexpr size_t kMostNoted = 4096;
constinit std::array<kvtest::ExitRegistration, kMostNoted> g_noted{};
constinit std::atomic<size_t> g_count{0};

}  // namespace

extern "C" int __cxa_atexit(void (*destructor)(void*), void* object, void* dso) noexcept {
  using Register = int (*)(void (*)(void*), void*, void*);
  const auto next = reinterpret_cast<Register>(dlsym(RTLD_NEXT, "__cxa_atexit"));
  if (next == nullptr) return ENOSYS;
  // The counter keeps growing past the array's room; only the first kMostNoted registrations are
  // kept.
  const size_t at = g_count.fetch_add(1);
  if (at < kMostNoted) g_noted[at] = {destructor, object, dso};
  return next(destructor, object, dso);
}

namespace kvtest {

std::vector<ExitRegistration> ExitRegistrations() {
  const size_t count = g_count.load();
  return {g_noted.begin(), g_noted.begin() + (count < kMostNoted ? count : kMostNoted)};
}

}  // namespace kvtest
