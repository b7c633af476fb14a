// A client of the file SDK that calls it once more after main has returned:
// it copies an ND2 file (every frame, the attributes, loops, texts and
// metadata) into a new ND2 file in main, and then again from its global
// object's destructor or from an atexit handler, both made at its own
// start-up, before any object of the library. Built twice: linked to the
// static library (its own start-up first, as the link orders it), and
// without it, loading the shared library in main (KV_SDK_LIBRARY).
//   kvtests_late_call_{shared,static} destructor|atexit SOURCE FOLDER
// The copies are FOLDER/in-main.nd2 and FOLDER/at-exit.nd2. Exit status: 0
// when both copies answered 0; 1 when the library or an entry of it cannot
// be had; 2 when the copy in main failed; 3 when the copy at exit failed; 4
// for arguments it does not know.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "kv_file_sdk.h"

namespace {

// The entries the copy calls.
#define KV_LATE_CALL_ENTRIES(X) \
  X(FileOpenForReading)         \
  X(FileCreateForWriting)       \
  X(FileClose)                  \
  X(FileGetAttributesDesc)      \
  X(FileGetExperimentDesc)      \
  X(FileGetTextInfoDesc)        \
  X(FileGetMetadataDesc)        \
  X(FileSetMetadataDesc)        \
  X(FileGetImage)               \
  X(FileWriteImage)             \
  X(FileAllocPicture)           \
  X(FileFreePicture)

struct Sdk {
#define KV_FIELD(name) decltype(&::name) name = nullptr;
  KV_LATE_CALL_ENTRIES(KV_FIELD)
#undef KV_FIELD
};

// The entries linked in, or those the shared library loaded in main has.
bool FindEntries(Sdk& sdk) {
#ifdef KV_SDK_LIBRARY
  void* library = dlopen(KV_SDK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
#define KV_FIND(name) sdk.name = reinterpret_cast<decltype(sdk.name)>(dlsym(library, #name));
#else
#define KV_FIND(name) sdk.name = &::name;
#endif
  KV_LATE_CALL_ENTRIES(KV_FIND)
#undef KV_FIND
  bool found = true;
#define KV_FOUND(name) found = found && sdk.name != nullptr;
  KV_LATE_CALL_ENTRIES(KV_FOUND)
#undef KV_FOUND
  return found;
}

std::wstring Wide(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

struct Descriptions {
  SKvAttributesDesc attributes{};
  SKvExperimentDesc experiment{};
  SKvTextInfoDesc text{};
  SKvMetadataDesc metadata{};
};

// Every frame of the open file in into the new file out; 0 or the first
// failure.
int CopyFrames(const Sdk& sdk, int32_t in, int32_t out, const SKvAttributesDesc& a) {
  SKvPictureDesc picture{};
  if (sdk.FileAllocPicture(&picture, a.uiWidth, a.uiHeight, a.uiBpcInMemory, a.uiComp) == 0)
    return -3;
  int rc = 0;
  for (uint32_t seq = 0; rc == 0 && seq < a.uiSequenceCount; ++seq) {
    SKvFrameInfoDesc info{};
    rc = sdk.FileGetImage(in, seq, &picture, &info);
    if (rc == 0) rc = sdk.FileWriteImage(out, &picture, nullptr);
  }
  sdk.FileFreePicture(&picture);
  return rc;
}

int Copy(const Sdk& sdk, const std::string& source, const std::string& target) {
  const int32_t in = sdk.FileOpenForReading(Wide(source).c_str());
  if (in < 1024) return in;
  // The records are large: on the heap, not on the stack of an exit handler.
  const auto d = std::make_unique<Descriptions>();
  int rc = sdk.FileGetAttributesDesc(in, &d->attributes);
  if (rc == 0) rc = sdk.FileGetExperimentDesc(in, &d->experiment);
  if (rc == 0) rc = sdk.FileGetTextInfoDesc(in, &d->text);
  if (rc == 0) rc = sdk.FileGetMetadataDesc(in, &d->metadata);
  int32_t out = -1;
  if (rc == 0) {
    out = sdk.FileCreateForWriting(Wide(target).c_str(), &d->attributes, &d->experiment, &d->text);
    if (out < 1024) rc = out;
  }
  if (rc == 0) rc = sdk.FileSetMetadataDesc(out, &d->metadata);
  if (rc == 0) rc = CopyFrames(sdk, in, out, d->attributes);
  const int closedOut = out >= 1024 ? sdk.FileClose(out) : 0;
  const int closedIn = sdk.FileClose(in);
  return rc != 0 ? rc : closedOut != 0 ? closedOut : closedIn;
}

// What main leaves to the exit: the copy, where, and from which handler.
struct LateCopy {
  Sdk sdk;
  std::string source, target;
  bool fromDestructor = false;
  bool armed = false;

  void Run(bool inDestructor) const {
    if (!armed || inDestructor != fromDestructor) return;
    if (Copy(sdk, source, target) != 0) _exit(3);
  }

  ~LateCopy() { Run(true); }
} g_late;

// Registered at this program's start-up, before the library makes anything:
// the C library runs it after the exit-time work of everything made later.
[[maybe_unused]] const int kHandlerRegistered = std::atexit([] { g_late.Run(false); });

}  // namespace

int main(int argc, char** argv) {
  const std::string when = argc == 4 ? argv[1] : "";
  if (when != "destructor" && when != "atexit") return 4;
  if (!FindEntries(g_late.sdk)) return 1;
  const std::string folder = argv[3];
  g_late.source = argv[2];
  if (Copy(g_late.sdk, g_late.source, folder + "/in-main.nd2") != 0) return 2;
  g_late.target = folder + "/at-exit.nd2";
  g_late.fromDestructor = when == "destructor";
  g_late.armed = true;
  return 0;
}
