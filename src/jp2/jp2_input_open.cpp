// Opening a JPEG 2000 file for reading: what kind of file it is, how many
// frames it holds, and the metadata taken at once. Nothing here writes to
// the file or its journal: a file another program is still writing is read
// as it stands.

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "jp2/box_map.h"
#include "jp2/box_map_file.h"
#include "jp2/jp2_box_headers.h"
#include "jp2/jp2_box_types.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_input_file.h"
#include "jp2/jp2_journal_file.h"
#include "jp2/jp2_subtypes.h"
#include "jp2/metadata_comment.h"
#include "nd2/file_io.h"

namespace jp2_input_open {

// Metadata documents and journals are small; a larger one is not ours and
// is not read into memory.
constexpr int64_t kMaxDocumentBytes = int64_t(256) << 20;

// The text of an 'xml ' box, followed by a zero byte; false for a box too
// large, without a length or without content.
bool ReadXmlText(CKvJP2BoxReader& reader, const SKvJP2BoxHeader& box, std::string* text) {
  const int64_t size = box.Present(reader.Size());
  if (box.bToEnd || size <= 0 || size > kMaxDocumentBytes) return false;
  text->assign(size_t(size) + 1, '\0');
  const int64_t got = reader.Read(box.iContentsStart, text->data(), size);
  if (got <= 0) return false;
  text->resize(size_t(got) + 1);
  return true;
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
  // A map that lists other boxes than the file's own is no guide to it: the
  // file is read as if it had none, so that it reads the same with its map
  // gone or rewritten.
  if (result == KV_OK && !MapFollowsBoxes(*map)) result = KV_ERR_INVALID_DATA;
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
  const bool journal = ReadJournal();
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

bool CKvJP2InputFile::MapFollowsBoxes(const SKvBoxMap& map) const {
  FILE* file = nullptr;
  if (KV_OpenFile(m_sFilePath, KV_FILE_READ, 0, 0, &file) != KV_OK) return false;
  bool follows = false;
  {
    CKvJP2BoxReader reader(file, nullptr);
    follows = KV_JP2BoxMapFollowsBoxes(reader, map);
  }
  KV_CloseFile(file);
  return follows;
}

int CKvJP2InputFile::CountCodestreams(uint32_t* count) {
  *count = 0;
  KV_BoxMapFree(m_pScanMap);
  m_pScanMap = nullptr;
  std::vector<int64_t> run;
  if (m_pSourceBuffer != nullptr) {
    CKvJP2BoxReader reader(nullptr, m_pSourceBuffer);
    run = KV_JP2CompleteCodestreamRun(reader);
  } else {
    FILE* file = nullptr;
    if (KV_OpenFile(m_sFilePath, KV_FILE_READ, 0, 0, &file) != KV_OK) return KV_ERR_INVALID_DATA;
    CKvJP2BoxReader reader(file, nullptr);
    run = KV_JP2CompleteCodestreamRun(reader);
    KV_CloseFile(file);
    // The code-streams found are kept, so that opening one does not walk
    // the boxes before it again.
    m_pScanMap = KV_BoxMapCreate();
    if (m_pScanMap == nullptr || run.size() > UINT32_MAX ||
        !KV_BoxMapReserve(m_pScanMap, uint32_t(run.size())))
      return KV_ERR_NO_MEMORY;
    for (const int64_t offset : run)
      KV_BoxMapAppend(m_pScanMap, j2_codestream_box, jp2_subtype_structure, offset);
  }
  if (run.empty()) return KV_ERR_INVALID_DATA;
  // The first code-stream must be reachable through a source: signature,
  // file type and header boxes in order.
  try {
    jp2_source probe;
    if (m_pSourceBuffer != nullptr)
      probe.open(m_pSourceBuffer);
    else
      probe.open(static_cast<const wchar_t*>(m_sFilePath), 0, m_pScanMap, false);
    if (!probe.exists()) return KV_ERR_INVALID_DATA;
  } catch (const CKvJP2ErrorException&) {
    return KV_ERR_INVALID_DATA;
  }
  *count = uint32_t(std::min<size_t>(run.size(), UINT32_MAX));
  return KV_OK;
}

void CKvJP2InputFile::ReadXmlBoxes() {
  FILE* file = nullptr;
  if (m_pSourceBuffer == nullptr && KV_OpenFile(m_sFilePath, KV_FILE_READ, 0, 0, &file) != KV_OK)
    return;
  {
    CKvJP2BoxReader reader(file, m_pSourceBuffer);
    std::string text;
    reader.Walk([&](const SKvJP2BoxHeader& box) {
      if (box.uiType == j2_xml_box && jp2_input_open::ReadXmlText(reader, box, &text))
        StoreMetadataDocument(text.data(), text.size() - 1);
      return true;
    });
  }
  if (file != nullptr) KV_CloseFile(file);
}

void CKvJP2InputFile::ReadXmlBox(int32_t entry) {
  if (entry < 0 || m_pBoxMap == nullptr || uint32_t(entry) >= m_pBoxMap->uiCount) return;
  FILE* file = nullptr;
  if (KV_OpenFile(m_sFilePath, KV_FILE_READ, 0, 0, &file) != KV_OK) return;
  {
    CKvJP2BoxReader reader(file, nullptr);
    SKvJP2BoxHeader box;
    std::string text;
    if (reader.BoxAt(m_pBoxMap->pEntries[entry].iOffset, &box) && box.uiType == j2_xml_box &&
        jp2_input_open::ReadXmlText(reader, box, &text))
      StoreMetadataDocument(text.data(), text.size() - 1);
  }
  KV_CloseFile(file);
}

bool CKvJP2InputFile::ReadJournal() {
  CKvStringW name(m_sFilePath);
  name += L".endmeta";
  // An empty or unreadable journal holds nothing to take, and neither does
  // what is no journal: the file is opened as if it had none.
  std::vector<SKvFileIdentity> self(1);
  if (KV_GetFileIdentityByPath(m_sFilePath, &self[0]) != KV_OK) self.clear();
  FILE* file = nullptr;
  if (KV_JP2OpenJournal(name, KV_FILE_READ, self, &file) != KV_OK) return false;
  uint64_t size = 0;
  std::string journal;
  bool whole = KV_GetFileSize(file, &size) == KV_OK && size > 0 &&
               size <= uint64_t(jp2_input_open::kMaxDocumentBytes);
  if (whole) {
    journal.assign(size_t(size), '\0');
    uint64_t got = 0;
    whole = KV_ReadFile(file, journal.data(), size, &got) == KV_OK && got == size;
  }
  KV_CloseFile(file);
  if (!whole) return false;
  // Documents follow one another, each beginning with the generated-XML
  // comment and ending with a zero byte; a last one without its zero byte
  // (a writer stopped in the middle) runs to the end and is judged by its
  // closing tag like any other. The journal is taken when it holds at least
  // one record; bytes of any other kind between records (a damaged journal)
  // are passed over.
  bool taken = false;
  const std::string_view all(journal);
  const std::string_view comment(kJP2GeneratedXmlComment, kJP2GeneratedXmlCommentLength);
  for (size_t at = 0; at < all.size();) {
    size_t end = all.find('\0', at);
    if (end == std::string_view::npos) end = all.size();
    const size_t start = all.substr(at, end - at).find(comment);
    if (start != std::string_view::npos) {
      const std::string document(all.substr(at + start, end - at - start));
      StoreMetadataDocument(document.c_str(), document.size());
      taken = true;
    }
    at = end + 1;
  }
  return taken;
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
