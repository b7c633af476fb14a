#pragma once

// Peak resident memory measured in a process of its own: the benchmark
// program runs itself again as "PROGRAM --peak-of NAMES..." with names that
// stand for one configuration; that process plays the configuration and
// prints its peak as its only output. What earlier runs left behind in the
// benchmark's process (allocator arenas, pools, caches) then never counts
// in a later one's figure. Such a program has this main of its own
// (BenchmarkMain) rather than the benchmark library's.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace kvbench {

inline constexpr std::string_view kPeakOf = "--peak-of";

// The process's peak resident memory in MiB since it started, 0 when it
// cannot be read.
inline double PeakResidentMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) != 0) continue;
    const size_t digits = line.find_first_not_of(" \t", 6);
    uint64_t kib = 0;
    if (digits == std::string::npos ||
        std::from_chars(line.data() + digits, line.data() + line.size(), kib).ec != std::errc())
      return 0.0;
    return double(kib) / 1024.0;
  }
  return 0.0;
}

// Prints this process's peak in MiB as its answer to the program that ran
// it; 0 when printed.
inline int PrintPeakResident() {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof(text), PeakResidentMiB()).ptr;
  *end = '\n';
  return std::fwrite(text, 1, size_t(end - text) + 1, stdout) == size_t(end - text) + 1 ? 0 : 1;
}

// The peak this program prints when run with `arguments`, or -1 when it
// cannot be run or does not answer.
inline double PeakOfOwnProcess(const std::vector<std::string>& arguments) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length <= 0) return -1.0;
  self[length] = '\0';
  std::vector<char*> argv{self};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return -1.0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, self, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string answer;
  char buffer[256];
  for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof(buffer))) != 0;) {
    if (n > 0)
      answer.append(buffer, size_t(n));
    else if (errno != EINTR)
      break;
  }
  close(out[0]);
  if (spawned != 0) return -1.0;
  int status = 0;
  pid_t waited;
  do waited = waitpid(child, &status, 0);
  while (waited == -1 && errno == EINTR);
  if (waited != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
  double peak = -1.0;
  if (std::from_chars(answer.data(), answer.data() + answer.size(), peak).ec != std::errc())
    return -1.0;
  return peak;
}

// The peak of the configuration `names` stand for, in a process of its own,
// as the counter "peak_rss_mib" (an error when there is none). Measured once
// a run, however often the benchmark runs the configuration.
inline void CountPeakOfOwnProcess(benchmark::State& state, const std::vector<std::string>& names) {
  static std::map<std::vector<std::string>, double> peaks;
  auto peak = peaks.find(names);
  if (peak == peaks.end()) {
    std::vector<std::string> arguments{std::string(kPeakOf)};
    arguments.insert(arguments.end(), names.begin(), names.end());
    peak = peaks.emplace(names, PeakOfOwnProcess(arguments)).first;
  }
  if (peak->second < 0.0) state.SkipWithError("the configuration's own process gave no peak");
  state.counters["peak_rss_mib"] = peak->second;
}

// The program's main: with "--peak-of NAMES..." printPeak(names) plays that
// configuration and prints its peak (PrintPeakResident); otherwise the
// benchmarks run.
template <class PrintPeak>
int BenchmarkMain(int argc, char** argv, PrintPeak printPeak) {
  if (argc >= 2 && argv[1] == kPeakOf)
    return printPeak(std::vector<std::string>(argv + 2, argv + argc));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace kvbench
