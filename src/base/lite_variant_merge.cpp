// Merging a lite-variant document with one of defaults.

#include "base/lite_variant.h"
#include "base/lite_variant_item.h"
#include "base/result_codes.h"

using kv::detail::LiteItem;
using kv::detail::LiteReaderAccess;

namespace {

// The name of the item at the reader's position (at most 1023 characters).
bool CurrentName(CKvLiteVariantR& reader, wchar_t (&name)[1024]) {
  return reader.GetCurrentName(name, 1024) == KV_OK;
}

// Merges the items of the two entered levels into writer: every item of
// first, then the items of second whose names first lacks. Levels present in
// both are merged recursively.
int MergeItems(CKvLiteVariantR& first, CKvLiteVariantR& second, CKvLiteVariantW& writer) {
  const uint64_t firstBegin = first.GetCurrentOffset();
  const uint64_t secondBegin = second.GetCurrentOffset();
  wchar_t name[1024];
  while (first.HasMoreItems()) {
    LiteItem item;
    if (LiteReaderAccess::Locate(first, &item, true) != KV_OK || !CurrentName(first, name)) {
      return KV_ERR_INVALID_DATA;
    }
    int rc = KV_OK;
    uint64_t match;
    second.Seek(secondBegin);
    if (item.type == KV_LITE_LEVEL && second.FindItem(name, &match) == KV_OK &&
        second.Seek(match) == KV_OK && second.EnterLevel(nullptr) == KV_OK) {
      if (first.EnterLevel(nullptr) != KV_OK) {
        rc = KV_ERR_INVALID_DATA;
      } else {
        rc = writer.StartLevel(name);
        if (rc == KV_OK) rc = MergeItems(first, second, writer);
        if (rc == KV_OK) rc = writer.EndLevel();
        first.LeaveLevel();
      }
      second.LeaveLevel();
    } else {
      rc = writer.AddItemFromReader(first);
    }
    if (rc != KV_OK) return rc;
    if (first.SkipItem() != KV_OK) return KV_ERR_INVALID_DATA;
  }

  first.Seek(firstBegin);
  second.Seek(secondBegin);
  while (second.HasMoreItems()) {
    if (!CurrentName(second, name)) return KV_ERR_INVALID_DATA;
    if (!first.HasItem(name)) {
      if (int rc = writer.AddItemFromReader(second); rc != KV_OK) return rc;
    }
    if (second.SkipItem() != KV_OK) return KV_ERR_INVALID_DATA;
  }
  return KV_OK;
}

}  // namespace

int KV_MergeLiteVariant(CKvLiteVariantR& target, CKvLiteVariantR& defaults) {
  // Start at the first item of target's current level.
  uint64_t levelStart;
  LiteItem item;
  if (!LiteReaderAccess::InnermostLevel(target, &levelStart)) {
    target.Seek(0);
  } else if (kv::detail::ReadItem(LiteReaderAccess::Bytes(target), target.GetSize(), levelStart,
                                  &item) != kv::detail::ItemStatus::kOk) {
    return KV_ERR_INVALID_DATA;
  } else {
    target.Seek(levelStart + kv::detail::LevelHeaderSize(item.nameUnits));
  }
  uint32_t count;
  wchar_t name[1024];
  if (LiteReaderAccess::Locate(target, &item, true) != KV_OK || item.type != KV_LITE_LEVEL ||
      !CurrentName(target, name) || target.EnterLevel(&count) != KV_OK) {
    return KV_ERR_INVALID_DATA;
  }
  if (defaults.EnterLevelByName(name, &count) != KV_OK) {
    target.LeaveLevel();
    return KV_ERR_INVALID_DATA;
  }
  CKvLiteVariantW writer;
  int rc = writer.StartLevel(name);
  if (rc == KV_OK) rc = MergeItems(target, defaults, writer);
  if (rc == KV_OK) rc = writer.EndLevel();
  target.LeaveLevel();
  defaults.LeaveLevel();
  if (rc != KV_OK) return rc;
  return writer.DetachToReader(target) ? KV_OK : KV_ERR_NO_MEMORY;
}
