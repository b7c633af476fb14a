#pragma once

#include "nd2/nd2_output_file_v02.h"

// The writer of version 3 ND2 files: the version 2 writer with attributes,
// experiment, picture metadata and text information stored as lite records.
// Calibration, events and every custom-data variant stay XML, as in
// version 2. Continuing a file reads its attributes in this version's form.
class CKvND2OutputFile_V03 : public CKvND2OutputFile_V02 {
 public:
  using CKvND2OutputFile_V02::CKvND2OutputFile_V02;
  // Finalizes here, while the version 3 operations still answer.
  ~CKvND2OutputFile_V03() override;

  int SetExperiment(const SKvExperiment* experiment) override;
  int SetPictureMetadata(uint32_t seq, const SKvPictureMetadata* metadata, intptr_t force) override;
  int SetTextInfo(const SKvImageTextInfo* textInfo) override;
  int WriteImageAttributes() override;
  int ReadImageAttributes(SKvImageAttributes* out) override;

 protected:
  CKvND2InputFile_V02* NewReader() override;
  bool StoresPixelType() const override { return true; }
};
