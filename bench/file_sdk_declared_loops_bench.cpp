// A stopped acquisition through the file SDK: a new file whose one time loop
// declares 1,000 to 2^32 - 1 frames, one 16 x 8 frame written, the file
// closed; as an ND2 file and as a JPEG 2000 file (whose close then fails,
// its loop counting other frames than it holds). Beside it, in the same
// binary:
// - the same without loops (the floor);
// - through the ND2 writer alone, the loop of 65,536 or 2^24 items set up
//   with the mask that enables each item (the earlier work: the SDK gave
//   every loop one) and without it (what the SDK now gives loops past
//   65,536 items).
// Files go to the temporary folder and are removed after each round.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/kv_string.h"
#include "metadata/experiment.h"
#include "metadata/image_attributes.h"
#include "metadata/library_startup.h"
#include "nd2/image_file.h"
#include "nd2/image_format_nd2.h"
#include "sdk/kv_file_sdk.h"

namespace {

constexpr uint32_t kWidth = 16;
constexpr uint32_t kHeight = 8;
constexpr uint32_t kRowBytes = kWidth * 2;

std::string TempPath(const char* extension) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/kvbench_loops_" + std::to_string(getpid()) +
         extension;
}

std::wstring Wide(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

std::vector<uint8_t> Frame() {
  std::vector<uint8_t> frame(kRowBytes * kHeight);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 7 + 1);
  return frame;
}

// Create, one frame, close; an item count of 0 declares no loop.
void OneFrame(benchmark::State& state, const char* extension) {
  InitLibraryAndRecordTemplates();
  const std::string path = TempPath(extension);
  const std::wstring wide = Wide(path);
  SKvAttributesDesc a{};
  a.uiWidth = kWidth;
  a.uiHeight = kHeight;
  a.uiComp = 1;
  a.uiBpcInMemory = a.uiBpcSignificant = 16;
  SKvExperimentDesc loops{};
  loops.uiLoopCount = state.range(0) != 0 ? 1 : 0;
  loops.sLoop[0] = SKvLoopDesc{KV_SDK_LOOP_TIME, uint32_t(state.range(0)), 100.0};
  std::vector<uint8_t> frame = Frame();
  SKvPictureDesc picture{kWidth, kHeight, 16, 1, kRowBytes, frame.size(), frame.data()};
  for (auto _ : state) {
    const int32_t handle =
        FileCreateForWriting(wide.c_str(), &a, loops.uiLoopCount != 0 ? &loops : nullptr, nullptr);
    if (handle < 1024) {
      state.SkipWithError("not created");
      break;
    }
    FileWriteImage(handle, &picture, nullptr);
    benchmark::DoNotOptimize(FileClose(handle));
    std::remove(path.c_str());
  }
}

// No loop, and loops of 1,000 to 2^32 - 1 frames.
void LoopCounts(benchmark::internal::Benchmark* bench) {
  for (int64_t items :
       {int64_t{0}, int64_t{1000}, int64_t{65536}, int64_t{1} << 30, int64_t{UINT32_MAX}})
    bench->Arg(items);
  bench->Unit(benchmark::kMillisecond);
}

void BM_OneFrameNd2(benchmark::State& state) {
  OneFrame(state, ".nd2");
}
BENCHMARK(BM_OneFrameNd2)->Apply(LoopCounts);

void BM_OneFrameJp2(benchmark::State& state) {
  OneFrame(state, ".jp2");
}
BENCHMARK(BM_OneFrameJp2)->Apply(LoopCounts);

// The loop with (argument 1) or without the mask of all its items, through
// the ND2 writer.
void BM_OneFrameLoopThroughWriter(benchmark::State& state) {
  InitLibraryAndRecordTemplates();
  static CKvImageFormatND2 format;
  const std::string path = TempPath(".nd2");
  const CKvStringW wide(Wide(path).c_str());
  SKvImageAttributes a{};
  a.uiWidth = kWidth;
  a.uiHeight = kHeight;
  a.uiComp = 1;
  a.uiBpcInMemory = a.uiBpcSignificant = 16;
  a.uiWidthBytes = kRowBytes;
  a.eCompression = 2;
  const std::vector<uint8_t> frame = Frame();
  for (auto _ : state) {
    SKvExperiment* loop = nullptr;
    KV_ExpCreate(&loop);
    KV_ExpSetupLevel(loop, KV_EXP_TIME, state.range(1) != 0, uint32_t(state.range(0)), 0, 0, 1);
    IKvOutputImageFile* writer = nullptr;
    if (format.CreateOutputFile(wide, &writer) != 0 || writer == nullptr) {
      KV_ExpDelete(loop);
      state.SkipWithError("not created");
      break;
    }
    writer->SetImageAttributes(&a);
    writer->SetExperiment(loop);
    writer->FlushData(0, frame.data());
    benchmark::DoNotOptimize(writer->Finalize());
    writer->Release();
    KV_ExpDelete(loop);
    std::remove(path.c_str());
  }
}
BENCHMARK(BM_OneFrameLoopThroughWriter)
    ->ArgsProduct({{65536, 1 << 24}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
