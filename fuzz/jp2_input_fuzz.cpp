// Opens arbitrary bytes as each kind of JPEG 2000 file the formats read — a
// ".jp2" file, a raw ".j2k" code-stream and a JPEG 2000 based ".nd2" file,
// on a path (with a journal beside the ND file cut from the input's tail
// when its last byte is odd) and in memory — and reads everything a viewer
// or an SDK client would.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "base/variant.h"
#include "jp2/image_format_jp2.h"
#include "jp2/j2k_codec.h"
#include "jp2/jp2_input_file.h"
#include "metadata/event_record.h"
#include "metadata/experiment.h"
#include "metadata/image_text_info.h"
#include "metadata/library_startup.h"
#include "metadata/picture_metadata.h"

namespace {

// Frames larger than this are not decoded: the harness sizes its buffers
// from the attributes as a caller would, and must stay within its memory.
constexpr uint64_t kMaxFrameBytes = 1 << 22;
// Every read opens the code-stream and parses its header again, at a cost
// that grows with the components (up to 16,384): a unit reads frames of at
// most this many, so that it stays within the fuzzer's time limit under
// load. Opening still parses any count once.
constexpr uint32_t kMaxReadComponents = 256;

void ReadEverything(IKvInputImageFile* reader) {
  if (reader == nullptr) return;
  SKvImageAttributes a{};
  reader->GetImageAttributes(&a);
  SKvExperiment* experiment = nullptr;
  if (KV_ExpCreate(&experiment) == KV_OK) {
    reader->GetExperiment(experiment);
    KV_ExpDelete(experiment);
  }
  SKvImageTextInfo text;
  reader->GetTextInfo(&text);
  SKvExperimentRecord events;
  reader->GetEvents(&events);
  CKvByteArray bytes(64);
  reader->GetCustomData(L"Blob", &bytes);
  reader->GetCustomDataSeq(L"Per", 1, &bytes);
  CKvVariant value;
  reader->GetCustomDataVar(L"LUTDataV1_0", &value);
  reader->GetCustomDataVar(L"Stage", &value);
  reader->GetCustomDataVarSeq(L"Pos", 0, &value);
  double time = 0;
  reader->GetAcqTime(&time);
  for (uint32_t seq = 0; seq <= a.uiSequenceCount && seq < 4; ++seq) {
    SKvPictureMetadata picture;
    reader->GetPictureMetadata(seq, &picture);
  }
  const uint64_t frameBytes = uint64_t(a.uiWidthBytes) * a.uiHeight;
  if (frameBytes == 0 || frameBytes > kMaxFrameBytes || a.uiComp > kMaxReadComponents) return;
  std::vector<uint8_t> frame(frameBytes);
  reader->GetBinaryImage(frame.data());
  for (uint32_t seq = 0; seq < a.uiSequenceCount && seq < 2; ++seq) {
    reader->GetImage(seq, frame.data());
    reader->GetImageToBuffer(seq, a.uiComp - 1, frame.data(), a.uiWidthBytes, a.uiComp);
  }
  // An ".nd2" file that is no JPEG 2000 file may come back as a chunked one.
  if (auto* jp2 = dynamic_cast<CKvJP2InputFile*>(reader)) {
    uint32_t w = 12, h = 9;
    std::vector<uint8_t> rgb(size_t(12) * 40);
    jp2->RenderPreview(&w, &h, rgb.data(), false, true, nullptr, nullptr);
  }
}

// The folder of the files a unit writes, one per process, removed with
// what is in it when the process exits (libFuzzer ends with exit()).
struct Workspace {
  std::string dir;
  Workspace() {
    char name[] = "/tmp/jp2_input_fuzz.XXXXXX";
    if (mkdtemp(name) != nullptr) dir = name;
    InitLibraryAndRecordTemplates();
    KV_SetJ2kDecodeThreads(1);
  }
  ~Workspace() {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
};

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  if (size > 0) fwrite(data, 1, size, file);
  fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Workspace workspace;
  static CKvImageFormatJP2 jp2;
  static CKvImageFormatND nd;
  if (workspace.dir.empty()) return 0;
  // The last byte, when odd, asks for a journal: the input's last
  // data[size - 2] x 16 bytes (at most the whole input).
  size_t fileSize = size;
  size_t journalSize = 0;
  if (size >= 2 && (data[size - 1] & 1) != 0) {
    journalSize = std::min<size_t>(size_t(data[size - 2]) * 16, size - 2);
    fileSize = size - 2 - journalSize;
  }
  for (const char* name : {"/image.jp2", "/image.j2k", "/image.nd2"}) {
    const std::string path = workspace.dir + name;
    WriteFile(path, data, fileSize);
    const bool ndFile = name[7] == 'n';
    const std::string journal = path + ".endmeta";
    if (ndFile && journalSize > 0)
      WriteFile(journal, data + fileSize, journalSize);
    else
      remove(journal.c_str());
    IKvImageFormat& format = ndFile ? static_cast<IKvImageFormat&>(nd) : jp2;
    IKvInputImageFile* reader = nullptr;
    const std::wstring wide(path.begin(), path.end());
    format.OpenInputFile(CKvStringW(wide.c_str()), &reader);
    ReadEverything(reader);
    if (reader != nullptr) reader->Release();
  }
  CKvByteArray memory(data, size, 1024);
  IKvInputImageFile* reader = nullptr;
  jp2.OpenInputFile(&memory, &reader);
  ReadEverything(reader);
  if (reader != nullptr) reader->Release();
  return 0;
}
