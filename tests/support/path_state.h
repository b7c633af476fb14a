#pragma once

// What is at a path, judged without following a link there: its kind, the
// file it is (device and inode), where a link leads, and the bytes of a
// file. What a removal, a write, a rename or a new link there would change.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace kvtest {

struct PathState {
  std::filesystem::file_type type;
  dev_t device;
  ino_t inode;
  std::string link;
  std::vector<uint8_t> bytes;
  bool operator==(const PathState&) const = default;
  bool Exists() const { return type != std::filesystem::file_type::not_found; }
};
void PrintTo(const PathState& state, std::ostream* out);

PathState StateOf(const std::string& path);

}  // namespace kvtest
