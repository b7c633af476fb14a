// The compact XML-like text form of lite-variant data, and its parser.

#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.h"
#include "base/lite_variant.h"
#include "base/lite_variant_item.h"
#include "base/lite_variant_records.h"
#include "base/number_text.h"
#include "base/result_codes.h"
#include "base/serializer_xml_text.h"
#include "base/text_convert.h"
#include "base/variant.h"

using kv::detail::LiteItem;
using kv::detail::LiteReaderAccess;
using kv::detail::LoadU32;
using kv::detail::LoadU64;

// Results are compared with 0 here: the value comparisons of variant.h make
// `int != KV_OK` ambiguous for clang.

namespace {

// Item names become element names: repaired like variant names, so an
// unnamed item is "no_name" and the text stays well-formed.
std::wstring ElementName(const wchar_t* stored) {
  // MakeValidName repairs the name in place. The result is then copied using its explicit length.
  CKvStringW name(stored);
  CKvVariant::MakeValidName(name);
  return std::wstring(static_cast<const wchar_t*>(name), static_cast<size_t>(name.GetLength()));
}

// Each formatter takes the raw loaded bits as uint64_t, so AppendLeafValue can pass any of them
// here. Exactly the count the formatter returns is appended from the stack buffer.
void AppendNumber(std::wstring& out, size_t (*format)(uint64_t, wchar_t*), uint64_t value) {
  wchar_t text[kv::detail::kNumberTextSize];
  out.append(text, format(value, text));
}

size_t FormatSignedBits(uint64_t bits, wchar_t* out) {
  return kv::detail::FormatSigned(static_cast<int64_t>(bits), out);
}

size_t FormatSigned32Bits(uint64_t bits, wchar_t* out) {
  // The value is cut to its low 32 bits before the signed reading, so bits 0xFFFFFFFF print as -1,
  // not 4294967295.
  return kv::detail::FormatSigned(static_cast<int32_t>(static_cast<uint32_t>(bits)), out);
}

size_t FormatDoubleBits(uint64_t bits, wchar_t* out) {
  double value;
  std::memcpy(&value, &bits, 8);
  return kv::detail::FormatDouble(value, out);
}

size_t FormatPointerBits(uint64_t bits, wchar_t* out) {
  return kv::detail::FormatPointer(reinterpret_cast<const void*>(static_cast<uintptr_t>(bits)),
                                   out);
}

// The run-type name and escaped value text of a value item.
const wchar_t* AppendLeafValue(std::wstring& out, CKvLiteVariantR& src, const LiteItem& item) {
  // The value text is appended to out, and the run-type name for the element's attribute is the
  // return value.
  const uint8_t* value = LiteReaderAccess::Bytes(src) + item.valuePos;
  switch (item.type) {
    case KV_LITE_BOOL:
      out += value[0] ? L"true" : L"false";
      return L"bool";
    case KV_LITE_INT32:
      AppendNumber(out, FormatSigned32Bits, LoadU32(value));
      return L"kv_int32";
    case KV_LITE_UINT32:
      AppendNumber(out, kv::detail::FormatUnsigned, LoadU32(value));
      return L"kv_uint32";
    case KV_LITE_INT64:
      AppendNumber(out, FormatSignedBits, LoadU64(value));
      return L"kv_int64";
    case KV_LITE_UINT64:
      AppendNumber(out, kv::detail::FormatUnsigned, LoadU64(value));
      return L"kv_uint64";
    case KV_LITE_DOUBLE:
      AppendNumber(out, FormatDoubleBits, LoadU64(value));
      return L"double";
    case KV_LITE_VOIDPTR:
      AppendNumber(out, FormatPointerBits, LoadU64(value));
      return L"voidPtr";
    case KV_LITE_STRING: {
      CKvStringW text;
      // GetCurrentString reads at the read position, so the reader must still be on this item.
      // AppendItems calls this before SkipItem.
      src.GetCurrentString(text, L"");
      kv::detail::AppendXmlEscaped(out, text, static_cast<size_t>(text.GetLength()));
      return L"CKvStringW";
    }
    // Any other type, byte arrays included, is written as Base64 of the bytes after the 8-byte
    // field. A payload of 0 bytes, or one larger than UINT32_MAX, leaves the value text empty.
    default: {
      if (item.valueSize > 0 && item.valueSize <= UINT32_MAX) {
        Base64Coder coder;
        coder.EncodeBytes(value + 8, static_cast<uint32_t>(item.valueSize));
        uint32_t length = 0;
        const char* text = coder.GetEncodedText(&length);
        for (uint32_t i = 0; i < length; ++i) out.push_back(static_cast<wchar_t>(text[i]));
      }
      return L"CKvByteArray";
    }
  }
}

// Walks the current level from the read position to its end, recursing into each level. A failure
// to locate, name or skip an item stops this level's walk quietly, keeping the text written so
// far.
void AppendItems(CKvLiteVariantR& src, std::wstring& out) {
  while (src.HasMoreItems()) {
    LiteItem item;
    // With convert true, a legacy level is rewritten into the current form before it is read.
    if (LiteReaderAccess::Locate(src, &item, true) != 0) return;
    wchar_t stored[256];
    // Names longer than 255 characters are cut to fit the buffer.
    if (src.GetCurrentName(stored, 256) != 0) return;
    if (item.type == KV_LITE_LEVEL) {
      const std::wstring name = ElementName(stored);
      if (src.EnterLevel(nullptr) != 0) return;
      // A level without a run-type item is written as a plain list.
      std::string runType = "CKvListVariant";
      // The position does not move here, so the nested walk meets the run-type string again and
      // drops it by the name test.
      kv::detail::ReadRunTypeItem(src, runType);
      std::wstring wideRunType;
      KV_Utf8ToWide(runType.data(), runType.size(), &wideRunType);
      out += L'<' + name + L" runtype=\"";
      kv::detail::AppendXmlEscaped(out, wideRunType.data(), wideRunType.size());
      out += L"\">";
      AppendItems(src, out);
      src.LeaveLevel();
      out += L"</" + name + L'>';
    } else if (std::wcscmp(stored, kv::detail::kLiteRunTypeItem) != 0) {
      std::wstring value;
      const wchar_t* runType = AppendLeafValue(value, src, item);
      out +=
          L'<' + ElementName(stored) + L" runtype=\"" + runType + L"\" value=\"" + value + L"\"/>";
    }
    // After LeaveLevel this skips the whole level item.
    if (src.SkipItem() != 0) return;
  }
}

// Decodes the character references and entities of a value text and the
// private stand-ins of control characters.
std::wstring DecodeValue(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  static constexpr std::pair<std::wstring_view, wchar_t> kEntities[] = {
      {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&amp;", L'&'}, {L"&quot;", L'"'}, {L"&apos;", L'\''}};
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'&') {
      out.push_back(text[i]);
      continue;
    }
    const size_t end = text.find(L';', i);
    bool decoded = false;
    // end - i > 2 needs at least one character between "&#" and ';', so "&#;" stays literal text.
    if (end != std::wstring_view::npos && end - i > 2 && text[i + 1] == L'#') {
      const bool hex = text[i + 2] == L'x' || text[i + 2] == L'X';
      const size_t first = i + (hex ? 3 : 2);
      uint32_t code = 0;
      // For "&#x;", first equals end, so the reference is not valid and stays literal.
      bool valid = first < end;
      for (size_t d = first; valid && d < end; ++d) {
        const wchar_t c = text[d];
        uint32_t digit;
        if (c >= L'0' && c <= L'9') {
          digit = static_cast<uint32_t>(c - L'0');
        } else if (hex && c >= L'a' && c <= L'f') {
          digit = static_cast<uint32_t>(c - L'a' + 10);
        } else if (hex && c >= L'A' && c <= L'F') {
          digit = static_cast<uint32_t>(c - L'A' + 10);
        } else {
          valid = false;
          break;
        }
        code = code * (hex ? 16 : 10) + digit;
        // The bound is checked after every digit, so the loop stops before code can overflow. For
        // example, "&#1114112;" reaches 1114112 and is kept as text.
        valid = code <= 0x10FFFF;
      }
      // "&#0;" is never decoded and stays literal.
      if (valid && code != 0) {
        out.push_back(static_cast<wchar_t>(code));
        decoded = true;
      }
    } else if (end != std::wstring_view::npos) {
      for (const auto& [entity, c] : kEntities) {
        // Compares the whole text from '&' through ';', for example "&amp;".
        if (text.substr(i, end + 1 - i) == entity) {
          out.push_back(c);
          decoded = true;
        }
      }
    }
    if (decoded) {
      // The loop's ++i then steps past the ';'.
      i = end;
    } else {
      // For anything not decoded, only the '&' is written here. The rest of the reference is
      // copied as plain characters by later iterations.
      out.push_back(L'&');
    }
  }
  kv::detail::XmlUnescapeInPlace(out);
  return out;
}

// An unknown run type writes nothing. The parse results are not checked, so a text a parser leaves
// x unchanged for writes the initial 0 or null.
void WriteLeaf(CKvLiteVariantW& writer, std::wstring_view runType, const std::wstring& name,
               const std::wstring& value) {
  const wchar_t* n = name.c_str();
  const wchar_t* v = value.c_str();
  if (runType == L"bool") {
    // Only the exact text "true" is true.
    writer.AddBool(value == L"true", n);
  } else if (runType == L"CKvByteArray") {
    Base64Coder coder;
    // An empty value is not decoded and writes a zero-length byte array with a null pointer.
    if (!value.empty()) coder.DecodeText(v);
    uint32_t length = 0;
    const uint8_t* bytes = value.empty() ? nullptr : coder.GetDecodedData(&length);
    const uint64_t size = bytes ? length : 0;
    writer.AddBytes(bytes, size, n);
  } else if (runType == L"double") {
    double x = 0.0;
    kv::detail::ParseDouble(v, x);
    writer.AddDouble(x, n);
  } else if (runType == L"kv_int32") {
    int32_t x = 0;
    kv::detail::ParseInt32(v, x);
    writer.AddInt32(x, n);
  } else if (runType == L"kv_uint32") {
    uint32_t x = 0;
    kv::detail::ParseUInt32(v, x);
    writer.AddUInt32(x, n);
  } else if (runType == L"kv_int64") {
    int64_t x = 0;
    kv::detail::ParseInt64(v, x);
    uint8_t bytes[8];
    kv::detail::StoreU64(bytes, static_cast<uint64_t>(x));
    // The value is stored with StoreU64, the encoding that LoadU64 reads back.
    writer.AddItem(KV_LITE_INT64, n, bytes, 8);
  } else if (runType == L"kv_uint64") {
    uint64_t x = 0;
    kv::detail::ParseUInt64(v, x);
    writer.AddUInt64(x, n);
  } else if (runType == L"voidPtr") {
    void* x = nullptr;
    kv::detail::ParsePointer(v, x);
    writer.AddVoidPtr(x, n);
  } else if (runType == L"CKvStringW") {
    writer.AddString(v, n);
  }
}

}  // namespace

// Appends to out rather than replacing it.
int KV_LiteVariantToXmlText(CKvLiteVariantR& src, CKvStringW& out) {
  std::wstring text;
  AppendItems(src, text);
  out.Append(text.c_str());
  return KV_OK;
}

// Scans for exactly two element shapes rather than parsing general XML. The first is `<name
// runtype="..." value="..."/>` and the second is `<name runtype="...">`, each with one blank
// before runtype. "</variant>" or truncated text ends the scan, and whatever was written by then
// replaces dst.
int KV_LiteVariantFromXmlText(CKvLiteVariantR& dst, const CKvStringW& source) {
  const std::wstring_view text(static_cast<const wchar_t*>(source),
                               static_cast<size_t>(source.GetLength()));
  constexpr std::wstring_view kRunType = L"runtype=\"";
  constexpr std::wstring_view kValue = L" value=\"";
  constexpr auto npos = std::wstring_view::npos;
  CKvLiteVariantW writer;
  // Closing tags pop this stack. An element whose StartLevel failed must not call EndLevel when it
  // closes.
  std::vector<bool> opened;  // per open element: whether its level was started
  size_t i = 0;
  while ((i = text.find(L'<', i)) != npos) {
    if (i + 1 < text.size() && text[i + 1] == L'/') {
      const size_t close = text.find(L'>', i + 2);
      if (close == npos || text.substr(i + 2, close - i - 2) == L"variant") break;
      if (!opened.empty()) {
        if (opened.back()) writer.EndLevel();
        opened.pop_back();
      }
      i = close + 1;
      continue;
    }
    const size_t blank = text.find(L' ', i + 1);
    if (blank == npos) break;
    const std::wstring name(text.substr(i + 1, blank - i - 1));
    size_t k = blank + 1;
    if (text.substr(k, kRunType.size()) != kRunType) {
      // Moving one character on lets the search find the next '<' inside or after this tag.
      ++i;  // not an element of ours (the variant element, a declaration)
      continue;
    }
    k += kRunType.size();
    size_t quote = text.find(L'"', k);
    if (quote == npos) break;
    const std::wstring_view runType = text.substr(k, quote - k);
    k = quote + 1;
    // A "CKvListVariant" element is a plain level. Any other run type without a value attribute is
    // a record, and its run type is stored as the level's first item.
    bool level = runType == L"CKvListVariant";
    bool record = false;
    std::wstring value;
    if (!level) {
      if (text.substr(k, kValue.size()) == kValue) {
        k += kValue.size();
        quote = text.find(L'"', k);
        if (quote == npos) break;
        value = DecodeValue(text.substr(k, quote - k));
        k = quote + 1;
        while (k < text.size() && text[k] == L' ') ++k;
        // A leaf element must be self-closing, otherwise the scan ends.
        if (k >= text.size() || text[k] != L'/') break;
        ++k;
      } else {
        level = record = true;
      }
    }
    // An element not followed by '>' is skipped without writing anything.
    if (k < text.size() && text[k] == L'>') {
      if (level) {
        const bool started = writer.StartLevel(name.c_str()) == KV_OK;
        if (started && record)
          writer.AddString(std::wstring(runType).c_str(), kv::detail::kLiteRunTypeItem);
        opened.push_back(started);
      } else {
        WriteLeaf(writer, runType, name, value);
      }
    }
    i = k;
  }
  writer.DetachToReader(dst);
  return KV_OK;
}
