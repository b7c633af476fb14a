// Decoding a 2048 x 2048 16-bit reversible code-stream through the codec
// interface (memory source, decoder, region decompressor into 16-bit rows)
// against OpenJPEG called directly with a memory stream and the same
// conversion of its decoded planes; and through a JP2 file in a byte array.

#include <benchmark/benchmark.h>
#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/byte_array.h"
#include "jp2/j2k_codec.h"
#include "jp2/jp2_source.h"
#include "jp2/kdu_region_decompressor.h"
#include "jp2_bench_memory.h"

namespace {

constexpr int32_t kSize = 2048;

// Reads from a vector it only refers to, so that vector must outlive the source; here it is always
// the static code-stream from Codestream().
class MemorySource : public kdu_compressed_source {
 public:
  explicit MemorySource(const std::vector<uint8_t>& data) : bytes(data) {}
  int32_t get_capabilities() override {
    return KDU_SOURCE_CAP_SEQUENTIAL | KDU_SOURCE_CAP_SEEKABLE;
  }
  // Copies at most the bytes left after pos, so a read near the end returns fewer than n and a
  // read at the end returns 0.
  int32_t read(uint8_t* buf, int32_t n) override {
    const size_t count = std::min<size_t>(size_t(n), bytes.size() - pos);
    memcpy(buf, bytes.data() + pos, count);
    pos += count;
    return int32_t(count);
  }
  // An offset past the end leaves the position at the end instead of failing.
  bool seek(int64_t offset) override {
    pos = std::min<size_t>(size_t(offset), bytes.size());
    return true;
  }
  int64_t get_remaining_bytes() override { return int64_t(bytes.size() - pos); }

 private:
  const std::vector<uint8_t>& bytes;
  size_t pos = 0;
};

// One 16-bit component of kSize x kSize, coded reversibly; finalize_all runs last so the
// reversible setting is part of the finished parameters.
siz_params Params() {
  siz_params siz;
  siz.components = 1;
  siz.set_dims({kSize, kSize});
  siz.precision = {16};
  siz.parse_string("Creversible=yes");
  siz.finalize_all();
  return siz;
}

// The camera-like picture, coded.
const std::vector<uint8_t>& Codestream() {
  // Coded once, on the first call, and shared by all three benchmarks, so encoding never falls
  // inside a timed loop.
  static const std::vector<uint8_t> bytes = [] {
    const std::vector<uint16_t> samples = kvbench::CameraSamples(kSize);
    const siz_params siz = Params();
    auto encoder = KV_GetJ2kCodec()->create_encoder();
    kvbench::MemoryTarget target;
    encoder->create(siz, &target);
    const int32_t offsets[1] = {0};
    SKvJ2kTileSamples s;
    s.pData = reinterpret_cast<const uint8_t*>(samples.data());
    // Each row is 2048 samples of 2 bytes, so 4,096 bytes lie from one row to the next.
    s.iRowGap = int64_t(kSize) * 2;
    s.pComponentOffsets = offsets;
    // The whole picture goes in as the single tile at index {0, 0}.
    encoder->write_tile({0, 0}, s);
    encoder->flush();
    return target.bytes;
  }();
  return bytes;
}

// Opens a fresh decoder on source, maps its channels, and decompresses the decoder's whole region
// into out, whose rows are kSize * 2 bytes apart; out must hold kSize * kSize samples.
void DecodeThroughInterface(kdu_compressed_source& source, std::vector<uint16_t>& out) {
  auto decoder = KV_GetJ2kCodec()->create_decoder();
  decoder->open(&source, SKvJ2kDecodeLimits());
  kdu_channel_mapping mapping;
  mapping.configure(*decoder);
  kdu_region_decompressor decompressor;
  decompressor.start(*decoder, mapping, 0, decoder->get_dims());
  decompressor.process(decompressor.get_region(), reinterpret_cast<uint8_t*>(out.data()), kSize * 2,
                       2, 16);
}

// Single-threaded like the baseline.
void BM_DecodeThroughInterface(benchmark::State& state) {
  // Sets the codec's decoding thread count to 1 for the whole run.
  KV_SetJ2kDecodeThreads(1);
  const std::vector<uint8_t>& bytes = Codestream();
  std::vector<uint16_t> out(size_t(kSize) * kSize);
  for (auto _ : state) {
    // Built anew each iteration so its position starts at 0, and opening the source counts in the
    // time.
    MemorySource source(bytes);
    DecodeThroughInterface(source, out);
    benchmark::DoNotOptimize(out.data());
  }
  // Counts output bytes: 2048 x 2048 samples x 2 = 8,388,608 bytes per iteration.
  state.SetBytesProcessed(state.iterations() * int64_t(out.size()) * 2);
}

void BM_DecodeJp2FileInByteArray(benchmark::State& state) {
  KV_SetJ2kDecodeThreads(1);
  CKvByteArray file;
  {
    jp2_target target;
    target.open(&file);
    const siz_params siz = Params();
    target.access_dimensions().init(&siz);
    target.access_colour().init(JP2_sLUM_SPACE);
    const std::vector<uint8_t>& bytes = Codestream();
    target.write(bytes.data(), int32_t(bytes.size()));
    target.close();
  }
  std::vector<uint16_t> out(size_t(kSize) * kSize);
  for (auto _ : state) {
    jp2_source source;
    // Opened inside the loop, so reading the file's boxes is timed with the decoding.
    source.open(&file);
    DecodeThroughInterface(source, out);
    source.close();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(out.size()) * 2);
}

// The baseline: OpenJPEG with a memory stream and the conversion every
// caller needs from its 32-bit planes to 16-bit samples.
void BM_DecodeOpenJpegDirect(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = Codestream();
  std::vector<uint16_t> out(size_t(kSize) * kSize);
  for (auto _ : state) {
    // A new stream each iteration, since reading moves its position to the end of the bytes.
    kvbench::OpjMemoryStream memory(bytes);
    opj_stream_t* stream = memory.get();
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_setup_decoder(codec, &parameters);
    opj_image_t* image = nullptr;
    opj_read_header(stream, codec, &image);
    opj_decode(codec, stream, image);
    opj_end_decompress(codec, stream);
    const int32_t* in = image->comps[0].data;
    // Clamps each 32-bit decoded sample into 0..65535 before narrowing it to 16 bits.
    for (size_t i = 0; i < out.size(); ++i) out[i] = uint16_t(std::clamp(in[i], 0, 65535));
    opj_image_destroy(image);
    opj_destroy_codec(codec);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(out.size()) * 2);
}

}  // namespace

// Each runs for at least 3 seconds, reported in milliseconds.
BENCHMARK(BM_DecodeOpenJpegDirect)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_DecodeThroughInterface)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_DecodeJp2FileInByteArray)->Unit(benchmark::kMillisecond)->MinTime(3.0);
