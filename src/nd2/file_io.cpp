// Stream operations of the file layer: open, close, read, write, seek,
// position, length.

#include "nd2/file_io.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/result_codes.h"
#include "nd2/file_lock.h"
#include "nd2/file_path.h"

namespace {

struct OpenMode {
  int openFlags;
  const char* streamMode;
};

OpenMode ModeFromFlags(uint32_t flags) {
  if (flags & KV_FILE_CREATE_NEW) return {O_RDWR | O_CREAT | O_EXCL, "r+b"};
  if (flags & KV_FILE_CREATE_ALWAYS) {
    if (flags & KV_FILE_READ) return {O_RDWR | O_CREAT | O_TRUNC, "r+b"};
    return {O_WRONLY | O_CREAT | O_TRUNC, "wb"};
  }
  if (flags & KV_FILE_OPEN_ALWAYS) return {O_RDWR | O_CREAT, "r+b"};
  if (flags & (KV_FILE_WRITE | KV_FILE_EXISTING)) return {O_RDWR, "r+b"};
  return {O_RDONLY, "rb"};
}

}  // namespace

int KV_OpenFile(const wchar_t* path, uint32_t flags, int32_t, int32_t, FILE** out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = nullptr;
  std::string utf8;
  if (!kv::detail::PathToUtf8(path, &utf8) || utf8.empty()) return KV_ERR_FILE_OPEN;

  // One open call decides existence and creation together, so no other
  // process can slip a file in between a test and the open.
  // O_NONBLOCK keeps a FIFO at the path from holding the open until a
  // writer comes; what was opened is judged by its status before any read.
  // A terminal opened never becomes the process's controlling one.
  const OpenMode mode = ModeFromFlags(flags);
  const int noFollow = (flags & KV_FILE_NO_FOLLOW) ? O_NOFOLLOW : 0;
  int fd;
  do {
    fd = open(utf8.c_str(), mode.openFlags | noFollow | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // ENXIO: a socket, a device without its hardware, or a FIFO without a
    // reader: never a regular file. ELOOP under O_NOFOLLOW: a link at the
    // path; EEXIST under O_EXCL: anything there.
    if (errno == ENXIO) return KV_ERR_FILE_NOT_REGULAR;
    if ((errno == ELOOP && noFollow != 0) || (errno == EEXIST && (flags & KV_FILE_CREATE_NEW)))
      return KV_ERR_NOT_WRITABLE;
    return KV_ERR_FILE_OPEN;
  }

  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return KV_ERR_FILE_OPEN;
  }
  const bool readOnly = (mode.openFlags & O_ACCMODE) == O_RDONLY;
  const bool pipeLike = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
  if ((readOnly && !S_ISREG(st.st_mode)) || pipeLike) {
    close(fd);
    return KV_ERR_FILE_NOT_REGULAR;
  }
  // Reads and writes of what was accepted (a device such as /dev/full
  // included) block as usual.
  const int status = fcntl(fd, F_GETFL);
  if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
    close(fd);
    return KV_ERR_FILE_OPEN;
  }
  FILE* stream = fdopen(fd, mode.streamMode);
  if (stream == nullptr) {
    close(fd);
    return KV_ERR_FILE_OPEN;
  }
  *out = stream;
  return KV_OK;
}

int KV_CheckRegularFile(const wchar_t* path) {
  FILE* file = nullptr;
  const int rc = KV_OpenFile(path, KV_FILE_READ, 0, 0, &file);
  if (rc == KV_OK) KV_CloseFile(file);
  if (rc != KV_ERR_FILE_OPEN) return rc;
  // What the open takes for a missing file (a directory) is judged by what
  // is there, a link followed.
  std::string utf8;
  struct stat st;
  if (!kv::detail::PathToUtf8(path, &utf8) || stat(utf8.c_str(), &st) != 0) return rc;
  return S_ISREG(st.st_mode) ? rc : KV_ERR_FILE_NOT_REGULAR;
}

int KV_CheckRegularStream(FILE* file) {
  const int fd = file != nullptr ? fileno(file) : -1;
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return KV_ERR_FILE_OPEN;
  return S_ISREG(st.st_mode) ? KV_OK : KV_ERR_FILE_NOT_REGULAR;
}

int KV_GetFileIdentity(FILE* file, SKvFileIdentity* out) {
  const int fd = file != nullptr ? fileno(file) : -1;
  struct stat st;
  if (out == nullptr || fd < 0 || fstat(fd, &st) != 0) return KV_ERR_FILE_OPEN;
  *out = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
  return KV_OK;
}

namespace {

// Whether the open stream's file has exactly names names; false when it
// cannot be examined.
bool HasNames(FILE* file, nlink_t names) {
  const int fd = file != nullptr ? fileno(file) : -1;
  struct stat st;
  return fd >= 0 && fstat(fd, &st) == 0 && st.st_nlink == names;
}

}  // namespace

bool KV_HasOneName(FILE* file) {
  return HasNames(file, 1);
}

bool KV_HasNoName(FILE* file) {
  return HasNames(file, 0);
}

int KV_CloseFile(FILE* file) {
  if (file == nullptr) return KV_ERR_FILE_CLOSE;
  // What the stream still buffers for writing lands before the hold is
  // given back. What it read ahead is only dropped: flushing it would move
  // the offset of the open file, which a forked child's copy of the stream
  // shares with its parent.
  const bool flushed = __fpending(file) == 0 || fflush(file) == 0;
  kv::detail::EndWriterHold(file);
  return fclose(file) == 0 && flushed ? KV_OK : KV_ERR_FILE_CLOSE;
}

int KV_ReadFile(FILE* file, void* buffer, uint64_t size, uint64_t* outRead) {
  if (outRead != nullptr) *outRead = 0;
  if (size == 0) return KV_OK;
  if (file == nullptr || buffer == nullptr) return KV_ERR_ARGUMENT;
  const size_t got = fread(buffer, 1, size, file);
  if (outRead != nullptr) *outRead = got;
  return got == size ? KV_OK : KV_ERR_FILE_READ;
}

int KV_WriteFile(FILE* file, const void* data, uint64_t size, uint64_t* outWritten, int32_t) {
  if (outWritten != nullptr) *outWritten = 0;
  if (size == 0) return KV_OK;
  if (file == nullptr || data == nullptr) return KV_ERR_ARGUMENT;
  const size_t put = fwrite(data, 1, size, file);
  // Bytes still in the stream's buffer are not written until the flush
  // succeeds; after a failed flush no byte can be counted as written.
  const bool flushed = fflush(file) == 0;
  if (outWritten != nullptr) *outWritten = flushed ? put : 0;
  return (put == size && flushed) ? KV_OK : KV_ERR_FILE_WRITE;
}

int KV_SeekFile(FILE* file, int64_t offset, uint32_t origin) {
  if (file == nullptr) return KV_ERR_FILE_SEEK;
  if (origin > KV_SEEK_END) return KV_ERR_FILE_SEEK;
  if (fseeko(file, static_cast<off_t>(offset), static_cast<int>(origin)) != 0)
    return KV_ERR_FILE_SEEK;
  fflush(file);
  return KV_OK;
}

int KV_GetFilePos(FILE* file, uint64_t* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  const off_t pos = file != nullptr ? ftello(file) : -1;
  *out = static_cast<uint64_t>(pos);
  return pos < 0 ? KV_ERR_FILE_SEEK : KV_OK;
}

int KV_SetEndOfFile(FILE* file) {
  if (file == nullptr) return KV_ERR_FILE_TRUNCATE;
  if (fflush(file) != 0) return KV_ERR_FILE_TRUNCATE;
  const off_t pos = ftello(file);
  const int fd = fileno(file);
  if (pos < 0 || fd < 0) return KV_ERR_FILE_TRUNCATE;
  return ftruncate(fd, pos) == 0 ? KV_OK : KV_ERR_FILE_TRUNCATE;
}

int KV_GetFileSize(FILE* file, uint64_t* out) {
  if (file == nullptr || out == nullptr) return KV_ERR_FILE_SIZE;
  const int fd = fileno(file);
  if (fd < 0) return KV_ERR_FILE_SIZE;
  fflush(file);
  struct stat st;
  if (fstat(fd, &st) != 0) return KV_ERR_FILE_SIZE;
  *out = static_cast<uint64_t>(st.st_size);
  return KV_OK;
}

int KV_GetFileSizeByPath(const wchar_t* path, uint64_t* out) {
  std::string utf8;
  if (out == nullptr || !kv::detail::PathToUtf8(path, &utf8)) return KV_ERR_FILE_SIZE;
  struct stat st;
  if (stat(utf8.c_str(), &st) != 0) return KV_ERR_FILE_SIZE;
  *out = static_cast<uint64_t>(st.st_size);
  return KV_OK;
}
