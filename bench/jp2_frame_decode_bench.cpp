// Decoding a 2048 x 2048 16-bit frame (one component, and three) through the
// reader's frame decoding against OpenJPEG called directly on the same
// code-stream bytes with the conversion every caller needs (32-bit planes to
// interleaved 16-bit samples). The argument is the decoding thread count:
// 1 for the single-threaded comparison, 0 for every core.
//   BM_OpenJpegDirect/C/T      opj_read_header + opj_decode + conversion
//   BM_ReaderRawInMemory/C/T   the reader over the raw code-stream in memory
//   BM_ReaderNdFile/C/T        the reader over an ND file on disk (box map)

#include <benchmark/benchmark.h>
#include <openjpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/byte_array.h"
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
                             : int32_t(std::max(1u, std::thread::hardware_concurrency()));
}

void BM_OpenJpegDirect(benchmark::State& state) {
  const int32_t comps = int32_t(state.range(0));
  const std::vector<uint8_t>& bytes = FrameCodestream(comps);
  std::vector<uint16_t> out(size_t(kSize) * kSize * comps);
  const int32_t threads = ThreadsOf(state);
  for (auto _ : state) {
    kvbench::OpjMemoryStream memory(bytes);
    opj_stream_t* stream = memory.get();
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_setup_decoder(codec, &parameters);
    if (threads > 1) opj_codec_set_threads(codec, threads);
    opj_image_t* image = nullptr;
    opj_read_header(stream, codec, &image);
    opj_decode(codec, stream, image);
    opj_end_decompress(codec, stream);
    for (int32_t c = 0; c < comps; ++c) {
      const int32_t* in = image->comps[c].data;
      uint16_t* o = out.data() + c;
      for (size_t i = 0; i < size_t(kSize) * kSize; ++i)
        o[i * comps] = uint16_t(std::clamp(in[i], 0, 65535));
    }
    opj_image_destroy(image);
    opj_destroy_codec(codec);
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

}  // namespace

BENCHMARK(BM_OpenJpegDirect)->Apply(FrameArgs);
BENCHMARK(BM_ReaderRawInMemory)->Apply(FrameArgs);
BENCHMARK(BM_ReaderNdFile)->Apply(FrameArgs);
