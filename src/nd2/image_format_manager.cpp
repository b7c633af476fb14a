/*
 * Keeps registered formats in a vector in registration order, with a map from identifier to vector
 * index. Lookups by index, by identifier or by file extension all end in AsFormat, so a format
 * that does not answer the IKvImageFormat query becomes -4. Indexes in the map stay valid because
 * formats are only appended, or all removed together with the map.
 */
#include "nd2/image_format_manager.h"

#include <cwchar>

#include "base/kv_string.h"
#include "base/result_codes.h"
#include "nd2/image_format.h"

namespace {

// The format of an interface query, which answers the object itself.
IKvImageFormat* AsFormat(IKvImageFormat* format) {
  // A null or non-format answer from the query yields null, which callers turn into -4.
  return dynamic_cast<IKvImageFormat*>(KV_QueryInterface(format, "IKvImageFormat"));
}

// Whether one entry of a ';'-separated list equals extension, letter case
// aside. An empty extension matches nothing.
bool ListsExtension(const wchar_t* list, const wchar_t* extension) {
  // A path without a '.' arrives as an empty extension and so matches no format.
  if (extension[0] == 0) return false;
  const std::wstring all = list != nullptr ? list : L"";
  size_t start = 0;
  for (;;) {
    // For the list ".nd2;.ND" and extension ".nd", the first entry ".nd2" differs, start moves
    // past the ';' to 5, and ".ND" compares equal. An empty list or a trailing ';' gives an empty
    // entry, which never equals the non-empty extension.
    const size_t end = all.find(L';', start);
    const std::wstring entry =
        all.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (KV_WcsICmp(entry.c_str(), extension) == 0) return true;
    if (end == std::wstring::npos) return false;
    start = end + 1;
  }
}

}  // namespace

CKvImageFormatManagerImpl::~CKvImageFormatManagerImpl() {
  RemoveAllFormats();
}

int CKvImageFormatManagerImpl::RegisterFormat(IKvImageFormat* format, uint32_t* outIndex) {
  if (format == nullptr) return KV_ERR_ARGUMENT;
  CKvStringA id;
  const int rc = format->GetFormatID(&id);
  if (rc != KV_OK) return rc;
  const std::string key(id.GetString(), id.GetLength());
  // The duplicate check comes before any change, so a refused format leaves both containers as
  // they were.
  if (m_ids.count(key) != 0) return KV_ERR_DUPLICATE_FORMAT;
  // Taken before push_back, the size equals the new format's position.
  const auto index = static_cast<uint32_t>(m_formats.size());
  m_formats.push_back(format);
  m_ids.emplace(key, index);
  if (outIndex != nullptr) *outIndex = index;
  return KV_OK;
}

uint32_t CKvImageFormatManagerImpl::GetFormatCount() {
  return static_cast<uint32_t>(m_formats.size());
}

int CKvImageFormatManagerImpl::GetFormatByIndex(uint32_t index, IKvImageFormat** out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = nullptr;
  if (index >= m_formats.size()) return KV_ERR_ARGUMENT;
  *out = AsFormat(m_formats[index]);
  return *out != nullptr ? KV_OK : KV_ERR_ARGUMENT;
}

int CKvImageFormatManagerImpl::GetFormatByID(const CKvStringA& id, IKvImageFormat** out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = nullptr;
  const auto it = m_ids.find(std::string(id.GetString(), id.GetLength()));
  if (it == m_ids.end()) return KV_ERR_ARGUMENT;
  return GetFormatByIndex(it->second, out);
}

int CKvImageFormatManagerImpl::GetFormatForFile(const CKvStringW& path, IKvImageFormat** out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = nullptr;
  // The extension runs from the last '.' of the whole path, so a dotted
  // folder name counts when the file name has none.
  const wchar_t* dot = std::wcsrchr(path.GetString(), L'.');
  const wchar_t* extension = dot != nullptr ? dot : L"";
  // The first format in registration order wins when several list the same extension.
  for (IKvImageFormat* format : m_formats) {
    CKvStringW list;
    // A format that cannot report its extensions is skipped rather than ending the search.
    if (format->GetFileExtensions(&list) != KV_OK) continue;
    if (!ListsExtension(list.GetString(), extension)) continue;
    *out = AsFormat(format);
    return *out != nullptr ? KV_OK : KV_ERR_ARGUMENT;
  }
  return KV_ERR_NOT_FOUND;
}

int CKvImageFormatManagerImpl::ReservedFileQuery(const wchar_t* path) {
  IKvImageFormat* format = nullptr;
  // Whatever the lookup finds, the answer is -5.
  GetFormatForFile(CKvStringW(path != nullptr ? path : L""), &format);
  return KV_ERR_NOT_FOUND;
}

int CKvImageFormatManagerImpl::ReservedFileQuery1(const wchar_t* path) {
  return ReservedFileQuery(path);
}
int CKvImageFormatManagerImpl::ReservedFileQuery2(const wchar_t* path) {
  return ReservedFileQuery(path);
}
int CKvImageFormatManagerImpl::ReservedFileQuery3(const wchar_t* path) {
  return ReservedFileQuery(path);
}
int CKvImageFormatManagerImpl::ReservedFileQuery4(const wchar_t* path) {
  return ReservedFileQuery(path);
}

void CKvImageFormatManagerImpl::RemoveAllFormats() {
  // The map is cleared first so no identifier points past the shrinking vector; formats are
  // released front to back.
  m_ids.clear();
  while (!m_formats.empty()) {
    KV_Release(m_formats.front());
    m_formats.erase(m_formats.begin());
  }
}
