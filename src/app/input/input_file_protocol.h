#pragma once

// The one interface through which the windows read an opened file: what was
// read once at open, and single planes on request.

#include <cstdint>
#include <optional>

#include "app/input/file_identity.h"
#include "app/input/nd_experiment_summary.h"
#include "metadata/image_attributes.h"

class CKvBinaryMetadata;
class CKvByteArray;
class IKvInputImageFile;
struct SKvPictureMetadata;

// Bytes of one plane in the layout a describes (row bytes x rows), in 64
// bits.
inline uint64_t KvPlaneBytes(const SKvImageAttributes& a) {
  return uint64_t{a.uiWidthBytes} * a.uiHeight;
}

class InputFileProtocol {
 public:
  virtual ~InputFileProtocol() = default;

  // The layout of the planes handed out: the file's, except that samples of
  // 8 or fewer significant bits come as bytes whatever the file holds them in.
  virtual const SKvImageAttributes* imageAttributes() const = 0;
  virtual const NDExperimentSummary* experiment() const = 0;
  // Picture metadata of sequence 0; its channel list always describes the
  // image's components.
  virtual const SKvPictureMetadata* pictureMetadata() const = 0;
  // The library's reader, for per-frame custom data and metadata.
  virtual IKvInputImageFile* inputFileCore() const = 0;
  virtual CKvBinaryMetadata* binaryMetadata() = 0;
  // The attachment record, or null when it holds fewer than 520 bytes.
  virtual const CKvByteArray* fileAttachment() const = 0;
  // One plane in the layout of imageAttributes() into buffer (at least
  // KvPlaneBytes bytes): buffer, or null on failure (the buffer then zero).
  virtual void* dataAtSeqenceIndex(int32_t seq, void* buffer) = 0;
  // Repairs the acquisition-time cache; -9 when it holds no complete value.
  virtual int32_t CheckAcqTimes() = 0;
  // Acquisition time of a sequence in milliseconds.
  virtual double GetLocalAcqTime(uint32_t seq) = 0;
  // The file the reader opened, as it was then; nothing when the path
  // named another file, or the file changed, while it was being opened.
  virtual const std::optional<FileIdentity>& fileIdentity() const = 0;
};
