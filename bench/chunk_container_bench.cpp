// The chunk container against plain file calls doing the same work:
// opening a file with 100,000 chunks against reading its map once and
// indexing the names where they lie, opening a file that 50 MB of map
// trailers follow against opening it alone, reading an 8 MiB chunk against
// pread, writing 1,000 chunks of 1 MiB against write.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "nd2/chunk_format.h"
#include "nd2/chunk_map.h"
#include "nd2/file_chunker.h"
#include "nd2/little_endian.h"

namespace {

using namespace kv::detail;

std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/kvbench_" + std::to_string(getpid()) + "_" +
         name;
}

std::wstring Wide(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A container whose map lists 100,000 chunks: the signature, then the map
// chunk. Opening reads only these two.
struct ManyChunks {
  std::string path = TempPath("many.nd2");
  uint64_t mapOffset = kChunkBlockSize;

  ManyChunks() {
    std::vector<uint8_t> file(kChunkBlockSize, 0);
    EncodeChunkHeader({kChunkMagic, 32, kVersionFieldSize}, file.data());
    std::memcpy(file.data() + 16, kSignatureChunkName.data(), 32);
    std::memcpy(file.data() + 48, "Ver3.0", 6);
    KvChunkMap map;
    for (uint64_t i = 0; i < 100000; ++i)
      map.set("ImageDataSeq|" + std::to_string(i) + "!",
              SKvChunkMapEntry{(i + 1) * kChunkBlockSize, 100});
    const std::vector<uint8_t> data = BuildChunkMap(map, mapOffset);
    std::vector<uint8_t> head(kChunkHeaderSize + kMapChunkName.size());
    EncodeChunkHeader({kChunkMagic, uint32_t(kMapChunkName.size()), data.size()}, head.data());
    std::memcpy(head.data() + kChunkHeaderSize, kMapChunkName.data(), kMapChunkName.size());
    file.insert(file.end(), head.begin(), head.end());
    file.insert(file.end(), data.begin(), data.end());
    WriteAll(path, file);
  }
  ~ManyChunks() { std::remove(path.c_str()); }
};

void BM_OpenManyChunks(benchmark::State& state) {
  ManyChunks file;
  for (auto _ : state) {
    CKvFileChunker chunker;
    CKvStringA version;
    if (chunker.OpenFile(Wide(file.path).c_str(), true, false, &version) != 0)
      state.SkipWithError("open");
    chunker.Finalize();
  }
}
BENCHMARK(BM_OpenManyChunks)->Unit(benchmark::kMillisecond);

// Baseline: what any reader must do to look chunks up by name. Find the map
// through the trailer, read the map chunk's data into a buffer of its size,
// and index the names where they lie: a sorted array of views and offsets
// (the entries are stored in descending order). It checks nothing of what
// the file claims (names, order, lengths) and reads no signature.
void BM_IndexMapFloor(benchmark::State& state) {
  ManyChunks file;
  struct Name {
    std::string_view name;
    uint64_t offset;
  };
  for (auto _ : state) {
    const int fd = open(file.path.c_str(), O_RDONLY);
    const off_t end = lseek(fd, 0, SEEK_END);
    uint8_t trailer[kMapTrailerSize];
    uint8_t head[kChunkHeaderSize];
    bool ok = pread(fd, trailer, sizeof trailer, end - off_t(sizeof trailer)) == sizeof trailer;
    const uint64_t mapAt = LoadLE64(trailer + kMapTrailerText.size());
    ok = ok && pread(fd, head, sizeof head, off_t(mapAt)) == sizeof head;
    const SKvChunkHeader header = DecodeChunkHeader(head);
    const size_t size = size_t(header.uiDataLength);
    std::unique_ptr<char[]> bytes(new char[size]);
    ok = ok && pread(fd, bytes.get(), size, off_t(mapAt + sizeof head + header.uiNameLength)) ==
                   ssize_t(size);
    close(fd);
    if (!ok) state.SkipWithError("read");
    std::vector<Name> index;
    const char* p = bytes.get();
    const char* stop = p + size;
    while (p < stop) {
      const auto* bang = static_cast<const char*>(std::memchr(p, '!', size_t(stop - p)));
      if (bang == nullptr || stop - bang < 17) break;
      const std::string_view name(p, size_t(bang - p + 1));
      if (name == kMapTrailerText) break;
      index.push_back({name, LoadLE64(reinterpret_cast<const uint8_t*>(bang + 1))});
      p = bang + 17;
    }
    std::reverse(index.begin(), index.end());
    benchmark::DoNotOptimize(index.data());
  }
}
BENCHMARK(BM_IndexMapFloor)->Unit(benchmark::kMillisecond);

// A small container (the signature and its map) followed by 50 MB of map
// trailers, each pointing at its map, and 8 bytes more: the file does not
// end with a trailer. A reader that searched back for an earlier map would
// try every one of them.
struct TrailerTexts {
  std::string path = TempPath("trailers.nd2");
  std::string valid = TempPath("valid.nd2");

  TrailerTexts() {
    CKvFileChunker writer;
    CKvStringA version("Ver3.0");
    writer.OpenFile(Wide(valid).c_str(), false, false, &version);
    writer.WriteChunk(reinterpret_cast<const uint8_t*>("attributes"), 10, "ImageAttributesLV!");
    writer.Finalize();
    FILE* f = std::fopen(valid.c_str(), "rb");
    std::vector<uint8_t> file(1 << 16);
    file.resize(std::fread(file.data(), 1, file.size(), f));
    std::fclose(f);
    const std::vector<uint8_t> trailer(file.end() - kMapTrailerSize, file.end());
    file.reserve(file.size() + (50u << 20) + 8);
    while (file.size() < (50u << 20)) file.insert(file.end(), trailer.begin(), trailer.end());
    file.insert(file.end(), 8, 0);
    WriteAll(path, file);
  }
  ~TrailerTexts() {
    std::remove(path.c_str());
    std::remove(valid.c_str());
  }
};

void OpenOnce(benchmark::State& state, const std::string& path, int expected) {
  for (auto _ : state) {
    CKvFileChunker chunker;
    CKvStringA version;
    if (chunker.OpenFile(Wide(path).c_str(), true, false, &version) != expected)
      state.SkipWithError("open");
    chunker.Finalize();
  }
}

// Refused (no map): the end holds no trailer.
void BM_OpenAfterTrailerTexts(benchmark::State& state) {
  TrailerTexts file;
  OpenOnce(state, file.path, -13);
}
BENCHMARK(BM_OpenAfterTrailerTexts)->Unit(benchmark::kMicrosecond);

// Baseline: opening the small container alone.
void BM_OpenSmallContainer(benchmark::State& state) {
  TrailerTexts file;
  OpenOnce(state, file.valid, 0);
}
BENCHMARK(BM_OpenSmallContainer)->Unit(benchmark::kMicrosecond);

constexpr uint32_t kPlaneBytes = 8u << 20;

struct OnePlane {
  std::string path = TempPath("plane.nd2");
  OnePlane() {
    std::vector<uint8_t> pixels(kPlaneBytes, 0x3C);
    CKvFileChunker writer;
    CKvStringA version("Ver3.0");
    writer.OpenFile(Wide(path).c_str(), false, false, &version);
    const uint8_t time[8] = {};
    writer.WriteChunk(time, 8, pixels.data(), kPlaneBytes, "ImageDataSeq|0!");
    writer.Finalize();
  }
  ~OnePlane() { std::remove(path.c_str()); }
};

void BM_GetChunk8MiB(benchmark::State& state) {
  OnePlane file;
  CKvFileChunker chunker;
  chunker.OpenFile(Wide(file.path).c_str(), true, false, nullptr);
  CKvByteArray out(4096);
  for (auto _ : state) {
    if (chunker.GetChunk(&out, "ImageDataSeq|0!") != 0) state.SkipWithError("read");
    benchmark::DoNotOptimize(out.GetData());
  }
  chunker.Finalize();
  state.SetBytesProcessed(int64_t(state.iterations()) * kPlaneBytes);
}
BENCHMARK(BM_GetChunk8MiB)->Unit(benchmark::kMicrosecond);

// Baseline: pread of the same data into a buffer.
void BM_Pread8MiB(benchmark::State& state) {
  OnePlane file;
  std::vector<uint8_t> buffer(kPlaneBytes + 8);
  const int fd = open(file.path.c_str(), O_RDONLY);
  for (auto _ : state) {
    if (pread(fd, buffer.data(), buffer.size(), 2 * 4096 - 8) != ssize_t(buffer.size()))
      state.SkipWithError("pread");
    benchmark::DoNotOptimize(buffer.data());
  }
  close(fd);
  state.SetBytesProcessed(int64_t(state.iterations()) * kPlaneBytes);
}
BENCHMARK(BM_Pread8MiB)->Unit(benchmark::kMicrosecond);

constexpr int kWriteChunks = 1000;
constexpr uint32_t kWriteBytes = 1u << 20;

void BM_Write1000Chunks(benchmark::State& state) {
  const std::string path = TempPath("write.nd2");
  std::vector<uint8_t> pixels(kWriteBytes, 0x77);
  const uint8_t time[8] = {};
  for (auto _ : state) {
    CKvFileChunker writer;
    CKvStringA version("Ver3.0");
    writer.OpenFile(Wide(path).c_str(), false, false, &version);
    for (int i = 0; i < kWriteChunks; ++i) {
      const std::string name = "ImageDataSeq|" + std::to_string(i) + "!";
      if (writer.WriteChunk(time, 8, pixels.data(), kWriteBytes, name.c_str()) != 0)
        state.SkipWithError("write");
    }
    writer.Finalize();
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(int64_t(state.iterations()) * kWriteChunks * kWriteBytes);
}
BENCHMARK(BM_Write1000Chunks)->Unit(benchmark::kMillisecond)->Iterations(4);

// Baseline: write of the same bytes to a new file.
void BM_PlainWrite1000MiB(benchmark::State& state) {
  const std::string path = TempPath("plain.bin");
  std::vector<uint8_t> pixels(kWriteBytes, 0x77);
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (int i = 0; i < kWriteChunks; ++i)
      if (write(fd, pixels.data(), kWriteBytes) != ssize_t(kWriteBytes))
        state.SkipWithError("write");
    close(fd);
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(int64_t(state.iterations()) * kWriteChunks * kWriteBytes);
}
BENCHMARK(BM_PlainWrite1000MiB)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
