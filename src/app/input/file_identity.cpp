/*
 * Takes a path's identity from stat, which follows symbolic links, so a link reports the file it
 * leads to.
 */
#include "app/input/file_identity.h"

#include <sys/stat.h>

std::optional<FileIdentity> FileIdentityOfPath(const std::string& path) {
  struct stat status {};
  // Any stat failure gives nothing.
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  FileIdentity identity;
  identity.device = uint64_t(status.st_dev);
  identity.inode = uint64_t(status.st_ino);
  identity.size = uint64_t(status.st_size);
  identity.modifiedSeconds = int64_t(status.st_mtim.tv_sec);
  identity.modifiedNanoseconds = int64_t(status.st_mtim.tv_nsec);
  return identity;
}
