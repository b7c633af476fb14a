/*
 * The reader and writer both work on one shared FakeLayerStore. Injected failures are checked
 * before the stored entries, so a test can make one sequence fail while the others read or write
 * normally.
 */
#include "support/fake_layer_file.h"

#include "base/byte_array.h"
#include "base/result_codes.h"

namespace kvtest {

int FakeLayerReader::GetCustomDataSeq(const wchar_t* name, uint32_t seq, CKvByteArray* out) {
  if (name == nullptr || out == nullptr) return KV_ERR_ARGUMENT;
  // Failing reads are keyed by sequence alone, whatever the name. A failing read takes precedence
  // over an absent entry.
  if (auto failing = m_store.failingReads.find(seq); failing != m_store.failingReads.end()) {
    const uint8_t partial = 0xEE;
    // The output is first given one byte, so a test can see what a caller does with partly filled
    // output on failure.
    out->PutData(&partial, 1, CKvByteArray::PUT_FROM_START, CKvByteArray::GROW_EXACT);
    return failing->second;
  }
  const auto found = m_store.sequences.find({name, seq});
  if (found == m_store.sequences.end()) return KV_ERR_NOT_PRESENT;
  return out->PutData(found->second.data(), found->second.size(), CKvByteArray::PUT_FROM_START,
                      CKvByteArray::GROW_EXACT);
}

int FakeLayerReader::GetCustomDataVar(const wchar_t* name, CKvVariant* out) {
  if (name == nullptr || out == nullptr) return KV_ERR_ARGUMENT;
  const auto found = m_store.variants.find(name);
  if (found == m_store.variants.end()) return KV_ERR_NOT_PRESENT;
  *out = found->second;
  return KV_OK;
}

int FakeLayerWriter::SetCustomDataSeq(const wchar_t* name, uint32_t seq, const void* data,
                                      uint64_t size) {
  if (name == nullptr || data == nullptr || size == 0) return KV_ERR_ARGUMENT;
  if (auto failing = m_store.failingWrites.find(seq); failing != m_store.failingWrites.end())
    return failing->second;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // A repeated write replaces the earlier bytes.
  m_store.sequences[{name, seq}] = std::vector<uint8_t>(bytes, bytes + size);
  return KV_OK;
}

int FakeLayerWriter::SetCustomDataVar(const wchar_t* name, const CKvVariant* variant) {
  if (name == nullptr || variant == nullptr) return KV_ERR_ARGUMENT;
  // One result applies to every variant write, whatever the name.
  if (m_store.variantWriteResult != KV_OK) return m_store.variantWriteResult;
  m_store.variants[name] = *variant;
  return KV_OK;
}

}  // namespace kvtest
