/*
 * RunTool spawns a program through PATH with its standard output and error sent to one file in a
 * temporary folder, waits for it, then reads that file back. HaveTool looks for an executable of
 * that name in each PATH entry.
 */
#include "support/tool_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/test_paths.h"

extern char** environ;

namespace kvtest {

int RunTool(const std::vector<std::string>& argv, std::string* output) {
  if (argv.empty()) return -1;
  TempDir dir;
  const std::string log = dir.file("output.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, descriptor 1 is opened on the log and 2 is duplicated from it, so both streams
  // land in one file.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  if (output != nullptr) {
    // The log is read only after waitpid, so the child has finished writing; dir removes the file
    // when the function returns.
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    *output = text.str();
  }
  // A child ended by a signal reports -1, the same as a failed spawn.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  // Empty PATH entries are skipped rather than read as the current folder.
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

}  // namespace kvtest
