// Changing what a JP2 writer has written already: dropping the last frames,
// abandoning the whole output, rewriting the capture resolution.

#include "base/result_codes.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_metadata_tail.h"
#include "jp2/jp2_output_file.h"
#include "jp2/jp2_unknown_data.h"
#include "nd2/file_io.h"

int CKvJP2OutputFile::DiscardFrames(uint32_t n) {
  const uint64_t frames = m_bFrameBegun ? uint64_t(m_uiCurrentSeq) + 1 : 0;
  if (n > frames) return KV_ERR_ARGUMENT;
  if (n == 0) return KV_OK;
  if (!m_maker.IsThisProcess()) return KV_ERR_INVALID_DATA;
  // A finished file would need its metadata rewritten.
  if (!m_target.exists()) return KV_ERR_NOT_SUPPORTED;
  const uint32_t virtualComponents = PlaneComponents();
  const uint64_t perFrame = virtualComponents != m_attributes.uiComp ? virtualComponents : 1;
  const uint64_t keep = frames - n;
  m_codestream.reset();
  try {
    // Cut at a box boundary: the open code-stream box is abandoned with the
    // ones after the frames kept.
    const int64_t cut = m_target.discard_codestreams(keep * perFrame);
    if (cut >= 0) KV_BoxMapDropFrom(&m_boxMap, cut);
  } catch (const CKvJP2ErrorException& e) {
    return e.GetCode() != KV_OK ? e.GetCode() : KV_ERR_INVALID_DATA;
  }
  m_uiCurrentSeq = keep > 0 ? uint32_t(keep - 1) : 0;
  m_bFrameBegun = keep > 0;
  m_iTileX = m_validTiles.pos.x;
  m_iTileY = m_validTiles.pos.y + m_validTiles.size.y;
  return KV_OK;
}

void CKvJP2OutputFile::ForgetRecords() {
  if (m_pUnknownData != nullptr) m_pUnknownData->Release();
  m_pUnknownData = nullptr;
  m_textInfo = SKvJP2TextInfoRecord{};
  m_reportObjects = SKvJP2ReportObjectsRecord{};
  m_experiment = SKvJP2ExperimentRecord{};
  m_metadata = SKvJP2TwoVariantRecord{};
  m_events = SKvJP2TwoVariantRecord{};
  m_calibrations.clear();
  m_reportObjectsSeq.clear();
  m_pictureMetadata.clear();
  m_calibrationDocument.SetSize(0);
  m_uiReloadedFrameReports = 0;
  m_bReloadedFileReport = false;
  m_binaryImage.SetSize(0);
}

int CKvJP2OutputFile::DiscardFile() {
  if (!m_maker.IsThisProcess()) return KV_ERR_INVALID_DATA;
  m_uiVirtualComponents = 0;
  ForgetRecords();
  // Before the file of the frames is let go: the journal may be beside it.
  RestoreJournal();
  // Only what this writer's frames made goes: a file that was being
  // updated, or that a first frame never replaced, stays as it is, and so
  // does whatever came to the path since.
  if (m_bHoldsFrame) {
    m_target.abandon();
    if (m_pTargetBuffer != nullptr)
      m_pTargetBuffer->SetSize(0);
    else if (!m_sFilePath.IsEmpty())
      KV_DeleteIdentifiedFile(m_sFilePath, m_madeFile.Identity());
    m_madeFile.Release();
  }
  AbandonTarget();
  m_bTargetOpened = false;
  m_bHoldsFrame = false;
  m_bCompleted = false;
  m_bFramesHandedOver = false;
  m_bUntouched = true;
  return KV_OK;
}

bool CKvJP2OutputFile::SetResolution(double dCalibration, double dAspect) {
  if (!m_maker.IsThisProcess()) return false;
  bool written = false;
  try {
    if (m_target.exists() && !m_target.header_written()) {
      // The header is still to be written: it takes the values.
      if (!(dCalibration > 0) || !(dAspect > 0)) return false;
      jp2_resolution resolution = m_target.access_resolution();
      if (!(resolution.get_aspect_ratio(false) > 0)) resolution.init(1.0f);
      resolution.set_resolution(float(dCalibration), false);
      resolution.set_different_capture_aspect_ratio(float(dAspect));
      return true;
    }
    int rc = KV_OK;
    if (m_target.exists())
      rc = KV_PatchCaptureResolution(m_target.file(), m_target.byte_array(), dCalibration, dAspect,
                                     &written);
    else if (m_pTargetBuffer != nullptr)
      rc = KV_PatchCaptureResolution(nullptr, m_pTargetBuffer, dCalibration, dAspect, &written);
    else
      rc = PatchFileAtPath(dCalibration, dAspect, &written);
    return rc == KV_OK && written;
  } catch (const CKvJP2ErrorException&) {
    return false;
  }
}

// The file of this writer's finished frames is patched only while the path
// leads to it, judged on the file opened: a file put there since is
// another program's, as is one put at a path that was free.
int CKvJP2OutputFile::PatchFileAtPath(double dCalibration, double dAspect, bool* written) {
  // A writer made where nothing was has no file but the one of its frames.
  if (m_bPathWasFree && !m_bHoldsFrame) return KV_ERR_NOT_WRITABLE;
  FILE* file = nullptr;
  int rc = KV_OpenFile(m_sFilePath, KV_FILE_READ | KV_FILE_WRITE, 0, 0, &file);
  if (rc != KV_OK) return rc;
  SKvFileIdentity opened;
  if (m_bHoldsFrame &&
      (KV_GetFileIdentity(file, &opened) != KV_OK || !(opened == m_madeFile.Identity()))) {
    KV_CloseFile(file);
    return KV_ERR_NOT_WRITABLE;
  }
  try {
    rc = KV_PatchCaptureResolution(file, nullptr, dCalibration, dAspect, written);
  } catch (...) {
    KV_CloseFile(file);
    throw;
  }
  const int closed = KV_CloseFile(file);
  return rc != KV_OK ? rc : closed;
}
