/*
 * Converts variant trees to and from UTF-8 XML text through the XML string serializer, builds
 * deeply nested trees, and checks text with xmllint when it is installed.
 */
#include "support/xml_document.h"

#include <cstdlib>
#include <fstream>

#include "base/serializer_xml.h"
#include "base/variant.h"
#include "support/test_paths.h"

namespace kvtest {

std::string ToXmlDocument(const CKvVariant& tree) {
  CKvSerializerXMLString serializer;
  CKvStringA out;
  // The serializer writes into out, passed by pointer; a nonzero result gives an empty string.
  CKvVariant params(static_cast<void*>(&out), L"stringUTF8");
  if (serializer.Serialize(&params, &tree) != 0) return std::string();
  return std::string(out.GetString(), static_cast<size_t>(out.GetLength()));
}

int FromXmlDocument(const std::string& text, CKvVariant& out) {
  CKvSerializerXMLString serializer;
  // The text goes in as a raw pointer and a length, so it need not end in a zero.
  CKvVariant params = CKvVariant::MakeList(
      L"params", CKvVariant(static_cast<void*>(const_cast<char*>(text.data())), L"rawStringUTF8"),
      CKvVariant(static_cast<kv_uint32>(text.size()), L"rawStringLen"), CKvVariant());
  return serializer.Deserialize(&out, &params);
}

CKvVariant NestedLists(int depth) {
  CKvVariant root(CKvListVariant(), L"level");
  CKvVariant* node = &root;
  // Starting at 2 counts the root and the leaf: depth 4 adds two lists below the root, then the
  // leaf in the last one.
  for (int i = 2; i < depth; ++i) node = node->AddItem(CKvVariant(CKvListVariant(), L"level"));
  node->AddItem(CKvVariant(kv_int32(7), L"leaf"));
  return root;
}

int Xmllint(const std::string& text) {
  // Asking command -v first makes a missing xmllint give -1, not 1.
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) return -1;
  TempDir dir;
  const std::string path = dir.file("document.xml");
  // The temporary stream is closed at the end of this statement, before xmllint reads the file.
  std::ofstream(path, std::ios::binary) << text;
  return std::system(("xmllint --noout " + path).c_str()) == 0 ? 0 : 1;
}

}  // namespace kvtest
