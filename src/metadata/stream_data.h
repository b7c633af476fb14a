#pragma once

#include <cstdint>
#include <vector>

#include "base/kv_string.h"
#include "metadata/custom_data_file.h"

class CKvVariant;

// One recorded signal stream: its identifier and texts, the highest frame
// sequence that has a data block of it, and its sample count.
struct SKvStreamDataItem {
  CKvStringW wsKey;
  CKvStringW wsDescription;
  CKvStringW wsCaption;
  CKvStringW wsUnit;
  int32_t iSeqMaxIndex = -1;  // -1 (any negative value): no data block
  uint32_t uiReserved = 8;    // carried by copies, read by nothing
  uint64_t uiSampleCount = 0;

  SKvStreamDataItem() = default;
  SKvStreamDataItem(const wchar_t* key, const wchar_t* description, const wchar_t* caption,
                    const wchar_t* unit);
};

// The recorded streams of a file, one list per kind.
struct SKvStreamData {
  // Kind codes of AddStream and UpdateStream; others select analog streams.
  enum : int32_t {
    KIND_STREAM_ANALOG = 0,
    KIND_STREAM_DIGITAL = 1,
    KIND_ANALOG = 2,
    KIND_DIGITAL = 3,
    KIND_OTHER = 4,
  };

  std::vector<SKvStreamDataItem> Vector_StreamAnalog;
  std::vector<SKvStreamDataItem> Vector_StreamDigital;
  std::vector<SKvStreamDataItem> Vector_Analog;
  std::vector<SKvStreamDataItem> Vector_Other;
  std::vector<SKvStreamDataItem> Vector_Digital;

  // Appends a stream of the four texts to the kind's list; a copy in *out
  // and its index in *index when given. 0, -3 out of memory.
  int AddStream(int32_t kind, const wchar_t* key, const wchar_t* description,
                const wchar_t* caption, const wchar_t* unit, SKvStreamDataItem* out = nullptr,
                uint32_t* index = nullptr);
  // The first stream of the kind with that key gets the texts that are not
  // null; -13 when there is none.
  int UpdateStream(int32_t kind, const wchar_t* key, const wchar_t* description,
                   const wchar_t* caption, const wchar_t* unit, SKvStreamDataItem* out = nullptr,
                   uint32_t* index = nullptr);
};

bool KV_StreamKeyEquals(const SKvStreamDataItem& a, const SKvStreamDataItem& b);

// The variant form: five lists "Vector_StreamAnalog", "Vector_StreamDigital",
// "Vector_Analog", "Vector_Digital", "Vector_Other" of items with wsKey,
// wsDescription, wsCaption, wsUnit and iSeqMaxIndex.
int KV_StreamDataToVariant(const SKvStreamData& source, CKvVariant& destination);
int KV_StreamDataFromVariant(SKvStreamData& destination, const CKvVariant& source);

namespace kv::detail {
int LoadStreamData(SKvStreamData& destination, CustomDataSource& file);
}  // namespace kv::detail

// Reads the description "StreamDataV1_0" from an opened image file (any class
// with the input operations of custom_data_file.h) and counts each stream's
// samples from its last data block "STREAM_<code>_<position>"; streams
// without a readable block are dropped. 0 when a stream remains, else -13.
template <class InputFile>
int KV_StreamDataLoad(SKvStreamData& destination, InputFile* file) {
  if (!file) return -13;
  kv::detail::CustomDataSourceOf<InputFile> source(*file);
  return kv::detail::LoadStreamData(destination, source);
}
