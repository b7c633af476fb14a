/*
 * Keeps the bytes of uninterpreted boxes in an anonymous spool file and holds only an index of
 * items (kind, spool offset, length) in memory. The spool is created on the first AddItem. Each
 * item's bytes form one contiguous run appended at the spool's end, which is why only the newest
 * item may grow. Read copies from a run by seeking into the spool. Clearing or removing an item
 * only edits the index, so its bytes stay in the spool until the last Release destroys the object.
 */
#include "jp2/jp2_unknown_data.h"

#include <new>

#include "base/failure.h"
#include "base/result_codes.h"
#include "nd2/file_io.h"

// A null name is stored as an empty string.
CKvJP2UnknownData::CKvJP2UnknownData(const char* name) : m_sName(name != nullptr ? name : "") {}

CKvJP2UnknownData::~CKvJP2UnknownData() {
  if (m_pSpool != nullptr) KV_CloseFile(m_pSpool);
}

uint32_t CKvJP2UnknownData::Release() {
  // The count never drops below 0, so an object that was never AddRef'd is destroyed by its first
  // Release.
  if (m_uiRefCount > 0) --m_uiRefCount;
  const uint32_t left = m_uiRefCount;
  if (left == 0) delete this;
  return left;
}

int CKvJP2UnknownData::GetName(CKvStringA& out) const {
  out = m_sName;
  return KV_OK;
}

int CKvJP2UnknownData::GetKind(uint32_t index) const {
  return index < m_items.size() ? int(m_items[index].uiKind) : int(KV_ERR_ARGUMENT);
}

int CKvJP2UnknownData::SetKind(uint32_t index, uint32_t kind) {
  if (index >= m_items.size()) return KV_ERR_ARGUMENT;
  m_items[index].uiKind = kind;
  return KV_OK;
}

// The spool exists only as an open file: its name is removed as soon as it
// is open, so no spool outlives the object, whatever ends the process.
int CKvJP2UnknownData::OpenSpool() {
  wchar_t name[1024];
  int rc = KV_GetTempFileName(nullptr, L"jp2_unknown", true, name, 1024);
  if (rc != KV_OK) return rc;
  rc = KV_OpenFile(name, KV_FILE_CREATE_ALWAYS | KV_FILE_READ, 0, 0, &m_pSpool);
  KV_DeleteFile(name, false);
  return rc;
}

int CKvJP2UnknownData::GetSpoolIdentity(SKvFileIdentity* out) const {
  return m_pSpool != nullptr ? KV_GetFileIdentity(m_pSpool, out) : int(KV_ERR_NOT_PRESENT);
}

int CKvJP2UnknownData::AddItem(uint32_t kind, const void* data, uint32_t size) {
  if (m_pSpool == nullptr) {
    const int rc = OpenSpool();
    if (rc != KV_OK) return rc;
  }
  try {
    // The item starts with no run (offset -1), so Append places it at the current end of the
    // spool.
    m_items.push_back(Item{kind, -1, 0});
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  return Append(uint32_t(m_items.size() - 1), data, size);
}

int CKvJP2UnknownData::Append(uint32_t index, const void* data, uint32_t size) {
  if (index >= m_items.size() || m_pSpool == nullptr) return KV_ERR_ARGUMENT;
  Item& item = m_items[index];
  // Bytes are written at the end of the spool, so an item stays one run
  // only while it is the newest.
  if (item.iOffset >= 0 && index + 1 != m_items.size()) return KV_ERR_ARGUMENT;
  if (size != 0 && data == nullptr) return KV_ERR_ARGUMENT;
  // The item is copied so that a failed seek can restore it unchanged.
  const Item before = item;
  uint64_t end = 0;
  int rc = KV_GetFileSize(m_pSpool, &end);
  if (rc != KV_OK) return rc;
  // Example: with a 300-byte spool, a new item gets offset 300 and length 0; appending 50 bytes
  // makes its length 50.
  if (item.iOffset < 0) {
    item.iOffset = int64_t(end);
    item.iLength = 0;
  }
  rc = KV_SeekFile(m_pSpool, 0, KV_SEEK_END);
  if (rc != KV_OK) {
    item = before;
    return rc;
  }
  uint64_t written = 0;
  rc = KV_WriteFile(m_pSpool, data, size, &written, 0);
  // After a failed write the length still counts the bytes that did reach the spool.
  item.iLength += int64_t(written);
  if (rc == KV_OK) return KV_OK;
  kv::detail::PrintFailure();
  return written == 0 ? KV_ERR_FILE_WRITE : rc;
}

int CKvJP2UnknownData::Read(uint32_t index, uint64_t pos, void* buffer, uint32_t* inOutSize) {
  if (index >= m_items.size() || inOutSize == nullptr) return KV_ERR_ARGUMENT;
  const Item& item = m_items[index];
  if (item.iOffset < 0 || pos >= uint64_t(item.iLength)) {
    *inOutSize = 0;
    return KV_OK;
  }
  // The request is cut to what remains: with length 100, pos 90 and *inOutSize 64, 10 bytes are
  // read.
  if (*inOutSize > uint64_t(item.iLength) - pos)
    *inOutSize = uint32_t(uint64_t(item.iLength) - pos);
  if (*inOutSize != 0 && buffer == nullptr) return KV_ERR_ARGUMENT;
  int rc = KV_SeekFile(m_pSpool, item.iOffset + int64_t(pos), KV_SEEK_BEGIN);
  uint64_t got = 0;
  if (rc == KV_OK) rc = KV_ReadFile(m_pSpool, buffer, *inOutSize, &got);
  *inOutSize = uint32_t(got);
  if (rc != KV_OK) kv::detail::PrintFailure();
  return rc;
}

int CKvJP2UnknownData::ClearItemData(uint32_t index) {
  if (index >= m_items.size()) return KV_ERR_ARGUMENT;
  // The old bytes stay in the spool; with offset -1 the item may be appended to again even when it
  // is not the newest, starting a new run.
  m_items[index].iOffset = -1;
  m_items[index].iLength = 0;
  return KV_OK;
}

int CKvJP2UnknownData::RemoveItem(uint32_t index) {
  if (index >= m_items.size()) return KV_ERR_ARGUMENT;
  // Items after index move down by one; their runs in the spool are untouched.
  m_items.erase(m_items.begin() + index);
  return KV_OK;
}
