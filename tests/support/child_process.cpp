#include "support/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace kvtest {

int WaitForChild(pid_t child, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ForkWhileHeld(const std::function<void(const Signal& held, const Signal& forked)>& hold,
                  const std::function<int()>& inChild, std::chrono::milliseconds deadline) {
  // Long enough that the fork, made as soon as the holder says so, comes
  // before the holder lets go.
  constexpr auto kHolding = std::chrono::milliseconds(300);
  std::mutex mutex;
  std::condition_variable told;
  bool holding = false;
  bool made = false;
  const Signal held = [&] {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      holding = true;
    }
    told.notify_all();
    std::this_thread::sleep_for(kHolding);
  };
  const Signal forked = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    told.wait(lock, [&] { return made; });
  };
  std::thread holder([&] {
    hold(held, forked);
    forked();
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    told.wait(lock, [&] { return holding; });
  }
  const pid_t child = fork();
  if (child == 0) _exit(inChild() == 0 ? 0 : 1);
  {
    const std::lock_guard<std::mutex> lock(mutex);
    made = true;
  }
  told.notify_all();
  holder.join();
  return child < 0 ? -1 : WaitForChild(child, deadline);
}

}  // namespace kvtest
