// Custom-data entries: the handle's cache, the file's name list and typed
// reads of file-level items.

#include <cstring>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "nd2/image_file.h"
#include "nd2/little_endian.h"
#include "sdk/custom_data_names.h"
#include "sdk/file_handle.h"
#include "sdk/sdk_descriptors.h"
#include "sdk/sdk_guard.h"

namespace {

constexpr uint32_t kStringEntryBytes = 4 * KV_SDK_CUSTOM_STRING_CHARS;

// Entry index (a negative index reads entry 0) of the file-level item name
// taken as an array of entries of entryBytes, handed to store. -13 for an
// unknown handle, a null out, or an item without that entry.
template <class Store>
int32_t ReadEntry(int32_t handle, const wchar_t* name, int32_t index, bool haveOut,
                  uint32_t entryBytes, Store store) {
  IKvInputImageFile* reader = FileGetInput(handle, nullptr);
  if (reader == nullptr || !haveOut) return KV_ERR_NOT_PRESENT;
  CKvByteArray bytes(1024);
  if (reader->GetCustomData(name, &bytes) != KV_OK) return KV_ERR_NOT_PRESENT;
  const uint64_t entry = index < 0 ? 0 : static_cast<uint64_t>(index);
  if ((entry + 1) * entryBytes > bytes.GetSize()) return KV_ERR_NOT_PRESENT;
  store(static_cast<const uint8_t*>(bytes.GetData()) + entry * entryBytes);
  return KV_OK;
}

}  // namespace

uint64_t FileGetCustomData(int32_t handle, const wchar_t* name, uint8_t* dst) {
  return kv::detail::GuardSdkEntry(
      [&]() -> uint64_t {
        CKvFileHandle* record = nullptr;
        if (FileGetInput(handle, &record) == nullptr) return 0;
        return record->GetCustomData(name, dst);
      },
      uint64_t{0}, uint64_t{0});
}

int64_t FileGetCustomDataNames(int32_t handle, uint8_t* dst) {
  return kv::detail::GuardSdkEntry([&]() -> int64_t {
    IKvInputImageFile* reader = FileGetInput(handle, nullptr);
    if (reader == nullptr) return KV_ERR_NOT_PRESENT;
    // From the file, not the cache: names added since opening are not there.
    CKvByteArray list(1024);
    if (reader->GetCustomData(kv::detail::kCustomDataNamesItem, &list) != KV_OK) return 0;
    if (dst != nullptr && list.GetSize() != 0) std::memcpy(dst, list.GetData(), list.GetSize());
    return static_cast<int64_t>(list.GetSize());
  });
}

int32_t FileGetCustomDataList(int32_t handle, SKvCustomDataListDesc* list) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t {
    CKvFileHandle* record = nullptr;
    if (FileGetInput(handle, &record) == nullptr) return KV_ERR_NOT_PRESENT;
    if (list == nullptr) return KV_ERR_ARGUMENT;
    const size_t count = record->m_aCustomDataMap.size();
    if (count > KV_SDK_MAX_CUSTOM_DATA) return KV_ERR_INVALID_DATA;
    const int rc = count != 0 ? record->FillCustomDataList(list) : KV_OK;
    list->uiCount = static_cast<uint32_t>(count);
    return rc;
  });
}

int32_t FileGetCustomDataDouble(int32_t handle, const wchar_t* name, int32_t index, double* out) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t {
    return ReadEntry(handle, name, index, out != nullptr, 8,
                     [out](const uint8_t* at) { *out = kv::detail::LoadLEDouble(at); });
  });
}

int32_t FileGetCustomDataUInt(int32_t handle, const wchar_t* name, int32_t index, uint32_t* out) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t {
    return ReadEntry(handle, name, index, out != nullptr, 4,
                     [out](const uint8_t* at) { *out = kv::detail::LoadLE32(at); });
  });
}

int32_t FileGetCustomDataString(int32_t handle, const wchar_t* name, int32_t index, wchar_t* out) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t {
    return ReadEntry(handle, name, index, out != nullptr, kStringEntryBytes,
                     [out](const uint8_t* at) {
                       uint32_t i = 0;
                       for (; i + 1 < KV_SDK_CUSTOM_STRING_CHARS; ++i) {
                         out[i] = static_cast<wchar_t>(kv::detail::LoadLE32(at + 4 * i));
                         if (out[i] == 0) return;
                       }
                       out[i] = 0;
                     });
  });
}

int32_t FileSetCustomData(int32_t handle, const wchar_t* name, const void* data, uint32_t size) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t {
    CKvFileHandle* record = nullptr;
    const bool writing = FileGetOutput(handle, &record) != nullptr;
    if (!writing && FileGetInput(handle, &record) == nullptr) return KV_ERR_NOT_PRESENT;
    if (name == nullptr || name[0] == 0 || (data == nullptr && size != 0)) return KV_ERR_ARGUMENT;
    if (!writing && !record->TakesCustomDataBack()) return KV_ERR_NOT_SUPPORTED;
    // A name the closing could not store is refused now, while the caller
    // can still do something about it.
    const int rc = record->CheckCustomDataName(name);
    if (rc != KV_OK) return rc;
    // An empty item is only listed: bytes the file holds under its name
    // would stay and be read again.
    if (!writing && size == 0 && record->FileHoldsCustomData(name)) return KV_ERR_NOT_SUPPORTED;
    return record->SetCachedCustomData(CKvStringW(name), data, size);
  });
}

int32_t FileAddCustomDataList(int32_t handle, const SKvCustomDataListDesc* list) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t {
    CKvFileHandle* record = nullptr;
    if (FileGetOutput(handle, &record) == nullptr) return KV_ERR_NOT_PRESENT;
    if (list == nullptr || list->uiCount > KV_SDK_MAX_CUSTOM_DATA) return KV_ERR_ARGUMENT;
    // Names are read within their fields; the cache takes the whole list or
    // nothing of it.
    constexpr uint32_t kNameChars = sizeof(SKvCustomDataDesc::wsName) / sizeof(wchar_t);
    CKvFileHandle::CustomDataBatch batch;
    for (uint32_t i = 0; i < list->uiCount; ++i) {
      const SKvCustomDataDesc& item = list->sItem[i];
      const CKvStringW name = TextFromField(item.wsName, kNameChars);
      if (item.pData == nullptr && item.uiSize != 0) return KV_ERR_ARGUMENT;
      int rc = record->CheckCustomDataName(name.GetString());
      if (rc == KV_OK) rc = CKvFileHandle::AddToBatch(batch, name, item.pData, item.uiSize);
      if (rc != KV_OK) return rc;
    }
    record->TakeCustomData(batch);
    return KV_OK;
  });
}
