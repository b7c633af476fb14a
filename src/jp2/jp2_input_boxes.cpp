/*
 * Reads the text of the reader's XML metadata boxes and files it into the CKvJP2InputFile records.
 * Each entry point first checks the generated-XML comment and then pulls out the element name and
 * content with the helpers in the anonymous namespace. Custom-data variant documents are appended
 * to m_customDataVars or grouped by name in m_customDataVarsSeq. Other documents are chosen by
 * their root's start tag and are mostly kept as unparsed text with state KV_JP2_DOC_TEXT.
 * GetReportObjects converts its text to a wide string on first request and then answers from that
 * cached copy.
 */
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "base/failure.h"
#include "base/result_codes.h"
#include "base/text_convert.h"
#include "jp2/box_map.h"
#include "jp2/jp2_box_streams.h"
#include "jp2/jp2_input_file.h"
#include "jp2/jp2_subtypes.h"
#include "jp2/metadata_comment.h"
#include "jp2/nd_document_parsers.h"

namespace {

// Names of custom data in the boxes' elements: at most 124 bytes.
constexpr size_t kJp2CustomNameMax = 124;

// The six C white-space characters; every other byte, including any non-ASCII byte, ends a run of
// space.
bool Jp2IsXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The text after the generated-XML comment and the white space that follows
// it; false when the text does not begin with the comment.
bool Jp2SkipDocumentHead(std::string_view text, std::string_view* rest) {
  // A text shorter than the comment yields a shorter substring, so the comparison fails and
  // nothing is read past the end.
  if (text.substr(0, kJP2GeneratedXmlCommentLength) != kJP2GeneratedXmlComment) return false;
  size_t at = kJP2GeneratedXmlCommentLength;
  while (at < text.size() && Jp2IsXmlSpace(text[at])) ++at;
  *rest = text.substr(at);
  return true;
}

// The element content between the first '>' and the last '<', when the last
// '<' begins the closing tag of name and that tag ends the text.
bool Jp2ElementContent(std::string_view rest, std::string_view name, std::string_view* content) {
  // The content starts after the first '>' anywhere in the text, so an opening tag that carries
  // attributes is skipped whole.
  const size_t open_end = rest.find('>');
  const size_t close = rest.rfind('<');
  if (open_end == std::string_view::npos || close == std::string_view::npos || close <= open_end)
    return false;
  const std::string_view closing = rest.substr(close);
  // The closing tag is the name plus "</" and ">", three extra bytes: for name "Gain" it must be
  // exactly "</Gain>", 7 bytes, ending the text.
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
  // A "0x" prefix needs at least one more character; "0" alone stays decimal, and "017" is octal
  // 15.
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
    // The first character that is not a digit of the base ends the number, and the rest of the
    // text is ignored: "0x1Ag" gives 26.
    if (d >= base) break;
    value = value * base + d;
    // Checked after each digit, so the 64-bit value never holds more than one step past the 32-bit
    // range.
    if (value >= UINT32_MAX) return false;
  }
  // A lone "-3" breaks at once with no digits used, so it is refused; a leading '+' is skipped by
  // the caller.
  if (used == 0 && base != 8) return false;
  *index = uint32_t(value);
  return true;
}

// The stored buffer is the content plus one zero byte, so for 5 bytes of content its size is 6 and
// it can be read as a terminated string.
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
  // strnlen stops at length when the box has no zero byte, so the view never runs past the buffer.
  return std::string_view(text, strnlen(text, size_t(length)));
}

// Whether the text at the last '<' begins with the closing tag, after the
// root's first '>'.
bool Jp2ClosesWith(std::string_view root, std::string_view close) {
  // Only the last '<' is checked, so text after the closing tag's '>' is still accepted here.
  const size_t open_end = root.find('>');
  const size_t last = root.rfind('<');
  return open_end != std::string_view::npos && last != std::string_view::npos && last > open_end &&
         root.substr(last, close.size()) == close;
}

// The frame index of a per-frame document: the _SEQUENCE_INDEX attribute
// right after the root's name. A document without it is reported and read
// at the same place, as its writers always put the attribute there.
uint64_t Jp2SequenceIndex(std::string_view root, size_t prefix) {
  // The caller passes the length of the start tag plus space as prefix, so the attribute must
  // follow that single space.
  constexpr std::string_view kAttribute = "_SEQUENCE_INDEX=\"";
  if (root.substr(prefix, kAttribute.size()) != kAttribute) kv::detail::PrintFailure();
  uint64_t value = 0;
  for (size_t at = prefix + kAttribute.size(); at < root.size() && root[at] >= '0' && root[at] <= '9';
       ++at) {
    value = value * 10 + uint64_t(root[at] - '0');
    // Returning early keeps the digits from overflowing; the caller refuses any value not below
    // the frame count.
    if (value > UINT32_MAX) return value;
  }
  return value;
}

// The record's state moves to text only when the copy succeeds; on failure the document is left
// empty and the state is unchanged.
void Jp2TakeText(uint32_t& state, CKvByteArray& document, std::string_view text) {
  document.Free();
  if (document.PutData(text.data(), text.size(), CKvByteArray::PUT_FROM_START,
                       CKvByteArray::GROW_STEPWISE) == KV_OK)
    state = KV_JP2_DOC_TEXT;
}

}  // namespace

int CKvJP2InputFile::StoreCustomDataVarBox(const char* text, int32_t length, uint32_t* outIndex) {
  if (text == nullptr || length <= 0 || outIndex == nullptr) return KV_ERR_ARGUMENT;
  std::string_view rest;
  if (!Jp2SkipDocumentHead(Jp2BoxText(text, length), &rest)) return KV_ERR_INVALID_DATA;
  if (rest.empty() || rest[0] != '<') return KV_ERR_INVALID_DATA;
  // name_end == 1 means an empty name "<>"; name_end - 1 is the name's length, which may be at
  // most 124 bytes.
  const size_t name_end = rest.find('>');
  if (name_end == std::string_view::npos || name_end == 1 || name_end - 1 > kJp2CustomNameMax)
    return KV_ERR_INVALID_DATA;
  const std::string_view name = rest.substr(1, name_end - 1);
  std::string_view content;
  // The same name found between '<' and '>' must close the text, so "<a>x</b>" is refused.
  if (!Jp2ElementContent(rest, name, &content)) return KV_ERR_INVALID_DATA;
  SKvJP2CustomDataVarRecord record;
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
  // Reaching the end of the text means no white space and so no index follows the name.
  if (at == 1 || at - 1 > kJp2CustomNameMax || at == rest.size()) return KV_ERR_INVALID_DATA;
  const std::string_view name = rest.substr(1, at - 1);
  while (at < rest.size() && Jp2IsXmlSpace(rest[at])) ++at;
  if (at < rest.size() && rest[at] == '+') ++at;
  uint32_t index = 0;
  // The index runs from after the space to the first '>'; the min keeps the length from wrapping
  // when '>' comes before the index position.
  if (!Jp2ParseFrameIndex(rest.substr(at, rest.find('>') - std::min(at, rest.find('>'))), &index))
    return KV_ERR_INVALID_DATA;
  std::string_view content;
  if (!Jp2ElementContent(rest, name, &content)) return KV_ERR_INVALID_DATA;
  CKvStringW wide;
  SKvJP2CustomDataVarSeqItem item;
  if (!KV_Utf8NToStringW(name.data(), wide, uint32_t(name.size())) ||
      !Jp2StoreDocument(item.document, content))
    return KV_ERR_INVALID_DATA;
  item.uiSeq = index;
  item.uiState = 2;
  try {
    size_t entry = 0;
    // Per-frame items sharing a name go into one entry, found by a linear search; a second item
    // for the same frame is appended, not merged.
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
  SKvJP2ReportObjectsRecord& record = m_reportObjects;
  // The box is looked up only on the first request; the later states skip that lookup.
  if (record.uiState == KV_JP2_DOC_EMPTY) LoadDocumentBox(&record.uiState, jp2_subtype_report_objects);
  if (record.uiState == KV_JP2_DOC_ABSENT) return KV_ERR_NOT_PRESENT;
  // Text is converted to a wide string once; the state then records that xml holds the result for
  // later calls.
  if (record.uiState == KV_JP2_DOC_TEXT) {
    CKvStringW text;
    if (!KV_Utf8NToStringW(static_cast<const char*>(record.document.GetData()), text,
                           uint32_t(record.document.GetSize())))
      return KV_ERR_INVALID_DATA;
    record.xml = text;
    record.uiState = KV_JP2_DOC_VALUES;
  }
  out = record.xml;
  return KV_OK;
}

void CKvJP2InputFile::StoreMetadataDocument(const char* text, uint64_t length) {
  // Lengths beyond 32 bits are ignored; the min below keeps the length in the int32_t range that
  // Jp2BoxText takes.
  if (text == nullptr || length == 0 || length > UINT32_MAX) return;
  const std::string_view whole = Jp2BoxText(text, int32_t(std::min<uint64_t>(length, INT32_MAX)));
  std::string_view root;
  if (!Jp2SkipDocumentHead(whole, &root)) return;
  const auto starts = [&root](std::string_view prefix) {
    return root.substr(0, prefix.size()) == prefix;
  };
  // A per-frame document must name a frame of the file: anything else would
  // size the caches from a number in the file.
  const auto frame = [&](size_t prefix, std::string_view close, uint32_t* index) {
    if (!Jp2ClosesWith(root, close)) return false;
    const uint64_t value = Jp2SequenceIndex(root, prefix);
    // With a frame count of 0 every per-frame document is refused, and a valid index bounds the
    // resizes below to the frame count.
    if (value >= m_uiSequenceCount) return false;
    *index = uint32_t(value);
    return true;
  };
  uint32_t index = 0;
  try {
    if (starts("<AdvancedImageAttributes>")) {
      if (!Jp2ClosesWith(root, "</AdvancedImageAttributes>")) return;
      uint32_t bits = m_attributes.uiBpcSignificant;
      uint32_t components = m_uiVirtualComponents;
      // The current values go in as starting points and are written back only when the document
      // parses.
      if (ParseAdvancedAttributesDocument(root.data(), uint32_t(root.size()), &bits,
                                          &components) != KV_OK)
        return;
      m_attributes.uiBpcSignificant = uint8_t(bits);
      m_uiVirtualComponents = components;
    } else if (starts("<TextInfo ")) {
      Jp2TakeText(m_textInfo.uiState, m_textInfo.document, whole);
    } else if (starts("<CalibrationSeq ")) {
      // 16, 18 and 13 are the lengths of "<CalibrationSeq ", "<ReportObjectsSeq " and
      // "<MetadataSeq ", so the attribute is read right after the space.
      if (!frame(16, "</CalibrationSeq>", &index)) return;
      SKvJP2CalibrationRecord& record = CalibrationAt(index);
      Jp2TakeText(record.uiState, record.document, whole);
      // Only frame 0's per-frame calibration is parsed at once; the other frames stay as text.
      if (index == 0 && record.uiState == KV_JP2_DOC_TEXT)
        ParseCalibrationSeqDocument(record.document, &record);
    } else if (starts("<Calibration ")) {
      SKvJP2CalibrationRecord& record = CalibrationAt(0);
      if (ParseCalibrationDocument(root.data(), uint32_t(root.size()), &record) != KV_OK)
        kv::detail::PrintFailure();
      record.uiState = KV_JP2_DOC_VALUES;
    } else if (starts("<ReportObjects ")) {
      // ReportObjects keeps the root without the generated comment, which GetReportObjects
      // converts as it stands.
      Jp2TakeText(m_reportObjects.uiState, m_reportObjects.document, root);
    } else if (starts("<ReportObjectsSeq ")) {
      if (!frame(18, "</ReportObjectsSeq>", &index)) return;
      if (m_reportObjectsSeq.size() <= index) m_reportObjectsSeq.resize(size_t(index) + 1);
      SKvJP2ReportObjectsRecord& record = m_reportObjectsSeq[index];
      // The per-frame report keeps the root up to its last '<', so the closing tag is dropped.
      Jp2TakeText(record.uiState, record.document, root.substr(0, root.rfind('<')));
    } else if (starts("<Metadata ")) {
      if (Jp2ClosesWith(root, "</Metadata>"))
        Jp2TakeText(m_metadata.uiState, m_metadata.document, whole);
    } else if (starts("<Metadata_V1.2 ") || starts("<Metadata_V1.1 ")) {
      if (Jp2ClosesWith(root, starts("<Metadata_V1.2 ") ? "</Metadata_V1.2>" : "</Metadata_V1.1>"))
        Jp2TakeText(m_experiment.uiState, m_experiment.document, whole);
    } else if (starts("<MetadataSeq ")) {
      if (!frame(13, "</MetadataSeq>", &index)) return;
      // The record is built before it is moved into its slot, so an existing document for the
      // frame is replaced whole.
      auto record = std::make_unique<SKvJP2MetadataSeqRecord>();
      Jp2TakeText(record->uiState, record->document, whole);
      if (m_pictureMetadata.size() <= index) m_pictureMetadata.resize(size_t(index) + 1);
      m_pictureMetadata[index] = std::move(record);
    } else if (starts("<Events ")) {
      // The closing tag must end the text.
      constexpr std::string_view kClose = "</Events>";
      // These extra checks require the closing tag to be the last bytes of the text, not only to
      // follow the last '<'.
      if (Jp2ClosesWith(root, kClose) && root.size() >= kClose.size() &&
          root.substr(root.size() - kClose.size()) == kClose && root.rfind('<') == root.size() - kClose.size())
        Jp2TakeText(m_events.uiState, m_events.document, whole);
    }
  } catch (const std::bad_alloc&) {
    // A document that finds no memory is left out like a damaged one.
  }
}
