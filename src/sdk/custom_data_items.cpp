/*
 * Keeps named custom-data items, each owning a zero-initialised library block, and moves them
 * between a reader or writer and a map keyed by name. Copying an item, and so placing one into the
 * map, goes through Set, which copies both the name and the bytes.
 */
#include "sdk/custom_data_items.h"

#include <cstring>

#include "base/byte_array.h"
#include "base/memory.h"
#include "base/result_codes.h"
#include "nd2/image_file.h"
#include "sdk/custom_data_names.h"

SKvCustomDataItem::SKvCustomDataItem(const wchar_t* name) : wsName(name) {}

SKvCustomDataItem::SKvCustomDataItem(const wchar_t* name, uint32_t size, const void* data) {
  Set(name, size, data);
}

SKvCustomDataItem::SKvCustomDataItem(const SKvCustomDataItem& other) {
  Set(other.wsName.GetString(), other.uiSize, other.pData);
}

SKvCustomDataItem& SKvCustomDataItem::operator=(const SKvCustomDataItem& other) {
  if (this != &other) Set(other.wsName.GetString(), other.uiSize, other.pData);
  return *this;
}

SKvCustomDataItem::~SKvCustomDataItem() {
  KV_Free(pData);
}

int SKvCustomDataItem::Set(const wchar_t* name, uint32_t size, const void* data) {
  // name and data may lie in this item: both are copied before anything goes.
  const CKvStringW newName(name);
  // A size of 0 gives no block, an empty item and result 0, whatever data is. If the allocation
  // fails, the old bytes are still released and the name is still replaced.
  void* block = size != 0 ? KV_Alloc(KV_ALLOC_ZERO, size) : nullptr;
  if (block != nullptr && data != nullptr) std::memcpy(block, data, size);
  KV_Free(pData);
  pData = block;
  uiSize = block != nullptr ? size : 0;
  wsName = newName;
  return size != 0 && block == nullptr ? KV_ERR_NO_MEMORY : KV_OK;
}

int SKvCustomDataItem::Load(const wchar_t* name, IKvInputImageFile* file) {
  if (name == nullptr || file == nullptr) return KV_ERR_ARGUMENT;
  CKvByteArray bytes(1024);
  const int rc = file->GetCustomData(name, &bytes);
  if (rc != KV_OK) return rc;
  // A reader failure returns before Set is called, so the item keeps its old name and bytes.
  if (bytes.GetSize() > UINT32_MAX) return KV_ERR_INVALID_DATA;
  return Set(name, static_cast<uint32_t>(bytes.GetSize()), bytes.GetData());
}

int ReadCustomDataNames(std::vector<CKvStringW>* names, IKvInputImageFile* file) {
  if (names == nullptr || file == nullptr) return KV_ERR_ARGUMENT;
  CKvByteArray list(1024);
  // The reader's result is not checked: a missing list and an empty stored list both give -13.
  file->GetCustomData(kv::detail::kCustomDataNamesItem, &list);
  if (list.GetSize() == 0) return KV_ERR_NOT_PRESENT;
  const std::vector<CKvStringW> stored = kv::detail::DecodeCustomDataNames(list);
  // Stored names are appended after any names already present; the vector is never cleared.
  names->insert(names->end(), stored.begin(), stored.end());
  return KV_OK;
}

int WriteCustomDataNames(IKvOutputImageFile* file, const std::vector<CKvStringW>* names) {
  if (file == nullptr || names == nullptr) return KV_ERR_ARGUMENT;
  const std::vector<uint8_t> list = kv::detail::EncodeCustomDataNames(*names);
  return file->SetCustomData(kv::detail::kCustomDataNamesItem, list.data(), list.size());
}

int AppendCustomDataNames(std::vector<CKvStringW>* names, const KvCustomDataItems* items) {
  if (names == nullptr || items == nullptr) return KV_ERR_ARGUMENT;
  names->reserve(names->size() + items->size());
  // The item's own name is appended, not the map key. Map order is the sort order of CKvStringW
  // keys.
  for (const auto& entry : *items) names->push_back(entry.second.wsName);
  return KV_OK;
}

int ReadCustomDataItems(KvCustomDataItems* items, const std::vector<CKvStringW>* names,
                        IKvInputImageFile* file) {
  if (items == nullptr || names == nullptr || file == nullptr) return KV_ERR_ARGUMENT;
  for (const CKvStringW& name : *names) {
    SKvCustomDataItem item;
    // emplace leaves an existing entry of the same name in place, and names that fail to load are
    // skipped without an error.
    if (item.Load(name.GetString(), file) == KV_OK) items->emplace(name, item);
  }
  return KV_OK;
}

int WriteCustomDataItems(IKvOutputImageFile* file, const KvCustomDataItems* items) {
  if (file == nullptr || items == nullptr) return KV_ERR_ARGUMENT;
  for (const auto& entry : *items) {
    const SKvCustomDataItem& item = entry.second;
    // Each item is written under its own name, and items written before a failure stay written.
    const int rc = file->SetCustomData(item.wsName.GetString(), item.pData, item.uiSize);
    if (rc != KV_OK) return rc;
  }
  return KV_OK;
}
