// Forks while other threads are inside the file SDK: the child's copies of
// the library's locks are free, whatever the parent's threads held, and the
// child's own calls answer. KV_FORK_TRIAL_ROUNDS repeats the trial with
// write-backs and KV_FORK_TRIAL_DEADLINE_MS sets how long a child may take
// (30 s by default, so that only a child that waits for ever fails here).
//
// Under AddressSanitizer the trial runs only when KV_FORK_TRIAL_ROUNDS asks
// for it: GCC's runtime does not hold its allocator's locks across fork, so
// a child forked while another thread allocates can hang inside the
// sanitizer itself, whatever the library does.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/result_codes.h"
#include "base/string_locks.h"
#include "sdk/file_handle.h"
#include "sdk/kv_file_sdk.h"
#include "support/child_process.h"
#include "support/sdk_frames.h"
#include "support/sdk_write_back.h"
#include "support/test_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kvtest::Wide;

constexpr uint32_t kSide = 32;
constexpr uint32_t kFrames = 3;

long EnvironmentNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  const long value = text ? std::strtol(text, nullptr, 10) : 0;
  return value > 0 ? value : fallback;
}

uint16_t Sample(uint32_t file, uint32_t frame, uint32_t x, uint32_t y) {
  return uint16_t(file * 4099 + frame * 1031 + y * kSide + x);
}

// A file of kFrames frames written through the SDK; 0 or the first failure.
int WriteFile(const std::string& path, uint32_t file) {
  return kvtest::WriteSdkFrames(
      Wide(path), kSide, kFrames,
      [file](uint32_t frame, uint32_t x, uint32_t y) { return Sample(file, frame, x, y); });
}

// Whether the file opens with every frame as written.
bool HoldsItsFrames(const std::string& path, uint32_t file) {
  const int32_t handle = FileOpenForReading(Wide(path).c_str());
  if (handle < 1024) return false;
  const std::vector<Bytes> frames = kvtest::ReadFrames(handle);
  SKvAttributesDesc attributes{};
  bool intact = FileGetAttributesDesc(handle, &attributes) == KV_OK && frames.size() == kFrames;
  for (uint32_t frame = 0; intact && frame < kFrames; ++frame)
    for (uint32_t y = 0; intact && y < kSide; ++y)
      for (uint32_t x = 0; intact && x < kSide; ++x) {
        const size_t at = size_t(y) * attributes.uiWidthBytes + 2 * x;
        uint16_t v = 0;
        intact = at + 2 <= frames[frame].size();
        if (intact) std::memcpy(&v, frames[frame].data() + at, 2);
        intact = intact && v == Sample(file, frame, x, y);
      }
  return FileClose(handle) == KV_OK && intact;
}

// The items missing from the file, or not as they were stored.
std::vector<std::wstring> MissingItems(const std::string& path,
                                       const std::map<std::wstring, Bytes>& items) {
  std::vector<std::wstring> missing;
  const int32_t handle = FileOpenForReading(Wide(path).c_str());
  for (const auto& [name, bytes] : items) {
    Bytes stored(bytes.size() + 1);
    if (handle < 1024 || FileGetCustomData(handle, name.c_str(), nullptr) != bytes.size() ||
        FileGetCustomData(handle, name.c_str(), stored.data()) != bytes.size() ||
        !std::equal(bytes.begin(), bytes.end(), stored.begin()))
      missing.push_back(name);
  }
  if (handle >= 1024) FileClose(handle);
  return missing;
}

Bytes ItemBytes(size_t which) {
  return Bytes(100 + which % 900, uint8_t(0x41 + which % 26));
}

// A fork while a thread adds a handle to the table and waits inside it, for
// the string lock, to copy the record's strings: the child opens a file.
TEST(FileSdkForkLocks, AChildOpensAFileWhileAThreadWasInsideTheHandleTable) {
  kvtest::TempDir dir;
  const std::string path = dir.file("table.nd2");
  ASSERT_EQ(WriteFile(path, 0), KV_OK);
  CKvFileHandle record;
  record.m_sFileName = L"Sample name";
  std::atomic<int> added{0};
  const auto hold = [&](const kvtest::Signal& holding, const kvtest::Signal& forked) {
    std::thread adder;
    {
      const std::lock_guard<std::recursive_mutex> strings(kv::detail::StringLock());
      adder = std::thread([&] {
        added = FileAddHandle(record);
        forked();
      });
      // Time for the adder to reach the string lock inside the table.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      holding();
    }
    adder.join();
  };
  const auto openInChild = [&] {
    const int32_t handle = FileOpenForReading(Wide(path).c_str());
    return handle >= 1024 ? FileClose(handle) : handle;
  };
  EXPECT_EQ(kvtest::ForkWhileHeld(hold, openInChild, std::chrono::seconds(20)), 0);
  ASSERT_GE(added.load(), 1024);
  EXPECT_EQ(FileRemoveHandle(added), KV_OK);
}

struct Trial {
  const char* name;
  uint32_t threads;
  uint32_t files;
  uint32_t children;
};

// Threads write items back into files in a loop while the process forks
// children, one after another, each writing one item back into one of the
// files. Every child answers within the deadline, every write-back answers
// 0 and its item is in its file, and every file opens with its frames.
TEST(FileSdkForkLocks, ChildrenWriteBackWhileThreadsWriteBack) {
  const Trial trials[] = {
      {"one thread and a child on one file", 1, 1, 20},
      {"six threads and children on four files", 6, 4, 100},
  };
#ifdef __SANITIZE_ADDRESS__
  if (!std::getenv("KV_FORK_TRIAL_ROUNDS"))
    GTEST_SKIP() << "AddressSanitizer's allocator is not kept across fork";
#endif
  const long rounds = EnvironmentNumber("KV_FORK_TRIAL_ROUNDS", 1);
  const auto deadline =
      std::chrono::milliseconds(EnvironmentNumber("KV_FORK_TRIAL_DEADLINE_MS", 30000));
  for (const Trial& trial : trials)
    for (long round = 0; round < rounds; ++round) {
      SCOPED_TRACE(trial.name);
      SCOPED_TRACE(round);
      kvtest::TempDir dir;
      std::vector<std::string> paths;
      for (uint32_t f = 0; f < trial.files; ++f) {
        paths.push_back(dir.file("trial" + std::to_string(f) + ".nd2"));
        ASSERT_EQ(WriteFile(paths.back(), f), KV_OK);
      }
      std::mutex mutex;
      std::vector<std::map<std::wstring, Bytes>> stored(trial.files);
      const auto keep = [&](uint32_t file, const std::wstring& name, const Bytes& bytes) {
        const std::lock_guard<std::mutex> lock(mutex);
        stored[file][name] = bytes;
      };
      std::atomic<bool> stop{false};
      std::atomic<uint32_t> refused{0};
      std::vector<std::thread> threads;
      for (uint32_t t = 0; t < trial.threads; ++t)
        threads.emplace_back([&, t] {
          for (size_t n = 0; !stop; ++n) {
            const uint32_t file = uint32_t((t + n) % trial.files);
            const std::wstring name = L"Thread" + std::to_wstring(t) + L"Item" + std::to_wstring(n);
            const Bytes bytes = ItemBytes(n + t);
            if (kvtest::WriteBack(paths[file], name, bytes) == KV_OK)
              keep(file, name, bytes);
            else
              ++refused;
          }
        });
      uint32_t hung = 0;
      for (uint32_t c = 0; c < trial.children; ++c) {
        const uint32_t file = c % trial.files;
        const std::wstring name = L"Child" + std::to_wstring(c);
        const Bytes bytes = ItemBytes(c);
        const pid_t child = fork();
        if (child == 0) _exit(kvtest::WriteBack(paths[file], name, bytes) == KV_OK ? 0 : 1);
        if (child < 0) {
          ADD_FAILURE() << "no fork";
          break;
        }
        const int status = kvtest::WaitForChild(child, deadline);
        if (status == 0) keep(file, name, bytes);
        if (status > 0) ++refused;
        if (status < 0) ++hung;
      }
      stop = true;
      for (std::thread& thread : threads) thread.join();
      EXPECT_EQ(hung, 0u) << "children past the deadline";
      EXPECT_EQ(refused.load(), 0u) << "write-backs that did not answer 0";
      for (uint32_t f = 0; f < trial.files; ++f) {
        EXPECT_TRUE(HoldsItsFrames(paths[f], f)) << paths[f];
        EXPECT_TRUE(MissingItems(paths[f], stored[f]).empty()) << paths[f];
      }
    }
}

}  // namespace
