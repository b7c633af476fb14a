// Opening a handle record for reading and closing it.

#include "sdk/file_handle.h"

#include <new>

#include "base/result_codes.h"
#include "metadata/experiment.h"
#include "metadata/picture_metadata.h"
#include "nd2/binary_metadata.h"
#include "nd2/image_file.h"
#include "nd2/image_format.h"
#include "nd2/read_record.h"
#include "sdk/sdk_descriptors.h"

namespace {

// The custom data of the acquisition times, one f64 per frame.
constexpr wchar_t kAcqTimesItem[] = L"AcqTimesCache";
// Per-sequence custom data of the older single binary layer.
constexpr wchar_t kOlderBinarySequence[] = L"BinarySeqV1_0";
constexpr uint32_t kOlderBinaryState = 0x10000000;

// A custom-data store of closing: its result, -3 when memory ran out (closing
// must still release everything else).
template <class Store>
int StoreOnClosing(Store store) noexcept {
  try {
    return store();
  } catch (...) {
    return KV_ERR_NO_MEMORY;
  }
}

}  // namespace

CKvFileHandle::CKvFileHandle() {
  m_Attributes.eCompression = 2;
}

int CKvFileHandle::OpenForReading(IKvImageFormat* format, const wchar_t* path) {
  if (format == nullptr || path == nullptr) return KV_ERR_ARGUMENT;
  const kv::detail::KvReadRecording recording;
  m_pReadRecord = recording.Record();
  int rc = format->GetFormatID(&m_sFormatID);
  if (rc != KV_OK) return rc;
  m_sFileName = path;
  rc = format->OpenInputFile(m_sFileName, &m_pInputFile);
  if (rc != KV_OK) return rc;
  if (m_pInputFile == nullptr) return KV_ERR_FAIL;
  rc = m_pInputFile->GetImageAttributes(&m_Attributes);
  if (rc != KV_OK) return rc;

  if (KV_ExpCreate(&m_pExperiment) == KV_OK && m_pExperiment != nullptr &&
      m_pInputFile->GetExperiment(m_pExperiment) != KV_OK) {
    KV_ExpDelete(m_pExperiment);
    m_pExperiment = nullptr;
  }

  SKvPictureMetadata first;
  if (m_pInputFile->GetPictureMetadata(0, &first) == KV_OK)
    m_pMetadata = new SKvPictureMetadata(first);
  const uint32_t frames = m_Attributes.uiSequenceCount;
  const bool binary = m_Attributes.uiBpcSignificant == 1;
  if (frames >= 2 || (frames == 1 && m_Attributes.uiBpcSignificant > 1)) {
    if (m_pMetadata == nullptr) m_pMetadata = new SKvPictureMetadata();
    m_pMetadata->sPicturePlanes.SetCompCount(m_Attributes.uiComp);
  }
  if (binary && m_pMetadata != nullptr) {
    m_pMetadata->sPicturePlanes.Clear();
    m_pMetadata->sPicturePlanes.eRepresentation = 0;
  }

  m_pInputFile->GetTextInfo(&m_TextInfo);
  LoadBinaryLayers();
  LoadCustomData();
  // Times that cannot be read are no times at all.
  if (m_pInputFile->GetCustomData(kAcqTimesItem, &m_aAcqTimes) != KV_OK) m_aAcqTimes.Free();
  ValidateAcqTimes(&m_aAcqTimes);
  return KV_OK;
}

void CKvFileHandle::LoadBinaryLayers() {
  m_pBinaryMetadata = new CKvBinaryMetadata();
  if (m_pBinaryMetadata->Load(m_pInputFile) == KV_OK) return;
  // Files from before the layer list hold one binary layer of their own.
  bool older = m_Attributes.uiBpcSignificant == 1 || m_pInputFile->GetBinaryImage(nullptr) == KV_OK;
  if (!older && m_Attributes.uiSequenceCount >= 2) {
    CKvByteArray scratch(1024);
    older = m_pInputFile->GetCustomDataSeq(kOlderBinarySequence, 0, &scratch) == KV_OK;
  }
  if (older) {
    SKvBinaryItem item;
    item.Clear();
    item.strName = L"Binary";
    item.uiState = kOlderBinaryState;
    m_pBinaryMetadata->AddItem(item);
    return;
  }
  delete m_pBinaryMetadata;
  m_pBinaryMetadata = nullptr;
}

// A JPEG 2000 file holds its frames one after another, a code-stream each:
// a frame the writer refused is missing from the file while its loops still
// count it.
bool CKvFileHandle::HoldsLoopedFrames() const {
  const bool jpeg2000 = m_sFormatID == "JPEG2000" || m_sFormatID == "NDIM";
  if (!jpeg2000 || m_pExperiment == nullptr) return true;
  // Counted from the loops the handle was created with, as its creation
  // counted them.
  SKvExperimentDesc loops{};
  uint32_t frames = 0;
  return ExperimentToDesc(m_pExperiment, &loops) == KV_OK && DeclaredFrameCount(loops, &frames) &&
         frames == m_uiFrameCount;
}

int CKvFileHandle::Close() {
  int rc = KV_OK;
  if (m_pInputFile != nullptr) {
    m_pInputFile->Release();
    m_pInputFile = nullptr;
    // The file is no longer open for reading when it is written to.
    rc = StoreOnClosing([this] { return UpdateCustomData(); });
  }
  if (m_pOutputFile != nullptr) {
    const int stored = StoreOnClosing([this] { return SaveCustomData(); });
    rc = m_pOutputFile->Finalize();
    if (rc == KV_OK) rc = stored;
    // A file without a frame does not open, whatever its writer made of it
    // (every frame refused, or none handed over).
    if (rc == KV_OK && (m_uiFrameCount == 0 || !HoldsLoopedFrames())) rc = KV_ERR_INVALID_DATA;
    m_pOutputFile->Release();
    m_pOutputFile = nullptr;
  }
  KV_ExpDelete(m_pExperiment);
  m_pExperiment = nullptr;
  delete m_pMetadata;
  m_pMetadata = nullptr;
  delete m_pBinaryMetadata;
  m_pBinaryMetadata = nullptr;
  m_aAcqTimes.Free();
  m_pEventIndex.reset();
  m_pReadRecord.reset();
  return rc;
}
