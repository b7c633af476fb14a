#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/page_block.h"
#include "metadata/image_attributes.h"
#include "metadata/picture_metadata.h"
#include "nd2/file_chunker.h"
#include "nd2/image_file.h"
#include "nd2/nd2_plane_chunk.h"
#include "nd2/nd2_scaled_read.h"

class CKvLiteVariantR;
class CKvND2OutputFile_V02;
class CKvSerializerXMLString;

// The reader of version 2 ND2 files, whose metadata chunks hold variant XML
// documents, and the base of the version 3 reader, which replaces the
// operations whose chunks hold lite records. Planes are raw or one zlib
// stream each. Every size is checked against validated attributes before a
// buffer is filled; a plane is returned only when exactly its bytes arrive.
// One thread at a time.
class CKvND2InputFile_V02 : public CKvRefCountedFile<IKvND2InputFile>, public IKvInputShortcuts {
 public:
  // Over a container opened for reading; the reader keeps its own copy of it
  // (sharing the open file) and owns format.
  CKvND2InputFile_V02(const CKvFileChunker& container, std::unique_ptr<IKvImageFormat> format);
  // Over a file being written: a copy of the writer's container and times;
  // format is the writer's. AttachToWrittenFile completes the construction.
  CKvND2InputFile_V02(const CKvFileChunker& container, IKvImageFormat* format,
                      const CKvStringW& path, uint32_t sequenceCount, std::vector<double> times,
                      const CKvND2OutputFile_V02* writer);
  ~CKvND2InputFile_V02() override;

  // Opens the written file with a handle of its own. A file without a chunk
  // map yet is read from the names the writer's map holds: the plane count
  // is the highest plane index + 1 (1 when there is none), and the version 2
  // experiment, fitted to that count, is kept. 0, or the failure to open.
  int AttachToWrittenFile();
  // Whether the reader was made over this writer.
  bool IsOverWriter(const CKvND2OutputFile_V02* writer) const {
    return writer != nullptr && m_pWriter == writer;
  }

  IKvImageFormat* GetImageFormat() override { return m_pFormat; }
  int GetImage(uint32_t seq, void* dst) override;
  int GetImageAttributes(SKvImageAttributes* out) override;
  int GetExperiment(SKvExperiment* out) override;
  int GetPictureMetadata(uint32_t seq, SKvPictureMetadata* out) override;
  int GetCustomData(const wchar_t* name, CKvByteArray* out) override;
  int GetCustomDataSeq(const wchar_t* name, uint32_t seq, CKvByteArray* out) override;
  int GetImageToBuffer(uint32_t seq, uint32_t component, void* dst, uint32_t dstRowBytes,
                       uint32_t dstComponents) override;
  int GetCustomDataVar(const wchar_t* name, CKvVariant* out) override;
  int GetCustomDataVarSeq(const wchar_t* name, uint32_t seq, CKvVariant* out) override;
  int GetTextInfo(SKvImageTextInfo* out) override;
  int GetBinaryImage(void* dst) override;
  int GetScaledImage(uint32_t seq, uint32_t fullWidth, uint32_t fullHeight, uint32_t winX,
                     uint32_t winY, uint32_t winWidth, uint32_t winHeight, void* dst,
                     uint32_t dstRowBytes, int32_t mode, KvScaledImageProgress progress,
                     void* user) override;
  int GetEvents(SKvExperimentRecord* out) override;
  int GetAcqTime(double* out) override;

  int GetSequenceAcqTime(uint32_t seq, double* out) override;
  int GetCustomDataVarLimited(const wchar_t* name, uint32_t maxItems, CKvVariant* out) override;
  void ReleaseReadBuffers() override;

 protected:
  // The chunk's bytes into out; -13 when absent.
  int ReadChunk(const char* name, CKvByteArray* out);
  // The chunk's XML document decoded into target.
  int ReadXmlChunk(const char* name, CKvVariant* target);
  // The chunk's lite document in reader, positioned at its start.
  int ReadLiteChunk(const char* name, CKvLiteVariantR* reader);
  // Takes the compression and sequence count of decoded attributes, and their
  // plane layout when check (their validation's result) is 0; returns check.
  // Over a writer the count is at least the writer's: its attributes chunk
  // is brought up to date only when the file is completed.
  int RememberAttributes(SKvImageAttributes* attributes, int check);
  // The picture metadata of seq: the template (the record of the lowest
  // sequence that has one, decoded once) with the times of seq.
  int ReadPictureMetadata(uint32_t seq, SKvPictureMetadata* out, bool lite);
  // The time of seq from the template and the times, without copying the
  // template.
  int ReadSequenceAcqTime(uint32_t seq, double* out, bool lite);
  // The scaled read over the rows of a raw plane chunk.
  int ReadScaledFromPlane(uint32_t seq, const SKvImageAttributes& attributes,
                          const kv::detail::KvScaledRequest& request);

  uint32_t m_uiTotalSeqCount = 0;
  int32_t m_eCompression = -1;             // -1 until the attributes were read
  SKvExperiment* m_pExperiment = nullptr;  // over a writer of a file without map; owned

 private:
  friend class CKvND2OutputFile_V02;

  // What the writer holds now: its sequence count, times and chunk map, so
  // that chunks written since are found. The cached layout is read again.
  int RefreshFromWriter(uint32_t sequenceCount, const std::vector<double>& times,
                        const CKvFileChunker& writerContainer);
  int EnsurePlaneLayout();
  int ReadTemplate(bool lite);
  // Times of all sequences: the writer's, else the times chunk, loaded once.
  const std::vector<double>& AcqTimes();
  void ApplyAcqTime(uint32_t seq, SKvPictureMetadata* out);

  CKvFileChunker m_fileChunker;
  std::unique_ptr<IKvImageFormat> m_ownedFormat;
  IKvImageFormat* m_pFormat = nullptr;
  std::unique_ptr<CKvSerializerXMLString> m_pSerializer;
  CKvStringW m_sFilePath;                           // only over a writer
  const CKvND2OutputFile_V02* m_pWriter = nullptr;  // identity only, never used
  uint32_t m_uiWriterSeqCount = 0;                  // sequences the writer holds

  std::vector<double> m_acqTimes;
  bool m_bAcqTimesLoaded = false;

  SKvPictureMetadata m_sPictureMetadata;  // the template
  bool m_bTemplateRead = false;
  int m_iTemplateMissing = KV_OK;        // the failed search, for this count
  uint32_t m_uiTemplateSearchCount = 0;  // sequences that search covered

  SKvImageAttributes m_planeLayout{};  // validated attributes of the planes
  bool m_bPlaneLayoutKnown = false;
  kv::detail::KvPageBlock m_chunkBlock;  // compressed plane data, reused
  kv::detail::KvPlaneInflater m_inflater;
};
