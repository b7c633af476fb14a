#pragma once

// Shared steps of the record codecs of the picture records.

#include <cstdint>

class CKvLiteVariantR;
class CKvVariant;
class CKvStringW;
struct SKvPicturePlanes;

namespace kv::detail {

// Gives out the registered run type (a copy of its template when out had
// another type), with type change enabled for that step only. 0, or -4 when
// the run type is not registered.
int BeginRecord(CKvVariant* out, const char* runType);
bool HasRunType(const CKvVariant& record, const char* runType);
// Assigns value to the member of that name, or appends it as a member of its
// own; the record keeps its run type either way.
void SetMember(CKvVariant& record, const CKvStringW& name, const CKvVariant& value);
// Readers keep a list's component count the sum over its planes, since the
// colour and buffer code sizes arrays by it: a stored count that disagrees
// prints "\nFailure!" and is replaced by the sum (a sum beyond 32 bits
// empties the list).
void CheckPlaneComponentCount(SKvPicturePlanes* list);
// The "a%i" name of list entry and level index.
CKvStringW EntryName(uint32_t index);

// The items actually stored in the level just entered (at most the level's
// own count), found by walking them; the read position is kept.
uint32_t CountStoredItems(CKvLiteVariantR& reader, uint32_t levelCount);
// Enters the level at the read position, runs read, leaves it and moves past
// it. A damaged item or one that is not a level is skipped; false then.
template <class Read>
bool ReadCurrentLevel(CKvLiteVariantR& reader, Read read);

}  // namespace kv::detail

#include "base/lite_variant_reader.h"

template <class Read>
bool kv::detail::ReadCurrentLevel(CKvLiteVariantR& reader, Read read) {
  if (reader.EnterLevel(nullptr) != 0) {
    reader.SkipItem();
    return false;
  }
  read();
  reader.LeaveLevel();
  reader.SkipItem();
  return true;
}
