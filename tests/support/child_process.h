#pragma once

// Children forked by tests that must not hang them: each is waited for with
// a deadline far beyond what its work takes, so only a child that waits for
// ever runs into it.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kvtest {

// The child's exit status; -1 when a signal ended it or when it was still
// running at the deadline (it is killed then).
int WaitForChild(pid_t child, std::chrono::milliseconds deadline);

// Runs the program arguments[0] with arguments and this process's
// environment, in which variables (each NAME=value) replace those of their
// names. Its status as WaitForChild gives it; -2 when it cannot start.
int RunProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& variables,
               std::chrono::milliseconds deadline);

using Signal = std::function<void()>;

// Forks while another thread is inside hold(held, forked). hold takes what
// it holds and calls held(), which returns a few hundred milliseconds later;
// the fork is made meanwhile, or waits for hold to let go. forked() returns
// once the fork is made: threads that hold starts wait in it before they
// end, since an ending thread frees memory, and a child forked meanwhile
// could inherit a sanitizer's allocator locked. The child runs inChild and
// ends at once, with status 0 when it answered 0 (1 otherwise). The child's
// status as WaitForChild gives it.
int ForkWhileHeld(const std::function<void(const Signal& held, const Signal& forked)>& hold,
                  const std::function<int()>& inChild, std::chrono::milliseconds deadline);

}  // namespace kvtest
