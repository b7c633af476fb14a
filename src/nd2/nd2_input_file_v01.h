#pragma once

// The reader of version 1 ND2 files: a shell without an implementation.
// The ND2 format refuses version 1 files, so nothing creates one; a reader
// of that version derives from it and supplies the remaining operations.

#include <cstdint>

#include "nd2/file_chunker.h"
#include "nd2/image_file.h"

class CKvND2InputFile_V01 : public CKvRefCountedFile<IKvND2InputFile> {
 public:
  IKvImageFormat* GetImageFormat() override { return m_pFormat; }
  // Nothing of a version 1 file can be read through the shell: -9.
  int GetImage(uint32_t seq, void* dst) override;
  int GetImageAttributes(SKvImageAttributes* out) override;
  int GetExperiment(SKvExperiment* out) override;
  int GetPictureMetadata(uint32_t seq, SKvPictureMetadata* out) override;
  int GetCustomData(const wchar_t* name, CKvByteArray* out) override;
  int GetCustomDataSeq(const wchar_t* name, uint32_t seq, CKvByteArray* out) override;
  int GetImageToBuffer(uint32_t seq, uint32_t component, void* dst, uint32_t dstRowBytes,
                       uint32_t dstComponents) override;

 protected:
  // Over a container opened for reading (the shell keeps its own copy,
  // sharing the open file); format is borrowed.
  CKvND2InputFile_V01(const CKvFileChunker& container, IKvImageFormat* format);
  ~CKvND2InputFile_V01() override = default;

  CKvFileChunker m_fileChunker;
  uint32_t m_uiSequenceCount = 0;
  int32_t m_iCompression = -1;
  IKvImageFormat* m_pFormat;
};
