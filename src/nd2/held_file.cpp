#include "nd2/held_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "base/result_codes.h"
#include "nd2/file_path.h"

int CKvHeldFile::Hold(FILE* file) {
  Release();
  SKvFileIdentity identity;
  if (file == nullptr || KV_GetFileIdentity(file, &identity) != KV_OK) return KV_ERR_FILE_OPEN;
  // A descriptor of its own, without the stream's buffer: a forked child
  // that closes its copy writes nothing.
  const int fd = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return KV_ERR_FILE_OPEN;
  m_fd = fd;
  m_identity = identity;
  return KV_OK;
}

CKvHeldFile& CKvHeldFile::operator=(CKvHeldFile&& other) noexcept {
  if (this != &other) {
    Release();
    m_fd = other.m_fd;
    m_identity = other.m_identity;
    other.m_fd = -1;
    other.m_identity = SKvFileIdentity{};
  }
  return *this;
}

void CKvHeldFile::Release() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  m_identity = SKvFileIdentity{};
}

int64_t CKvHeldFile::NameCount() const {
  struct stat st;
  if (m_fd < 0 || fstat(m_fd, &st) != 0) return -1;
  return int64_t(st.st_nlink);
}

int CKvHeldFile::Open(FILE** out) const {
  *out = nullptr;
  const int flags = m_fd >= 0 ? fcntl(m_fd, F_GETFL) : -1;
  if (flags == -1) return KV_ERR_FILE_OPEN;
  const int fd = fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return KV_ERR_FILE_OPEN;
  FILE* stream = fdopen(fd, (flags & O_ACCMODE) == O_RDWR ? "r+b" : "rb");
  if (stream == nullptr) {
    close(fd);
    return KV_ERR_FILE_OPEN;
  }
  // The copy shares the held descriptor's offset, which may be anywhere.
  if (fseeko(stream, 0, SEEK_SET) != 0) {
    fclose(stream);
    return KV_ERR_FILE_OPEN;
  }
  *out = stream;
  return KV_OK;
}

bool CKvHeldFile::CurrentName(std::wstring* out) const {
  if (m_fd < 0 || NameCount() < 1) return false;
  // The system keeps the name the file was last opened or renamed under.
  const std::string link = "/proc/self/fd/" + std::to_string(m_fd);
  std::string name(256, '\0');
  for (;;) {
    const ssize_t got = readlink(link.c_str(), name.data(), name.size());
    if (got < 0) return false;
    if (size_t(got) < name.size()) {
      name.resize(size_t(got));
      break;
    }
    if (name.size() >= (size_t(1) << 20)) return false;
    name.resize(name.size() * 2);
  }
  if (name.empty() || name[0] != '/') return false;
  // A name that has no wide form would name another file, and one removed
  // or given to another file since is no name of this one.
  std::wstring wide = kv::detail::PathFromUtf8(name);
  std::string back;
  if (!kv::detail::PathToUtf8(wide.c_str(), &back) || back != name ||
      !KV_PathNamesFile(wide.c_str(), m_identity))
    return false;
  *out = std::move(wide);
  return true;
}
