#include "support/fake_image_file.h"

#include "base/byte_array.h"
#include "base/serializer_xml.h"
#include "base/variant.h"

namespace kvtest {

namespace {

// Refuses a null or empty name.
bool Refused(const wchar_t* name) { return !name || !*name; }

int Fill(const FakeImageFile::Bytes& bytes, CKvByteArray* out) {
  if (!out) return -4;
  // An empty block yields an emptied output and success without calling PutData.
  if (bytes.empty()) {
    out->SetSize(0);
    return 0;
  }
  return out->PutData(bytes.data(), bytes.size(), CKvByteArray::PUT_FROM_START,
                      CKvByteArray::GROW_EXACT);
}

}  // namespace

int FakeImageFile::SetCustomData(const wchar_t* name, const void* data, uint64_t size) {
  if (Refused(name) || !data || size == 0) return -4;
  // The name is logged before the failure check, so failing stores appear in storeOrder; refused
  // ones do not.
  storeOrder.push_back(name);
  if (auto it = failingStores.find(name); it != failingStores.end()) return it->second;
  const auto* bytes = static_cast<const uint8_t*>(data);
  blocks[name] = Bytes(bytes, bytes + size);
  return 0;
}

int FakeImageFile::SetCustomDataVar(const wchar_t* name, const CKvVariant* variant) {
  if (Refused(name) || !variant) return -4;
  storeOrder.push_back(name);
  if (auto it = failingStores.find(name); it != failingStores.end()) return it->second;
  CKvStringA document;
  // The serializer writes its XML into document through this variant.
  CKvVariant params(static_cast<void*>(&document), L"stringUTF8");
  CKvSerializerXMLString serializer;
  const int rc = serializer.Serialize(&params, variant);
  // A serializer failure is returned and nothing is kept, though the name is already logged.
  if (rc) return rc;
  variants[name] = document.GetString();
  return 0;
}

int FakeImageFile::GetCustomData(const wchar_t* name, CKvByteArray* out) {
  // Only a null name is refused here: an empty name is simply looked up.
  if (!name) return -4;
  const auto it = blocks.find(name);
  return it == blocks.end() ? -13 : Fill(it->second, out);
}

int FakeImageFile::GetCustomDataVar(const wchar_t* name, CKvVariant* out) {
  if (Refused(name) || !out) return -4;
  const auto it = variants.find(name);
  if (it == variants.end()) return -13;
  CKvSerializerXMLString serializer;
  return serializer.VariantFromXMLUtf8(out, it->second.c_str(),
                                       static_cast<uint32_t>(it->second.size()));
}

int FakeImageFile::GetCustomDataSeq(const wchar_t* name, uint32_t sequence, CKvByteArray* out) {
  if (!name) return -4;
  // Blocks are keyed by name and sequence together. An absent key answers -13 even when out is
  // null, since out is checked only in Fill.
  const auto it = sequenceBlocks.find({name, sequence});
  return it == sequenceBlocks.end() ? -13 : Fill(it->second, out);
}

}  // namespace kvtest
