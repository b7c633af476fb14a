/*
 * Tests CKvSerializerXMLString, which writes a CKvVariant tree as XML and reads it back. The
 * helpers pick the direction and text form through a parameter variant. "stringUTF8" points at a
 * CKvStringA and "string" at a CKvStringW. "rawStringUTF8" or "rawString" with "rawStringLen" give
 * a buffer and its length. The tests cover value escaping, record templates applied while reading,
 * parse failures that leave the target without data, a nesting limit shared with the writers, and
 * the escape helpers.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/kv_string.h"
#include "base/lite_variant_convert.h"
#include "base/result_codes.h"
#include "base/serializer_xml.h"
#include "base/variant.h"
#include "support/test_paths.h"
#include "support/xml_document.h"

namespace {

const CKvRunType kTestRecord{"RKvSerializerTestRecord"};

// A record template with two members.
void RegisterTestRecord() {
  CKvVariant sample =
      CKvVariant::MakeList(L"RKvSerializerTestRecord", CKvVariant(kv_uint32(3), L"uiCount"),
                           CKvVariant(L"none", L"wsName"), CKvVariant());
  CKvVariant::RegisterRunType(sample);
}

std::string ToUtf8(const CKvVariant& tree) {
  CKvSerializerXMLString serializer;
  CKvStringA out;
  CKvStringA* target = &out;
  // The parameter carries only a pointer, so out has to live until Serialize returns.
  CKvVariant params(static_cast<void*>(target), L"stringUTF8");
  EXPECT_EQ(serializer.Serialize(&params, &tree), KV_OK);
  return std::string(out.GetString(), static_cast<size_t>(out.GetLength()));
}

std::wstring ToWide(const CKvVariant& tree) {
  CKvSerializerXMLString serializer;
  CKvStringW out;
  CKvVariant params(static_cast<void*>(&out), L"string");
  EXPECT_EQ(serializer.Serialize(&params, &tree), KV_OK);
  return std::wstring(out.GetString(), static_cast<size_t>(out.GetLength()));
}

int FromUtf8(const std::string& text, CKvVariant& out) {
  CKvSerializerXMLString serializer;
  // The length is passed explicitly, so the buffer needs no terminator. text has to outlive the
  // call.
  CKvVariant params = CKvVariant::MakeList(
      L"params", CKvVariant(static_cast<void*>(const_cast<char*>(text.data())), L"rawStringUTF8"),
      CKvVariant(static_cast<kv_uint32>(text.size()), L"rawStringLen"), CKvVariant());
  return serializer.Deserialize(&out, &params);
}

int FromWide(const std::wstring& text, CKvVariant& out) {
  CKvSerializerXMLString serializer;
  CKvStringW document(text.c_str());
  CKvVariant params(static_cast<void*>(&document), L"string");
  return serializer.Deserialize(&out, &params);
}

std::wstring AllAscii() {
  std::wstring text;
  // Characters 1 to 127; NUL is left out.
  for (wchar_t c = 1; c < 128; ++c) text.push_back(c);
  return text;
}

}  // namespace

// The element is named after the variant and carries runtype and value attributes. With no
// children it is self-closing, all under a version 1.0 variant root.
TEST(SerializerXml, Int32DocumentIsByteExactAndReadsBack) {
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><variant version=\"1.0\"><a runtype=\"kv_int32\" "
      "value=\"5\"/></variant>";
  EXPECT_EQ(ToUtf8(CKvVariant(kv_int32(5), L"a")), expected);
  CKvVariant out;
  ASSERT_EQ(FromUtf8(expected, out), KV_OK);
  EXPECT_EQ(out.GetName(), L"a");
  EXPECT_EQ(out.GetRunType(), CKvRunType("kv_int32"));
  EXPECT_EQ(out.GetInt32(), 5);
}

TEST(SerializerXml, ValueTexts) {
  struct Case {
    CKvVariant value;
    const char* utf8;  // the value attribute in the UTF-8 form
  };
  // Quote, less-than and ampersand become four-digit hex references, while > and ' stay as they
  // are. Tab, CR and LF are escaped with lowercase digits. Entity text already in a value is
  // escaped again, so it reads back literally.
  const Case cases[] = {
      {CKvVariant(0.5, L"v"), "0.5"},
      {CKvVariant(1e-20, L"v"), "1e-20"},
      {CKvVariant(L"a\"b<c&d", L"v"), "a&#x0022;b&#x003C;c&#x0026;d"},
      {CKvVariant(L"&#65;", L"v"), "&#x0026;#65;"},
      {CKvVariant(L"t\tr\rn\n>'", L"v"), "t&#x0009;r&#x000d;n&#x000a;>'"},
      {CKvVariant(L"\x01", L"v"), "\xF3\xB0\x80\x81"},  // the private stand-in U+F0001
      {CKvVariant(true, L"v"), "true"},
      {CKvVariant(CKvByteArray("abc", 3, 16), L"v"), "YWJj"},
      {CKvVariant(kv_uint64(18446744073709551615ull), L"v"), "18446744073709551615"},
  };
  for (const Case& c : cases) {
    const std::string doc = ToUtf8(c.value);
    const std::string attribute = std::string("value=\"") + c.utf8 + "\"";
    EXPECT_NE(doc.find(attribute), std::string::npos) << doc;
    CKvVariant back;
    ASSERT_EQ(FromUtf8(doc, back), KV_OK) << doc;
    EXPECT_EQ(back.GetRunType(), c.value.GetRunType()) << doc;
    // Each value must read back with its run type from the UTF-8 form and also through the wide
    // form.
    EXPECT_TRUE(back == c.value) << doc;
    CKvVariant wideBack;
    ASSERT_EQ(FromWide(ToWide(c.value), wideBack), KV_OK) << doc;
    EXPECT_TRUE(wideBack == c.value) << doc;
  }
}

TEST(SerializerXml, EveryAsciiCharacterRoundTripsAndXmllintAccepts) {
  const CKvVariant tree(AllAscii().c_str(), L"s");
  const std::string doc = ToUtf8(tree);
  CKvVariant back;
  ASSERT_EQ(FromUtf8(doc, back), KV_OK);
  EXPECT_EQ(back.GetString(), AllAscii().c_str());
  CKvVariant wideBack;
  ASSERT_EQ(FromWide(ToWide(tree), wideBack), KV_OK);
  EXPECT_EQ(wideBack.GetString(), AllAscii().c_str());

  // The well-formedness check runs only where xmllint is installed.
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xmllint is not installed";
  kvtest::TempDir dir;
  const std::string path = dir.file("ascii.xml");
  // Binary mode writes the UTF-8 bytes unchanged.
  std::ofstream(path, std::ios::binary) << doc;
  EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);
}

TEST(SerializerXml, WideFormStartsWithItsDeclaration) {
  const std::wstring doc = ToWide(CKvVariant(kv_int32(5), L"a"));
  // 40 characters: one U+FEFF followed by the 39-character declaration naming UTF-16.
  EXPECT_EQ(doc.substr(0, 40), L"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?>");
  // Raw wide text with its length parses the same way.
  CKvSerializerXMLString serializer;
  // Raw wide text is given with its length in characters, like rawStringUTF8.
  CKvVariant params = CKvVariant::MakeList(
      L"p", CKvVariant(static_cast<void*>(const_cast<wchar_t*>(doc.c_str())), L"rawString"),
      CKvVariant(static_cast<kv_uint32>(doc.size()), L"rawStringLen"), CKvVariant());
  CKvVariant out;
  ASSERT_EQ(serializer.Deserialize(&out, &params), KV_OK);
  EXPECT_EQ(out.GetInt32(), 5);
}

TEST(SerializerXml, TreesRoundTrip) {
  CKvVariant inner =
      CKvVariant::MakeList(L"inner", CKvVariant(1.25, L"d"), CKvVariant(L"x", L"s"), CKvVariant());
  CKvVariant tree =
      CKvVariant::MakeList(L"root", CKvVariant(kv_int64(-7), L"i64"), inner,
                           CKvVariant::MakeList(L"empty", CKvVariant()), CKvVariant());
  // A child without value is written as run type "unknown".
  CKvVariant noValue;
  noValue.SetName(L"e");
  tree.AddItem(noValue);
  const std::string doc = ToUtf8(tree);
  // An empty list is written with an open and a close tag, not self-closing.
  EXPECT_NE(doc.find("<e runtype=\"unknown\" value=\"\"/>"), std::string::npos) << doc;
  EXPECT_NE(doc.find("<empty runtype=\"CKvListVariant\"></empty>"), std::string::npos) << doc;
  CKvVariant back;
  ASSERT_EQ(FromUtf8(doc, back), KV_OK);
  EXPECT_TRUE(back == tree);
  EXPECT_EQ(back.GetItemCount(), 4);
  // The valueless child reads back at index 3 with no data.
  EXPECT_EQ(back.GetItemAt(3).GetData(), nullptr);
  EXPECT_EQ(back.GetItem(L"empty").GetItemCount(), 0);
}

TEST(SerializerXml, RecordElementsKeepTheirTemplate) {
  RegisterTestRecord();
  // The declaration here names no encoding, and the document still parses. The root's first
  // element becomes the result.
  const std::string doc =
      "<?xml version=\"1.0\"?><variant version=\"1.0\"><r runtype=\"RKvSerializerTestRecord\">"
      "<uiCount runtype=\"kv_uint32\" value=\"9\"/><unknownMember runtype=\"CKvListVariant\">"
      "<x runtype=\"kv_int32\" value=\"1\"/></unknownMember></r><second runtype=\"bool\" "
      "value=\"true\"/>"
      "</variant>";
  CKvVariant out;
  ASSERT_EQ(FromUtf8(doc, out), KV_OK);
  EXPECT_EQ(out.GetRunType(), kTestRecord);
  EXPECT_EQ(out.GetName(), L"r");
  EXPECT_EQ(out.GetItemCount(), 2);
  // The template supplies wsName, which is missing from the document, and unknownMember, which is
  // not in the template, is dropped.
  EXPECT_EQ(out.GetItem(L"uiCount").GetUInt32(), 9u);
  EXPECT_EQ(out.GetItem(L"wsName").GetString(), L"none");
  EXPECT_EQ(out.FindItem(L"unknownMember"), nullptr);
}

TEST(SerializerXml, VariantElementIsCheckedWithoutCase) {
  CKvVariant out(kv_int32(1), L"keep");
  // The root element and attribute names match regardless of case.
  ASSERT_EQ(
      FromUtf8("<Variant VERSION=\"1.0\"><a runtype=\"bool\" value=\"true\"/></Variant>", out),
      KV_OK);
  EXPECT_TRUE(out.GetBool());

  CKvVariant rejected(kv_int32(1), L"keep");
  // Any version other than 1.0 is refused. The target loses its data but keeps its name, and a
  // root that is not "variant" is refused too.
  EXPECT_EQ(
      FromUtf8("<variant version=\"1.1\"><a runtype=\"bool\" value=\"true\"/></variant>", rejected),
      KV_ERR_INVALID_DATA);
  EXPECT_EQ(rejected.GetData(), nullptr);
  EXPECT_EQ(rejected.GetName(), L"keep");
  EXPECT_EQ(FromUtf8("<other version=\"1.0\"/>", rejected), KV_ERR_INVALID_DATA);
}

TEST(SerializerXml, FailedParsesLeaveNothingHalfBuilt) {
  // In order: an unclosed list, a mismatched close tag, an unknown entity inside a record member,
  // a stray byte after the root, and empty text.
  const std::string broken[] = {
      "<variant version=\"1.0\"><a runtype=\"CKvListVariant\"><b runtype=\"kv_int32\" "
      "value=\"1\"/>",
      "<variant version=\"1.0\"><a runtype=\"CKvListVariant\"><b runtype=\"kv_int32\" "
      "value=\"1\"/></x>",
      "<variant version=\"1.0\"><r runtype=\"RKvSerializerTestRecord\"><free "
      "runtype=\"CKvListVariant\">"
      "<c runtype=\"bool\" value=\"true\"/>&bad;</free></r></variant>",
      "<variant version=\"1.0\"><a runtype=\"kv_int32\" value=\"1\"/></variant>\xFF",
      "",
  };
  RegisterTestRecord();
  for (bool flag : {false, true}) {
    for (const std::string& doc : broken) {
      CKvVariant out(kv_int32(1), L"keep");
      out.EnableTypeChange(flag);
      EXPECT_EQ(FromUtf8(doc, out), KV_ERR_INVALID_DATA) << doc;
      EXPECT_EQ(out.GetData(), nullptr) << doc;
      EXPECT_EQ(out.GetName(), L"keep") << doc;
      // EnableTypeChange returns the previous setting, so this shows that a failed parse leaves
      // the flag as it was set.
      EXPECT_EQ(out.EnableTypeChange(!flag), flag) << doc;
    }
  }
}

TEST(SerializerXml, ElementNestingIsCapped) {
  auto nested = [](int depth) {
    std::string doc = "<variant version=\"1.0\">";
    for (int i = 0; i < depth; ++i) doc += "<l runtype=\"CKvListVariant\">";
    for (int i = 0; i < depth; ++i) doc += "</l>";
    return doc + "</variant>";
  };
  CKvVariant out;
  // 100 levels parse and 10000 are refused, clearing the target.
  EXPECT_EQ(FromUtf8(nested(100), out), KV_OK);
  EXPECT_EQ(FromUtf8(nested(10000), out), KV_ERR_INVALID_DATA);
  EXPECT_EQ(out.GetData(), nullptr);
}

// The writers write the deepest tree the parser reads and refuse a deeper
// one, their output left as it was, so that a document they write always
// reads back; a document nested deeper than that is refused by the parser.
TEST(SerializerXml, WritersAndParserShareOneDepthLimit) {
  const CKvVariant deepest = kvtest::NestedLists(kv::kVariantMaxDepth);
  const std::string document = ToUtf8(deepest);
  CKvVariant back;
  ASSERT_EQ(FromUtf8(document, back), KV_OK);
  EXPECT_TRUE(back == deepest);
  ASSERT_EQ(FromWide(ToWide(deepest), back), KV_OK);
  EXPECT_TRUE(back == deepest);
  CKvStringW indented;
  ASSERT_EQ(KV_VariantToXmlText(&indented, &deepest), KV_OK);
  ASSERT_EQ(FromWide(indented.GetString(), back), KV_OK);
  EXPECT_TRUE(back == deepest);

  const std::string open = "<variant version=\"1.0\">";
  std::string deeper = document;
  // Wrapping the deepest document in one more list puts it one level past the limit.
  deeper.insert(deeper.find(open) + open.size(), "<outer runtype=\"CKvListVariant\">");
  deeper.insert(deeper.rfind("</variant>"), "</outer>");
  EXPECT_EQ(FromUtf8(deeper, back), KV_ERR_INVALID_DATA);

  const CKvVariant tooDeep = kvtest::NestedLists(kv::kVariantMaxDepth + 1);
  CKvSerializerXMLString serializer;
  CKvStringA narrow("kept");
  CKvVariant narrowTarget(static_cast<void*>(&narrow), L"stringUTF8");
  EXPECT_EQ(serializer.Serialize(&narrowTarget, &tooDeep), KV_ERR_INVALID_DATA);
  // This writer returns nothing, so success or refusal shows only in the string, which must still
  // read "kept".
  serializer.VariantToXMLUtf8(narrow, &tooDeep);
  EXPECT_EQ(narrow, "kept");
  CKvStringW wide(L"kept");
  CKvVariant wideTarget(static_cast<void*>(&wide), L"string");
  EXPECT_EQ(serializer.Serialize(&wideTarget, &tooDeep), KV_ERR_INVALID_DATA);
  serializer.VariantToXML(wide, &tooDeep);
  EXPECT_EQ(KV_VariantToXmlText(&wide, &tooDeep), KV_ERR_INVALID_DATA);
  EXPECT_EQ(wide, L"kept");
}

TEST(SerializerXml, Parameters) {
  CKvSerializerXMLString serializer;
  CKvVariant out;
  const char text[] = "<variant version=\"1.0\"/>";
  CKvVariant onlyRaw(static_cast<void*>(const_cast<char*>(text)), L"rawStringUTF8");
  // A raw buffer without rawStringLen is refused as invalid data.
  EXPECT_EQ(serializer.Deserialize(&out, &onlyRaw), KV_ERR_INVALID_DATA);
  CKvVariant unknown(kv_int32(1), L"something");
  // An unrecognised parameter name, a null string pointer and a null target give KV_ERR_ARGUMENT.
  EXPECT_EQ(serializer.Deserialize(&out, &unknown), KV_ERR_ARGUMENT);
  EXPECT_EQ(serializer.Serialize(&unknown, &out), KV_ERR_ARGUMENT);
  CKvVariant nullString(static_cast<void*>(nullptr), L"string");
  EXPECT_EQ(serializer.Deserialize(&out, &nullString), KV_ERR_ARGUMENT);
  EXPECT_EQ(serializer.Serialize(&nullString, &out), KV_ERR_ARGUMENT);
  EXPECT_EQ(serializer.Deserialize(nullptr, &nullString), KV_ERR_ARGUMENT);

  // The runtype attribute is empty.
  CKvStringA utf8("<variant version=\"1.0\"><a runtype=\"\" value=\"t\"/></variant>");
  CKvVariant narrow(static_cast<void*>(&utf8), L"stringUTF8");
  ASSERT_EQ(serializer.Deserialize(&out, &narrow), KV_OK);
  EXPECT_EQ(out.GetRunType(), CKvRunType("CKvStringW"));  // no run type: a string
  EXPECT_EQ(out.GetString(), L"t");
}

TEST(SerializerXml, UnescapeTakesBothStandIns) {
  CKvStringW text(L"a\U000F0001b");
  // The private-use character U+F0001 turns back into character 1, both as one wide character and
  // as a surrogate pair. Only the first pair below is converted; the second stays as written.
  KV_XmlUnescape(text);
  EXPECT_EQ(text,
            L"a\x01"
            L"b");
  const wchar_t pair[] = {L'x', 0xDB80, 0xDC02, 0xDB80, 0xDC09, 0};
  CKvStringW paired(pair);
  KV_XmlUnescape(paired);
  const wchar_t expected[] = {L'x', 2, 0xDB80, 0xDC09, 0};
  EXPECT_EQ(paired, expected);
  // Escaping turns the less-than sign into a reference, character 0x1f into U+F001F, and the lone
  // surrogate 0xD800 into U+FFFD.
  CKvStringW escaped(L"<\x1f\xD800");
  KV_XmlEscape(escaped);
  EXPECT_EQ(escaped, L"&#x003C;\U000F001F\uFFFD");
}

TEST(SerializerXml, AppendsElementsToStrings) {
  CKvSerializerXMLString serializer;
  CKvStringW wide(L"[");
  // Both writers append to the existing text. A null variant appends nothing.
  serializer.VariantToXML(wide, nullptr);
  const CKvVariant d(0.5, L"d");
  serializer.VariantToXML(wide, &d);
  EXPECT_EQ(wide, L"[<d runtype=\"double\" value=\"0.5\"/>");
  CKvStringA narrow("[");
  serializer.VariantToXMLUtf8(narrow, &d);
  EXPECT_EQ(narrow, "[<d runtype=\"double\" value=\"0.5\"/>");
}

TEST(SerializerXml, ListsThatHadChildrenUpdateThemByName) {
  // The template's "items" list already has a child named "first".
  CKvVariant::RegisterRunType(CKvVariant::MakeList(
      L"RKvSerializerListRecord", CKvVariant(kv_uint32(0), L"uiCount"),
      CKvVariant::MakeList(L"items", CKvVariant(kv_int32(1), L"first"), CKvVariant()),
      CKvVariant()));
  std::string doc =
      "<variant version=\"1.0\"><r runtype=\"RKvSerializerListRecord\"><items "
      "runtype=\"CKvListVariant\">"
      "<first runtype=\"kv_int32\" value=\"5\"/><extra runtype=\"kv_int32\" value=\"6\"/>"
      "<extra runtype=\"kv_int32\" value=\"7\"/>";
  // 20000 further uniquely named children, each of which is appended.
  for (int i = 0; i < 20000; ++i)
    doc += "<n" + std::to_string(i) + " runtype=\"bool\" value=\"true\"/>";
  doc += "</items></r></variant>";
  CKvVariant out;
  ASSERT_EQ(FromUtf8(doc, out), KV_OK);
  const CKvVariant& items = out.GetItem(L"items");
  // 2 + 20000: first is updated in place. The second "extra" updates the first one, 6 becoming 7,
  // instead of adding a new item.
  ASSERT_EQ(items.GetItemCount(), 2 + 20000);
  EXPECT_EQ(items.GetItem(L"first").GetInt32(), 5);
  EXPECT_EQ(items.GetItem(L"extra").GetInt32(), 7);  // the second element updated the first
  EXPECT_TRUE(items.GetItem(L"n19999").GetBool());
}
