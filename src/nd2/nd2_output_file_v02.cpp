// The version 2 writer: construction, completion, attributes, custom data and
// the readers made over the file being written.

#include "nd2/nd2_output_file_v02.h"

#include <string>

#include "base/result_codes.h"
#include "base/serializer_xml.h"
#include "base/variant.h"
#include "nd2/nd2_acq_times.h"
#include "nd2/nd2_attributes.h"
#include "nd2/nd2_chunk_names.h"
#include "nd2/nd2_input_file_v02.h"
#include "nd2/nd2_xml_chunk.h"

using namespace kv::detail;

// m_bAppend decides what Discard and Finalize do with the file: a continued one is rolled back, a
// new one is removed. The serializer made here is used by ReadImageAttributes as well as by the
// XML writes.
CKvND2OutputFile_V02::CKvND2OutputFile_V02(IKvImageFormat* format, const CKvStringW& path,
                                           bool append, const CKvFileChunker& container)
    : m_pFormat(format),
      m_sFilePath(path),
      m_fileChunker(container),
      m_pSerializer(std::make_unique<CKvSerializerXMLString>()),
      m_bAppend(append) {
  // Planes are zlib-compressed at level 1 unless the caller says otherwise.
  m_sAttributes.ePixelType = 1;
  // FlushData passes this value to CompressPlane when eCompression is 0. SetImageAttributes
  // replaces the whole struct, so both defaults last only until the caller's attributes arrive.
  m_sAttributes.dCompressionParam = 1.0;
}

CKvND2OutputFile_V02::~CKvND2OutputFile_V02() {
  // When a derived destructor's Finalize already completed the file, m_bFinalized makes this call
  // return without writing.
  FinalizeOnDestruction();
}

void CKvND2OutputFile_V02::FinalizeOnDestruction() {
  // A second call, even after a failed attempt, does nothing.
  if (m_bDestroying) return;
  m_bDestroying = true;
  Finalize();
}

void CKvND2OutputFile_V02::ResumeExisting() {
  // The read goes into a copy, so a failed read leaves the constructor's defaults untouched.
  SKvImageAttributes stored = m_sAttributes;
  if (ReadImageAttributes(&stored) == KV_OK) {
    m_sAttributes = stored;
    // Finalize compares against this copy and skips rewriting the attributes while the caller
    // leaves them unchanged.
    m_sFileAttributes = stored;
    m_bFileAttributesKnown = true;
  }
  CKvByteArray bytes(4096);
  std::string key;
  // Each step runs only if the one before returned KV_OK. Any failure leaves m_bAcqTimesWritten
  // false, so Finalize writes whatever times the writer gathers.
  if (CustomDataChunkName(KvCustomDataFamily::Bytes, kAcqTimesCacheName, 0, false, &key) == KV_OK &&
      m_fileChunker.GetChunk(&bytes, key.c_str()) == KV_OK &&
      m_times.Load(DecodeAcqTimes(bytes.GetData(), bytes.GetSize())) == KV_OK)
    m_bAcqTimesWritten = true;  // the file holds them as they are
}

int CKvND2OutputFile_V02::Finalize() {
  // After a completed Finalize or any Discard, m_bFinalized makes later calls return KV_OK without
  // touching the file.
  if (m_bFinalized) return KV_OK;
  // A new file that took no plane and counts none holds nothing a reader
  // opens (no attributes): it goes, as by Discard.
  if (!m_bAppend && !m_bHoldsPlane && m_uiDeclaredCount == 0) {
    Discard();
    return KV_ERR_INVALID_DATA;
  }
  const SKvImageAttributes& a = m_sAttributes;
  // For example, a width of 0 gives an error here. A new file is still completed (its chunks
  // closed, its times written) and reports the error at the end. A continued file is rolled back
  // below.
  int result = a.uiWidth == 0 || a.uiHeight == 0 || a.uiComp == 0 || a.uiBpcInMemory == 0 ||
                       a.uiBpcSignificant == 0
                   ? KV_ERR_INVALID_DATA
                   : KV_OK;
  // A file being continued whose attributes no longer read (changed since
  // it was opened) is not completed: its new chunks go, and it stays as it
  // was.
  if (result != KV_OK && m_bAppend) {
    Discard();
    return result;
  }
  // A count of 0 here means no plane was stored and none was declared. That only happens for a
  // continued file, since a new file with nothing in it was discarded above.
  if (a.uiSequenceCount != 0 &&
      !(m_bFileAttributesKnown && SameImageAttributes(a, m_sFileAttributes))) {
    // This call is virtual, so the version 3 writer stores a lite record here. On failure
    // m_bFinalized stays false, and a later Finalize, such as the destructor's, tries again.
    const int rc = WriteImageAttributes();
    if (rc != KV_OK) return rc;
  }
  // SetTimeOf and PreparePlane clear m_bAcqTimesWritten whenever they add a time. So the block is
  // rewritten only when a time changed since it was last written or loaded.
  if (m_times.Count() > 0 && !m_bAcqTimesWritten) {
    m_times.DropUnstoredTimes();
    if (m_times.AnyStored()) {
      const int rc = WriteAcqTimes();
      m_bAcqTimesWritten = rc == KV_OK;
      // An error found earlier in the attributes takes precedence over a failure to write the
      // times.
      if (result == KV_OK) result = rc;
    }
  }
  const int rc = m_fileChunker.Finalize();
  // The container's error replaces any earlier result, and the file stays unfinalized.
  if (rc != KV_OK) return rc;
  m_bFinalized = true;
  return result;
}

int CKvND2OutputFile_V02::Discard() {
  if (m_bFinalized) return KV_OK;
  // This flag is shared with Finalize, so neither one acts once the other has run.
  m_bFinalized = true;
  return m_bAppend ? m_fileChunker.Discard() : m_fileChunker.RemoveNewFile();
}

int CKvND2OutputFile_V02::HoldsWhatWasRead(const kv::detail::KvReadRecord& record) {
  // This applies only to a continued file that is still open; a new or completed file gives
  // KV_ERR_INVALID_DATA.
  return m_bAppend && !m_bFinalized ? m_fileChunker.HoldsWhatWasRead(record)
                                    : KV_ERR_INVALID_DATA;
}

int CKvND2OutputFile_V02::WriteAcqTimes() {
  CKvByteArray bytes(4096);
  int rc = EncodeAcqTimes(m_times.Times().data(), m_times.Count(), &bytes);
  std::string key;
  if (rc == KV_OK)
    rc = CustomDataChunkName(KvCustomDataFamily::Bytes, kAcqTimesCacheName, 0, true, &key);
  if (rc == KV_OK) rc = m_fileChunker.WriteChunk(&bytes, key.c_str());
  return rc;
}

int CKvND2OutputFile_V02::SetImageAttributes(const SKvImageAttributes* attributes) {
  if (attributes == nullptr) return KV_ERR_ARGUMENT;
  // One-bit images are not stored as planes.
  if (attributes->uiBpcSignificant == 1) return KV_ERR_INVALID_DATA;
  // Given row bytes must hold a row: planes are read with them.
  SKvImageAttributes rounded = *attributes;
  // The rounding is applied only to the copy used for the row check; the stored attributes keep
  // the caller's value. For example, 12 bits in memory round to 16, so a 100-pixel
  // single-component row needs at least 200 bytes.
  rounded.uiBpcInMemory = static_cast<uint8_t>((uint32_t{rounded.uiBpcInMemory} + 7) / 8 * 8);
  if (attributes->uiWidthBytes != 0 && attributes->uiWidthBytes < KV_ImagePackedRowBytes(rounded))
    return KV_ERR_ARGUMENT;
  m_sAttributes = *attributes;
  // The declared count is kept apart because PreparePlane raises m_sAttributes.uiSequenceCount as
  // planes arrive. Finalize uses this copy to tell whether a new file declared any sequence.
  m_uiDeclaredCount = attributes->uiSequenceCount;
  return KV_OK;
}

int CKvND2OutputFile_V02::WriteImageAttributes() {
  // The attributes are normalised in place, so later planes and readers use exactly what was
  // stored.
  NormalizeAttributesForWriting(&m_sAttributes);
  CKvVariant tree;
  const int rc = AttributesToVariant(m_sAttributes, &tree);
  return rc != KV_OK ? rc : WriteXmlChunk(kImageAttributesChunk, tree);
}

int CKvND2OutputFile_V02::ReadImageAttributes(SKvImageAttributes* out) {
  if (out == nullptr) return KV_ERR_ARGUMENT;
  CKvByteArray data(1024);
  int rc = m_fileChunker.GetChunk(&data, kImageAttributesChunk);
  if (rc != KV_OK) return rc;
  CKvVariant tree;
  tree.EnableTypeChange(true);
  rc = DecodeXmlChunk(m_pSerializer.get(), data, &tree);
  if (rc != KV_OK) return rc;
  AttributesFromVariant(tree, out);
  // The argument false matches StoresPixelType of this version: a version 2 file does not keep the
  // pixel type.
  return CheckAttributesForReading(*out, false);
}

int CKvND2OutputFile_V02::SetCustomData(const wchar_t* name, const void* data, uint64_t size) {
  // The size limit exists because the container takes a 32-bit chunk size.
  if (data == nullptr || size == 0 || size > UINT32_MAX) return KV_ERR_ARGUMENT;
  std::string key;
  int rc = CustomDataChunkName(KvCustomDataFamily::Bytes, name, 0, true, &key);
  if (rc != KV_OK) return rc;
  // The caller's own times block stands until a time changes again.
  std::string timesKey;
  // The return code is not checked; the key only serves the comparison below.
  CustomDataChunkName(KvCustomDataFamily::Bytes, kAcqTimesCacheName, 0, true, &timesKey);
  if (key == timesKey) m_bAcqTimesWritten = true;
  return m_fileChunker.WriteChunk(static_cast<const uint8_t*>(data), static_cast<uint32_t>(size),
                                  key.c_str());
}

bool CKvND2OutputFile_V02::KeepsCustomDataName(const wchar_t* name) const {
  return IsWritableCustomDataName(name);
}

// The key carries seq, so each sequence gets its own chunk under the same name.
int CKvND2OutputFile_V02::SetCustomDataSeq(const wchar_t* name, uint32_t seq, const void* data,
                                           uint64_t size) {
  if (data == nullptr || size == 0 || size > UINT32_MAX) return KV_ERR_ARGUMENT;
  std::string key;
  const int rc = CustomDataChunkName(KvCustomDataFamily::BytesSeq, name, seq, true, &key);
  if (rc != KV_OK) return rc;
  return m_fileChunker.WriteChunk(static_cast<const uint8_t*>(data), static_cast<uint32_t>(size),
                                  key.c_str());
}

// WriteXmlChunk is not virtual, so variants are stored as XML in the version 3 writer too.
int CKvND2OutputFile_V02::SetCustomDataVar(const wchar_t* name, const CKvVariant* variant) {
  if (variant == nullptr) return KV_ERR_ARGUMENT;
  std::string key;
  const int rc = CustomDataChunkName(KvCustomDataFamily::Variant, name, 0, true, &key);
  return rc != KV_OK ? rc : WriteXmlChunk(key.c_str(), *variant);
}

int CKvND2OutputFile_V02::SetCustomDataVarSeq(const wchar_t* name, uint32_t seq,
                                              const CKvVariant* variant) {
  if (variant == nullptr) return KV_ERR_ARGUMENT;
  std::string key;
  const int rc = CustomDataChunkName(KvCustomDataFamily::VariantSeq, name, seq, true, &key);
  return rc != KV_OK ? rc : WriteXmlChunk(key.c_str(), *variant);
}

// The time goes into a custom variant chunk, not into m_times, so it has no effect on the times
// block that Finalize writes.
int CKvND2OutputFile_V02::SetAcqTime(double time) {
  const CKvVariant value(time);
  return SetCustomDataVar(kAcqTimeName, &value);
}

int CKvND2OutputFile_V02::WriteXmlChunk(const char* name, const CKvVariant& tree) {
  if (!m_pSerializer) m_pSerializer = std::make_unique<CKvSerializerXMLString>();
  CKvByteArray bytes(4096);
  const int rc = EncodeXmlChunk(m_pSerializer.get(), tree, &bytes);
  return rc != KV_OK ? rc : m_fileChunker.WriteChunk(&bytes, name);
}

CKvND2InputFile_V02* CKvND2OutputFile_V02::NewReader() {
  // Passing this lets CreateInputFile later recognise the reader through IsOverWriter and refresh
  // it.
  return new CKvND2InputFile_V02(m_fileChunker, m_pFormat, m_sFilePath,
                                 m_sAttributes.uiSequenceCount, StoredTimes(), this);
}

int CKvND2OutputFile_V02::CreateInputFile(int32_t mode, IKvInputImageFile** inOut,
                                          void* /*reserved*/) {
  if (inOut == nullptr) return KV_ERR_ARGUMENT;
  // A refresh hands the reader the current count, times and chunk map instead of making a new
  // reader.
  if (mode == -1 && *inOut != nullptr) {
    auto* reader = dynamic_cast<CKvND2InputFile_V02*>(*inOut);
    if (reader == nullptr || !reader->IsOverWriter(this)) return KV_ERR_ARGUMENT;
    return reader->RefreshFromWriter(m_sAttributes.uiSequenceCount, m_times.Times(), m_fileChunker);
  }
  CKvND2InputFile_V02* reader = nullptr;
  try {
    reader = NewReader();
  } catch (const std::bad_alloc&) {
    return KV_ERR_INVALID_DATA;
  }
  // The reference is taken before attaching, so the Release on failure destroys the reader.
  reader->AddRef();
  if (reader->AttachToWrittenFile() != KV_OK) {
    reader->Release();
    return KV_ERR_INVALID_DATA;
  }
  *inOut = reader;
  return KV_OK;
}
