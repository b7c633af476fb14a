#pragma once

#include "nd2/nd2_input_file_v02.h"

// The reader of version 3 ND2 files: the version 2 reader with attributes,
// experiment, picture metadata, text information and events read from lite
// records, and scaled reads of compressed files answered from the stored
// thumbnail. Events stored as XML (as the writers store them) are read too.
class CKvND2InputFile_V03 : public CKvND2InputFile_V02 {
 public:
  using CKvND2InputFile_V02::CKvND2InputFile_V02;

  int GetImageAttributes(SKvImageAttributes* out) override;
  int GetExperiment(SKvExperiment* out) override;
  int GetPictureMetadata(uint32_t seq, SKvPictureMetadata* out) override;
  int GetTextInfo(SKvImageTextInfo* out) override;
  int GetScaledImage(uint32_t seq, uint32_t fullWidth, uint32_t fullHeight, uint32_t winX,
                     uint32_t winY, uint32_t winWidth, uint32_t winHeight, void* dst,
                     uint32_t dstRowBytes, int32_t mode, KvScaledImageProgress progress,
                     void* user) override;
  int GetEvents(SKvExperimentRecord* out) override;

  int GetSequenceAcqTime(uint32_t seq, double* out) override;

 private:
  int ReadScaledFromThumbnail(SKvImageAttributes* attributes,
                              const kv::detail::KvScaledRequest& request);
};
