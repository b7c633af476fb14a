#include "app/export/export_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "base/result_codes.h"

namespace {

// Writes all bytes, going on after short writes and interruptions.
bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

// A new file beside path that nobody else has opened; -1 when none can be
// made.
int CreateTemporary(const std::string& path, std::string* temporary) {
  static std::atomic<uint32_t> counter{0};
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Short, so that any name the target may have leaves room for it.
    *temporary = folder + ".kvexport-" + std::to_string(::getpid()) + "-" +
                 std::to_string(counter.fetch_add(1)) + ".part";
    const int fd = ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

int WriteExportFile(const std::string& path, const void* data, size_t size) {
  std::string temporary;
  const int fd = CreateTemporary(path, &temporary);
  if (fd < 0) return KV_ERR_NOT_WRITABLE;
  const bool written = WriteAll(fd, data, size);
  const bool closed = ::close(fd) == 0;
  if (written && closed && ::rename(temporary.c_str(), path.c_str()) == 0) return KV_OK;
  ::unlink(temporary.c_str());
  return KV_ERR_INVALID_DATA;
}

bool ExportPathExists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}
