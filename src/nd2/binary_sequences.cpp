// Per-sequence byte arrays of one layer, read and written in one go.

#include <new>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "nd2/binary_metadata.h"
#include "nd2/image_file.h"

namespace {

constexpr uint64_t kGrowth = 1024;
constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

// A sequence that has no data is no failure.
bool Missing(int rc) { return rc == KV_ERR_NOT_PRESENT || rc == KV_ERR_NOT_FOUND; }

}  // namespace

CKvBinarySequences::CKvBinarySequences() = default;
CKvBinarySequences::~CKvBinarySequences() = default;

uint32_t CKvBinarySequences::GetCount() const {
  return static_cast<uint32_t>(m_vectSequences.size());
}

CKvByteArray* CKvBinarySequences::GetItem(uint32_t index) {
  return index < m_vectSequences.size() ? m_vectSequences[index].get() : nullptr;
}

uint32_t CKvBinarySequences::Add(CKvByteArray* data, bool take) {
  // The list owns data only when take is set; otherwise a new array is made and, for non-null
  // data, filled with a copy. If push_back throws, entry still owns the array and deletes it.
  std::unique_ptr<CKvByteArray> entry(data != nullptr && take ? data : nullptr);
  try {
    if (!entry) {
      entry = std::make_unique<CKvByteArray>(kGrowth);
      if (data != nullptr) *entry = *data;
    }
    m_vectSequences.push_back(std::move(entry));
    return GetCount() - 1;
  } catch (const std::bad_alloc&) {
    return kNoIndex;
  }
}

int CKvBinarySequences::ReadAll(const wchar_t* name, IKvInputImageFile* file, uint32_t count) {
  if (name == nullptr || file == nullptr) return KV_ERR_ARGUMENT;
  int first = KV_OK;
  for (uint32_t seq = 0; seq < count; ++seq) {
    // Each sequence gets its own array before it is read. When appending fails, GetItem of
    // 0xFFFFFFFF gives null, and the arrays added so far stay.
    CKvByteArray* data = GetItem(Add(nullptr, false));
    if (data == nullptr) return KV_ERR_NO_MEMORY;
    const int rc = file->GetCustomDataSeq(name, seq, data);
    if (rc == KV_OK) continue;
    data->Free();  // nothing half read stays
    // Sequences without data are passed over without error; only the first other failure is kept,
    // and the loop goes on.
    if (!Missing(rc) && first == KV_OK) first = rc;
  }
  return first;
}

int CKvBinarySequences::WriteAll(IKvOutputImageFile* file, const wchar_t* name) {
  if (name == nullptr || file == nullptr) return KV_ERR_ARGUMENT;
  int first = KV_OK;
  // An array's index is its sequence number, so skipping empty ones does not shift the others.
  for (uint32_t seq = 0; seq < GetCount(); ++seq) {
    const CKvByteArray& data = *m_vectSequences[seq];
    if (data.GetSize() == 0) continue;  // a sequence without data stays without
    const int rc = file->SetCustomDataSeq(name, seq, data.GetData(), data.GetSize());
    // A failing store does not stop the later ones.
    if (rc != KV_OK && first == KV_OK) first = rc;
  }
  return first;
}

void CKvBinarySequences::Clear() { m_vectSequences.clear(); }
