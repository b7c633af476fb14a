#pragma once

#include <string>
#include <vector>

namespace kvtest {

// Runs a program found on PATH with the given arguments (no shell between),
// its standard output and error collected into *output when given. The exit
// status, or -1 when the program could not be run.
int RunTool(const std::vector<std::string>& argv, std::string* output = nullptr);

// True when a program of that name is on PATH.
bool HaveTool(const std::string& name);

}  // namespace kvtest
