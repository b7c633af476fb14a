// Reading entries: descriptions, frames, large-image fields and position
// names of a reading handle.

#include "base/result_codes.h"
#include "metadata/experiment.h"
#include "metadata/experiment_navigation.h"
#include "nd2/image_file.h"
#include "sdk/file_handle.h"
#include "sdk/sdk_descriptors.h"
#include "sdk/sdk_guard.h"

namespace {

// Time and stage position of frame seq into info; what cannot be found
// leaves its field.
void FillFrameInfo(CKvFileHandle& record, uint32_t seq, SKvFrameInfoDesc& info) {
  // Both results are ignored, so a frame without a recorded time or stage position leaves the
  // caller's values as they were.
  record.GetAcqTime(seq, &info.dTimeMSec);
  record.GetStagePosition(seq, &info.dXPos, &info.dYPos, &info.dZPos);
}

}  // namespace

// A null descriptor is accepted and only confirms that the handle is a reading one.
int32_t FileGetAttributesDesc(int32_t handle, SKvAttributesDesc* desc) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t {
    CKvFileHandle* record = nullptr;
    if (FileGetInput(handle, &record) == nullptr) return KV_ERR_NOT_PRESENT;
    return desc != nullptr ? AttributesToDesc(desc, &record->m_Attributes) : KV_OK;
  });
}

// Unlike the attributes entry, a null descriptor here is KV_ERR_ARGUMENT.
int32_t FileGetTextInfoDesc(int32_t handle, SKvTextInfoDesc* desc) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t {
    // Also on a writing handle: the texts to be written.
    CKvFileHandle* record = FileGetRecord(handle);
    if (record == nullptr) return KV_ERR_NOT_PRESENT;
    if (desc == nullptr) return KV_ERR_ARGUMENT;
    return TextInfoToDesc(desc, &record->m_TextInfo);
  });
}

// A reading handle without a metadata record is treated like an unknown handle, while a null
// descriptor still answers KV_OK.
int32_t FileGetMetadataDesc(int32_t handle, SKvMetadataDesc* desc) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t {
    CKvFileHandle* record = nullptr;
    if (FileGetInput(handle, &record) == nullptr || record->m_pMetadata == nullptr)
      return KV_ERR_NOT_PRESENT;
    return desc != nullptr ? MetadataToDesc(record->m_pMetadata, desc) : KV_OK;
  });
}

int32_t FileGetExperimentDesc(int32_t handle, SKvExperimentDesc* desc) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t {
    CKvFileHandle* record = nullptr;
    if (FileGetInput(handle, &record) == nullptr) return KV_ERR_NOT_PRESENT;
    if (desc == nullptr) return KV_ERR_ARGUMENT;
    return ExperimentToDesc(record->m_pExperiment, desc);
  });
}

// An unknown or writing handle answers KV_ERR_INVALID_DATA here, not KV_ERR_NOT_PRESENT.
int32_t FileGetImage(int32_t handle, uint32_t seq, SKvPictureDesc* picture,
                     SKvFrameInfoDesc* info) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t {
    CKvFileHandle* record = nullptr;
    IKvInputImageFile* reader = FileGetInput(handle, &record);
    if (reader == nullptr) return KV_ERR_INVALID_DATA;
    if (info == nullptr) return KV_ERR_ARGUMENT;
    // Frame info is filled before the picture is checked, so a call with no picture or no buffer
    // still returns time and position along with its error.
    FillFrameInfo(*record, seq, *info);
    if (picture == nullptr || picture->pImageData == nullptr) return KV_ERR_INVALID_DATA;
    // The frame comes in the file's row layout; it must fit the picture.
    const SKvImageAttributes& a = record->m_Attributes;
    // The product is taken in 64 bits; for example, 2048 row bytes times 1000 rows needs at least
    // 2048000 bytes, and a larger buffer is accepted.
    if (picture->uiSize < uint64_t{a.uiWidthBytes} * a.uiHeight) return KV_ERR_INVALID_DATA;
    return reader->GetImage(seq, picture->pImageData);
  });
}

// Same order as FileGetImage: info is required and filled first, then every window and destination
// argument goes to the reader unchanged.
int32_t FileGetScaledImage(int32_t handle, uint32_t seq, uint32_t fullWidth, uint32_t fullHeight,
                           uint32_t winX, uint32_t winY, uint32_t winWidth, uint32_t winHeight,
                           void* dst, uint32_t dstRowBytes, int32_t mode, SKvFrameInfoDesc* info) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t {
    CKvFileHandle* record = nullptr;
    IKvInputImageFile* reader = FileGetInput(handle, &record);
    if (reader == nullptr) return KV_ERR_INVALID_DATA;
    if (info == nullptr) return KV_ERR_ARGUMENT;
    FillFrameInfo(*record, seq, *info);
    if (dst == nullptr) return KV_ERR_INVALID_DATA;
    return reader->GetScaledImage(seq, fullWidth, fullHeight, winX, winY, winWidth, winHeight, dst,
                                  dstRowBytes, mode, nullptr, nullptr);
  });
}

int32_t FileGetLargeImageDesc(int32_t handle, uint32_t* xFields, uint32_t* yFields,
                              double* overlap) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t {
    CKvFileHandle* record = nullptr;
    if (FileGetInput(handle, &record) == nullptr) return KV_ERR_NOT_PRESENT;
    // Zeroed, so fields the experiment does not set read as 0.
    SKvLIDesc large{};
    const int rc = KV_ExpGetLargeImageDesc(record->m_pExperiment, &large, nullptr);
    if (rc != KV_OK) return rc;
    // Field counts are cast from the descriptor's signed values; each output is optional.
    if (xFields != nullptr) *xFields = static_cast<uint32_t>(large.iXFields);
    if (yFields != nullptr) *yFields = static_cast<uint32_t>(large.iYFields);
    if (overlap != nullptr) *overlap = large.dOverlap;
    return KV_OK;
  });
}

int32_t FileGetPositionName(int32_t handle, uint32_t index, wchar_t* name) {
  return kv::detail::GuardSdkEntry([&]() -> int32_t {
    CKvFileHandle* record = nullptr;
    if (FileGetInput(handle, &record) == nullptr) return KV_ERR_NOT_PRESENT;
    SKvExperiment* level = nullptr;
    uint32_t depth = 0;
    // Finds the XY-position loop; its type is checked again because a found level of another type
    // would not hold XY parameters.
    if (KV_ExpFindLoop(record->m_pExperiment, KV_EXP_XY_POS, nullptr, 0, &depth, &level) != KV_OK ||
        level == nullptr || level->eType != KV_EXP_XY_POS)
      return KV_ERR_NOT_PRESENT;
    const SKvExpXYPosLoop& xy = level->uLoopPars.sXYPosLoop;
    // No name table, or an index at or past the position count, is KV_ERR_INVALID_DATA rather than
    // not present.
    if (xy.pPosName == nullptr || index >= xy.uiCount) return KV_ERR_INVALID_DATA;
    // A null name buffer only checks the index; otherwise the copy is bounded by
    // KV_SDK_POSITION_NAME_CHARS.
    if (name != nullptr) xy.pPosName[index].CopyToBuffer(name, KV_SDK_POSITION_NAME_CHARS);
    return KV_OK;
  });
}
