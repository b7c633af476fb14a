// Feeds arbitrary bytes to the lite-variant reader and walks them the way
// the record codecs and the conversions do.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/kv_string.h"
#include "base/lite_variant.h"
#include "base/memory.h"
#include "base/variant.h"

namespace {

// Names tried at every level: short ones, longer ones and the empty one, so lookups that find an
// item and lookups that find none both run.
const wchar_t* const kNames[] = {L"a",       L"x",      L"n",   L"ab", L"SKvRecord",
                                 L"uiWidth", L"dValue", L"sub", L""};

// Asks each name through every typed getter and ignores the results, so an item stored as one type
// is also read as all the others.
void ReadByName(CKvLiteVariantR& r) {
  for (const wchar_t* name : kNames) {
    uint8_t buffer[16];
    CKvStringW text;
    r.GetBool(name, false);
    r.GetInt32(name, 0);
    r.GetUInt64(name, 0);
    r.GetDouble(name, 0);
    r.GetString(text, name, L"d");
    r.GetBytes(name, buffer, sizeof(buffer));
    uint64_t size;
    r.GetBytesPtr(name, &size);
    // Passes a destination size of zero, so the string read has no room at all.
    r.GetValue(KV_LITE_STRING, name, buffer, 0);
  }
}

void Walk(CKvLiteVariantR& r, int depth) {
  ReadByName(r);
  // At most 256 items per level, and at most 8 levels through the depth check, so a document whose
  // items never advance still ends the unit.
  for (int guard = 0; r.HasMoreItems() && guard < 256; ++guard) {
    wchar_t name[256];
    r.GetCurrentName(name, 256);
    uint8_t value[8];
    r.GetCurrentValue(value, sizeof(value));
    CKvStringW text;
    r.GetCurrentString(text, L"");
    CKvLiteVariantR copy;
    r.CopyCurrentItemTo(copy);
    // An EnterLevel that returns 0 has opened the current item as a level; it is paired with
    // LeaveLevel before SkipItem moves past that item.
    if (depth < 8 && r.EnterLevel(nullptr) == 0) {
      Walk(r, depth + 1);
      r.LeaveLevel();
    }
    // A nonzero SkipItem result ends the walk of this level.
    if (r.SkipItem() != 0) break;
  }
}

// The reader gets its own KV_Alloc copy of the input; an empty input attaches a null block with
// size and capacity 0.
void Load(CKvLiteVariantR& r, const uint8_t* data, size_t size) {
  void* block = size ? KV_Alloc(0, size) : nullptr;
  if (block) std::memcpy(block, data, size);
  r.Attach(block, block ? size : 0, block ? size : 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CKvLiteVariantR reader;
  Load(reader, data, size);
  CKvLiteVariantW writer;
  // Runs before the walk, while the reader is still at the first item.
  writer.AddItemFromReader(reader);
  Walk(reader, 0);

  // The walk left the reader past its items; Rewind brings it back to the start for the
  // conversions.
  reader.Rewind();
  CKvVariant tree;
  KV_VariantFromLiteVariant(reader, &tree);
  CKvStringW text;
  KV_LiteVariantToXmlText(reader, text);

  // A second reader over a separate copy, so the merge takes two readers whose positions are
  // independent.
  CKvLiteVariantR defaults;
  Load(defaults, data, size);
  reader.Rewind();
  KV_MergeLiteVariant(reader, defaults);
  return 0;
}
