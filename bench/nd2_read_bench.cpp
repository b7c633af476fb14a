// Reading ND2 planes and metadata against the bare work they rest on:
// GetImage of a 2048 x 2048 16-bit zlib plane (levels 1 and 6) against zlib's
// uncompress and libdeflate on the same chunk bytes; GetImage of a raw plane
// against memcpy of the plane; GetPictureMetadata over every sequence of
// files of 10,000 and 100,000 frames against copying the metadata record.
// Files are read from the page cache.

#include <cstdio>
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "metadata/image_attributes.h"
#include "metadata/library_startup.h"
#include "metadata/picture_metadata.h"
#include "nd2/class_factory.h"
#include "nd2/file_chunker.h"
#include "nd2/image_file.h"
#include "nd2/image_file_open.h"
#include "nd2/image_format_manager.h"
#include "nd2/image_format_nd2.h"

namespace {

constexpr uint32_t kSide = 2048;
// 2048 × 2048 pixels at two bytes each gives 8,388,608 bytes per plane; the side is widened to 64
// bits before multiplying.
constexpr uint64_t kPlaneBytes = uint64_t{kSide} * kSide * 2;

// Names carry the process id, so concurrent benchmark processes write separate files; TMPDIR is
// used when set, else /tmp.
std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/kvbench_" + std::to_string(getpid()) + "_" +
         name;
}

CKvStringW Wide(const std::string& ascii) {
  // Widens each byte to one wchar_t, which converts faithfully only for ASCII paths.
  const std::wstring wide(ascii.begin(), ascii.end());
  return CKvStringW(wide.c_str());
}

// A 12-bit plane of smooth structure and noise, as microscopes give.
std::vector<uint8_t> Plane() {
  // The fixed seed makes every call return the same plane, which File relies on when it compares a
  // read plane with a fresh Plane().
  std::mt19937 random(1);
  std::vector<uint8_t> plane(kPlaneBytes);
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) {
      // (x / 16) * (y / 16) % 900 gives 16 × 16 blocks of equal base, plus 0 to 47 of noise,
      // masked to 12 bits; e.g. x = y = 160 gives a base of 100, so values run from 300 to 347.
      const uint32_t value = (200 + (x / 16) * (y / 16) % 900 + random() % 48) & 0xFFF;
      // Each pixel is stored little-endian: low byte first, high byte second.
      plane[(uint64_t{y} * kSide + x) * 2] = static_cast<uint8_t>(value);
      plane[(uint64_t{y} * kSide + x) * 2 + 1] = static_cast<uint8_t>(value >> 8);
    }
  return plane;
}

IKvImageFormatManager* Manager() {
  // Initialization is called on every Manager call, before KV_CreateInstance is asked for the
  // manager.
  InitLibraryAndRecordTemplates();
  return static_cast<IKvImageFormatManager*>(
      KV_CreateInstance("CKvImageFormatManagerImpl", "IKvImageFormatManager", __FILE__, __LINE__));
}

// A file of one plane (compression 2: raw, else zlib at that level), or of
// frames sequences with metadata and all their times but a single plane.
std::string WriteFile(int32_t compression, double level, uint32_t frames) {
  char name[64];
  // The name encodes compression, level and frame count, e.g. c0_l6_f1.nd2 for a zlib level-6
  // plane file.
  std::snprintf(name, sizeof name, "c%d_l%d_f%u.nd2", int(compression), int(level), frames);
  const std::string path = TempPath(name);
  // Any leftover file of the same name is removed before the new one is created.
  std::remove(path.c_str());
  CKvImageFormatND2 format;
  IKvOutputImageFile* writer = nullptr;
  // Failure to create the file ends the process, since no benchmark can run without it.
  if (format.CreateOutputFile(Wide(path), &writer) != 0) std::abort();
  // One frame means the 2048 × 2048 plane file; otherwise 16 × 16 frames are written.
  const bool planeFile = frames == 1;
  SKvImageAttributes a{};
  a.uiWidth = planeFile ? kSide : 16;
  a.uiHeight = planeFile ? kSide : 16;
  a.uiComp = 1;
  a.uiBpcInMemory = 16;
  a.uiBpcSignificant = 12;
  a.ePixelType = 1;
  // Two bytes per 16-bit pixel across a row.
  a.uiWidthBytes = a.uiWidth * 2;
  a.uiSequenceCount = frames;
  a.eCompression = compression;
  a.dCompressionParam = level;
  writer->SetImageAttributes(&a);
  SKvPictureMetadata md;
  md.bCalibrated = true;
  md.dCalibration = 0.1625;
  md.sPicturePlanes.SetCompCount(1);
  md.dTimeMSec = 0.0;
  writer->SetPictureMetadata(0, &md, 0);
  if (planeFile) {
    writer->FlushData(0, Plane().data());
  } else {
    std::vector<double> times(frames);
    // Times step by 10 per frame and are written as raw doubles, frames × 8 bytes, e.g. 80,000
    // bytes for 10,000 frames.
    for (uint32_t i = 0; i < frames; ++i) times[i] = 10.0 * i;
    writer->SetCustomData(L"AcqTimesCache", times.data(), times.size() * 8);
    std::vector<uint8_t> small(16 * 16 * 2, 1);
    writer->FlushData(0, small.data());
  }
  writer->Finalize();
  writer->Release();
  return path;
}

// One cached file: its path, the open reader the benchmarks read through, and the stream bytes the
// zlib and libdeflate baselines decompress.
struct OpenFile {
  std::string path;
  IKvInputImageFile* reader = nullptr;
  std::vector<uint8_t> stream;  // the plane chunk's zlib stream
};

// Files are written once per process and kept open.
OpenFile& File(int32_t compression, double level, uint32_t frames = 1) {
  // The function-local static map writes and opens each file once per process, however many
  // benchmarks or arguments ask for it; references to map entries stay valid as entries are added.
  static std::map<std::string, OpenFile> files;
  // std::to_string prints the double in full, e.g. level 6 with one frame gives the key
  // 0/6.000000/1.
  const std::string key =
      std::to_string(compression) + "/" + std::to_string(level) + "/" + std::to_string(frames);
  OpenFile& file = files[key];
  // A null reader marks an entry that operator[] has just created.
  if (file.reader == nullptr) {
    file.path = WriteFile(compression, level, frames);
    if (KV_OpenInputImageFile(Manager(), Wide(file.path).GetString(), &file.reader) != 0)
      std::abort();
    CKvFileChunker chunker;
    chunker.OpenFile(Wide(file.path).GetString(), true, false, nullptr);
    CKvByteArray chunk(4096);
    chunker.GetChunk(&chunk, "ImageDataSeq|0!");
    const auto* bytes = static_cast<const uint8_t*>(chunk.GetData());
    // The first 8 bytes of the chunk are dropped; the rest is kept as stream and given unchanged
    // to uncompress and libdeflate.
    file.stream.assign(bytes + 8, bytes + chunk.GetSize());
    chunker.Finalize();
    std::remove(file.path.c_str());  // the open handle keeps it readable
    // The measured reads must be real ones.
    if (frames == 1) {
      std::vector<uint8_t> plane(kPlaneBytes);
      // Aborts if the read fails or differs from a regenerated Plane(); the comparison relies on
      // Plane's fixed seed.
      if (file.reader->GetImage(0, plane.data()) != 0 || plane != Plane()) std::abort();
    }
  }
  return file;
}

void BM_GetImageZlib(benchmark::State& state) {
  OpenFile& file = File(0, double(state.range(0)));
  std::vector<uint8_t> plane(kPlaneBytes);
  for (auto _ : state) {
    // SkipWithError flags the run as failed, so no timing is reported for it.
    if (file.reader->GetImage(0, plane.data()) != 0) state.SkipWithError("GetImage failed");
    benchmark::DoNotOptimize(plane.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPlaneBytes));
  // stream_bytes reports the compressed size, so levels 1 and 6 can be compared by size as well as
  // by time.
  state.counters["stream_bytes"] = double(file.stream.size());
}

void BM_ZlibUncompress(benchmark::State& state) {
  OpenFile& file = File(0, double(state.range(0)));
  std::vector<uint8_t> plane(kPlaneBytes);
  for (auto _ : state) {
    // size is reset on every iteration because uncompress overwrites it with the decompressed
    // length.
    uLongf size = plane.size();
    uncompress(plane.data(), &size, file.stream.data(), file.stream.size());
    benchmark::DoNotOptimize(plane.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPlaneBytes));
}

void BM_Libdeflate(benchmark::State& state) {
  OpenFile& file = File(0, double(state.range(0)));
  std::vector<uint8_t> plane(kPlaneBytes);
  // The decompressor is allocated before the timed loop and freed after it, so only decompression
  // is timed.
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  for (auto _ : state) {
    libdeflate_zlib_decompress(decompressor, file.stream.data(), file.stream.size(), plane.data(),
                               plane.size(), nullptr);
    benchmark::DoNotOptimize(plane.data());
  }
  libdeflate_free_decompressor(decompressor);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPlaneBytes));
}

void BM_GetImageRaw(benchmark::State& state) {
  // Compression 2 writes the plane raw, so this read is set against BM_MemcpyPlane.
  OpenFile& file = File(2, 1.0);
  std::vector<uint8_t> plane(kPlaneBytes);
  for (auto _ : state) {
    if (file.reader->GetImage(0, plane.data()) != 0) state.SkipWithError("GetImage failed");
    benchmark::DoNotOptimize(plane.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPlaneBytes));
}

void BM_MemcpyPlane(benchmark::State& state) {
  const std::vector<uint8_t> source = Plane();
  std::vector<uint8_t> plane(kPlaneBytes);
  for (auto _ : state) {
    std::memcpy(plane.data(), source.data(), kPlaneBytes);
    benchmark::DoNotOptimize(plane.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPlaneBytes));
}

void BM_PictureMetadataAllSequences(benchmark::State& state) {
  const uint32_t frames = static_cast<uint32_t>(state.range(0));
  // Metadata files use compression 0 at level 1, and their cache keys differ from the plane files'
  // by the frame count.
  OpenFile& file = File(0, 1.0, frames);
  SKvPictureMetadata md;
  for (auto _ : state) {
    // Each sequence's record is read into the same md, so the loop times frames calls of
    // GetPictureMetadata.
    for (uint32_t seq = 0; seq < frames; ++seq) file.reader->GetPictureMetadata(seq, &md);
    benchmark::DoNotOptimize(md.dTimeMSec);
  }
  // Items are sequences, so items per second compares directly with BM_PictureMetadataCopy.
  state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}

void BM_PictureMetadataCopy(benchmark::State& state) {
  const uint32_t frames = static_cast<uint32_t>(state.range(0));
  SKvPictureMetadata source;
  source.sPicturePlanes.SetCompCount(1);
  SKvPictureMetadata md;
  for (auto _ : state) {
    for (uint32_t seq = 0; seq < frames; ++seq) {
      // One assignment per sequence, with the time changed so that each record differs.
      md = source;
      md.dTimeMSec = seq;
    }
    benchmark::DoNotOptimize(md.dTimeMSec);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * frames);
}

// Args 1 and 6 are the zlib levels, passed to File through state.range(0).
BENCHMARK(BM_GetImageZlib)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompress)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libdeflate)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetImageRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyPlane)->Unit(benchmark::kMillisecond);
// Runs over files of 10,000 and 100,000 frames.
BENCHMARK(BM_PictureMetadataAllSequences)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureMetadataCopy)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
