// Opening JPEG 2000 files of many small boxes, with a large custom-data blob
// or with many components, beside what a competent reader of the same file
// does with the C library or OpenJPEG in the same run:
//  - 20,000 custom-data boxes of distinct names (0.85 MB, with a box map),
//    opened, opened with one name asked for, and updated (a new text info
//    written through the ND writer) beside a plain copy of the file that
//    takes its place,
//  - one custom-data blob of 100 MB,
//  - 400,000 empty 'free' boxes (3.2 MB) after the code-stream, and before it,
// each against a plain walk of the file's top-level boxes with stdio that
// reads every 'uuid' payload into memory sized from its box and seeks over
// the rest; a 1 x 1 code-stream of 16,384 components (49 KB) opened and
// read, against OpenJPEG reading its header and decoding it; and, opened and
// read through the file SDK, code-streams of many tiles beside the same walk:
//  - 82 bytes that declare 65,535 tiles of one point and hold the first,
//  - 1,024 tiles of 16 x 16 points, every one coded (a 512 x 512 picture),
//    also against OpenJPEG reading its header and decoding it once;
// and code-streams of a few bytes whose headers declare packets they do not
// hold, opened and read (whole, or as a 128 x 128 view where the whole frame
// would not fit a caller's memory) beside reading the file's bytes, the least
// any reader does, and, for the first, OpenJPEG reading its header and
// decoding it, as a user of OpenJPEG alone would:
//  - 4096 x 4096, 8192 x 8192 and 16384 x 16384 points in one tile of
//    code-blocks of 4 x 4,
//  - 60000 x 60000 16-bit and 40000 x 40000 8-bit points, viewed,
//  - 16,384 components of 64 x 64;
// and code-streams of 160 bytes whose one tile-part holds 64 empty packets
// (as many bytes as the packets take, far fewer than the code-blocks their
// headers declare), opened and read the same way beside the same peers:
//  - 4096 x 4096 points in code-blocks of 4 x 4 (OpenJPEG also decoding
//    it), and its twin in code-blocks of 64 x 64, which decodes,
//  - 60000 x 60000 16-bit points in code-blocks of 64 x 64, viewed.

#include <benchmark/benchmark.h>
#include <openjpeg.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "jp2/image_format_jp2.h"
#include "metadata/image_attributes.h"
#include "metadata/image_text_info.h"
#include "metadata/library_startup.h"
#include "nd2/image_file.h"
#include "sdk/kv_file_sdk.h"
#include "support/j2k_stream_builder.h"

namespace {

std::string BenchPath(const char* name) {
  return "/tmp/kv_jp2_open_bench_" + std::to_string(getpid()) + "_" + name;
}

CKvStringW Wide(const std::string& path) {
  return CKvStringW(std::wstring(path.begin(), path.end()).c_str());
}

// A 16 x 16 8-bit frame and the custom data given, through the ND writer.
template <class AddCustomData>
std::string WrittenFile(const char* name, AddCustomData add) {
  InitLibraryAndRecordTemplates();
  const std::string path = BenchPath(name);
  CKvImageFormatND nd;
  IKvOutputImageFile* out = nullptr;
  if (nd.CreateOutputFile(Wide(path), &out) != 0) return path;
  SKvImageAttributes a{};
  a.uiWidth = a.uiHeight = 16;
  a.uiComp = 1;
  a.uiBpcInMemory = a.uiBpcSignificant = 8;
  a.ePixelType = 1;
  a.uiSequenceCount = 1;
  out->SetImageAttributes(&a);
  std::vector<uint8_t> frame(16 * 16, 7);
  out->FlushData(0, frame.data());
  add(*out);
  out->Finalize();
  out->Release();
  return path;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = fopen(path.c_str(), "rb")) {
    uint8_t buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    fclose(f);
  }
  return bytes;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (FILE* f = fopen(path.c_str(), "wb")) {
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
}

uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

const std::string& ManyNames() {
  static const std::string path = WrittenFile("names.nd2", [](IKvOutputImageFile& out) {
    for (int i = 0; i < 20000; ++i) {
      const std::wstring name = L"n" + std::to_wstring(i);
      const uint8_t value = uint8_t(i);
      out.SetCustomData(name.c_str(), &value, 1);
    }
  });
  return path;
}

const std::string& LargeBlob() {
  static const std::string path = WrittenFile("blob.nd2", [](IKvOutputImageFile& out) {
    std::vector<uint8_t> blob(size_t(100) << 20);
    for (size_t i = 0; i < blob.size(); ++i) blob[i] = uint8_t(i * 31);
    out.SetCustomData(L"blob", blob.data(), blob.size());
  });
  return path;
}

// The header and code-stream boxes of a one-frame file from the writer,
// with 400,000 empty 'free' boxes before or after the code-stream.
std::string FreeBoxes(bool before) {
  const std::string written = WrittenFile(before ? "free_src_a.jp2" : "free_src_b.jp2", [](IKvOutputImageFile&) {});
  std::vector<uint8_t> file = FileBytes(written);
  unlink(written.c_str());
  size_t at = 0;
  while (at + 8 <= file.size() && Be32(&file[at + 4]) != 0x6A703263 && Be32(&file[at]) >= 8)
    at += Be32(&file[at]);
  // The frame's boxes only: no metadata and no box map after them.
  if (at + 8 <= file.size() && Be32(&file[at]) >= 8) file.resize(at + Be32(&file[at]));
  std::vector<uint8_t> boxes;
  for (int i = 0; i < 400000; ++i) boxes.insert(boxes.end(), {0, 0, 0, 8, 'f', 'r', 'e', 'e'});
  file.insert(before ? file.begin() + ptrdiff_t(at) : file.end(), boxes.begin(), boxes.end());
  const std::string path = BenchPath(before ? "free_before.jp2" : "free_after.jp2");
  WriteBytes(path, file);
  return path;
}

const std::string& FreeAfter() {
  static const std::string path = FreeBoxes(false);
  return path;
}
const std::string& FreeBefore() {
  static const std::string path = FreeBoxes(true);
  return path;
}

// Codes image as a raw code-stream at out with OpenJPEG, and frees it.
void EncodeToFile(const std::string& out, opj_image_t* image, opj_cparameters_t& parameters) {
  opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
  opj_stream_t* stream = opj_stream_create_default_file_stream(out.c_str(), false);
  if (opj_setup_encoder(codec, &parameters, image) && opj_start_compress(codec, image, stream) &&
      opj_encode(codec, stream))
    opj_end_compress(codec, stream);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
}

// A 1 x 1 8-bit code-stream of 16,384 components, coded by OpenJPEG.
const std::string& ManyComponents() {
  static const std::string path = [] {
    const std::string out = BenchPath("components.j2k");
    constexpr uint32_t kComponents = 16384;
    std::vector<opj_image_cmptparm_t> params(kComponents);
    for (opj_image_cmptparm_t& p : params) {
      memset(&p, 0, sizeof(p));
      p.dx = p.dy = 1;
      p.w = p.h = 1;
      p.prec = 8;
    }
    opj_image_t* image = opj_image_create(kComponents, params.data(), OPJ_CLRSPC_UNSPECIFIED);
    image->x1 = image->y1 = 1;
    for (uint32_t c = 0; c < kComponents; ++c) image->comps[c].data[0] = int32_t(c & 0xFF);
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.numresolution = 1;
    EncodeToFile(out, image, parameters);
    return out;
  }();
  return path;
}

// A raw 8-bit code-stream of width x height tiles of one point each, of
// which only the first is coded (one empty packet): 82 bytes.
std::vector<uint8_t> OnePointTiles(uint32_t width, uint32_t height) {
  std::vector<uint8_t> b = {0xFF, 0x4F, 0xFF, 0x51, 0, 41, 0, 0};  // SOC, SIZ
  for (uint32_t v : {width, height, 0u, 0u, 1u, 1u, 0u, 0u})
    b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
  b.insert(b.end(), {0, 1, 7, 1, 1});  // one component
  // COD without decomposition levels, QCD, tile 0 and EOC.
  b.insert(b.end(), {0xFF, 0x52, 0, 12, 0, 0, 0, 1, 0, 0, 4, 4, 0, 1});
  b.insert(b.end(), {0xFF, 0x5C, 0, 4, 0x40, 0x40});
  b.insert(b.end(), {0xFF, 0x90, 0, 10, 0, 0, 0, 0, 0, 15, 0, 1, 0xFF, 0x93, 0});
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

// A raw code-stream of one tile of side x side points (components of
// 8-bit or 16-bit samples), five levels, code-blocks of 2^block_log2, whose
// one tile-part holds no packet.
std::vector<uint8_t> NoPackets(uint32_t side, uint16_t components, uint8_t bits,
                               uint8_t block_log2) {
  kvtest::J2kStreamSpec spec;
  spec.width = spec.height = side;
  spec.components = components;
  spec.precision = bits;
  spec.levels = 5;
  spec.block_log2 = block_log2;
  kvtest::AddEmptyTileParts(spec, 1, 0);
  return kvtest::BuildJ2kStream(spec);
}

std::string NoPacketsFile(const char* name, uint32_t side, uint16_t components, uint8_t bits,
                          uint8_t block_log2) {
  const std::string out = BenchPath(name);
  WriteBytes(out, NoPackets(side, components, bits, block_log2));
  return out;
}

// The same code-stream of one 8-bit or 16-bit component, whose tile-part
// holds 64 zero bytes: 64 empty packets, 160 bytes in all.
std::string EmptyPacketsFile(const char* name, uint32_t side, uint8_t bits, uint8_t block_log2) {
  kvtest::J2kStreamSpec spec;
  spec.width = spec.height = side;
  spec.precision = bits;
  spec.levels = 5;
  spec.block_log2 = block_log2;
  kvtest::AddEmptyTileParts(spec, 1, 64);
  const std::string out = BenchPath(name);
  WriteBytes(out, kvtest::BuildJ2kStream(spec));
  return out;
}

const std::string& EmptyPackets4096() {
  static const std::string path = EmptyPacketsFile("empty_packets_4096.j2k", 4096, 8, 2);
  return path;
}
const std::string& EmptyPackets4096Blocks64() {
  static const std::string path = EmptyPacketsFile("empty_packets_4096_64.j2k", 4096, 8, 6);
  return path;
}
const std::string& EmptyPackets60000() {
  static const std::string path = EmptyPacketsFile("empty_packets_60000.j2k", 60000, 16, 6);
  return path;
}

const std::string& NoPackets4096() {
  static const std::string path = NoPacketsFile("no_packets_4096.j2k", 4096, 1, 8, 2);
  return path;
}
const std::string& NoPackets8192() {
  static const std::string path = NoPacketsFile("no_packets_8192.j2k", 8192, 1, 8, 2);
  return path;
}
const std::string& NoPackets16384() {
  static const std::string path = NoPacketsFile("no_packets_16384.j2k", 16384, 1, 8, 2);
  return path;
}
const std::string& NoPackets60000() {
  static const std::string path = NoPacketsFile("no_packets_60000.j2k", 60000, 1, 16, 6);
  return path;
}
const std::string& NoPackets40000() {
  static const std::string path = NoPacketsFile("no_packets_40000.j2k", 40000, 1, 8, 6);
  return path;
}
const std::string& NoPacketsComponents() {
  static const std::string path = NoPacketsFile("no_packets_components.j2k", 64, 16384, 8, 6);
  return path;
}

const std::string& DeclaredTiles() {
  static const std::string path = [] {
    const std::string out = BenchPath("declared_tiles.j2k");
    WriteBytes(out, OnePointTiles(255, 257));
    return out;
  }();
  return path;
}

// A 512 x 512 8-bit picture in tiles of 16 x 16, coded by OpenJPEG.
const std::string& SmallTiles() {
  static const std::string path = [] {
    const std::string out = BenchPath("small_tiles.j2k");
    opj_image_cmptparm_t param;
    memset(&param, 0, sizeof(param));
    param.dx = param.dy = 1;
    param.w = param.h = 512;
    param.prec = 8;
    opj_image_t* image = opj_image_create(1, &param, OPJ_CLRSPC_GRAY);
    image->x1 = image->y1 = 512;
    for (uint32_t i = 0; i < 512 * 512; ++i)
      image->comps[0].data[i] = int32_t((i * 7 + i / 512) & 0xFF);
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tile_size_on = OPJ_TRUE;
    parameters.cp_tdx = parameters.cp_tdy = 16;
    parameters.numresolution = 3;
    EncodeToFile(out, image, parameters);
    return out;
  }();
  return path;
}

// Through the file SDK: a handle opened on the file, frame 0 read when it
// opens, and closed. A file refused at opening costs only the refusal.
void SdkOpenAndRead(benchmark::State& state, const std::string& path) {
  InitLibraryAndRecordTemplates();
  const CKvStringW wide = Wide(path);
  std::vector<uint8_t> frame;
  int64_t opened = 0, read = 0;
  for (auto _ : state) {
    const int32_t handle = FileOpenForReading(static_cast<const wchar_t*>(wide));
    if (handle < 0) continue;
    ++opened;
    SKvAttributesDesc a{};
    FileGetAttributesDesc(handle, &a);
    frame.resize(size_t(a.uiWidthBytes) * a.uiHeight);
    SKvPictureDesc picture{a.uiWidth,      a.uiHeight,   a.uiBpcInMemory, a.uiComp,
                           a.uiWidthBytes, frame.size(), frame.data()};
    SKvFrameInfoDesc info{};
    read += FileGetImage(handle, 0, &picture, &info) == 0 ? 1 : 0;
    FileClose(handle);
  }
  state.counters["opened"] = benchmark::Counter(double(opened), benchmark::Counter::kAvgIterations);
  state.counters["read"] = benchmark::Counter(double(read), benchmark::Counter::kAvgIterations);
}

// Ours: open through the format, read every custom-data blob the file has
// (they are read at open) and, for frames, frame 0; or, given a name, ask
// for that custom data too (the first name asked for indexes them all).
template <class Format>
void OpenFile(benchmark::State& state, const std::string& path, bool readFrame,
              const wchar_t* customName = nullptr) {
  CKvByteArray custom;
  InitLibraryAndRecordTemplates();
  Format format;
  const CKvStringW wide = Wide(path);
  std::vector<uint8_t> frame;
  for (auto _ : state) {
    IKvInputImageFile* reader = nullptr;
    if (format.OpenInputFile(wide, &reader) != 0 || reader == nullptr) {
      state.SkipWithError("the file does not open");
      return;
    }
    if (readFrame) {
      // Read or refused as not supported: the cost is the same question.
      SKvImageAttributes a{};
      reader->GetImageAttributes(&a);
      frame.resize(size_t(a.uiWidthBytes) * a.uiHeight);
      benchmark::DoNotOptimize(reader->GetImage(0, frame.data()));
    }
    if (customName != nullptr && reader->GetCustomData(customName, &custom) != 0) {
      reader->Release();
      state.SkipWithError("the custom data is not found");
      return;
    }
    reader->Release();
  }
}

// Ours for a raw code-stream: opened through the format and frame 0 read
// whole, or viewed as 128 x 128 where the whole frame would take more than
// 256 MB; a code-stream refused at opening costs the refusal.
void OpenAndRead(benchmark::State& state, const std::string& path) {
  InitLibraryAndRecordTemplates();
  CKvImageFormatJP2 format;
  const CKvStringW wide = Wide(path);
  std::vector<uint8_t> frame;
  int64_t opened = 0, read = 0;
  for (auto _ : state) {
    IKvInputImageFile* reader = nullptr;
    if (format.OpenInputFile(wide, &reader) != 0 || reader == nullptr) continue;
    ++opened;
    SKvImageAttributes a{};
    reader->GetImageAttributes(&a);
    const uint64_t bytes = uint64_t(a.uiWidthBytes) * a.uiHeight;
    int result = 0;
    if (bytes <= (uint64_t(256) << 20)) {
      frame.resize(size_t(bytes));
      result = reader->GetImage(0, frame.data());
    } else {
      const uint32_t row = (128 * a.uiComp * (a.uiBpcInMemory / 8) + 3) & ~3u;
      frame.resize(size_t(row) * 128);
      result = reader->GetScaledImage(0, 128, 128, 0, 0, 128, 128, frame.data(), row, 0, nullptr,
                                      nullptr);
    }
    read += result == 0 ? 1 : 0;
    reader->Release();
  }
  state.counters["opened"] = benchmark::Counter(double(opened), benchmark::Counter::kAvgIterations);
  state.counters["read"] = benchmark::Counter(double(read), benchmark::Counter::kAvgIterations);
}

// The least any reader of a file does: its bytes read with stdio.
void ReadBytes(benchmark::State& state, const std::string& path) {
  for (auto _ : state) benchmark::DoNotOptimize(FileBytes(path).size());
}

// The peer: every top-level box header read with stdio, each 'uuid' payload
// kept in memory of its own sized from its box, other contents sought over.
// It keeps the payloads but, unlike opening, finds no names in them: a
// floor, since it builds no index and checks nothing.
void PlainWalk(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    std::vector<std::vector<uint8_t>> payloads;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
      state.SkipWithError("the file does not open");
      return;
    }
    uint8_t header[16];
    int64_t at = 0, boxes = 0;
    while (fread(header, 1, 8, f) == 8) {
      uint64_t length = Be32(header);
      int64_t headerBytes = 8;
      if (length == 1) {
        if (fread(header + 8, 1, 8, f) != 8) break;
        length = (uint64_t(Be32(header + 8)) << 32) | Be32(header + 12);
        headerBytes = 16;
      }
      if (length < uint64_t(headerBytes)) break;
      if (Be32(header + 4) == 0x75756964) {
        std::vector<uint8_t>& payload = payloads.emplace_back(size_t(length) - size_t(headerBytes));
        if (fread(payload.data(), 1, payload.size(), f) != payload.size()) break;
      } else if (fseeko(f, off_t(at + int64_t(length)), SEEK_SET) != 0) {
        break;
      }
      at += int64_t(length);
      ++boxes;
    }
    fclose(f);
    benchmark::DoNotOptimize(boxes);
    benchmark::DoNotOptimize(payloads.data());
  }
}

// The peer for the code-stream: OpenJPEG reading its header and decoding it
// (or failing to, when decodes is false: the count says how often it did).
void OpenJpegDecode(benchmark::State& state, const std::string& path, bool decodes = true) {
  int64_t decoded = 0;
  for (auto _ : state) {
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), true);
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_image_t* image = nullptr;
    const bool ok = opj_setup_decoder(codec, &parameters) &&
                    opj_read_header(stream, codec, &image) && opj_decode(codec, stream, image) &&
                    opj_end_decompress(codec, stream);
    if (!ok && decodes) state.SkipWithError("OpenJPEG does not decode it");
    decoded += ok ? 1 : 0;
    opj_image_destroy(image);
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
  }
  state.counters["decoded"] =
      benchmark::Counter(double(decoded), benchmark::Counter::kAvgIterations);
}

// Ours: the metadata update of a copy of the file through the ND writer: a
// new text info and Finalize, which takes back every box, writes the file
// anew beside it and puts that in its place.
void UpdateFile(benchmark::State& state, const std::string& path) {
  InitLibraryAndRecordTemplates();
  const std::string copy = BenchPath("update.nd2");
  WriteBytes(copy, FileBytes(path));
  CKvImageFormatND format;
  SKvImageTextInfo info;
  info.sDescription = L"relabelled";
  for (auto _ : state) {
    IKvOutputImageFile* writer = nullptr;
    if (format.CreateOutputFile(Wide(copy), &writer) != 0 || writer == nullptr) {
      state.SkipWithError("no writer");
      break;
    }
    const bool updated = writer->SetTextInfo(&info) == 0 && writer->Finalize() == 0;
    writer->Release();
    if (!updated) {
      state.SkipWithError("the update fails");
      break;
    }
  }
  unlink(copy.c_str());
}

// The floor of an update that leaves the file whole until its new form is:
// the file's bytes read and written to a new file with stdio, which then
// takes its place. It rewrites no box and checks nothing.
void CopyInPlace(benchmark::State& state, const std::string& path) {
  const std::string copy = BenchPath("copied.nd2"), fresh = copy + ".new";
  WriteBytes(copy, FileBytes(path));
  for (auto _ : state) {
    WriteBytes(fresh, FileBytes(copy));
    if (rename(fresh.c_str(), copy.c_str()) != 0) state.SkipWithError("no rename");
  }
  unlink(copy.c_str());
}

void BM_ManyNames_Open(benchmark::State& s) { OpenFile<CKvImageFormatND>(s, ManyNames(), false); }
void BM_ManyNames_Update(benchmark::State& s) { UpdateFile(s, ManyNames()); }
void BM_ManyNames_CopyInPlace(benchmark::State& s) { CopyInPlace(s, ManyNames()); }
void BM_ManyNames_OpenAndGetOne(benchmark::State& s) {
  OpenFile<CKvImageFormatND>(s, ManyNames(), false, L"n19999");
}
void BM_ManyNames_PlainWalk(benchmark::State& s) { PlainWalk(s, ManyNames()); }
void BM_LargeBlob_Open(benchmark::State& s) { OpenFile<CKvImageFormatND>(s, LargeBlob(), false); }
void BM_LargeBlob_PlainWalk(benchmark::State& s) { PlainWalk(s, LargeBlob()); }
void BM_FreeAfter_Open(benchmark::State& s) { OpenFile<CKvImageFormatJP2>(s, FreeAfter(), false); }
void BM_FreeAfter_PlainWalk(benchmark::State& s) { PlainWalk(s, FreeAfter()); }
void BM_FreeBefore_Open(benchmark::State& s) { OpenFile<CKvImageFormatJP2>(s, FreeBefore(), false); }
void BM_FreeBefore_PlainWalk(benchmark::State& s) { PlainWalk(s, FreeBefore()); }
void BM_Components_OpenAndRead(benchmark::State& s) {
  OpenFile<CKvImageFormatJP2>(s, ManyComponents(), true);
}
void BM_Components_OpenJpeg(benchmark::State& s) { OpenJpegDecode(s, ManyComponents()); }

void BM_DeclaredTiles_SdkOpenAndRead(benchmark::State& s) { SdkOpenAndRead(s, DeclaredTiles()); }
void BM_DeclaredTiles_PlainWalk(benchmark::State& s) { PlainWalk(s, DeclaredTiles()); }
void BM_SmallTiles_SdkOpenAndRead(benchmark::State& s) { SdkOpenAndRead(s, SmallTiles()); }
void BM_SmallTiles_PlainWalk(benchmark::State& s) { PlainWalk(s, SmallTiles()); }
void BM_SmallTiles_OpenJpeg(benchmark::State& s) { OpenJpegDecode(s, SmallTiles()); }

void BM_NoPackets4096_OpenAndRead(benchmark::State& s) { OpenAndRead(s, NoPackets4096()); }
void BM_NoPackets4096_ReadBytes(benchmark::State& s) { ReadBytes(s, NoPackets4096()); }
void BM_NoPackets4096_OpenJpeg(benchmark::State& s) { OpenJpegDecode(s, NoPackets4096(), false); }
void BM_NoPackets8192_OpenAndRead(benchmark::State& s) { OpenAndRead(s, NoPackets8192()); }
void BM_NoPackets8192_ReadBytes(benchmark::State& s) { ReadBytes(s, NoPackets8192()); }
void BM_NoPackets16384_OpenAndRead(benchmark::State& s) { OpenAndRead(s, NoPackets16384()); }
void BM_NoPackets16384_ReadBytes(benchmark::State& s) { ReadBytes(s, NoPackets16384()); }
void BM_NoPackets60000x16Bit_OpenAndView(benchmark::State& s) { OpenAndRead(s, NoPackets60000()); }
void BM_NoPackets60000x16Bit_ReadBytes(benchmark::State& s) { ReadBytes(s, NoPackets60000()); }
void BM_NoPackets40000_OpenAndView(benchmark::State& s) { OpenAndRead(s, NoPackets40000()); }
void BM_NoPackets40000_ReadBytes(benchmark::State& s) { ReadBytes(s, NoPackets40000()); }
void BM_NoPacketsComponents_OpenAndRead(benchmark::State& s) {
  OpenAndRead(s, NoPacketsComponents());
}
void BM_NoPacketsComponents_ReadBytes(benchmark::State& s) { ReadBytes(s, NoPacketsComponents()); }
void BM_EmptyPackets4096_OpenAndRead(benchmark::State& s) { OpenAndRead(s, EmptyPackets4096()); }
void BM_EmptyPackets4096_ReadBytes(benchmark::State& s) { ReadBytes(s, EmptyPackets4096()); }
void BM_EmptyPackets4096_OpenJpeg(benchmark::State& s) { OpenJpegDecode(s, EmptyPackets4096()); }
void BM_EmptyPackets4096Blocks64_OpenAndRead(benchmark::State& s) {
  OpenAndRead(s, EmptyPackets4096Blocks64());
}
void BM_EmptyPackets4096Blocks64_OpenJpeg(benchmark::State& s) {
  OpenJpegDecode(s, EmptyPackets4096Blocks64());
}
void BM_EmptyPackets60000x16Bit_OpenAndView(benchmark::State& s) {
  OpenAndRead(s, EmptyPackets60000());
}
void BM_EmptyPackets60000x16Bit_ReadBytes(benchmark::State& s) { ReadBytes(s, EmptyPackets60000()); }

BENCHMARK(BM_ManyNames_Open)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyNames_OpenAndGetOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyNames_PlainWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyNames_Update)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyNames_CopyInPlace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeBlob_Open)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeBlob_PlainWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeAfter_Open)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeAfter_PlainWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeBefore_Open)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeBefore_PlainWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Components_OpenAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Components_OpenJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeclaredTiles_SdkOpenAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeclaredTiles_PlainWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallTiles_SdkOpenAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallTiles_PlainWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallTiles_OpenJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoPackets4096_OpenAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoPackets4096_ReadBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoPackets4096_OpenJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoPackets8192_OpenAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoPackets8192_ReadBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoPackets16384_OpenAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoPackets16384_ReadBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoPackets60000x16Bit_OpenAndView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoPackets60000x16Bit_ReadBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoPackets40000_OpenAndView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoPackets40000_ReadBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoPacketsComponents_OpenAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoPacketsComponents_ReadBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyPackets4096_OpenAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyPackets4096_ReadBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyPackets4096_OpenJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyPackets4096Blocks64_OpenAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyPackets4096Blocks64_OpenJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyPackets60000x16Bit_OpenAndView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyPackets60000x16Bit_ReadBytes)->Unit(benchmark::kMillisecond);

// The files are removed when the run ends.
struct RemoveFiles {
  ~RemoveFiles() {
    for (const char* name :
         {"names.nd2", "blob.nd2", "free_before.jp2", "free_after.jp2", "components.j2k",
          "declared_tiles.j2k", "small_tiles.j2k", "no_packets_4096.j2k", "no_packets_8192.j2k",
          "no_packets_16384.j2k", "no_packets_60000.j2k", "no_packets_40000.j2k",
          "no_packets_components.j2k", "empty_packets_4096.j2k", "empty_packets_4096_64.j2k",
          "empty_packets_60000.j2k"}) {
      unlink(BenchPath(name).c_str());
      unlink((BenchPath(name) + ".endmeta").c_str());
    }
  }
} g_removeFiles;

}  // namespace
