/*
 * Runs child processes for tests and collects their exit statuses under a deadline. RunProgram
 * builds argv and an environment in which the given NAME=value entries displace inherited ones of
 * the same name, starts the program with posix_spawn, and hands the pid to WaitForChild.
 * WaitForChild polls every 5 ms and kills the child once the deadline passes. ForkWhileHeld
 * coordinates a holder thread and the forking thread through one mutex and condition variable. The
 * fork waits until held() sets holding, and forked() lets the holder finish only after made is
 * set.
 */
#include "support/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

extern char** environ;

namespace kvtest {

int WaitForChild(pid_t child, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(child, SIGKILL);
      // Reaping after SIGKILL keeps the killed child from lingering as a zombie.
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& variables,
               std::chrono::milliseconds deadline) {
  std::vector<std::string> own = arguments;
  std::vector<char*> argv;
  for (std::string& argument : own) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = variables;
  for (char** v = environ; *v != nullptr; ++v) {
    const std::string variable = *v;
    // The name keeps its '=', so a given PATHX=... never displaces an inherited PATH=....
    const std::string name = variable.substr(0, variable.find('=') + 1);
    bool replaced = false;
    for (const std::string& given : variables) replaced = replaced || given.starts_with(name);
    if (!replaced) environment.push_back(variable);
  }
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  pid_t child = 0;
  // An empty arguments list leaves only the terminator in argv, so it is refused with -2 just like
  // a failed spawn.
  if (argv[0] == nullptr ||
      posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
    return -2;
  return WaitForChild(child, deadline);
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
    // The sleep keeps the holder inside hold while the main thread forks.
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
  // _exit ends the child without running the parent's atexit handlers or static destructors.
  if (child == 0) _exit(inChild() == 0 ? 0 : 1);
  {
    const std::lock_guard<std::mutex> lock(mutex);
    made = true;
  }
  told.notify_all();
  holder.join();
  // made is set even when fork failed, so the holder is never left waiting; the failure itself is
  // reported as -1.
  return child < 0 ? -1 : WaitForChild(child, deadline);
}

}  // namespace kvtest
