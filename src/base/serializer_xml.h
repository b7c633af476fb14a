#pragma once

#include <cstdint>

#include "base/kv_interface.h"

class CKvStringA;
class CKvStringW;
class CKvVariant;

// Turns variant trees into documents and back. Parameters travel in a
// variant: one named parameter or a list of them, each found by name.
//   "string"        pointer to a CKvStringW: the wide document (input or output)
//   "rawString"     pointer to wide characters, with "rawStringLen"
//   "stringUTF8"    pointer to a CKvStringA: the UTF-8 document (input or output)
//   "rawStringUTF8" pointer to UTF-8 bytes, with "rawStringLen"
//   "rawStringLen"  kv_uint32 length of the raw text
class IKvSerializer : public IKvInterface {
 public:
  // 0, -4 without an input parameter (or with a null pointer), -9 for a raw
  // text without length and for a document that does not parse.
  virtual int Deserialize(CKvVariant* out, const CKvVariant* params) = 0;
  // 0, -4 without an output parameter (or with a null pointer or tree), -9
  // (the output left as it was) for a tree deeper than kv::kVariantMaxDepth,
  // which no reader would take back.
  virtual int Serialize(CKvVariant* params, const CKvVariant* tree) = 0;
  virtual ~IKvSerializer() = default;
};

// The variant XML document: a declaration, <variant version="1.0">, one
// element per variant (attributes runtype and, for leaves, value; children
// nested) and </variant>, without white space between elements. The wide form
// starts with U+FEFF and declares UTF-16; the UTF-8 form declares UTF-8.
class CKvSerializerXMLString : public IKvSerializer {
 public:
  CKvSerializerXMLString() = default;
  ~CKvSerializerXMLString() override = default;

  int Deserialize(CKvVariant* out, const CKvVariant* params) override;
  int Serialize(CKvVariant* params, const CKvVariant* tree) override;

  // Parse a document into out. On failure (-9) out is left empty, with its
  // name and type-change flag as before; the wide form prints the parser's
  // message with the line number.
  int VariantFromXML(CKvVariant* out, const wchar_t* text, uint32_t length);
  int VariantFromXML(CKvVariant* out, const CKvStringW& text);
  int VariantFromXMLUtf8(CKvVariant* out, const char* text, uint32_t length);
  int VariantFromXMLUtf8(CKvVariant* out, const CKvStringA& text);

  // Append the element of node and its subtree; nothing for a tree deeper
  // than kv::kVariantMaxDepth.
  void VariantToXML(CKvStringW& out, const CKvVariant* node);
  void VariantToXMLUtf8(CKvStringA& out, const CKvVariant* node);
};

// Makes a text safe as an attribute value: '<', '"', '&', tab, carriage
// return and line feed become character references; the other control
// characters 1 to 31, which XML cannot carry, become the private characters
// U+F0000 + c; values that are no XML character become U+FFFD.
void KV_XmlEscape(CKvStringW& text);
// Turns the private characters of KV_XmlEscape (and the UTF-16 pair U+DB80,
// U+DC00 + c that stands for them in 16-bit text) back into the control
// characters. Character references are decoded by the parser.
void KV_XmlUnescape(CKvStringW& text);
