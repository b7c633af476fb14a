// Encoding a 2048 x 2048 16-bit frame losslessly through the JP2 writer (a
// whole file in a byte array: header, code-stream box, closing) against
// OpenJPEG's encoder called directly on the same samples with the same
// coding choices (one tile, 12 quality layers, 5 decomposition levels,
// 64 x 64 code-blocks, reversible); and the writer on OpenJPEG's threads.

#include <benchmark/benchmark.h>
#include <openjpeg.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "jp2/image_format_jp2.h"
#include "jp2/j2k_codec.h"
#include "jp2/jp2_output_file.h"
#include "jp2_bench_memory.h"

namespace {

constexpr uint32_t kSize = 2048;
constexpr int32_t kLayers = 12;  // 1 + the significant bits of 2048

// The camera-like picture; rows of 4096 bytes need no padding.
const std::vector<uint16_t>& Samples() {
  static const std::vector<uint16_t> samples = kvbench::CameraSamples(int32_t(kSize));
  return samples;
}

SKvImageAttributes Attributes() {
  SKvImageAttributes a{};
  a.uiWidth = a.uiHeight = kSize;
  a.uiComp = 1;
  a.uiBpcInMemory = a.uiBpcSignificant = 16;
  a.ePixelType = 1;
  a.uiSequenceCount = 1;
  return a;
}

void EncodeThroughWriter(benchmark::State& state, int32_t threads) {
  KV_SetJ2kEncodeThreads(threads);
  const SKvImageAttributes attributes = Attributes();
  const auto* frame = reinterpret_cast<const uint8_t*>(Samples().data());
  CKvImageFormatJP2 format;
  size_t written = 0;
  for (auto _ : state) {
    CKvByteArray file;
    auto* writer = new CKvJP2OutputFile(&format, &file);
    writer->AddRef();
    SKvImageAttributes a = attributes;
    if (writer->SetImageAttributes(&a) != KV_OK || writer->FlushData(0, frame) != KV_OK ||
        writer->Finalize() != KV_OK)
      state.SkipWithError("the writer failed");
    writer->Release();
    written = size_t(file.GetSize());
    benchmark::DoNotOptimize(file.GetData());
  }
  KV_SetJ2kEncodeThreads(0);
  state.counters["bytes_out"] = double(written);
  state.counters["threads"] = threads;
  state.SetBytesProcessed(state.iterations() * int64_t(Samples().size()) * 2);
}

void BM_EncodeThroughWriter(benchmark::State& state) {
  EncodeThroughWriter(state, 1);
}

// The writer on OpenJPEG's code-block threads (2.5 encodes on them).
void BM_EncodeThroughWriterThreads(benchmark::State& state) {
  if (!opj_has_thread_support()) {
    state.SkipWithError("this OpenJPEG has no thread support");
    return;
  }
  EncodeThroughWriter(state, int32_t(state.range(0)));
}

struct OpjOutput {
  std::vector<uint8_t> bytes;
  size_t pos = 0;
  static OPJ_SIZE_T Write(void* buffer, OPJ_SIZE_T n, void* user) {
    auto* out = static_cast<OpjOutput*>(user);
    if (out->bytes.size() < out->pos + n) out->bytes.resize(out->pos + n);
    memcpy(out->bytes.data() + out->pos, buffer, n);
    out->pos += n;
    return n;
  }
  static OPJ_OFF_T Skip(OPJ_OFF_T n, void* user) {
    static_cast<OpjOutput*>(user)->pos += size_t(n);
    return n;
  }
  static OPJ_BOOL Seek(OPJ_OFF_T n, void* user) {
    static_cast<OpjOutput*>(user)->pos = size_t(n);
    return OPJ_TRUE;
  }
};

// The baseline: the raw code-stream only, from the samples as they are.
void BM_EncodeOpenJpegDirect(benchmark::State& state) {
  const std::vector<uint16_t>& samples = Samples();
  size_t written = 0;
  for (auto _ : state) {
    opj_cparameters_t cp;
    opj_set_default_encoder_parameters(&cp);
    cp.cp_disto_alloc = 1;
    cp.tcp_numlayers = kLayers;
    for (int32_t i = 0; i < kLayers; ++i) cp.tcp_rates[i] = float(std::ldexp(1.0, kLayers - 1 - i));
    cp.irreversible = 0;
    cp.numresolution = 6;
    cp.cblockw_init = cp.cblockh_init = 64;
    opj_image_cmptparm_t component;
    memset(&component, 0, sizeof(component));
    component.dx = component.dy = 1;
    component.w = component.h = kSize;
    component.prec = 16;
    opj_image_t* image = opj_image_tile_create(1, &component, OPJ_CLRSPC_GRAY);
    image->x1 = image->y1 = kSize;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    OpjOutput out;
    opj_stream_t* stream = opj_stream_create(1 << 20, OPJ_FALSE);
    opj_stream_set_user_data(stream, &out, nullptr);
    opj_stream_set_write_function(stream, OpjOutput::Write);
    opj_stream_set_skip_function(stream, OpjOutput::Skip);
    opj_stream_set_seek_function(stream, OpjOutput::Seek);
    const bool ok =
        opj_setup_encoder(codec, &cp, image) && opj_start_compress(codec, image, stream) &&
        opj_write_tile(codec, 0, reinterpret_cast<OPJ_BYTE*>(const_cast<uint16_t*>(samples.data())),
                       OPJ_UINT32(samples.size() * 2), stream) &&
        opj_end_compress(codec, stream);
    if (!ok) state.SkipWithError("OpenJPEG failed");
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    written = out.bytes.size();
    benchmark::DoNotOptimize(out.bytes.data());
  }
  state.counters["bytes_out"] = double(written);
  state.SetBytesProcessed(state.iterations() * int64_t(samples.size()) * 2);
}

}  // namespace

BENCHMARK(BM_EncodeOpenJpegDirect)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_EncodeThroughWriter)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_EncodeThroughWriterThreads)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
