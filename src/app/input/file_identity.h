#pragma once

// Which file a path names, and in what state: device, inode, size and
// modification time. Two opens of one path read the same bytes only when
// their identities agree; a file replaced at the path (another inode) or
// rewritten in place (another size or time) has another identity.

#include <cstdint>
#include <optional>
#include <string>

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at path (UTF-8) now; nothing when there is none.
std::optional<FileIdentity> FileIdentityOfPath(const std::string& path);
