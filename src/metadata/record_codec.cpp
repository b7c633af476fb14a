/*
 * Shared steps for building records as run-typed list variants and for walking their stored levels
 * with a lite-variant reader; the reader helpers leave the read position where they found it.
 */
#include "metadata/record_codec.h"

#include "base/lite_variant.h"
#include "base/variant.h"

namespace kv::detail {

int BeginRecord(CKvVariant* out, const char* runType) {
  const bool previous = out->EnableTypeChange(true);
  const int result = out->SetRunType(CKvRunType(runType));
  out->EnableTypeChange(previous);
  return result;
}

bool HasRunType(const CKvVariant& record, const char* runType) {
  return record.GetRunType() == CKvRunType(runType);
}

void SetMember(CKvVariant& record, const CKvStringW& name, const CKvVariant& value) {
  if (CKvVariant* member = record.FindItem(name.GetString())) {
    member->AssignValue(value);
    return;
  }
  // Appended to the child list directly: adding through the variant would
  // turn the record into a plain list.
  CKvVariantData* data = record.GetData();
  // A record whose data is not a list gets no new member, and the value is dropped without notice.
  if (!data || !data->IsList()) return;
  CKvVariant* added = static_cast<CKvListVariant*>(record.GetDataPtr())->Append(value);
  added->SetName(name);
}

CKvStringW EntryName(uint32_t index) {
  CKvStringW name;
  // Index 3 gives "a3".
  name.Format(L"a%i", static_cast<int>(index));
  return name;
}

uint32_t CountStoredItems(CKvLiteVariantR& reader, uint32_t levelCount) {
  const uint64_t start = reader.GetCurrentOffset();
  uint32_t count = 0;
  while (count < levelCount && reader.HasMoreItems() && reader.SkipItem() == 0) ++count;
  reader.Seek(start);
  return count;
}

}  // namespace kv::detail
