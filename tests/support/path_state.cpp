/*
 * Snapshots a path so a test can compare it before and after an operation. lstat gives the device
 * and inode without following a final link, and every kind other than a link or a directory has
 * its bytes read.
 */
#include "support/path_state.h"

#include <sys/stat.h>

#include "support/chunk_file_builder.h"

namespace kvtest {

void PrintTo(const PathState& state, std::ostream* out) {
  *out << "type " << int(state.type) << ", inode " << state.inode << ", link \"" << state.link
       << "\", " << state.bytes.size() << " bytes";
}

PathState StateOf(const std::string& path) {
  struct stat st {};
  // Any lstat failure gives not_found with zeroed ids, so two missing paths always compare equal.
  if (lstat(path.c_str(), &st) != 0) return {std::filesystem::file_type::not_found, 0, 0, "", {}};
  const auto type = std::filesystem::symlink_status(path).type();
  if (type == std::filesystem::file_type::symlink)
    return {type, st.st_dev, st.st_ino, std::filesystem::read_symlink(path).string(), {}};
  if (type == std::filesystem::file_type::directory) return {type, st.st_dev, st.st_ino, "", {}};
  return {type, st.st_dev, st.st_ino, "", ReadFileBytes(path)};
}

}  // namespace kvtest
