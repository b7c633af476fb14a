// Opens arbitrary bytes as a ".nd2" file through the format manager and reads
// everything a viewer reads: attributes, experiment, picture metadata of every
// sequence, text information, events, custom data, the one-bit image and all
// planes, whole, by component and scaled.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/result_codes.h"
#include "base/variant.h"
#include "metadata/event_record.h"
#include "metadata/experiment.h"
#include "metadata/image_attributes.h"
#include "metadata/image_text_info.h"
#include "metadata/library_startup.h"
#include "metadata/picture_metadata.h"
#include "nd2/class_factory.h"
#include "nd2/image_file.h"
#include "nd2/image_file_open.h"
#include "nd2/image_format_manager.h"

namespace {

// Planes larger than this are left unread: valid attributes may describe
// planes of gigabytes, which is no finding.
constexpr uint64_t kMaxPlaneBytes = 16u << 20;

// Built once per process: the TMPDIR folder, or /tmp, and a name carrying the process id, so
// fuzzing processes running side by side never write the same file. Widening each char keeps an
// ASCII path unchanged.
const std::wstring& TempPath() {
  static const std::wstring path = [] {
    const char* dir = std::getenv("TMPDIR");
    const std::string narrow = std::string(dir != nullptr ? dir : "/tmp") + "/kv_nd2_fuzz_" +
                               std::to_string(getpid()) + ".nd2";
    return std::wstring(narrow.begin(), narrow.end());
  }();
  return path;
}

// Created on the first call, after the library and the record templates are initialised, and never
// released, so one manager serves every input of the process.
IKvImageFormatManager* Manager() {
  static IKvImageFormatManager* const manager = [] {
    InitLibraryAndRecordTemplates();
    return static_cast<IKvImageFormatManager*>(KV_CreateInstance(
        "CKvImageFormatManagerImpl", "IKvImageFormatManager", __FILE__, __LINE__));
  }();
  return manager;
}

// Every read goes into a single buffer of uiWidthBytes x uiHeight bytes, and each call runs only
// when its rows fit that buffer. Example: width 100, 16 bits in memory and 3 components give
// componentRow 200 and packedRow 600; with uiWidthBytes 600 and height 50 the buffer holds 30,000
// bytes and all three calls run.
void ReadPlanes(IKvInputImageFile* reader, const SKvImageAttributes& a) {
  const uint64_t planeBytes = uint64_t{a.uiWidthBytes} * a.uiHeight;
  if (planeBytes == 0 || planeBytes > kMaxPlaneBytes) return;
  std::vector<uint8_t> plane(planeBytes);
  // Rounds bits up to whole bytes: 12 bits give 2 bytes and 8 bits give 1.
  const uint32_t sampleBytes = (a.uiBpcInMemory + 7u) / 8u;
  const uint64_t componentRow = uint64_t{a.uiWidth} * sampleBytes;
  const uint64_t packedRow = componentRow * a.uiComp;
  // Reads at most 16 frames, however many the attributes report.
  const uint32_t frames = a.uiSequenceCount < 16 ? a.uiSequenceCount : 16;
  for (uint32_t seq = 0; seq < frames; ++seq) {
    reader->GetImage(seq, plane.data());
    // The last component alone, in rows of componentRow bytes.
    if (componentRow * a.uiHeight <= planeBytes)
      reader->GetImageToBuffer(seq, a.uiComp - 1, plane.data(), static_cast<uint32_t>(componentRow),
                               1);
    // The whole frame, scaled to its own size, in packed rows that hold all components.
    if (packedRow * a.uiHeight <= planeBytes)
      reader->GetScaledImage(seq, a.uiWidth, a.uiHeight, 0, 0, a.uiWidth, a.uiHeight, plane.data(),
                             static_cast<uint32_t>(packedRow), 0, nullptr, nullptr);
    // A small scaled read from an offset origin, with the same packed row stride.
    if (packedRow <= planeBytes)
      reader->GetScaledImage(seq, 3, 2, 1, 0, 2, 2, plane.data(), static_cast<uint32_t>(packedRow),
                             0, nullptr, nullptr);
  }
  // One bit per pixel, with each row padded to whole 32-bit words: width 33 gives (33 + 31) / 32 x
  // 4 = 8 bytes per row. The image is not read when this exceeds the plane cap.
  std::vector<uint8_t> bits((uint64_t{a.uiWidth} + 31) / 32 * 4 * a.uiHeight);
  if (bits.size() <= kMaxPlaneBytes) reader->GetBinaryImage(bits.data());
}

// The metadata reads run even when the attributes fail. The planes are read only when the
// attributes succeeded, because the buffer sizes come from them.
void ReadEverything(IKvInputImageFile* reader) {
  SKvImageAttributes a{};
  const int attributes = reader->GetImageAttributes(&a);
  SKvExperiment* experiment = nullptr;
  if (KV_ExpCreate(&experiment) == KV_OK) {
    reader->GetExperiment(experiment);
    KV_ExpDelete(experiment);
  }
  // Asks for sequences 0 to 3 whatever the sequence count, so indexes past the end are requested
  // as well.
  for (uint32_t seq = 0; seq < 4; ++seq) {
    SKvPictureMetadata md;
    reader->GetPictureMetadata(seq, &md);
  }
  SKvImageTextInfo text;
  reader->GetTextInfo(&text);
  SKvExperimentRecord events;
  reader->GetEvents(&events);
  CKvByteArray bytes(1024);
  reader->GetCustomData(L"AcqTimesCache", &bytes);
  reader->GetCustomData(L"Thumbnail_V1_0", &bytes);
  reader->GetCustomDataSeq(L"RleZipBinarySequence_1_v1", 0, &bytes);
  CKvVariant tree;
  tree.EnableTypeChange(true);
  reader->GetCustomDataVar(L"CustomDataV2_0", &tree);
  double time = 0.0;
  reader->GetAcqTime(&time);
  if (attributes == KV_OK) ReadPlanes(reader, a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IKvImageFormatManager* manager = Manager();
  // Narrows the wide path char by char; it was widened from a narrow string, so this gives the
  // same bytes back.
  const std::string narrow(TempPath().begin(), TempPath().end());
  FILE* file = std::fopen(narrow.c_str(), "wb");
  if (file == nullptr) return 0;
  const bool written = std::fwrite(data, 1, size, file) == size;
  std::fclose(file);
  // On a short write the file does not hold the input, so the input is skipped.
  if (!written) return 0;
  IKvInputImageFile* reader = nullptr;
  // Reads only when the open returns KV_OK and also yields a reader.
  if (KV_OpenInputImageFile(manager, TempPath().c_str(), &reader) == KV_OK && reader != nullptr) {
    ReadEverything(reader);
    reader->Release();
  }
  // Deleted after every input, so the next input writes a new file at the same path.
  std::remove(narrow.c_str());
  return 0;
}
