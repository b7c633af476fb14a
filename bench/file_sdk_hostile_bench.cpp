// Files built to cost time or memory, read through the file SDK, each beside
// the work the earlier code did for them (the baseline, run in the same
// binary):
// - frame times of a file without stored times whose picture-metadata record
//   holds 20,000 or 200,000 plane levels: FileGetImage per frame against a
//   copy of the whole record per frame (what reading one time used to cost)
//   and against FileGetImage on a file with stored times;
// - a walk over 2,000 and 20,000 events with FileGetEventDesc (open, walk,
//   close) against parsing the events chunk and scanning it on every call;
// - opening a file whose binary-layer list holds 2.5 million elements (10 MB)
//   against building the whole list tree and one item per element;
// - opening a file whose map places 100 to 100,000 listed custom-data items
//   inside one 8 MiB chunk of zeros (no header where any points), or every
//   other one at the header of that chunk (which then reaches over the
//   places of all the others), against one plain read pass over the whole
//   file, and against opening a file of as many whole items (each read once
//   when the SDK opens a file).
// Files are written once into the temporary folder and read from the page
// cache.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/lite_variant_reader.h"
#include "base/variant.h"
#include "metadata/event_record.h"
#include "metadata/image_attributes.h"
#include "metadata/library_startup.h"
#include "metadata/picture_metadata.h"
#include "nd2/binary_metadata.h"
#include "nd2/chunk_format.h"
#include "nd2/chunk_map.h"
#include "nd2/class_factory.h"
#include "nd2/file_chunker.h"
#include "nd2/image_file.h"
#include "nd2/image_file_open.h"
#include "nd2/image_format_manager.h"
#include "nd2/image_format_nd2.h"
#include "nd2/little_endian.h"
#include "nd2/nd2_output_file_v02.h"
#include "nd2/nd2_output_file_v03.h"
#include "sdk/custom_data_names.h"
#include "sdk/kv_file_sdk.h"

namespace {

constexpr uint32_t kSide = 64;
constexpr uint32_t kFrames = 32;

std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/kvbench_" + std::to_string(getpid()) + "_" +
         name;
}

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The process's format manager with the built-in formats.
IKvImageFormatManager* Manager() {
  InitLibraryAndRecordTemplates();
  auto* manager = static_cast<IKvImageFormatManager*>(
      KV_CreateInstance("CKvImageFormatManagerImpl", "IKvImageFormatManager", __FILE__, __LINE__));
  if (manager->GetFormatCount() == 0) manager->RegisterBuiltInFormats(true);
  return manager;
}

// Removes the files of the run when the process ends.
struct TempFiles {
  std::vector<std::string> paths;
  ~TempFiles() {
    for (const std::string& path : paths) std::remove(path.c_str());
  }
};
TempFiles g_files;

SKvImageAttributes Attributes() {
  SKvImageAttributes a{};
  a.uiWidth = a.uiHeight = kSide;
  a.uiComp = 1;
  a.uiBpcInMemory = 16;
  a.uiBpcSignificant = 12;
  a.ePixelType = 1;
  a.uiWidthBytes = kSide * 2;
  a.eCompression = 2;
  a.dCompressionParam = 1.0;
  return a;
}

// A new file of that version through the library's writer.
IKvOutputImageFile* NewWriter(const std::string& path, int version) {
  static CKvImageFormatND2 format;
  CKvFileChunker container;
  CKvStringA text(version == 2 ? "Ver2.0" : "Ver3.0");
  const CKvStringW wide(Wide(path).c_str());
  if (container.OpenFile(wide.GetString(), false, false, &text) != 0) return nullptr;
  CKvND2OutputFile_V02* writer = version == 2
                                     ? new CKvND2OutputFile_V02(&format, wide, false, container)
                                     : new CKvND2OutputFile_V03(&format, wide, false, container);
  writer->AddRef();
  return writer;
}

// A file written once per key: one plane, and what add gives the writer
// before it. The path is the key's cached one.
template <class Add>
const std::string& OnePlaneFile(std::map<uint32_t, std::string>& cache, uint32_t key,
                                const std::string& name, int version, Add add) {
  std::string& path = cache[key];
  if (!path.empty()) return path;
  InitLibraryAndRecordTemplates();
  path = TempPath(name + "_" + std::to_string(key) + ".nd2");
  g_files.paths.push_back(path);
  IKvOutputImageFile* writer = NewWriter(path, version);
  const SKvImageAttributes a = Attributes();
  writer->SetImageAttributes(&a);
  add(writer);
  const std::vector<uint8_t> plane(uint64_t{a.uiWidthBytes} * a.uiHeight, 7);
  writer->FlushData(0, plane.data());
  writer->Finalize();
  writer->Release();
  return path;
}

// kFrames planes; the record of sequence 0 with `planes` plane levels. With
// storedTimes every frame's time is stored with it; without, the record
// comes after the planes and no time is stored.
const std::string& PlanesFile(uint32_t planes, bool storedTimes) {
  static std::map<std::pair<uint32_t, bool>, std::string> files;
  std::string& path = files[{planes, storedTimes}];
  if (!path.empty()) return path;
  InitLibraryAndRecordTemplates();
  path = TempPath("planes_" + std::to_string(planes) + (storedTimes ? "_times.nd2" : ".nd2"));
  g_files.paths.push_back(path);
  IKvOutputImageFile* writer = NewWriter(path, 3);
  const SKvImageAttributes a = Attributes();
  writer->SetImageAttributes(&a);
  const std::vector<uint8_t> plane(uint64_t{a.uiWidthBytes} * a.uiHeight, 7);
  SKvPictureMetadata md;
  md.dTimeMSec = 5.0;
  md.sPicturePlanes.Create(planes, 1);
  md.sPicturePlanes.uiCompCount = 1;
  for (uint32_t seq = 0; seq < kFrames; ++seq) {
    if (storedTimes) {
      md.dTimeMSec = 5.0 + seq;
      writer->SetPictureMetadata(seq, &md, 0);
    }
    writer->FlushData(seq, plane.data());
  }
  if (!storedTimes) writer->SetPictureMetadata(0, &md, 0);
  writer->Finalize();
  writer->Release();
  return path;
}

// FileGetImage of every frame in turn, with its time.
void ReadFramesWithTimes(benchmark::State& state, const std::string& path) {
  const int32_t handle = FileOpenForReading(Wide(path).c_str());
  SKvPictureDesc picture{};
  FileAllocPicture(&picture, kSide, kSide, 16, 1);
  SKvFrameInfoDesc info{};
  uint32_t seq = 0;
  for (auto _ : state) {
    if (FileGetImage(handle, seq, &picture, &info) != 0) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(info.dTimeMSec);
    seq = (seq + 1) % kFrames;
  }
  FileFreePicture(&picture);
  FileClose(handle);
}

void BM_FrameTimeWithoutStoredTimes(benchmark::State& state) {
  const uint32_t planes = static_cast<uint32_t>(state.range(0));
  ReadFramesWithTimes(state, PlanesFile(planes, false));
  state.counters["planes"] = planes;
}
BENCHMARK(BM_FrameTimeWithoutStoredTimes)->Arg(20000)->Arg(200000)->Unit(benchmark::kMicrosecond);

void BM_FrameTimeStoredTimes(benchmark::State& state) {
  ReadFramesWithTimes(state, PlanesFile(2, true));
}
BENCHMARK(BM_FrameTimeStoredTimes)->Unit(benchmark::kMicrosecond);

// Baseline: the whole record decoded without a bound, then copied for every
// frame to read its time, as every frame read did before.
void BM_FrameTimeCopyingTheRecord(benchmark::State& state) {
  const uint32_t planes = static_cast<uint32_t>(state.range(0));
  const std::string& path = PlanesFile(planes, false);
  CKvFileChunker chunker;
  chunker.OpenFile(Wide(path).c_str(), true, false, nullptr);
  CKvLiteVariantR reader;
  chunker.GetChunk(&reader, "ImageMetadataSeqLV|0!");
  chunker.Finalize();
  reader.Rewind();
  SKvPictureMetadata record;
  KV_PictureMetadataFromLiteVariant(&record, &reader);
  if (record.sPicturePlanes.uiCount != planes) state.SkipWithError("record not decoded");
  for (auto _ : state) {
    SKvPictureMetadata copy;
    copy = record;
    benchmark::DoNotOptimize(copy.dTimeMSec);
  }
  state.counters["planes"] = planes;
}
BENCHMARK(BM_FrameTimeCopyingTheRecord)->Arg(20000)->Arg(200000)->Unit(benchmark::kMicrosecond);

const std::string& EventsFile(uint32_t count) {
  static std::map<uint32_t, std::string> files;
  return OnePlaneFile(files, count, "events", 2, [count](IKvOutputImageFile* writer) {
    SKvExperimentRecord events;
    for (uint32_t i = 0; i < count; ++i) {
      SKvExperimentEvent event;
      event.Init(2, L"event", nullptr, 0, 0.5 * i);
      events.AddEvent(event);
    }
    writer->SetEvents(&events);
  });
}

void BM_EventWalk(benchmark::State& state) {
  const uint32_t count = static_cast<uint32_t>(state.range(0));
  const std::string& path = EventsFile(count);
  SKvEventDesc* event = new SKvEventDesc;
  for (auto _ : state) {
    const int32_t handle = FileOpenForReading(Wide(path).c_str());
    int32_t id = 0;
    uint32_t walked = 0;
    while (FileGetEventDesc(handle, &id, event) == 0) ++walked;
    FileClose(handle);
    if (walked != count) state.SkipWithError("walk incomplete");
  }
  delete event;
  state.counters["events"] = count;
}
BENCHMARK(BM_EventWalk)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Baseline: the events chunk parsed and scanned for the next identifier on
// every call of the walk, as each call did before.
void BM_EventWalkParsingEveryCall(benchmark::State& state) {
  const uint32_t count = static_cast<uint32_t>(state.range(0));
  const std::string& path = EventsFile(count);
  IKvInputImageFile* reader = nullptr;
  KV_OpenInputImageFile(Manager(), Wide(path).c_str(), &reader);
  for (auto _ : state) {
    uint32_t id = 0;
    uint32_t walked = 0;
    for (;;) {
      SKvExperimentRecord events;
      reader->GetEvents(&events);
      const SKvExperimentEvent* found = nullptr;
      for (uint32_t i = 0; i < events.uiCount; ++i)
        if (events.pEvents[i].uiID >= id && (found == nullptr || events.pEvents[i].uiID < found->uiID))
          found = &events.pEvents[i];
      if (found == nullptr) break;
      id = found->uiID + 1;
      ++walked;
    }
    if (walked != count) state.SkipWithError("walk incomplete");
  }
  reader->Release();
  state.counters["events"] = count;
}
BENCHMARK(BM_EventWalkParsingEveryCall)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A file whose binary-layer list holds `elements` empty elements.
const std::string& LayerListFile(uint32_t elements) {
  static std::map<uint32_t, std::string> files;
  const bool fresh = files.count(elements) == 0;
  const std::string& path = OnePlaneFile(files, elements, "layers", 3, [](IKvOutputImageFile*) {});
  if (!fresh) return path;
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><variant version=\"1.0\">"
      "<BinaryMetadata_v1 runtype=\"CKvListVariant\">";
  xml.reserve(xml.size() + uint64_t{elements} * 4 + 64);
  for (uint32_t i = 0; i < elements; ++i) xml += "<i/>";
  xml += "</BinaryMetadata_v1></variant>";
  CKvFileChunker chunker;
  CKvStringA version;
  chunker.OpenFile(Wide(path).c_str(), false, true, &version);
  chunker.WriteChunk(reinterpret_cast<const uint8_t*>(xml.data()), uint32_t(xml.size()),
                     "CustomDataVar|BinaryMetadata_v1!");
  chunker.Finalize();
  return path;
}

void BM_OpenWithLayerList(benchmark::State& state) {
  const uint32_t elements = static_cast<uint32_t>(state.range(0));
  const std::string& path = LayerListFile(elements);
  SKvBinaryLayersDesc* layers = new SKvBinaryLayersDesc;
  for (auto _ : state) {
    const int32_t handle = FileOpenForReading(Wide(path).c_str());
    FileGetBinaryLayersDesc(handle, layers);
    FileClose(handle);
    benchmark::DoNotOptimize(layers->uiCount);
  }
  state.counters["layers"] = layers->uiCount;
  delete layers;
}
BENCHMARK(BM_OpenWithLayerList)->Arg(0)->Arg(2500000)->Unit(benchmark::kMillisecond);

// Baseline: the whole list tree and one item per element, as every opening
// built them before.
void BM_WholeLayerList(benchmark::State& state) {
  const uint32_t elements = static_cast<uint32_t>(state.range(0));
  const std::string& path = LayerListFile(elements);
  IKvInputImageFile* reader = nullptr;
  KV_OpenInputImageFile(Manager(), Wide(path).c_str(), &reader);
  CKvBinaryMetadata list;
  for (auto _ : state) {
    CKvVariant tree;
    tree.EnableTypeChange(true);
    reader->GetCustomDataVar(L"BinaryMetadata_v1", &tree);
    std::vector<CKvBinaryMetadata::SKvBinaryItem> items(static_cast<size_t>(tree.GetItemCount()));
    for (int i = 0; i < tree.GetItemCount(); ++i) list.ReadItem(items[i], tree.GetItemAt(i));
    benchmark::DoNotOptimize(items.data());
    state.counters["layers"] = double(items.size());
  }
  reader->Release();
}
BENCHMARK(BM_WholeLayerList)->Arg(2500000)->Iterations(1)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> ReadWhole(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  std::fseek(f, 0, SEEK_END);
  bytes.resize(size_t(std::ftell(f)));
  std::fseek(f, 0, SEEK_SET);
  if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
  std::fclose(f);
  return bytes;
}

// One plane and the SDK's name list of `items` items, each written with 16
// bytes when whole; otherwise an 8 MiB chunk of zeros. Cached under key.
const std::string& ItemsFile(std::map<uint32_t, std::string>& files, uint32_t key, uint32_t items,
                             bool whole) {
  const bool fresh = files.count(key) == 0;
  const std::string& path =
      OnePlaneFile(files, key, whole ? "items" : "zeros", 3, [](IKvOutputImageFile*) {});
  if (!fresh) return path;
  std::vector<CKvStringW> names;
  for (uint32_t i = 0; i < items; ++i) names.emplace_back(Wide("Item" + std::to_string(i)).c_str());
  const std::vector<uint8_t> list = kv::detail::EncodeCustomDataNames(names);
  const std::vector<uint8_t> zeros(whole ? 16 : uint64_t{8} << 20, 0);
  CKvFileChunker chunker;
  CKvStringA version;
  chunker.OpenFile(Wide(path).c_str(), false, true, &version);
  for (uint32_t i = 0; whole && i < items; ++i)
    chunker.WriteChunk(zeros.data(), 16, ("CustomData|Item" + std::to_string(i) + "!").c_str());
  if (!whole) chunker.WriteChunk(zeros.data(), uint32_t(zeros.size()), "CustomData|Zeros!");
  chunker.WriteChunk(list.data(), uint32_t(list.size()), "CustomData|KesApi_CustomData!");
  chunker.Finalize();
  return path;
}

// The file of ItemsFile with the zeros, its map placing the items inside
// them, each at its own place; with atHeader, every other item at the
// header of the zeros' chunk instead (each such item reads that chunk,
// which reaches over the places of all the others).
const std::string& ItemsIntoZerosFile(uint32_t items, bool atHeader) {
  using namespace kv::detail;
  static std::map<uint32_t, std::string> files;
  const uint32_t key = items * 2 + (atHeader ? 1 : 0);
  const bool fresh = files.count(key) == 0;
  const std::string& path = ItemsFile(files, key, items, false);
  if (!fresh) return path;
  constexpr uint64_t kZeros = uint64_t{8} << 20;
  // The map written again with the items' entries added.
  std::vector<uint8_t> file = ReadWhole(path);
  const uint64_t mapAt = LoadLE64(file.data() + file.size() - 8);
  const SKvChunkHeader head = DecodeChunkHeader(file.data() + mapAt);
  const uint64_t dataAt = mapAt + kChunkHeaderSize + head.uiNameLength;
  std::unique_ptr<char[]> data(new char[size_t(head.uiDataLength)]);
  std::memcpy(data.get(), file.data() + dataAt, size_t(head.uiDataLength));
  KvChunkMap map;
  map.load(std::move(data), size_t(head.uiDataLength));
  const uint64_t chunkAt = map.find("CustomData|Zeros!")->uiOffset;
  const uint64_t zerosAt = chunkAt + kChunkBlockSize;
  for (uint32_t i = 0; i < items; ++i) {
    const uint64_t inside = zerosAt + (kZeros - kChunkBlockSize) / items * i;
    map.set("CustomData|Item" + std::to_string(i) + "!",
            SKvChunkMapEntry{atHeader && i % 2 == 0 ? chunkAt : inside, 0});
  }
  const std::vector<uint8_t> entries = BuildChunkMap(map, mapAt);
  file.resize(mapAt + kChunkHeaderSize + kMapChunkName.size());
  EncodeChunkHeader({kChunkMagic, uint32_t(kMapChunkName.size()), entries.size()},
                    file.data() + mapAt);
  std::memcpy(file.data() + mapAt + kChunkHeaderSize, kMapChunkName.data(), kMapChunkName.size());
  file.insert(file.end(), entries.begin(), entries.end());
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  return path;
}

void OpenWithItems(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    const int32_t handle = FileOpenForReading(Wide(path).c_str());
    if (handle < 1024) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(FileGetCustomData(handle, L"Item1", nullptr));
    FileClose(handle);
  }
  state.counters["items"] = double(state.range(0));
}

void BM_OpenWithItemsIntoZeros(benchmark::State& state) {
  OpenWithItems(state, ItemsIntoZerosFile(static_cast<uint32_t>(state.range(0)), false));
}
BENCHMARK(BM_OpenWithItemsIntoZeros)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void BM_OpenWithItemsAtAndIntoZeros(benchmark::State& state) {
  OpenWithItems(state, ItemsIntoZerosFile(static_cast<uint32_t>(state.range(0)), true));
}
BENCHMARK(BM_OpenWithItemsAtAndIntoZeros)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// Peer: as many items, each whole in a chunk of its own.
void BM_OpenWithWholeItems(benchmark::State& state) {
  static std::map<uint32_t, std::string> files;
  const auto items = static_cast<uint32_t>(state.range(0));
  OpenWithItems(state, ItemsFile(files, items, items, true));
}
BENCHMARK(BM_OpenWithWholeItems)->Arg(5000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Baseline: one plain read pass over the same file, in 1 MiB reads.
void BM_ReadItemsIntoZerosFileOnce(benchmark::State& state) {
  const std::string& path = ItemsIntoZerosFile(static_cast<uint32_t>(state.range(0)), true);
  std::vector<uint8_t> buffer(1 << 20);
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_RDONLY);
    uint64_t total = 0;
    for (ssize_t got; (got = read(fd, buffer.data(), buffer.size())) > 0;) total += uint64_t(got);
    close(fd);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReadItemsIntoZerosFileOnce)->Arg(5000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
