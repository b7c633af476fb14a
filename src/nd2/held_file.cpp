#include "nd2/held_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/result_codes.h"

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
