// The custom-data cache of a handle record: loading it from the file's name
// list, handing items out, and storing them through a writer.

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/result_codes.h"
#include "nd2/class_factory.h"
#include "nd2/file_io.h"
#include "nd2/image_file.h"
#include "nd2/image_format.h"
#include "nd2/image_format_manager.h"
#include "nd2/nd2_chunk_names.h"
#include "sdk/custom_data_names.h"
#include "sdk/file_handle.h"

namespace {

constexpr char kNd2FormatID[] = "NDIMX";

// The name list of names, then every item of the cache named in `items`
// (all of them when null) that has bytes, through the writer. 0 or the first
// failure; the walk goes on after one.
int StoreCustomData(IKvOutputImageFile* writer, const std::vector<CKvStringW>& names,
                    const std::map<CKvStringW, CKvByteArray>& cache,
                    const std::set<CKvStringW>* items) {
  const std::vector<uint8_t> list = kv::detail::EncodeCustomDataNames(names);
  int result = writer->SetCustomData(kv::detail::kCustomDataNamesItem, list.data(), list.size());
  for (const auto& [name, bytes] : cache) {
    if (bytes.GetSize() == 0 || (items != nullptr && items->count(name) == 0)) continue;
    const int rc = writer->SetCustomData(name.GetString(), bytes.GetData(), bytes.GetSize());
    if (result == KV_OK) result = rc;
  }
  return result;
}

std::vector<CKvStringW> CacheNames(const std::map<CKvStringW, CKvByteArray>& cache) {
  std::vector<CKvStringW> names;
  names.reserve(cache.size());
  for (const auto& entry : cache) names.push_back(entry.first);
  return names;
}

// The names the file lists as the writer holds it, and those of items,
// in name order. -9 when the writer gives no reader.
int ListedNamesAnd(IKvOutputImageFile* writer, const std::set<CKvStringW>& items,
                   std::vector<CKvStringW>* names) {
  IKvInputImageFile* reader = nullptr;
  if (writer->CreateInputFile(0, &reader, nullptr) != KV_OK || reader == nullptr)
    return KV_ERR_INVALID_DATA;
  CKvByteArray list(1024);
  // A list that cannot be read lists nothing, as when the file was opened.
  if (reader->GetCustomData(kv::detail::kCustomDataNamesItem, &list) != KV_OK) list.Free();
  reader->Release();
  std::set<CKvStringW> all(items);
  for (const CKvStringW& name : kv::detail::DecodeCustomDataNames(list)) all.insert(name);
  names->assign(all.begin(), all.end());
  return KV_OK;
}

// The format of the file at path when it is the ND2 format (one reference),
// else null.
IKvImageFormat* Nd2FormatFor(IKvImageFormatManager* manager, const CKvStringW& path) {
  IKvImageFormat* format = nullptr;
  if (manager->GetFormatForFile(path, &format) != KV_OK || format == nullptr) return nullptr;
  CKvStringA id;
  if (format->GetFormatID(&id) == KV_OK && id == kNd2FormatID) return format;
  KV_Release(format);
  return nullptr;
}

}  // namespace

int CKvFileHandle::LoadCustomData() {
  if (m_pInputFile == nullptr) {
    kv::detail::PrintFailure();
    return KV_ERR_NOT_PRESENT;
  }
  m_aCustomDataMap.clear();
  CKvByteArray list(1024);
  if (m_pInputFile->GetCustomData(kv::detail::kCustomDataNamesItem, &list) != KV_OK) return KV_OK;
  for (const CKvStringW& name : kv::detail::DecodeCustomDataNames(list)) {
    CKvByteArray& entry = m_aCustomDataMap[name];
    if (m_pInputFile->GetCustomData(name.GetString(), &entry) != KV_OK) entry.Free();
  }
  return KV_OK;
}

int CKvFileHandle::UpdateCustomData() {
  if (m_aModifiedCustomData.empty()) return KV_OK;
  // The items go into the file that was read: a file gone since is not
  // made anew with nothing but them.
  if (KV_FileAccess(m_sFileName.GetString(), 0) != KV_OK) return KV_ERR_NOT_FOUND;
  IKvImageFormatManager* manager = FileGetFormatManager();
  if (manager == nullptr) return KV_ERR_FAIL;
  // The handle read an ND2 file: anything else at the path took its place.
  IKvImageFormat* format = Nd2FormatFor(manager, m_sFileName);
  if (format == nullptr) return KV_ERR_INVALID_DATA;
  // The writer holds the file against every other write-back until it is
  // closed, and continues it from the map it holds then: items another
  // handle or process wrote back since this one read the file stay listed.
  IKvOutputImageFile* writer = nullptr;
  int rc = format->CreateOutputFile(m_sFileName, &writer);
  KV_Release(format);
  if (rc != KV_OK || writer == nullptr) return rc != KV_OK ? rc : KV_ERR_FAIL;
  auto* discardable = dynamic_cast<IKvDiscardableOutput*>(writer);
  // Only the file this handle read takes its items: the path may lead to
  // another file by now (renamed over it, written over it, a link), which
  // holds other bytes where this one was read.
  if (discardable == nullptr || m_pReadRecord == nullptr)
    rc = KV_ERR_INVALID_DATA;
  else
    rc = discardable->HoldsWhatWasRead(*m_pReadRecord);
  // The list names what the file lists and what this write-back stores,
  // never a name whose bytes are in another file.
  std::vector<CKvStringW> names;
  if (rc == KV_OK) rc = ListedNamesAnd(writer, m_aModifiedCustomData, &names);
  if (rc == KV_OK) rc = StoreCustomData(writer, names, m_aCustomDataMap, &m_aModifiedCustomData);
  // All or nothing: a write-back that fails leaves the file as it was.
  int closed = KV_OK;
  if (rc != KV_OK && discardable != nullptr)
    discardable->Discard();
  else
    closed = writer->Finalize();
  writer->Release();
  return rc != KV_OK ? rc : closed;
}

int CKvFileHandle::SaveCustomData() {
  if (m_pOutputFile == nullptr) {
    kv::detail::PrintFailure();
    return KV_ERR_NOT_PRESENT;
  }
  return StoreCustomData(m_pOutputFile, CacheNames(m_aCustomDataMap), m_aCustomDataMap, nullptr);
}

uint64_t CKvFileHandle::GetCustomData(const wchar_t* name, uint8_t* destination) const {
  if (name == nullptr) return 0;
  const auto found = m_aCustomDataMap.find(CKvStringW(name));
  if (found == m_aCustomDataMap.end()) return 0;
  const CKvByteArray& bytes = found->second;
  if (destination != nullptr && bytes.GetSize() != 0)
    std::memcpy(destination, bytes.GetData(), bytes.GetSize());
  return bytes.GetSize();
}

int CKvFileHandle::GetCustomDataList(SKvCustomDataListDesc* list) const {
  if (list == nullptr) return KV_ERR_ARGUMENT;
  if (m_aCustomDataMap.size() > KV_SDK_MAX_CUSTOM_DATA) return KV_ERR_TOO_MANY_ITEMS;
  list->uiCount = static_cast<uint32_t>(m_aCustomDataMap.size());
  return FillCustomDataList(list);
}

int CKvFileHandle::FillCustomDataList(SKvCustomDataListDesc* list) const {
  int rc = KV_OK;
  uint32_t i = 0;
  for (const auto& [name, bytes] : m_aCustomDataMap) {
    if (i == KV_SDK_MAX_CUSTOM_DATA) break;
    SKvCustomDataDesc& item = list->sItem[i++];
    name.CopyToBuffer(item.wsName, static_cast<uint32_t>(std::size(item.wsName)));
    const uint64_t size = bytes.GetSize();
    if (item.pData != nullptr) {
      const uint64_t copied = std::min<uint64_t>(size, item.uiSize);
      if (copied != 0) std::memcpy(item.pData, bytes.GetData(), copied);
      if (copied < size) rc = KV_ERR_NO_MORE;
    }
    item.uiSize = static_cast<uint32_t>(size);
  }
  return rc;
}

bool CKvFileHandle::TakesCustomDataBack() const {
  // The reader's own format decides: the ND2 format hands a JPEG 2000
  // based ".nd2" file to a reader of that format.
  IKvImageFormat* format = m_pInputFile != nullptr ? m_pInputFile->GetImageFormat() : nullptr;
  CKvStringA id;
  return format != nullptr && format->GetFormatID(&id) == KV_OK && id == kNd2FormatID;
}

int CKvFileHandle::CheckCustomDataName(const wchar_t* name) const {
  // An empty name would end the stored name list early; an item under the
  // list's own name would take the list's place.
  if (name == nullptr || name[0] == 0 || std::wcscmp(name, kv::detail::kCustomDataNamesItem) == 0)
    return KV_ERR_ARGUMENT;
  const bool kept = m_pOutputFile != nullptr ? KV_KeepsCustomDataName(m_pOutputFile, name)
                                             : kv::detail::IsWritableCustomDataName(name);
  return kept ? KV_OK : KV_ERR_ARGUMENT;
}

bool CKvFileHandle::FileHoldsCustomData(const wchar_t* name) const {
  CKvByteArray bytes(1024);
  return m_pInputFile != nullptr && m_pInputFile->GetCustomData(name, &bytes) == KV_OK &&
         bytes.GetSize() != 0;
}

int CKvFileHandle::AddToBatch(CustomDataBatch& batch, const CKvStringW& name, const void* data,
                              uint32_t size) {
  // A name given twice keeps its last bytes.
  CKvByteArray& bytes = batch[name];
  if (size == 0) {
    bytes.Free();
    return KV_OK;
  }
  return bytes.PutData(data, size, CKvByteArray::PUT_FROM_START, CKvByteArray::GROW_EXACT);
}

void CKvFileHandle::TakeCustomData(CustomDataBatch& batch) {
  // Everything that allocates comes first; moving map nodes does not.
  std::set<CKvStringW> changed;
  if (m_pInputFile != nullptr)
    for (const auto& item : batch) changed.insert(item.first);
  while (!batch.empty()) {
    auto node = batch.extract(batch.begin());
    m_aCustomDataMap.erase(node.key());
    m_aCustomDataMap.insert(std::move(node));
  }
  m_aModifiedCustomData.merge(changed);
}

int CKvFileHandle::SetCachedCustomData(const CKvStringW& name, const void* data, uint32_t size) {
  CustomDataBatch batch;
  const int rc = AddToBatch(batch, name, data, size);
  if (rc == KV_OK) TakeCustomData(batch);
  return rc;
}
