#include <cstring>
#include <new>
#include <string_view>

#include "base/result_codes.h"
#include "base/text_convert.h"
#include "jp2/box_map.h"
#include "jp2/jp2_box_streams.h"
#include "jp2/jp2_input_file.h"
#include "jp2/jp2_subtypes.h"
#include "jp2/metadata_comment.h"

namespace {

// Names of custom data in the boxes' elements: at most 124 bytes.
constexpr size_t kJp2CustomNameMax = 124;

bool Jp2IsXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The text after the generated-XML comment and the white space that follows
// it; false when the text does not begin with the comment.
bool Jp2SkipDocumentHead(std::string_view text, std::string_view* rest) {
  if (text.substr(0, kJP2GeneratedXmlCommentLength) != kJP2GeneratedXmlComment) return false;
  size_t at = kJP2GeneratedXmlCommentLength;
  while (at < text.size() && Jp2IsXmlSpace(text[at])) ++at;
  *rest = text.substr(at);
  return true;
}

// The element content between the first '>' and the last '<', when the last
// '<' begins the closing tag of name and that tag ends the text.
bool Jp2ElementContent(std::string_view rest, std::string_view name, std::string_view* content) {
  const size_t open_end = rest.find('>');
  const size_t close = rest.rfind('<');
  if (open_end == std::string_view::npos || close == std::string_view::npos || close <= open_end)
    return false;
  const std::string_view closing = rest.substr(close);
  if (closing.size() != name.size() + 3 || closing.substr(0, 2) != "</" ||
      closing.substr(2, name.size()) != name || closing.back() != '>')
    return false;
  *content = rest.substr(open_end + 1, close - open_end - 1);
  return true;
}

// The frame index of a 'VCDV' element in C notation (decimal, 0x hexadecimal,
// leading 0 octal); false for anything else, a negative value or one beyond
// the last valid frame.
bool Jp2ParseFrameIndex(std::string_view digits, uint32_t* index) {
  unsigned base = 10;
  size_t at = 0;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    at = 2;
  } else if (digits.size() > 1 && digits[0] == '0') {
    base = 8;
    at = 1;
  }
  uint64_t value = 0;
  size_t used = 0;
  for (; at < digits.size(); ++at, ++used) {
    const char c = digits[at];
    unsigned d = 0;
    if (c >= '0' && c <= '9')
      d = unsigned(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = unsigned(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = unsigned(c - 'A' + 10);
    else
      break;
    if (d >= base) break;
    value = value * base + d;
    if (value >= UINT32_MAX) return false;
  }
  if (used == 0 && base != 8) return false;
  *index = uint32_t(value);
  return true;
}

bool Jp2StoreDocument(CKvByteArray& document, std::string_view content) {
  const char zero = 0;
  document.Free();
  return document.PutData(content.data(), content.size(), CKvByteArray::PUT_FROM_START,
                          CKvByteArray::GROW_STEPWISE) == KV_OK &&
         document.PutData(&zero, 1, CKvByteArray::PUT_APPEND, CKvByteArray::GROW_STEPWISE) == KV_OK;
}

// The text of a box as the store operations take it: up to its first zero
// byte, never beyond length.
std::string_view Jp2BoxText(const char* text, int32_t length) {
  return std::string_view(text, strnlen(text, size_t(length)));
}

}  // namespace

int CKvJP2InputFile::StoreCustomDataVarBox(const char* text, int32_t length, uint32_t* outIndex) {
  if (text == nullptr || length <= 0 || outIndex == nullptr) return KV_ERR_ARGUMENT;
  std::string_view rest;
  if (!Jp2SkipDocumentHead(Jp2BoxText(text, length), &rest)) return KV_ERR_INVALID_DATA;
  if (rest.empty() || rest[0] != '<') return KV_ERR_INVALID_DATA;
  const size_t name_end = rest.find('>');
  if (name_end == std::string_view::npos || name_end == 1 || name_end - 1 > kJp2CustomNameMax)
    return KV_ERR_INVALID_DATA;
  const std::string_view name = rest.substr(1, name_end - 1);
  std::string_view content;
  if (!Jp2ElementContent(rest, name, &content)) return KV_ERR_INVALID_DATA;
  SKvJP2CustomDataVar record;
  if (!KV_Utf8NToStringW(name.data(), record.name, uint32_t(name.size())) ||
      !Jp2StoreDocument(record.document, content))
    return KV_ERR_INVALID_DATA;
  record.uiState = 2;
  try {
    m_customDataVars.push_back(std::move(record));
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  *outIndex = uint32_t(m_customDataVars.size() - 1);
  return KV_OK;
}

int CKvJP2InputFile::StoreCustomDataVarSeqBox(const char* text, int32_t length, uint32_t* outEntry,
                                              uint32_t* outItem) {
  if (text == nullptr || length <= 0 || outEntry == nullptr || outItem == nullptr)
    return KV_ERR_ARGUMENT;
  std::string_view rest;
  if (!Jp2SkipDocumentHead(Jp2BoxText(text, length), &rest)) return KV_ERR_INVALID_DATA;
  if (rest.empty() || rest[0] != '<') return KV_ERR_INVALID_DATA;
  // "<name index>": the name runs to the first white space.
  size_t at = 1;
  while (at < rest.size() && !Jp2IsXmlSpace(rest[at])) ++at;
  if (at == 1 || at - 1 > kJp2CustomNameMax || at == rest.size()) return KV_ERR_INVALID_DATA;
  const std::string_view name = rest.substr(1, at - 1);
  while (at < rest.size() && Jp2IsXmlSpace(rest[at])) ++at;
  if (at < rest.size() && rest[at] == '+') ++at;
  uint32_t index = 0;
  if (!Jp2ParseFrameIndex(rest.substr(at, rest.find('>') - std::min(at, rest.find('>'))), &index))
    return KV_ERR_INVALID_DATA;
  std::string_view content;
  if (!Jp2ElementContent(rest, name, &content)) return KV_ERR_INVALID_DATA;
  CKvStringW wide;
  SKvJP2CustomDataVarItem item;
  if (!KV_Utf8NToStringW(name.data(), wide, uint32_t(name.size())) ||
      !Jp2StoreDocument(item.document, content))
    return KV_ERR_INVALID_DATA;
  item.seq = index;
  item.uiState = 2;
  try {
    size_t entry = 0;
    while (entry < m_customDataVarsSeq.size() && !(m_customDataVarsSeq[entry].name == wide))
      ++entry;
    if (entry == m_customDataVarsSeq.size()) m_customDataVarsSeq.push_back({wide, {}});
    m_customDataVarsSeq[entry].items.push_back(std::move(item));
    *outEntry = uint32_t(entry);
    *outItem = uint32_t(m_customDataVarsSeq[entry].items.size() - 1);
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
  return KV_OK;
}

int CKvJP2InputFile::GetReportObjects(CKvStringW& out) {
  SKvJP2TextDocument& record = m_reportObjects;
  if (record.uiState == 0) {
    record.uiState = 1;
    const int32_t entry = FindBoxMapEntry(m_pBoxMap, j2_xml_box, jp2_subtype_report_objects, 0);
    jp2_xml_stream stream;
    if (entry >= 0) stream.open(static_cast<const wchar_t*>(m_sFilePath), m_pBoxMap, entry);
    std::string text;
    char piece[4096];
    try {
      for (int32_t n; stream.exists() && (n = stream.get_data(piece, sizeof(piece))) > 0;)
        text.append(piece, size_t(n));
    } catch (const std::bad_alloc&) {
      return KV_ERR_NO_MEMORY;
    }
    std::string_view rest;
    constexpr std::string_view kRoot = "<ReportObjects ";
    if (Jp2SkipDocumentHead(text, &rest) && rest.substr(0, kRoot.size()) == kRoot) {
      record.document.Free();
      if (record.document.PutData(rest.data(), rest.size(), CKvByteArray::PUT_FROM_START,
                                  CKvByteArray::GROW_STEPWISE) != KV_OK)
        return KV_ERR_NO_MEMORY;
      record.uiState = 2;
    }
  }
  if (record.uiState == 1) return KV_ERR_NOT_PRESENT;
  if (record.uiState == 2) {
    CKvStringW text;
    if (!KV_Utf8NToStringW(static_cast<const char*>(record.document.GetData()), text,
                           uint32_t(record.document.GetSize())))
      return KV_ERR_INVALID_DATA;
    record.text = text;
    record.uiState = 3;
  }
  out = record.text;
  return KV_OK;
}
