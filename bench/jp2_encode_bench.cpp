// Encoding 16-bit frames losslessly through the JP2 writer (a whole file in a
// byte array: header, code-stream boxes, closing) against OpenJPEG's encoder
// called directly as a competent user calls it: the samples handed over as
// they lie, the same coding choices as the writer's defaults (one tile,
// 1 + the significant bits of the larger side quality layers, 5
// decomposition levels, 64 x 64 code-blocks, reversible) and the same
// threads. Both keep one output buffer from run to run. The code-streams are
// checked to be the same bytes before anything is timed.
//   - one 2048 x 2048 frame, on one thread and on OpenJPEG's threads;
//   - a sequence of 8 frames of 512 x 512 in one file, where the costs of
//     each frame (encoder, buffers, streams, boxes) weigh more.

#include <benchmark/benchmark.h>
#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "jp2/image_format_jp2.h"
#include "jp2/j2k_codec.h"
#include "jp2/jp2_output_file.h"
#include "jp2_bench_memory.h"

namespace {

constexpr uint32_t kSize = 2048;
constexpr uint32_t kSequenceSize = 512;
constexpr uint32_t kSequenceFrames = 8;

// The camera-like picture; rows of 2 x side bytes need no padding.
const std::vector<uint16_t>& Samples(uint32_t side) {
  static std::map<uint32_t, std::vector<uint16_t>> samples;
  auto it = samples.find(side);
  if (it == samples.end()) it = samples.emplace(side, kvbench::CameraSamples(int32_t(side))).first;
  return it->second;
}

// The writer's layer count: one more than the bits of the larger side.
int32_t Layers(uint32_t side) {
  int32_t layers = 1;
  for (; side != 0; side >>= 1) ++layers;
  return layers;
}

SKvImageAttributes Attributes(uint32_t side, uint32_t frames) {
  SKvImageAttributes a{};
  a.uiWidth = a.uiHeight = side;
  a.uiComp = 1;
  a.uiBpcInMemory = a.uiBpcSignificant = 16;
  a.ePixelType = 1;
  a.uiSequenceCount = frames;
  return a;
}

// A whole file of frames coded by the writer into file.
bool WriteFile(uint32_t side, uint32_t frames, CKvByteArray* file) {
  CKvImageFormatJP2 format;
  auto* writer = new CKvJP2OutputFile(&format, file);
  writer->AddRef();
  SKvImageAttributes a = Attributes(side, frames);
  const auto* frame = reinterpret_cast<const uint8_t*>(Samples(side).data());
  bool ok = writer->SetImageAttributes(&a) == KV_OK;
  for (uint32_t f = 0; ok && f < frames; ++f) ok = writer->FlushData(f, frame) == KV_OK;
  ok = ok && writer->Finalize() == KV_OK;
  writer->Release();
  return ok;
}

struct OpjOutput {
  std::vector<uint8_t> bytes;
  static OPJ_SIZE_T Write(void* buffer, OPJ_SIZE_T n, void* user) {
    auto* out = static_cast<OpjOutput*>(user);
    const auto* data = static_cast<const uint8_t*>(buffer);
    out->bytes.insert(out->bytes.end(), data, data + n);
    return n;
  }
};

// One code-stream of a side x side frame appended to out.
bool EncodeDirect(uint32_t side, int32_t threads, OpjOutput* out) {
  const std::vector<uint16_t>& samples = Samples(side);
  const int32_t layers = Layers(side);
  opj_cparameters_t cp;
  opj_set_default_encoder_parameters(&cp);
  cp.cp_disto_alloc = 1;
  cp.tcp_numlayers = layers;
  for (int32_t i = 0; i < layers; ++i) cp.tcp_rates[i] = float(std::ldexp(1.0, layers - 1 - i));
  cp.irreversible = 0;
  cp.numresolution = 6;
  cp.cblockw_init = cp.cblockh_init = 64;
  opj_image_cmptparm_t component;
  memset(&component, 0, sizeof(component));
  component.dx = component.dy = 1;
  component.w = component.h = side;
  component.prec = 16;
  opj_image_t* image = opj_image_tile_create(1, &component, OPJ_CLRSPC_GRAY);
  image->x1 = image->y1 = side;
  opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
  opj_stream_t* stream = opj_stream_default_create(OPJ_FALSE);
  opj_stream_set_user_data(stream, out, nullptr);
  opj_stream_set_write_function(stream, OpjOutput::Write);
  bool ok = opj_setup_encoder(codec, &cp, image);
  if (ok && threads > 1) ok = opj_codec_set_threads(codec, threads);
  ok = ok && opj_start_compress(codec, image, stream) &&
      opj_write_tile(codec, 0, reinterpret_cast<OPJ_BYTE*>(const_cast<uint16_t*>(samples.data())),
                     OPJ_UINT32(samples.size() * 2), stream) &&
      opj_end_compress(codec, stream);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  return ok;
}

// Whether the writer's file carries, in order, exactly the code-streams the
// peer codes for the same frames: both sides then do the same work.
bool SameCodestreams(uint32_t side, uint32_t frames) {
  KV_SetJ2kEncodeThreads(1);
  CKvByteArray file;
  const bool written = WriteFile(side, frames, &file);
  KV_SetJ2kEncodeThreads(0);
  if (!written) return false;
  const auto* begin = static_cast<const uint8_t*>(file.GetData());
  const uint8_t* end = begin + file.GetSize();
  OpjOutput one;
  if (!EncodeDirect(side, 1, &one)) return false;
  const uint8_t* at = begin;
  for (uint32_t f = 0; f < frames; ++f) {
    at = std::search(at, end,
                     std::boyer_moore_horspool_searcher(one.bytes.begin(), one.bytes.end()));
    if (at == end) return false;
    at += one.bytes.size();
  }
  return true;
}

void EncodeThroughWriter(benchmark::State& state, uint32_t side, uint32_t frames,
                         int32_t threads) {
  if (!SameCodestreams(side, frames)) {
    state.SkipWithError("the writer and OpenJPEG code different code-streams");
    return;
  }
  KV_SetJ2kEncodeThreads(threads);
  CKvByteArray file;
  for (auto _ : state) {
    file.SetSize(0);
    if (!WriteFile(side, frames, &file)) state.SkipWithError("the writer failed");
    benchmark::DoNotOptimize(file.GetData());
  }
  KV_SetJ2kEncodeThreads(0);
  state.counters["bytes_out"] = double(file.GetSize());
  state.counters["threads"] = threads;
  state.SetBytesProcessed(state.iterations() * int64_t(side) * side * 2 * frames);
}

void EncodeOpenJpegDirect(benchmark::State& state, uint32_t side, uint32_t frames,
                          int32_t threads) {
  OpjOutput out;
  for (auto _ : state) {
    out.bytes.clear();
    for (uint32_t f = 0; f < frames; ++f)
      if (!EncodeDirect(side, threads, &out)) state.SkipWithError("OpenJPEG failed");
    benchmark::DoNotOptimize(out.bytes.data());
  }
  state.counters["bytes_out"] = double(out.bytes.size());
  state.counters["threads"] = threads;
  state.SetBytesProcessed(state.iterations() * int64_t(side) * side * 2 * frames);
}

bool NeedsThreads(benchmark::State& state) {
  if (state.range(0) > 1 && !opj_has_thread_support()) {
    state.SkipWithError("this OpenJPEG has no thread support");
    return false;
  }
  return true;
}

// One frame; the argument is the thread count (OpenJPEG 2.5 codes
// code-blocks on its threads).
void BM_EncodeThroughWriter(benchmark::State& state) {
  if (NeedsThreads(state)) EncodeThroughWriter(state, kSize, 1, int32_t(state.range(0)));
}

void BM_EncodeOpenJpegDirect(benchmark::State& state) {
  if (NeedsThreads(state)) EncodeOpenJpegDirect(state, kSize, 1, int32_t(state.range(0)));
}

void BM_EncodeSequenceThroughWriter(benchmark::State& state) {
  EncodeThroughWriter(state, kSequenceSize, kSequenceFrames, 1);
}

void BM_EncodeSequenceOpenJpegDirect(benchmark::State& state) {
  EncodeOpenJpegDirect(state, kSequenceSize, kSequenceFrames, 1);
}

}  // namespace

BENCHMARK(BM_EncodeOpenJpegDirect)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_EncodeThroughWriter)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_EncodeOpenJpegDirect)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK(BM_EncodeThroughWriter)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK(BM_EncodeSequenceOpenJpegDirect)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_EncodeSequenceThroughWriter)->Unit(benchmark::kMillisecond)->MinTime(3.0);
