// Opening a JPEG 2000 file for reading: what kind of file it is, how many
// frames it holds, and the metadata taken at once. Nothing here writes to
// the file or its journal: a file another program is still writing is read
// as it stands.

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "base/text_convert.h"
#include "jp2/box_map.h"
#include "jp2/box_map_file.h"
#include "jp2/jp2_box_streams.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_input_file.h"
#include "jp2/jp2_local.h"
#include "jp2/jp2_metadata_tail.h"
#include "jp2/jp2_subtypes.h"
#include "jp2/metadata_comment.h"
#include "nd2/file_io.h"

namespace jp2_input_open {

// Metadata documents and journals are small; a larger one is not ours and
// is not read into memory.
constexpr int64_t kMaxDocumentBytes = int64_t(256) << 20;
// UUID payloads are read in pieces of this size.
constexpr int32_t kUuidChunk = 10240;
// Custom-data names in 'SCDB' and 'VCDB' boxes end within the first piece.
constexpr size_t kMaxNameBytes = 1024;

// The text of the box the stream stands on, followed by a zero byte; false
// for a box too large or without a length.
bool ReadXmlText(jp2_xml_stream& stream, std::string* text) {
  const int64_t size = stream.stream_size();
  if (size <= 0 || size > kMaxDocumentBytes) return false;
  text->assign(size_t(size) + 1, '\0');
  const int32_t got = stream.get_data(text->data(), int32_t(size));
  if (got <= 0) return false;
  text->resize(size_t(got) + 1);
  return true;
}

// The longest run of code-stream boxes right after the first one, counted by
// walking the top-level boxes of the file or in-memory file: the frames that
// a source can reach without a box map. A broken box ends the run.
uint32_t CountCodestreamRun(FILE* file, CKvByteArray* array) {
  uint32_t count = 0;
  bool inRun = false;
  try {
    KV_WalkTopLevelBoxes(file, array, [&](jp2_local_input_box& box, int64_t) {
      const bool codestream = box.get_box_type() == j2_codestream_box;
      if (codestream) {
        inRun = true;
        if (count < UINT32_MAX) ++count;
        return true;
      }
      return !inRun;
    });
  } catch (const CKvJP2ErrorException&) {
  }
  return count;
}

uint32_t LittleEndian32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool Append(CKvByteArray& data, const uint8_t* bytes, size_t n) {
  return n == 0 ||
         data.PutData(bytes, n, CKvByteArray::PUT_APPEND, CKvByteArray::GROW_STEPWISE) == KV_OK;
}

}  // namespace jp2_input_open

int CKvJP2InputFile::Adopt(CKvJP2InputFile* file, int result, CKvJP2InputFile** out) {
  if (result != KV_OK) {
    file->AddRef();
    file->Release();
    return result;
  }
  *out = file;
  return KV_OK;
}

int CKvJP2InputFile::Open(IKvImageFormat* format, const CKvStringW& path, CKvJP2InputFile** out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  *out = nullptr;
  if (path.IsEmpty()) return KV_ERR_INVALID_DATA;
  SKvJP2InputLayout layout;
  layout.sFilePath = path;
  CKvJP2InputFile* file = new (std::nothrow) CKvJP2InputFile(format, layout);
  if (file == nullptr) return KV_ERR_NO_MEMORY;
  int result = KV_ERR_NO_MEMORY;
  try {
    result = file->OpenPath();
  } catch (const std::bad_alloc&) {
  }
  return Adopt(file, result, out);
}

int CKvJP2InputFile::Open(IKvImageFormat* format, CKvByteArray* data, CKvJP2InputFile** out) {
  if (out == nullptr || data == nullptr) return KV_ERR_ARGUMENT;
  *out = nullptr;
  SKvJP2InputLayout layout;
  layout.pSourceBuffer = data;
  CKvJP2InputFile* file = new (std::nothrow) CKvJP2InputFile(format, layout);
  if (file == nullptr) return KV_ERR_NO_MEMORY;
  int result = KV_ERR_NO_MEMORY;
  try {
    result = file->OpenMemory();
  } catch (const std::bad_alloc&) {
  }
  return Adopt(file, result, out);
}

int CKvJP2InputFile::Settle(uint32_t codestreams, uint8_t headerBits) {
  SKvImageAttributes& a = m_attributes;
  // A depth that the samples cannot hold is no description of them.
  if (a.uiBpcSignificant == 0 || a.uiBpcSignificant > a.uiBpcInMemory)
    a.uiBpcSignificant = headerBits;
  if (m_uiVirtualComponents == 0) m_uiVirtualComponents = a.uiComp;
  // Split frames are gathered from single-component code-streams only.
  if (SplitComponents() && a.uiComp != 1) return KV_ERR_INVALID_DATA;
  m_uiSequenceCount = SplitComponents() ? codestreams / m_uiVirtualComponents : codestreams;
  SKvImageAttributes whole;
  const int result = GetImageAttributes(&whole);
  return result == KV_OK ? KV_ValidateImageAttributes(&whole) : result;
}

bool CKvJP2InputFile::RecognisePath() {
  FILE* file = nullptr;
  if (KV_OpenFile(m_sFilePath, KV_FILE_READ, 0, 0, &file) != KV_OK) return false;
  jp2_local_input_box first;
  try {
    first.open(file);
  } catch (const CKvJP2ErrorException&) {
  }
  // A JP2 family file begins with the signature box; a file too short for a
  // box header is a JP2 file not written yet.
  m_bJP2 = first.get_box_type() == j2_signature_box || first.get_box_type() == 0;
  first.close();
  KV_CloseFile(file);
  return true;
}

int CKvJP2InputFile::OpenPath() {
  const wchar_t* path = m_sFilePath;
  if (!RecognisePath()) return KV_ERR_INVALID_DATA;
  if (!m_bJP2) {
    const int result = ReadCodestreamHeader();
    return result == KV_OK ? Settle(1, m_attributes.uiBpcSignificant) : result;
  }

  uint32_t codestreams = 0;
  SKvBoxMap* map = nullptr;
  int result = ReadTopLevelBoxesMap(path, &map);
  if (result == KV_OK && map == nullptr) return KV_ERR_INVALID_DATA;
  if (result == KV_OK) {
    m_pBoxMap = map;
    for (uint32_t i = 0; i < map->uiCount; ++i)
      if (map->pEntries[i].uiBoxType == j2_codestream_box) ++codestreams;
    result = codestreams > 0 ? ReadCodestreamHeader() : KV_ERR_INVALID_DATA;
    // A map that does not lead to the first code-stream is no guide to the
    // file: the file is read as if it had none.
    if (result != KV_OK) {
      KV_BoxMapFree(m_pBoxMap);
      m_pBoxMap = nullptr;
    }
  } else {
    KV_BoxMapFree(map);
  }
  if (m_pBoxMap == nullptr) {
    result = CountCodestreams(&codestreams);
    if (result != KV_OK) return result;
    result = ReadCodestreamHeader();
    if (result != KV_OK) return result;
  }
  const uint8_t headerBits = m_attributes.uiBpcSignificant;
  // Per-frame documents are checked against the code-streams until the
  // frames are known.
  m_uiSequenceCount = codestreams;
  if (m_pBoxMap == nullptr) ReadXmlBoxes();
  bool journal = false;
  result = ReadJournal(&journal);
  if (result != KV_OK) return result;
  if (!journal && m_pBoxMap != nullptr)
    ReadXmlBox(FindBoxMapEntry(m_pBoxMap, j2_xml_box, jp2_subtype_advanced_attributes, 0));
  ReadUuidBoxes();
  result = Settle(codestreams, headerBits);
  if (result != KV_OK) return result;
  // A file whose writer stopped early has its experiment in the journal,
  // made for the frames it meant to write.
  if (journal) FitExperimentToFrameCount();
  DropRecordsBeyondFrames();
  return KV_OK;
}

int CKvJP2InputFile::OpenMemory() {
  CKvByteArray& data = *m_pSourceBuffer;
  if (data.GetSize() < 2) return KV_ERR_INVALID_DATA;
  const uint8_t* bytes = static_cast<const uint8_t*>(data.GetData());
  m_bJP2 = !(bytes[0] == 0xFF && bytes[1] == 0x4F);
  if (!m_bJP2) {
    data.Seek(0);
    const int result = ReadCodestreamHeader();
    return result == KV_OK ? Settle(1, m_attributes.uiBpcSignificant) : result;
  }
  uint32_t codestreams = 0;
  int result = CountCodestreams(&codestreams);
  if (result != KV_OK) return result;
  result = ReadCodestreamHeader();
  if (result != KV_OK) return result;
  const uint8_t headerBits = m_attributes.uiBpcSignificant;
  m_uiSequenceCount = codestreams;
  ReadXmlBoxes();
  result = Settle(codestreams, headerBits);
  if (result == KV_OK) DropRecordsBeyondFrames();
  return result;
}

int CKvJP2InputFile::CountCodestreams(uint32_t* count) {
  *count = 0;
  // The first code-stream must be reachable through a source: signature,
  // file type and header boxes in order.
  try {
    jp2_source probe;
    if (m_pSourceBuffer != nullptr)
      probe.open(m_pSourceBuffer);
    else
      probe.open(static_cast<const wchar_t*>(m_sFilePath));
    if (!probe.exists()) return KV_ERR_INVALID_DATA;
  } catch (const CKvJP2ErrorException&) {
    return KV_ERR_INVALID_DATA;
  }
  if (m_pSourceBuffer != nullptr) {
    *count = jp2_input_open::CountCodestreamRun(nullptr, m_pSourceBuffer);
  } else {
    FILE* file = nullptr;
    if (KV_OpenFile(m_sFilePath, KV_FILE_READ, 0, 0, &file) != KV_OK) return KV_ERR_INVALID_DATA;
    *count = jp2_input_open::CountCodestreamRun(file, nullptr);
    KV_CloseFile(file);
  }
  return *count > 0 ? KV_OK : KV_ERR_INVALID_DATA;
}

void CKvJP2InputFile::ReadXmlBoxes() {
  jp2_xml_stream stream;
  if (m_pSourceBuffer != nullptr)
    stream.open(m_pSourceBuffer);
  else
    stream.open(static_cast<const wchar_t*>(m_sFilePath), nullptr, 0);
  std::string text;
  for (; stream.exists(); stream.next())
    if (jp2_input_open::ReadXmlText(stream, &text))
      StoreMetadataDocument(text.data(), text.size() - 1);
}

void CKvJP2InputFile::ReadXmlBox(int32_t entry) {
  if (entry < 0 || m_pBoxMap == nullptr) return;
  jp2_xml_stream stream;
  stream.open(static_cast<const wchar_t*>(m_sFilePath), m_pBoxMap, entry);
  std::string text;
  if (stream.exists() && jp2_input_open::ReadXmlText(stream, &text))
    StoreMetadataDocument(text.data(), text.size() - 1);
}

int CKvJP2InputFile::ReadJournal(bool* taken) {
  *taken = false;
  CKvStringW name(m_sFilePath);
  name += L".endmeta";
  FILE* file = nullptr;
  if (KV_OpenFile(name, KV_FILE_READ, 0, 0, &file) != KV_OK) return KV_OK;
  uint64_t size = 0;
  std::string journal;
  bool whole = KV_GetFileSize(file, &size) == KV_OK;
  if (whole && size == 0) {
    KV_CloseFile(file);
    return KV_ERR_INVALID_DATA;
  }
  whole = whole && size <= uint64_t(jp2_input_open::kMaxDocumentBytes);
  if (whole) {
    journal.assign(size_t(size), '\0');
    uint64_t got = 0;
    whole = KV_ReadFile(file, journal.data(), size, &got) == KV_OK && got == size;
  }
  KV_CloseFile(file);
  if (!whole) return KV_OK;
  // Documents follow one another, each beginning with the generated-XML
  // comment and ending with a zero byte; a last one without its zero byte
  // (a writer stopped in the middle) runs to the end and is judged by its
  // closing tag like any other.
  const std::string_view all(journal);
  const std::string_view comment(kJP2GeneratedXmlComment, kJP2GeneratedXmlCommentLength);
  for (size_t at = 0; at < all.size();) {
    size_t end = all.find('\0', at);
    if (end == std::string_view::npos) end = all.size();
    const size_t start = all.substr(at, end - at).find(comment);
    if (start == std::string_view::npos) break;
    const std::string document(all.substr(at + start, end - at - start));
    StoreMetadataDocument(document.c_str(), document.size());
    at = end + 1;
  }
  *taken = true;
  return KV_OK;
}

void CKvJP2InputFile::ReadUuidBoxes() {
  namespace o = jp2_input_open;
  jp2_uuid_stream stream;
  stream.open(static_cast<const wchar_t*>(m_sFilePath), m_pBoxMap);
  uint8_t chunk[o::kUuidChunk];
  for (; stream.exists(); stream.next()) {
    kdu_uuid uuid;
    if (stream.get_data(uuid, nullptr, 0) < 0) continue;
    const bool whole = uuid == jp2_uuid_custom_data;
    const bool perFrame = uuid == jp2_uuid_custom_data_seq;
    CKvByteArray* target = nullptr;
    if (uuid == jp2_uuid_binary_layers) target = &m_binaryImage;
    int32_t got = stream.get_data(uuid, chunk, o::kUuidChunk);
    if (got < 0) continue;
    size_t skip = 0;
    if (whole || perFrame) {
      // The name in UTF-8 and its zero byte, for one frame its index.
      const size_t limit = std::min(size_t(got), o::kMaxNameBytes);
      const uint8_t* zero = static_cast<const uint8_t*>(memchr(chunk, 0, limit));
      if (zero == nullptr) continue;
      const size_t nameBytes = size_t(zero - chunk);
      skip = nameBytes + 1;
      uint32_t seq = 0;
      if (perFrame) {
        if (size_t(got) < skip + 4) continue;
        seq = o::LittleEndian32(chunk + skip);
        skip += 4;
        if (seq >= m_uiSequenceCount) continue;
      }
      CKvStringW name;
      if (!KV_Utf8NToStringW(reinterpret_cast<const char*>(chunk), name, uint32_t(nameBytes)))
        continue;
      if (whole) {
        auto entry = std::find_if(m_customData.begin(), m_customData.end(),
                                  [&](const SKvJP2CustomDataBytes& e) { return e.name == name; });
        if (entry == m_customData.end()) {
          m_customData.emplace_back();
          m_customData.back().name = name;
          entry = m_customData.end() - 1;
        }
        target = &entry->data;
      } else {
        auto entry =
            std::find_if(m_customDataSeq.begin(), m_customDataSeq.end(),
                         [&](const SKvJP2CustomDataBytesSeq& e) { return e.name == name; });
        if (entry == m_customDataSeq.end()) {
          m_customDataSeq.emplace_back();
          m_customDataSeq.back().name = name;
          entry = m_customDataSeq.end() - 1;
        }
        auto item = std::find_if(entry->items.begin(), entry->items.end(),
                                 [seq](const SKvJP2CustomDataBytesItem& i) { return i.uiSeq == seq; });
        if (item == entry->items.end()) {
          entry->items.emplace_back();
          entry->items.back().uiSeq = seq;
          item = entry->items.end() - 1;
        }
        target = &item->data;
      }
    }
    if (target == nullptr) continue;
    for (;;) {
      if (!o::Append(*target, chunk + skip, size_t(got) - skip)) break;
      if (got < o::kUuidChunk) break;
      skip = 0;
      got = stream.get_data(uuid, chunk, o::kUuidChunk);
      if (got <= 0) break;
    }
  }
}

void CKvJP2InputFile::DropRecordsBeyondFrames() {
  const size_t frames = m_uiSequenceCount;
  if (m_calibrations.size() > frames) m_calibrations.resize(std::max<size_t>(frames, 1));
  if (m_pictureMetadata.size() > frames) m_pictureMetadata.resize(frames);
  if (m_reportObjectsSeq.size() > frames) m_reportObjectsSeq.resize(frames);
  for (SKvJP2CustomDataBytesSeq& entry : m_customDataSeq)
    std::erase_if(entry.items, [frames](const SKvJP2CustomDataBytesItem& item) {
      return item.uiSeq >= frames;
    });
}
