#pragma once

// Every exit-time destructor registered in this process: the program's
// __cxa_atexit stands in for the C library's in the shared libraries it
// loads, notes each registration and hands it on.

#include <vector>

namespace kvtest {

struct ExitRegistration {
  void (*destructor)(void*);
  void* object;
  void* dso;  // the registering module's __dso_handle
};

// The registrations so far, in their order.
std::vector<ExitRegistration> ExitRegistrations();

}  // namespace kvtest
