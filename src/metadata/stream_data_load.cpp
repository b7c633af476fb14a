#include "base/byte_array.h"
#include "base/variant.h"
#include "metadata/le_bytes.h"
#include "metadata/stream_data.h"

namespace {

// The sample count of a stream from its data block of the last sequence:
// 500 samples per earlier sequence and the block's leading u32 for the last.
// False when the stream has no such block: no sequence, a block the file
// does not give, or one too short for its count.
bool CountSamples(kv::detail::CustomDataSource& file, uint32_t blockCode, uint32_t position,
                  SKvStreamDataItem& item) {
  if (item.iSeqMaxIndex < 0) return false;
  CKvStringW name;
  name.Format(L"STREAM_%u_%u", blockCode, position);
  CKvByteArray block;
  const auto sequence = static_cast<uint32_t>(item.iSeqMaxIndex);
  if (file.ReadSequenceBlock(name, sequence, &block) != 0) return false;
  if (block.GetSize() < 4 || !block.GetData()) return false;
  const uint32_t last = kv::detail::GetLE32(static_cast<const uint8_t*>(block.GetData()));
  item.uiSampleCount = 500 * uint64_t{sequence} + last;
  return true;
}

// Keeps the streams of a list that have a data block. When the first stored
// stream has none, the list is taken as having no data at all.
void CountList(kv::detail::CustomDataSource& file, uint32_t blockCode,
               std::vector<SKvStreamDataItem>& list) {
  std::vector<SKvStreamDataItem> kept;
  for (uint32_t j = 0; j < list.size(); ++j) {
    if (CountSamples(file, blockCode, j, list[j])) {
      kept.push_back(list[j]);
    } else if (j == 0) {
      break;
    }
  }
  list.swap(kept);
}

}  // namespace

namespace kv::detail {

int LoadStreamData(SKvStreamData& destination, CustomDataSource& file) {
  CKvVariant description;
  if (file.ReadVariant(L"StreamDataV1_0", &description) != 0) return -13;
  try {
    if (const int rc = KV_StreamDataFromVariant(destination, description)) return rc;
    CountList(file, 6, destination.Vector_StreamAnalog);
    CountList(file, 7, destination.Vector_StreamDigital);
    CountList(file, 10, destination.Vector_Other);
    CountList(file, 8, destination.Vector_Analog);
  } catch (const std::bad_alloc&) {
    return -3;
  }
  const size_t remaining = destination.Vector_StreamAnalog.size() +
                           destination.Vector_StreamDigital.size() +
                           destination.Vector_Other.size() + destination.Vector_Analog.size();
  return remaining ? 0 : -13;
}

}  // namespace kv::detail
