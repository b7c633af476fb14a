// Decoding a 2048 x 2048 16-bit frame (one component, and three) through the
// reader's frame decoding against OpenJPEG called directly on the same
// code-stream bytes with the conversion every caller needs (32-bit planes to
// interleaved 16-bit samples). The argument is the decoding thread count:
// 1 for the single-threaded comparison, 0 for every processor.
//   BM_OpenJpegDirect/C/T      opj_read_header + opj_decode + conversion
//   BM_ReaderRawInMemory/C/T   the reader over the raw code-stream in memory
//   BM_ReaderNdFile/C/T        the reader over an ND file on disk (box map)
//
// Tiled pictures: 4096 x 4096 8-bit, coded as `opj_compress -r 20` codes
// them, in 1,024 tiles of 128 x 128 (P = 0), 64 tiles of 512 x 512 (P = 1),
// one tile (P = 2) and one tile in code-blocks of 8 x 8 (P = 3, `-b 8,8`),
// read whole with the process pinned to N of the
// processors it may run on. BM_TiledRead/P/N times the reader at its
// default thread count; in the same iterations, one right after the other
// so that all meet the same load of a shared machine, OpenJPEG does
// `opj_decompress`'s work (opj_read_header + opj_decode, samples to 8 bits)
// on one thread (counter opj1_ms) and on N (opjN_ms). The outputs are
// checked to be equal before anything is timed. The reader's previews (a
// quarter-size read) and views (a 1000 x 1000 window across tiles) of the
// same pictures: BM_TiledPreview/P/N, BM_TiledWindow/P/N.

#include <benchmark/benchmark.h>
#include <openjpeg.h>

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/processor_count.h"
#include "jp2/box_map.h"
#include "jp2/box_map_file.h"
#include "jp2/j2k_codec.h"
#include "jp2/jp2_box_streams.h"
#include "jp2/jp2_input_file.h"
#include "jp2/jp2_source.h"
#include "jp2_bench_memory.h"

namespace {

constexpr int32_t kSize = 2048;

siz_params FrameParams(int32_t comps) {
  siz_params siz;
  siz.components = comps;
  siz.set_dims({kSize, kSize});
  siz.precision = {16};
  siz.finalize_all();
  return siz;
}

// A smooth 16-bit picture with noise in the low bits, like a camera frame.
const std::vector<uint8_t>& FrameCodestream(int32_t comps) {
  static std::vector<uint8_t> made[4];
  std::vector<uint8_t>& bytes = made[comps];
  if (!bytes.empty()) return bytes;
  std::vector<uint16_t> samples(size_t(kSize) * kSize * comps);
  uint32_t noise = 1;
  for (size_t i = 0; i < samples.size(); ++i) {
    const size_t pixel = i / comps, x = pixel % kSize, y = pixel / kSize;
    noise = noise * 1664525u + 1013904223u;
    samples[i] = uint16_t(8000 + 12 * x + 7 * y + 900 * (i % comps) + (noise >> 28));
  }
  auto encoder = KV_GetJ2kCodec()->create_encoder();
  kvbench::MemoryTarget target;
  encoder->create(FrameParams(comps), &target);
  std::vector<int32_t> offsets(comps);
  for (int32_t c = 0; c < comps; ++c) offsets[c] = c;
  SKvJ2kTileSamples s;
  s.pData = reinterpret_cast<const uint8_t*>(samples.data());
  s.iRowGap = int64_t(kSize) * 2 * comps;
  s.iPixelGap = comps;
  s.pComponentOffsets = offsets.data();
  encoder->write_tile({0, 0}, s);
  encoder->flush();
  bytes = target.bytes;
  return bytes;
}

int32_t ThreadsOf(const benchmark::State& state) {
  return state.range(1) != 0 ? int32_t(state.range(1))
                             : int32_t(kv::detail::GetLogicalProcessorCount());
}

// OpenJPEG as a competent user calls it: the whole image from a memory
// stream on threads threads; null when it fails. The caller destroys it.
opj_image_t* DecodeOpenJpegImage(const std::vector<uint8_t>& bytes, int32_t threads) {
  kvbench::OpjMemoryStream memory(bytes);
  opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  opj_setup_decoder(codec, &parameters);
  if (threads > 1) opj_codec_set_threads(codec, threads);
  opj_image_t* image = nullptr;
  if (!opj_read_header(memory.get(), codec, &image) || !opj_decode(codec, memory.get(), image) ||
      !opj_end_decompress(codec, memory.get())) {
    opj_image_destroy(image);
    image = nullptr;
  }
  opj_destroy_codec(codec);
  return image;
}

void BM_OpenJpegDirect(benchmark::State& state) {
  const int32_t comps = int32_t(state.range(0));
  const std::vector<uint8_t>& bytes = FrameCodestream(comps);
  std::vector<uint16_t> out(size_t(kSize) * kSize * comps);
  const int32_t threads = ThreadsOf(state);
  for (auto _ : state) {
    opj_image_t* image = DecodeOpenJpegImage(bytes, threads);
    if (image == nullptr) return state.SkipWithError("OpenJPEG failed");
    for (int32_t c = 0; c < comps; ++c) {
      const int32_t* in = image->comps[c].data;
      uint16_t* o = out.data() + c;
      for (size_t i = 0; i < size_t(kSize) * kSize; ++i)
        o[i * comps] = uint16_t(std::clamp(in[i], 0, 65535));
    }
    opj_image_destroy(image);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(out.size()) * 2);
}

void RunReader(benchmark::State& state, SKvJP2InputLayout layout) {
  KV_SetJ2kDecodeThreads(int32_t(state.range(1)));
  CKvJP2InputFile* file = nullptr;
  if (CKvJP2InputFile::Create(nullptr, layout, &file) != 0) {
    state.SkipWithError("the reader did not open");
    return;
  }
  file->AddRef();
  SKvImageAttributes a{};
  file->GetImageAttributes(&a);
  std::vector<uint8_t> out(size_t(a.uiWidthBytes) * a.uiHeight);
  for (auto _ : state) {
    if (file->GetImage(0, out.data()) != 0) state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(out.size()));
  file->Release();
  KV_SetJ2kDecodeThreads(0);
}

void BM_ReaderRawInMemory(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = FrameCodestream(int32_t(state.range(0)));
  CKvByteArray array(bytes.data(), bytes.size(), 1024);
  SKvJP2InputLayout layout;
  layout.pSourceBuffer = &array;
  layout.bJP2 = false;
  layout.uiSequenceCount = 1;
  RunReader(state, layout);
}

void BM_ReaderNdFile(benchmark::State& state) {
  const int32_t comps = int32_t(state.range(0));
  const std::vector<uint8_t>& bytes = FrameCodestream(comps);
  const std::wstring path = L"/tmp/kv_frame_bench_" + std::to_wstring(comps) + L".nd2";
  std::string narrow(path.begin(), path.end());
  std::remove(narrow.c_str());
  SKvBoxMap map{nullptr, 0, 0, false};
  {
    jp2_target target;
    target.open(path.c_str(), &map);
    const siz_params siz = FrameParams(comps);
    target.access_dimensions().init(&siz);
    target.access_colour().init(comps == 3 ? JP2_sRGB_SPACE : JP2_sLUM_SPACE);
    target.write(bytes.data(), int32_t(bytes.size()));
    target.close();
  }
  jp2_uuid_stream stream;
  KV_WriteBoxMapBox(stream, path.c_str(), &map);
  KV_BoxMapClear(&map);
  SKvJP2InputLayout layout;
  layout.sFilePath = CKvStringW(path.c_str());
  layout.uiSequenceCount = 1;
  ReadTopLevelBoxesMap(path.c_str(), &layout.pBoxMap);
  RunReader(state, layout);
  std::remove(narrow.c_str());
}

void FrameArgs(benchmark::internal::Benchmark* b) {
  for (int64_t comps : {1, 3})
    for (int64_t threads : {1, 0}) b->Args({comps, threads});
  b->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
}

// The tiled pictures.
constexpr int32_t kTiledSide = 4096;
constexpr int32_t kTiledPictures = 4;
constexpr int32_t kTileSides[kTiledPictures] = {128, 512, 0, 0};
constexpr int32_t kCodeBlockSides[kTiledPictures] = {64, 64, 64, 8};

// A textured 8-bit picture with noise in the low bits.
std::vector<uint8_t> TiledSamples() {
  std::vector<uint8_t> samples(size_t(kTiledSide) * kTiledSide);
  uint32_t noise = 1;
  for (int32_t y = 0; y < kTiledSide; ++y)
    for (int32_t x = 0; x < kTiledSide; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const double wave = 90.0 * std::sin(x / 37.0) * std::cos(y / 53.0);
      samples[size_t(y) * kTiledSide + size_t(x)] =
          uint8_t(std::clamp(120 + int32_t(wave) + (x + y) / 128 + int32_t(noise >> 28), 0, 255));
    }
  return samples;
}

OPJ_SIZE_T OpjCollect(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* out = static_cast<std::vector<uint8_t>*>(user);
  out->insert(out->end(), static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + n);
  return n;
}

// `opj_compress -r 20 [-t T,T] [-b B,B]`: one quality layer at 20:1, its
// other choices left at OpenJPEG's defaults.
std::vector<uint8_t> CompressLikeOpjCompress(int32_t tile, int32_t block) {
  const std::vector<uint8_t> samples = TiledSamples();
  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  parameters.tcp_numlayers = 1;
  parameters.tcp_rates[0] = 20;
  parameters.cp_disto_alloc = 1;
  parameters.tcp_mct = 0;
  parameters.cblockw_init = parameters.cblockh_init = block;
  if (tile != 0) {
    parameters.tile_size_on = OPJ_TRUE;
    parameters.cp_tdx = parameters.cp_tdy = tile;
  }
  opj_image_cmptparm_t component{};
  component.dx = component.dy = 1;
  component.w = component.h = kTiledSide;
  component.prec = 8;
  opj_image_t* image = opj_image_create(1, &component, OPJ_CLRSPC_GRAY);
  image->x1 = image->y1 = kTiledSide;
  std::copy(samples.begin(), samples.end(), image->comps[0].data);
  std::vector<uint8_t> bytes;
  opj_stream_t* stream = opj_stream_create(1 << 20, OPJ_FALSE);
  opj_stream_set_user_data(stream, &bytes, nullptr);
  opj_stream_set_write_function(stream, OpjCollect);
  opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
  opj_codec_set_threads(codec, int(kv::detail::GetLogicalProcessorCount()));
  const bool ok = opj_setup_encoder(codec, &parameters, image) &&
                  opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                  opj_end_compress(codec, stream);
  opj_destroy_codec(codec);
  opj_stream_destroy(stream);
  opj_image_destroy(image);
  if (!ok) bytes.clear();
  return bytes;
}

const std::vector<uint8_t>& TiledCodestream(int64_t picture) {
  static std::vector<uint8_t> made[kTiledPictures];
  std::vector<uint8_t>& bytes = made[picture];
  if (bytes.empty()) bytes = CompressLikeOpjCompress(kTileSides[picture], kCodeBlockSides[picture]);
  return bytes;
}

// The calling thread, and the threads it starts, on the first `cores`
// processors it may run on; as it was again at the end of the run. The
// heap is trimmed first: a 64 MB block (the decoded planes) comes from
// memory freed by an earlier benchmark, or fresh from the system at a page
// fault for every 4 kB, which would make the order of the runs count.
class PinnedCores {
 public:
  explicit PinnedCores(int64_t cores) {
    malloc_trim(0);
    CPU_ZERO(&saved);
    sched_getaffinity(0, sizeof(saved), &saved);
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&pinned) < cores; ++cpu)
      if (CPU_ISSET(cpu, &saved)) CPU_SET(cpu, &pinned);
    sched_setaffinity(0, sizeof(pinned), &pinned);
  }
  ~PinnedCores() { sched_setaffinity(0, sizeof(saved), &saved); }
  PinnedCores(const PinnedCores&) = delete;
  PinnedCores& operator=(const PinnedCores&) = delete;

 private:
  cpu_set_t saved;
};

// What opj_decompress does to the picture, in memory: its samples as
// 8-bit values.
bool DecodeWithOpenJpeg(const std::vector<uint8_t>& bytes, int32_t threads,
                        std::vector<uint8_t>& out) {
  opj_image_t* image = DecodeOpenJpegImage(bytes, threads);
  if (image == nullptr) return false;
  const int32_t* in = image->comps[0].data;
  out.resize(size_t(image->comps[0].w) * image->comps[0].h);
  for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(std::clamp(in[i], 0, 255));
  opj_image_destroy(image);
  return true;
}

// A reader over a tiled picture's code-stream in memory, at the default
// thread count.
class TiledReader {
 public:
  explicit TiledReader(int64_t picture) {
    const std::vector<uint8_t>& bytes = TiledCodestream(picture);
    array = std::make_unique<CKvByteArray>(bytes.data(), bytes.size(), 1024);
    SKvJP2InputLayout layout;
    layout.pSourceBuffer = array.get();
    layout.bJP2 = false;
    layout.uiSequenceCount = 1;
    if (CKvJP2InputFile::Create(nullptr, layout, &file) == 0) file->AddRef();
  }
  ~TiledReader() {
    if (file != nullptr) file->Release();
  }
  TiledReader(const TiledReader&) = delete;
  TiledReader& operator=(const TiledReader&) = delete;
  CKvJP2InputFile* get() const { return file; }

 private:
  std::unique_ptr<CKvByteArray> array;
  CKvJP2InputFile* file = nullptr;
};

// Whether the reader's whole picture is OpenJPEG's, checked once for each.
bool ReaderMatchesOpenJpeg(int64_t picture) {
  static int checked[kTiledPictures] = {};
  if (checked[picture] == 0) {
    std::vector<uint8_t> ours(size_t(kTiledSide) * kTiledSide), theirs;
    TiledReader reader(picture);
    const bool ok = reader.get() != nullptr && reader.get()->GetImage(0, ours.data()) == 0 &&
                    DecodeWithOpenJpeg(TiledCodestream(picture), 1, theirs) && ours == theirs;
    checked[picture] = ok ? 1 : -1;
  }
  return checked[picture] == 1;
}

double Seconds(std::chrono::steady_clock::time_point from,
               std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

void BM_TiledRead(benchmark::State& state) {
  const int64_t picture = state.range(0);
  if (!ReaderMatchesOpenJpeg(picture)) return state.SkipWithError("not OpenJPEG's picture");
  const PinnedCores pinned(state.range(1));
  const int32_t cores = int32_t(state.range(1));
  TiledReader reader(picture);
  std::vector<uint8_t> ours(size_t(kTiledSide) * kTiledSide), theirs;
  // Which of the three goes first turns with every iteration: a read costs
  // more or less after another one's memory was given back.
  double seconds[3] = {0, 0, 0};
  int64_t turn = 0;
  for (auto _ : state) {
    double took[3] = {0, 0, 0};
    for (int64_t k = 0; k < 3; ++k) {
      const int64_t which = (turn + k) % 3;
      const auto start = std::chrono::steady_clock::now();
      const bool ok =
          which == 0 ? reader.get()->GetImage(0, ours.data()) == 0
                     : DecodeWithOpenJpeg(TiledCodestream(picture), which == 1 ? 1 : cores, theirs);
      took[which] = Seconds(start, std::chrono::steady_clock::now());
      if (!ok) state.SkipWithError("decoding failed");
    }
    benchmark::DoNotOptimize(ours.data());
    benchmark::DoNotOptimize(theirs.data());
    state.SetIterationTime(took[0]);
    for (int k = 0; k < 3; ++k) seconds[k] += took[k];
    ++turn;
  }
  state.counters["threads"] = KV_GetJ2kDecodeThreads();
  state.counters["opj1_ms"] = 1000 * seconds[1] / double(std::max<int64_t>(turn, 1));
  state.counters["opjN_ms"] = 1000 * seconds[2] / double(std::max<int64_t>(turn, 1));
}

// A preview at a quarter of the size, and a view's window across tiles.
void RunScaled(benchmark::State& state, uint32_t scaled, uint32_t at, uint32_t side) {
  const PinnedCores pinned(state.range(1));
  TiledReader reader(state.range(0));
  std::vector<uint8_t> out(size_t(side) * side);
  for (auto _ : state) {
    if (reader.get()->GetScaledImage(0, scaled, scaled, at, at, side, side, out.data(), side, 0,
                                     nullptr, nullptr) != 0)
      state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_TiledPreview(benchmark::State& state) {
  RunScaled(state, kTiledSide / 4, 0, kTiledSide / 4);
}

void BM_TiledWindow(benchmark::State& state) {
  RunScaled(state, kTiledSide, 1500, 1000);
}

void TiledArgs(benchmark::internal::Benchmark* b) {
  const int64_t all = kv::detail::GetLogicalProcessorCount();
  for (int64_t picture = 0; picture < kTiledPictures; ++picture)
    for (int64_t cores : {int64_t(1), int64_t(2), int64_t(4), all})
      if (cores < all || (cores == all && all > 4)) b->Args({picture, cores});
  b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_OpenJpegDirect)->Apply(FrameArgs);
BENCHMARK(BM_ReaderRawInMemory)->Apply(FrameArgs);
BENCHMARK(BM_ReaderNdFile)->Apply(FrameArgs);
// Each of the three first in as many iterations.
BENCHMARK(BM_TiledRead)->Apply(TiledArgs)->UseManualTime()->Iterations(9);
BENCHMARK(BM_TiledPreview)->Apply(TiledArgs)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_TiledWindow)->Apply(TiledArgs)->MinTime(1.0)->UseRealTime();
