// Opening, creating and closing handles.

#include "base/kv_string.h"
#include "base/result_codes.h"
#include "metadata/experiment.h"
#include "metadata/picture_metadata.h"
#include "nd2/class_factory.h"
#include "nd2/file_io.h"
#include "nd2/image_format.h"
#include "nd2/image_format_manager.h"
#include "sdk/file_handle.h"
#include "sdk/sdk_descriptors.h"
#include "sdk/sdk_guard.h"

namespace {

// The format that claims path (borrowed from the manager).
int FormatForPath(const wchar_t* path, IKvImageFormat** format) {
  IKvImageFormatManager* manager = FileGetFormatManager();
  if (manager == nullptr) return KV_ERR_FAIL;
  *format = nullptr;
  const int rc = manager->GetFormatForFile(CKvStringW(path), format);
  if (rc != KV_OK) return rc;
  return *format != nullptr ? KV_OK : KV_ERR_NOT_FOUND;
}

// A record on its way into the table; closed unless it gets there (also when
// an exception leaves the entry).
class PendingRecord {
 public:
  PendingRecord() = default;
  PendingRecord(const PendingRecord&) = delete;
  PendingRecord& operator=(const PendingRecord&) = delete;
  ~PendingRecord() {
    if (!m_added) m_record.Close();
  }
  CKvFileHandle& Get() { return m_record; }
  // The new handle, or the table's failure.
  int32_t Add() {
    const int handle = FileAddHandle(m_record);
    m_added = handle >= 0;
    return handle;
  }

 private:
  CKvFileHandle m_record;
  bool m_added = false;
};

// The writing record's content before any file exists, so that a refused
// description leaves nothing behind.
int PrepareWriting(CKvFileHandle& record, const SKvAttributesDesc& attributes,
                   const SKvExperimentDesc* experiment, const SKvTextInfoDesc* textInfo) {
  int rc = DescToAttributes(&record.m_Attributes, &attributes);
  if (rc != KV_OK) return rc;
  if (experiment != nullptr) {
    rc = DescToExperiment(experiment, &record.m_pExperiment);
    if (rc != KV_OK) return rc;
  }
  if (textInfo != nullptr) DescToTextInfo(&record.m_TextInfo, textInfo);
  record.m_pMetadata = new SKvPictureMetadata();
  record.m_pMetadata->sPicturePlanes.SetCompCount(record.m_Attributes.uiComp);
  return KV_OK;
}

}  // namespace

int32_t FileOpenForReading(const wchar_t* path) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t {
    if (path == nullptr) return KV_ERR_ARGUMENT;
    // Whatever is at the path and is no regular file (a FIFO, a device, a
    // socket, a folder) is refused by its own code before any format reads
    // from it.
    if (KV_CheckRegularFile(path) == KV_ERR_FILE_NOT_REGULAR) return KV_ERR_FILE_NOT_REGULAR;
    IKvImageFormat* format = nullptr;
    const int rc = FormatForPath(path, &format);
    if (rc != KV_OK) return rc;
    PendingRecord record;
    const int opened = record.Get().OpenForReading(format, path);
    KV_Release(format);
    return opened != KV_OK ? opened : record.Add();
  });
}

int32_t FileCreateForWriting(const wchar_t* path, const SKvAttributesDesc* attributes,
                             const SKvExperimentDesc* experiment, const SKvTextInfoDesc* textInfo) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t {
    if (path == nullptr || path[0] == 0 || attributes == nullptr) return KV_ERR_ARGUMENT;
    // A new file only: nothing a caller already has is written over or
    // appended to.
    if (KV_FileAccess(path, 0) == KV_OK) return KV_ERR_NOT_WRITABLE;
    IKvImageFormat* format = nullptr;
    int rc = FormatForPath(path, &format);
    if (rc != KV_OK) return rc;
    PendingRecord pending;
    CKvFileHandle& record = pending.Get();
    rc = PrepareWriting(record, *attributes, experiment, textInfo);
    if (rc == KV_OK) rc = format->GetFormatID(&record.m_sFormatID);
    if (rc == KV_OK) {
      record.m_sFileName = path;
      rc = format->CreateOutputFile(record.m_sFileName, &record.m_pOutputFile);
      if (rc == KV_OK && record.m_pOutputFile == nullptr) rc = KV_ERR_FAIL;
    }
    KV_Release(format);
    return rc != KV_OK ? rc : pending.Add();
  });
}

int32_t FileClose(int32_t handle) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t { return FileCloseHandle(handle); });
}
