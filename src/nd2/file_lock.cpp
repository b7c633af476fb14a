// The file layer's advisory holds: locks of open file descriptions on two
// bytes of the file, one for writers and one for changes, so that the two
// never meet, a stream's locks go with the stream, and two streams of one
// process exclude each other as two processes do. Which thread holds which
// file as a writer is kept beside them: a thread that asked again would wait
// for itself.
//
// A fork copies every descriptor, and with it every lock its description
// holds: a lock that only went when the last copy closed would outlive its
// writer for as long as the child runs. So a hold is given back explicitly
// before its stream closes, and only by the process that took it: a child's
// copy of a parent's writer neither keeps nor ends the parent's hold.

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/fork_locks.h"
#include "base/result_codes.h"
#include "nd2/file_io.h"
#include "nd2/file_lock.h"

namespace {

constexpr off_t kWriterByte = 0;
constexpr off_t kChangeByte = 1;

// Threads are told apart by a number no other thread of the process ever
// gets: a thread id is reused once its thread has ended.
std::atomic<uint64_t> g_nextThreadSerial{1};

uint64_t ThisThreadSerial() {
  thread_local const uint64_t serial = g_nextThreadSerial.fetch_add(1);
  return serial;
}

struct WriterHold {
  SKvFileIdentity file;
  FILE* stream;
  uint64_t thread;
};

// The holds this process took. A forked child starts with none: the ones it
// inherited are its parent's.
class WriterHolds {
 public:
  static WriterHolds& Get() {
    // Never destroyed: a stream may close during the process's exit.
    static WriterHolds* holds = new WriterHolds();
    return *holds;
  }

  std::mutex mutex;
  std::vector<WriterHold> holds;

 private:
  WriterHolds() {
    kv::detail::KeepAcrossFork(kv::detail::LockRank::kWriterHolds, mutex);
    pthread_atfork(nullptr, nullptr, [] { Get().holds.clear(); });
  }
};

// Made while the library loads, as base/fork_locks.h asks.
[[maybe_unused]] const bool kWriterHoldsMade = (WriterHolds::Get(), true);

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
  SKvFileIdentity identity;
  if (KV_GetFileIdentity(file, &identity) != KV_OK) return KV_ERR_FILE_OPEN;
  WriterHolds& holds = WriterHolds::Get();
  const uint64_t thread = ThisThreadSerial();
  {
    const std::lock_guard<std::mutex> guard(holds.mutex);
    for (const WriterHold& hold : holds.holds)
      if (hold.file == identity && hold.thread == thread) return KV_ERR_NOT_WRITABLE;
  }
  const int rc = SetByteLock(file, kWriterByte, F_WRLCK);
  if (rc != KV_OK) return rc;
  const std::lock_guard<std::mutex> guard(holds.mutex);
  try {
    holds.holds.push_back({identity, file, thread});
  } catch (const std::bad_alloc&) {
    SetByteLock(file, kWriterByte, F_UNLCK);
    return KV_ERR_NO_MEMORY;
  }
  return KV_OK;
}

bool KV_HoldsFile(FILE* file) {
  WriterHolds& holds = WriterHolds::Get();
  const std::lock_guard<std::mutex> guard(holds.mutex);
  for (const WriterHold& hold : holds.holds)
    if (hold.stream == file) return true;
  return false;
}

int KV_LockFileChanges(FILE* file, bool exclusive) {
  return SetByteLock(file, kChangeByte, exclusive ? F_WRLCK : F_RDLCK);
}

int KV_UnlockFileChanges(FILE* file) {
  return SetByteLock(file, kChangeByte, F_UNLCK);
}

namespace kv::detail {

void EndWriterHold(FILE* stream) {
  WriterHolds& holds = WriterHolds::Get();
  const std::lock_guard<std::mutex> guard(holds.mutex);
  const auto taken = std::erase_if(
      holds.holds, [stream](const WriterHold& hold) { return hold.stream == stream; });
  if (taken != 0) SetByteLock(stream, kWriterByte, F_UNLCK);
}

}  // namespace kv::detail
