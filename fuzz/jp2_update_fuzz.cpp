// Updates the metadata of arbitrary bytes held as an in-memory JP2 file: the
// writer walks the file's boxes, takes back its metadata documents, blobs
// and journal-free state, refuses what it cannot carry, cuts the tail and
// writes the boxes anew. Every update keeps the writers' promise, or the
// target traps: one that fails leaves the bytes as they were; one that
// succeeds leaves a file that opens with the frames it had and reads back
// what was set.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "jp2/image_format_jp2.h"
#include "jp2/jp2_box_headers.h"
#include "jp2/jp2_box_types.h"
#include "jp2/jp2_output_file.h"
#include "jp2/jp2_subtypes.h"
#include "metadata/image_text_info.h"
#include "metadata/library_startup.h"
#include "nd2/image_file.h"

namespace {

const uint8_t kBlob[3] = {1, 2, 3};

// The frames a reader counts in file; -1 when it does not open.
int64_t FrameCount(CKvImageFormatND& format, CKvByteArray& file, IKvInputImageFile** kept) {
  IKvInputImageFile* reader = nullptr;
  if (format.OpenInputFile(&file, &reader) != KV_OK) return -1;
  SKvImageAttributes a{};
  const int64_t frames = reader->GetImageAttributes(&a) == KV_OK ? int64_t(a.uiSequenceCount) : -1;
  if (kept != nullptr)
    *kept = reader;
  else
    reader->Release();
  return frames;
}

// The text the update set, read back, and its blob in a 'uuid' box the
// box walk reaches (the in-memory reader reads no blobs).
bool ReadsBack(IKvInputImageFile& reader, CKvByteArray& file) {
  SKvImageTextInfo info;
  if (reader.GetTextInfo(&info) != KV_OK || !(info.sAuthor == L"fuzz")) return false;
  uint8_t expected[16 + 5 + sizeof kBlob];
  memcpy(expected, jp2_uuid_custom_data.bytes, 16);
  memcpy(expected + 16, "Blob", 5);
  memcpy(expected + 21, kBlob, sizeof kBlob);
  CKvJP2BoxReader boxes(nullptr, &file);
  bool found = false;
  boxes.Walk([&](const SKvJP2BoxHeader& box) {
    uint8_t payload[sizeof expected];
    found = box.uiType == j2_uuid_box && box.Present(boxes.Size()) == int64_t(sizeof payload) &&
            boxes.Read(box.iContentsStart, payload, sizeof payload) == int64_t(sizeof payload) &&
            memcmp(payload, expected, sizeof payload) == 0;
    return !found;
  });
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (InitLibraryAndRecordTemplates(), true);
  (void)started;
  static CKvImageFormatND format;
  CKvByteArray before(data, size, 1024);
  const int64_t framesBefore = FrameCount(format, before, nullptr);
  CKvByteArray file(data, size, 1024);
  auto* writer = new CKvJP2OutputFile(&format, &file);
  writer->AddRef();
  SKvImageTextInfo info;
  info.sAuthor = L"fuzz";
  writer->SetTextInfo(&info);
  writer->SetCustomData(L"Blob", kBlob, sizeof(kBlob));
  const int rc = writer->Finalize();
  writer->Release();
  if (rc != KV_OK) {
    if (file != before) __builtin_trap();
    return 0;
  }
  IKvInputImageFile* reader = nullptr;
  const int64_t framesAfter = FrameCount(format, file, &reader);
  if (framesAfter < 0 || framesAfter < framesBefore) __builtin_trap();
  const bool readsBack = ReadsBack(*reader, file);
  reader->Release();
  if (!readsBack) __builtin_trap();
  return 0;
}
