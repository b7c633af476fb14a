// The file layer's advisory holds: locks of open file descriptions on two
// bytes of the file, one for writers and one for changes, so that the two
// never meet, a stream's locks go with the stream, and two streams of one
// process exclude each other as two processes do. Which thread holds which
// file as a writer is kept beside them: a thread that asked again would wait
// for itself.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#include "base/result_codes.h"
#include "nd2/file_io.h"
#include "nd2/file_lock.h"

namespace {

constexpr off_t kWriterByte = 0;
constexpr off_t kChangeByte = 1;

struct WriterHold {
  dev_t device;
  ino_t inode;
  FILE* stream;
  std::thread::id thread;
};

struct WriterHolds {
  std::mutex mutex;
  std::vector<WriterHold> holds;
};

WriterHolds& ProcessWriterHolds() {
  static WriterHolds holds;
  return holds;
}

int SetByteLock(FILE* file, off_t byte, short type) {
  const int fd = file != nullptr ? fileno(file) : -1;
  if (fd < 0) return KV_ERR_FILE_OPEN;
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  const int command = type == F_UNLCK ? F_OFD_SETLK : F_OFD_SETLKW;
  int rc;
  do {
    rc = fcntl(fd, command, &lock);
  } while (rc != 0 && errno == EINTR);
  // No lock for the file (ENOLCK, EOPNOTSUPP, EINVAL, EBADF...): the
  // callers decide whether they can go on without.
  return rc == 0 ? KV_OK : KV_ERR_FILE_NO_LOCK;
}

}  // namespace

int KV_LockFile(FILE* file) {
  const int fd = file != nullptr ? fileno(file) : -1;
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return KV_ERR_FILE_OPEN;
  WriterHolds& holds = ProcessWriterHolds();
  {
    const std::lock_guard<std::mutex> guard(holds.mutex);
    for (const WriterHold& hold : holds.holds)
      if (hold.device == st.st_dev && hold.inode == st.st_ino &&
          hold.thread == std::this_thread::get_id())
        return KV_ERR_NOT_WRITABLE;
  }
  const int rc = SetByteLock(file, kWriterByte, F_WRLCK);
  if (rc != KV_OK) return rc;
  const std::lock_guard<std::mutex> guard(holds.mutex);
  holds.holds.push_back({st.st_dev, st.st_ino, file, std::this_thread::get_id()});
  return KV_OK;
}

int KV_LockFileChanges(FILE* file, bool exclusive) {
  return SetByteLock(file, kChangeByte, exclusive ? F_WRLCK : F_RDLCK);
}

int KV_UnlockFileChanges(FILE* file) {
  return SetByteLock(file, kChangeByte, F_UNLCK);
}

namespace kv::detail {

void ForgetWriterHold(FILE* stream) {
  WriterHolds& holds = ProcessWriterHolds();
  const std::lock_guard<std::mutex> guard(holds.mutex);
  std::erase_if(holds.holds, [stream](const WriterHold& hold) { return hold.stream == stream; });
}

}  // namespace kv::detail
