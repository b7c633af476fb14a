// The document's display image of a sequence index (plane read, display
// LUT, conversion to RGBA) against the bare library doing the same work:
// the reader's plane read and KV_ConvertToRGB8 through the same LUT into
// buffers made once. The file: 2048 x 2048 pixels, four 16-bit channels
// (12 bits used), zlib-compressed, written by the library's writer.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/document/hlv_document.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "imaging/pixel_dispatch.h"
#include "metadata/image_attributes.h"
#include "metadata/library_startup.h"
#include "metadata/picture_metadata.h"
#include "nd2/class_factory.h"
#include "nd2/image_file.h"
#include "nd2/image_file_open.h"
#include "nd2/image_format_manager.h"
#include "nd2/image_format_nd2.h"
#include "playback_sample.h"

namespace {

using kvbench::kChannels;
using kvbench::kSide;

// The first plane of the playback benchmarks' file.
std::vector<uint8_t> Plane() {
  std::vector<uint8_t> bytes(kvbench::kPlaneBytes);
  kvbench::DrawPlane(0, bytes);
  return bytes;
}

const std::string& SampleFile() {
  static const std::string path = [] {
    InitLibraryAndRecordTemplates();
    const std::string file = "/tmp/kv_document_image_bench.nd2";
    std::remove(file.c_str());
    if (!kvbench::WriteFile(file, false, 1)) std::abort();
    return file;
  }();
  return path;
}

HLVDocument& Document() {
  static HLVDocument* document = [] {
    auto* doc = new HLVDocument();
    if (!doc->readFromURL(SampleFile(), kND2DocumentType, nullptr)) std::abort();
    return doc;
  }();
  return *document;
}

void BM_DocumentImageAtSequenceIndex(benchmark::State& state) {
  HLVDocument& doc = Document();
  for (auto _ : state) {
    RgbaImage image = doc.imageAtSequenceIndex(0, false);
    benchmark::DoNotOptimize(image.pixels.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * kChannels * 2);
}
BENCHMARK(BM_DocumentImageAtSequenceIndex)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the reader and the conversion alone, into buffers made once.
void BM_LibraryReadAndConvertToRGB8(benchmark::State& state) {
  HLVDocument& doc = Document();
  const SKvLut* lut = doc.luts()->viewLutData();
  auto* manager = static_cast<IKvImageFormatManager*>(
      KV_CreateInstance("CKvImageFormatManagerImpl", "IKvImageFormatManager", "no file", -1));
  IKvInputImageFile* reader = nullptr;
  CKvStringW path(L"/tmp/kv_document_image_bench.nd2");
  if (KV_OpenInputImageFile(manager, path.GetString(), &reader) != KV_OK) std::abort();
  std::vector<uint8_t> plane(uint64_t{kSide} * kSide * kChannels * 2);
  std::vector<uint8_t> bgr(uint64_t{kSide} * kSide * 3);
  for (auto _ : state) {
    reader->GetImage(0, plane.data());
    KV_ConvertToRGB8(bgr.data(), kSide * 3, plane.data(), kChannels, 12, kSide * kChannels * 2,
                     kSide, kSide * kSide, lut);
    benchmark::DoNotOptimize(bgr.data());
  }
  reader->Release();
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * kChannels * 2);
}
BENCHMARK(BM_LibraryReadAndConvertToRGB8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The conversion step alone: the document's RGBA conversion against the
// library's three-byte conversion of a plane in memory.
void BM_ConvertBufferToRGBA8Bit(benchmark::State& state) {
  HLVDocument& doc = Document();
  const SKvLut* lut = doc.luts()->viewLutData();
  const std::vector<uint8_t> plane = Plane();
  std::vector<uint8_t> rgba(uint64_t{kSide} * kSide * 4);
  for (auto _ : state) {
    kvbench::ConvertPlaneToRgba(plane, rgba, lut);
    benchmark::DoNotOptimize(rgba.data());
  }
}
BENCHMARK(BM_ConvertBufferToRGBA8Bit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertToRGB8(benchmark::State& state) {
  HLVDocument& doc = Document();
  const SKvLut* lut = doc.luts()->viewLutData();
  const std::vector<uint8_t> plane = Plane();
  std::vector<uint8_t> bgr(uint64_t{kSide} * kSide * 3);
  for (auto _ : state) {
    KV_ConvertToRGB8(bgr.data(), kSide * 3, plane.data(), kChannels, 12, kSide * kChannels * 2,
                     kSide, kSide * kSide, lut);
    benchmark::DoNotOptimize(bgr.data());
  }
}
BENCHMARK(BM_ConvertToRGB8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
