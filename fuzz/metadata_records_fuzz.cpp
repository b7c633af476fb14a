// Feeds arbitrary bytes to the decoders of the metadata extension records
// read from files: events (lite-variant and variant forms), recorded stream
// descriptions and custom data (description and value blocks).
//   byte 0 % 3 == 0: the rest is a lite-variant document of events;
//   byte 0 % 3 == 1: the rest is a variant XML document (UTF-8) read as
//                    events, stream data and a custom-data description;
//   byte 0 % 3 == 2: a u16 length n, n bytes of variant XML, then the bytes
//                    a file gives for every custom-data block.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/byte_array.h"
#include "base/lite_variant.h"
#include "base/memory.h"
#include "base/serializer_xml.h"
#include "base/variant.h"
#include "metadata/custom_data.h"
#include "metadata/event_record.h"
#include "metadata/library_startup.h"
#include "metadata/stream_data.h"

namespace {

bool ParseXml(const uint8_t* data, size_t size, CKvVariant* out) {
  CKvSerializerXMLString xml;
  return xml.VariantFromXMLUtf8(out, reinterpret_cast<const char*>(data),
                                static_cast<uint32_t>(size)) == 0;
}

// A file whose custom-data variants are one parsed document and whose
// blocks are all the same bytes.
struct FuzzFile {
  const CKvVariant* description;
  const uint8_t* block;
  size_t blockSize;

  int GetCustomDataVar(const wchar_t* name, CKvVariant* out) {
    if (!name || !*name || !out) return -4;
    *out = *description;
    return 0;
  }
  int GetCustomData(const wchar_t* name, CKvByteArray* out) {
    if (!name || !out) return -4;
    if (blockSize == 0) return -13;
    return out->PutData(block, blockSize, CKvByteArray::PUT_FROM_START, CKvByteArray::GROW_EXACT);
  }
  int GetCustomDataSeq(const wchar_t* name, uint32_t, CKvByteArray* out) {
    return GetCustomData(name, out);
  }
};

void Events(const uint8_t* data, size_t size) {
  void* copy = KV_Alloc(0, size ? size : 1);
  if (!copy) return;
  std::memcpy(copy, data, size);
  CKvLiteVariantR reader;
  reader.Attach(copy, size, size ? size : 1);
  SKvExperimentRecord record;
  KV_ExperimentRecordFromLiteVariant(record, reader);
  for (uint32_t i = 0; i < record.uiCount; ++i) KV_GetEventMeaningName(record.pEvents[i].eMeaning);
  // Whatever was read can be written again.
  CKvLiteVariantW writer;
  KV_ExperimentRecordToLiteVariant(writer, record);
  SKvExperimentRecord merged;
  merged.Merge(record);
  if (record.uiCount) merged.RemoveEvent(record.pEvents[0].uiID);
}

void Documents(const uint8_t* data, size_t size) {
  CKvVariant v;
  if (!ParseXml(data, size, &v)) return;
  SKvExperimentRecord record;
  KV_ExperimentRecordFromVariant(record, v);
  SKvStreamData streams;
  KV_StreamDataFromVariant(streams, v);
  CKvCustomData custom;
  custom.ReadDescription(v);
}

void Files(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const size_t n = data[0] | size_t{data[1]} << 8;
  if (n > size - 2) return;
  CKvVariant v;
  if (!ParseXml(data + 2, n, &v)) return;
  FuzzFile file{&v, data + 2 + n, size - 2 - n};
  CKvCustomData custom;
  custom.Load(&file, true);
  SKvStreamData streams;
  KV_StreamDataLoad(streams, &file);
}

}  // namespace

// The record templates, so that event documents read as records.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitLibraryAndRecordTemplates();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 3) {
    case 0:
      Events(data + 1, size - 1);
      break;
    case 1:
      Documents(data + 1, size - 1);
      break;
    default:
      Files(data + 1, size - 1);
      break;
  }
  return 0;
}
