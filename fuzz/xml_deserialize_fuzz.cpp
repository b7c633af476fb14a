// Feeds arbitrary bytes to the variant XML deserializer, as UTF-8 (the ND2
// chunks) and widened byte by byte (the wide form), and writes back what
// was read.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/kv_string.h"
#include "base/serializer_xml.h"
#include "base/variant.h"

namespace {

// A record template, so that elements meet record members as well.
void RegisterRecordOnce() {
  static const bool registered = [] {
    CKvVariant::RegisterRunType(CKvVariant::MakeList(
        L"RKvFuzzRecord", CKvVariant(kv_uint32(0), L"uiCount"), CKvVariant(L"", L"wsName"),
        CKvVariant::MakeList(L"sub", CKvVariant(0.0, L"d"), CKvVariant()), CKvVariant()));
    return true;
  }();
  (void)registered;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RegisterRecordOnce();
  CKvSerializerXMLString serializer;
  CKvVariant tree;
  serializer.VariantFromXMLUtf8(&tree, reinterpret_cast<const char*>(data),
                                static_cast<uint32_t>(size));
  CKvStringA utf8;
  CKvVariant output(static_cast<void*>(&utf8), L"stringUTF8");
  serializer.Serialize(&output, &tree);
  // What we wrote must read back.
  CKvVariant again;
  if (serializer.VariantFromXMLUtf8(&again, utf8) != 0 && tree.GetData()) __builtin_trap();

  std::wstring wide(data, data + size);
  CKvVariant wideTree(kv_int32(1), L"w");
  serializer.VariantFromXML(&wideTree, wide.c_str(), static_cast<uint32_t>(wide.size()));
  return 0;
}
