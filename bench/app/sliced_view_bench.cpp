// The sliced view's images of 512 x 512 x 100 stacks of 16-bit planes (two
// time points of a Z stack), written by the library's writer
// (zlib-compressed, or raw with argument 2), each beside its baseline in
// this binary:
// - one drag step in Slices mode (the selection moves by two columns and a
//   row, the loop's planes are kept) against converting three images of
//   the displayed sizes to RGBA through the same LUT, with nothing read;
// - a full Max projection after the time point changed (every plane of the
//   stack read) against reading the same planes and one plain pass over
//   them;
// - for comparison, a drag step that reads every plane again, and a Max
//   projection in a view just opened.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/document/hlv_document.h"
#include "base/kv_string.h"
#include "metadata/experiment.h"
#include "metadata/image_attributes.h"
#include "metadata/library_startup.h"
#include "metadata/picture_metadata.h"
#include "nd2/image_file.h"
#include "nd2/image_format_nd2.h"
#include "views/sliced_images.h"

namespace {

constexpr uint32_t kSide = 512;
constexpr uint32_t kPlanes = 100;
constexpr uint32_t kTimes = 2;

// Soft gradients with some noise, changing along the stack.
std::vector<uint8_t> Plane(uint32_t z) {
  std::vector<uint8_t> bytes(uint64_t{kSide} * kSide * 2);
  uint32_t noise = 12345 + z;
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) {
      noise = noise * 1103515245u + 12345u;
      const uint32_t v = (300 + (x * 3 + y * 5 + z * 40) % 40000 + (noise >> 26)) & 0xFFFF;
      const uint64_t at = (uint64_t{y} * kSide + x) * 2;
      bytes[at] = static_cast<uint8_t>(v);
      bytes[at + 1] = static_cast<uint8_t>(v >> 8);
    }
  return bytes;
}

std::string WriteStack(int32_t compression) {
  InitLibraryAndRecordTemplates();
  const std::string file = "/tmp/kv_sliced_view_bench_" + std::to_string(compression) + ".nd2";
  std::remove(file.c_str());
  CKvImageFormatND2 format;
  IKvOutputImageFile* writer = nullptr;
  const std::wstring wide(file.begin(), file.end());
  if (format.CreateOutputFile(CKvStringW(wide.c_str()), &writer) != 0 || writer == nullptr)
    std::abort();
  SKvImageAttributes a{};
  a.uiWidth = a.uiHeight = kSide;
  a.uiComp = 1;
  a.uiBpcInMemory = 16;
  a.uiBpcSignificant = 16;
  a.ePixelType = 1;
  a.uiWidthBytes = kSide * 2;
  a.uiSequenceCount = kPlanes * kTimes;
  a.eCompression = compression;
  a.dCompressionParam = 1.0;
  writer->SetImageAttributes(&a);
  SKvExperiment* time = nullptr;
  SKvExperiment* stack = nullptr;
  KV_ExpCreate(&time);
  KV_ExpCreate(&stack);
  KV_ExpSetupLevel(time, KV_EXP_TIME, true, kTimes, 0, 1, 0);
  time->uLoopPars.sTimeLoop.dPeriod = 1000.0;
  KV_ExpSetupLevel(stack, KV_EXP_ZSTACK, true, kPlanes, 0, 0, 0);
  stack->uLoopPars.sZStackLoop.dZStep = 0.5;
  stack->uLoopPars.sZStackLoop.dZHigh = 0.5 * (kPlanes - 1);
  time->ppNextLevelEx[0] = stack;
  stack->uiRepeatCount = 1;
  writer->SetExperiment(time);
  KV_ExpDelete(time);
  SKvPictureMetadata md;
  md.sPicturePlanes.Create(1, 1);
  md.sPicturePlanes.uiCompCount = 1;
  md.sPicturePlanes.sPlane[0].uiColor = 0x00FF00;
  for (uint32_t seq = 0; seq < kPlanes * kTimes; ++seq) {
    writer->SetPictureMetadata(seq, &md, 0);
    writer->FlushData(seq, Plane(seq).data());
  }
  writer->Finalize();
  writer->Release();
  return file;
}

HLVDocument& Document(int32_t compression) {
  static HLVDocument* documents[3] = {};
  HLVDocument*& doc = documents[compression == 2 ? 1 : 0];
  if (doc == nullptr) {
    doc = new HLVDocument();
    if (!doc->readFromURL(WriteStack(compression), kND2DocumentType, nullptr)) std::abort();
  }
  return *doc;
}

// The Z stack (loop 1) at the time point; the selection of drag step i.
SlicedViewState Selection(HLVDocument& doc, int32_t mode, int32_t time, int32_t i) {
  doc.ndControlData().loops[0].loopPos = time;
  SlicedViewState state;
  state.activeLoopIndex = 1;
  state.projectionMode = mode;
  state.x = 100 + (2 * i) % 300;
  state.y = 400 - i % 300;
  state.z = 50;
  return state;
}

void DragSteps(benchmark::State& state, uint64_t cacheLimit) {
  HLVDocument& doc = Document(int32_t(state.range(0)));
  SlicedImageSource source(doc, cacheLimit);
  source.createImages(Selection(doc, kSliceModeSlices, 0, 0));
  int32_t i = 1;
  for (auto _ : state) {
    SlicedImages images = source.createImages(Selection(doc, kSliceModeSlices, 0, i++));
    benchmark::DoNotOptimize(images.xy.pixels.get());
  }
}

void BM_SlicedDragStep(benchmark::State& state) {
  DragSteps(state, kSlicedPlaneCacheLimit);
}
BENCHMARK(BM_SlicedDragStep)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the three displayed images (X x Y, Z x Y, X x Z) converted to
// RGBA through the document's LUT, from samples in memory.
void BM_ConvertThreeImages(benchmark::State& state) {
  HLVDocument& doc = Document(int32_t(state.range(0)));
  const SKvLut* lut = doc.luts()->viewLutData();
  const std::vector<uint8_t> samples = Plane(7);
  const uint32_t sizes[3][2] = {{kSide, kSide}, {kPlanes, kSide}, {kSide, kPlanes}};
  std::vector<uint8_t> rgba(uint64_t{kSide} * kSide * 4);
  for (auto _ : state)
    for (const auto& size : sizes) {
      SimpleLUTs::convertBufferToDisplayPixels(samples.data(), rgba.data(), int32_t(size[0]),
                                               int32_t(size[1]), int32_t(size[0] * 2),
                                               int32_t(size[0] * 4), 1, 16, false, 0, 0, lut);
      benchmark::DoNotOptimize(rgba.data());
    }
}
BENCHMARK(BM_ConvertThreeImages)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SlicedMaxProjection(benchmark::State& state) {
  HLVDocument& doc = Document(int32_t(state.range(0)));
  SlicedImageSource source(doc);
  int32_t time = 0;
  source.createImages(Selection(doc, kSliceModeMax, time, 0));
  for (auto _ : state) {
    time = 1 - time;
    SlicedImages images = source.createImages(Selection(doc, kSliceModeMax, time, 0));
    benchmark::DoNotOptimize(images.xy.pixels.get());
  }
}
BENCHMARK(BM_SlicedMaxProjection)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: every plane of the stack read through the document's bridge
// and one pass over it (a running maximum).
void BM_ReadPlanesAndOnePass(benchmark::State& state) {
  HLVDocument& doc = Document(int32_t(state.range(0)));
  std::vector<uint16_t> plane(uint64_t{kSide} * kSide);
  std::vector<uint16_t> maxima(plane.size());
  int32_t time = 0;
  for (auto _ : state) {
    time = 1 - time;
    std::fill(maxima.begin(), maxima.end(), 0);
    for (int32_t z = 0; z < int32_t(kPlanes); ++z) {
      doc.inputFile()->dataAtSeqenceIndex(time * int32_t(kPlanes) + z, plane.data());
      for (size_t i = 0; i < plane.size(); ++i) maxima[i] = std::max(maxima[i], plane[i]);
    }
    benchmark::DoNotOptimize(maxima.data());
  }
}
BENCHMARK(BM_ReadPlanesAndOnePass)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// For comparison: a drag step with no planes kept reads the whole stack.
void BM_SlicedDragStepRereading(benchmark::State& state) {
  DragSteps(state, 0);
}
BENCHMARK(BM_SlicedDragStepRereading)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SlicedMaxProjectionNewView(benchmark::State& state) {
  HLVDocument& doc = Document(int32_t(state.range(0)));
  for (auto _ : state) {
    SlicedImageSource source(doc);
    SlicedImages images = source.createImages(Selection(doc, kSliceModeMax, 0, 0));
    benchmark::DoNotOptimize(images.xy.pixels.get());
  }
}
BENCHMARK(BM_SlicedMaxProjectionNewView)
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
