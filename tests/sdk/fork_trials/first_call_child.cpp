// A fresh process makes its first call into the file SDK's shared library on
// a thread and forks meanwhile; the child then makes a call of the same
// kind. Run by the first-call fork trial, once for each kind of call and
// moment of the fork:
//   kvtests_first_call_child KIND FOLDER DELAY_MS
// KIND is open, zlib-read, tiled-jp2-read, jp2-write or nd2-write; FOLDER
// holds the trial's files; the fork comes DELAY_MS after the call began.
// With KV_SLOW_START_MS set, every newlocale and pthread_create of the
// process first sleeps that long, so that the fork lands inside whatever
// they help to make. Exit status: 0 when both calls answered 0; 1 when one
// answered otherwise; 2 when the child did not end by itself within the
// deadline; 3 for arguments it does not know.

#include <dlfcn.h>
#include <locale.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "kv_file_sdk.h"
#include "support/child_process.h"

namespace {

void SlowDown() {
  const char* text = std::getenv("KV_SLOW_START_MS");
  const long ms = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                   void* argument) noexcept {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  const auto create = Next<Create>("pthread_create");
  if (create == nullptr) return EAGAIN;
  SlowDown();
  return create(thread, attributes, start, argument);
}

locale_t newlocale(int mask, const char* name, locale_t base) noexcept {
  using Make = locale_t (*)(int, const char*, locale_t);
  const auto make = Next<Make>("newlocale");
  if (make == nullptr) return locale_t(0);
  SlowDown();
  return make(mask, name, base);
}

}  // extern "C"

namespace {

std::wstring Wide(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

int Open(const std::string& path) {
  const int32_t handle = FileOpenForReading(Wide(path).c_str());
  return handle >= 1024 ? FileClose(handle) : handle;
}

// Opens the file and reads its first frame.
int ReadFirstFrame(const std::string& path) {
  const int32_t handle = FileOpenForReading(Wide(path).c_str());
  if (handle < 1024) return handle;
  SKvAttributesDesc a{};
  SKvPictureDesc picture{};
  SKvFrameInfoDesc info{};
  int rc = FileGetAttributesDesc(handle, &a);
  if (rc == 0 && FileAllocPicture(&picture, a.uiWidth, a.uiHeight, a.uiBpcInMemory, a.uiComp) == 0)
    rc = -3;
  if (rc == 0) rc = FileGetImage(handle, 0, &picture, &info);
  FileFreePicture(&picture);
  const int closed = FileClose(handle);
  return rc != 0 ? rc : closed;
}

// Writes a new file of one 16-bit frame.
int WriteOneFrame(const std::string& path) {
  constexpr uint32_t kSide = 64;
  SKvAttributesDesc a{};
  a.uiWidth = a.uiHeight = kSide;
  a.uiComp = 1;
  a.uiBpcInMemory = a.uiBpcSignificant = 16;
  const int32_t handle = FileCreateForWriting(Wide(path).c_str(), &a, nullptr, nullptr);
  if (handle < 1024) return handle;
  SKvPictureDesc picture{};
  int rc = FileAllocPicture(&picture, kSide, kSide, 16, 1) != 0 ? 0 : -3;
  if (rc == 0) {
    std::memset(picture.pImageData, 0x21, picture.uiSize);
    rc = FileWriteImage(handle, &picture, nullptr);
  }
  FileFreePicture(&picture);
  const int closed = FileClose(handle);
  return rc != 0 ? rc : closed;
}

struct Kind {
  const char* name;
  int (*call)(const std::string& folder, const std::string& own);
};

// Each writer writes a file of its own, own + the extension.
constexpr Kind kKinds[] = {
    {"open",
     [](const std::string& folder, const std::string&) { return Open(folder + "/small.nd2"); }},
    {"zlib-read", [](const std::string& folder,
                     const std::string&) { return ReadFirstFrame(folder + "/zlib.nd2"); }},
    {"tiled-jp2-read", [](const std::string& folder,
                          const std::string&) { return ReadFirstFrame(folder + "/tiled.jp2"); }},
    {"jp2-write",
     [](const std::string&, const std::string& own) { return WriteOneFrame(own + ".jp2"); }},
    {"nd2-write",
     [](const std::string&, const std::string& own) { return WriteOneFrame(own + ".nd2"); }},
};

const Kind* KindNamed(const std::string& name) {
  for (const Kind& kind : kKinds)
    if (name == kind.name) return &kind;
  return nullptr;
}

int Call(const Kind& kind, const std::string& folder, const std::string& who) {
  return kind.call(folder, folder + "/" + who + "-" + std::to_string(getpid()));
}

}  // namespace

int main(int argc, char** argv) {
  const Kind* kind = argc == 4 ? KindNamed(argv[1]) : nullptr;
  if (kind == nullptr) return 3;
  const std::string folder = argv[2];
  const long delay = std::strtol(argv[3], nullptr, 10);

  std::atomic<bool> calling{false};
  int first = -1;
  std::thread thread([&] {
    calling = true;
    first = Call(*kind, folder, "thread");
  });
  while (!calling) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  const pid_t child = fork();
  if (child == 0) _exit(Call(*kind, folder, "child") == 0 ? 0 : 1);
  const int status = child > 0 ? kvtest::WaitForChild(child, std::chrono::seconds(30)) : -1;
  thread.join();
  if (status < 0) return 2;
  return status == 0 && first == 0 ? 0 : 1;
}
