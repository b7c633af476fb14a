#pragma once

#include <cstdint>
#include <memory>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "metadata/image_attributes.h"
#include "nd2/file_chunker.h"
#include "nd2/image_file.h"
#include "nd2/nd2_acq_time_store.h"

class CKvLiteVariantW;
class CKvND2InputFile_V02;
class CKvSerializerXMLString;

// The writer of version 2 ND2 files, whose metadata chunks hold variant XML
// documents, and the base of the version 3 writer, which stores attributes,
// experiment, picture metadata and text information as lite records. It
// keeps in memory only what the end of the file needs: the attributes
// (rewritten with the final sequence count) and one acquisition time per
// sequence. Everything else goes to the file at once. One thread at a time.
class CKvND2OutputFile_V02 : public CKvRefCountedFile<IKvOutputImageFile>,
                             public IKvDiscardableOutput,
                             public IKvOutputQueries {
 public:
  // Over a container opened for writing; the writer keeps its own copy of it
  // (sharing the open file). format is borrowed. append: the file existed,
  // and ResumeExisting then takes over what it holds.
  CKvND2OutputFile_V02(IKvImageFormat* format, const CKvStringW& path, bool append,
                       const CKvFileChunker& container);
  // Finalizes the file (its result is not reported) unless a derived
  // writer's destructor did.
  ~CKvND2OutputFile_V02() override;

  // For a file that existed: its attributes (in the writer's version; the
  // defaults stay when they cannot be read) and its acquisition times, so
  // that appended planes extend the file without losing either.
  void ResumeExisting();

  // The writer's own operations come first after the destructor in the
  // table of virtual operations, where their places are fixed.
  // Normalises the attributes and stores them.
  virtual int WriteImageAttributes();
  // The attributes the file holds; -9 unless a reader could use them.
  virtual int ReadImageAttributes(SKvImageAttributes* out);

  int Finalize() override;
  IKvImageFormat* GetImageFormat() override { return m_pFormat; }
  int SetBinaryImage(const void* bits) override;
  int SetCalibration(uint32_t seq, bool valid, const CKvStringW& objective, double calibration,
                     double aspect) override;
  int SetImageAttributes(const SKvImageAttributes* attributes) override;
  int SetExperiment(const SKvExperiment* experiment) override;
  int SetPictureMetadata(uint32_t seq, const SKvPictureMetadata* metadata, intptr_t force) override;
  int SetCustomData(const wchar_t* name, const void* data, uint64_t size) override;
  int FlushData(uint32_t seq, const void* plane) override;
  int SetCustomDataSeq(const wchar_t* name, uint32_t seq, const void* data, uint64_t size) override;
  // mode -1 with a reader this writer made in *inOut brings that reader up to
  // date (its count, times and chunk map) and returns its result; a reader
  // made elsewhere gives -4. Otherwise a new reader holding one reference.
  int CreateInputFile(int32_t mode, IKvInputImageFile** inOut, void* reserved) override;
  int SetCustomDataVar(const wchar_t* name, const CKvVariant* variant) override;
  int SetTextInfo(const SKvImageTextInfo* textInfo) override;
  // The result of storing the variant "AcqTimeV1_0".
  int SetAcqTime(double time) override;
  int SetEvents(const SKvExperimentRecord* events) override;

  // The other interfaces' operations follow the writer's own in the table.
  // Discard leaves a continued file exactly as it was opened, and takes a
  // new file away where its path still names it (RemoveNewFile), as
  // Finalize does (-9) with a new file that took no plane under attributes
  // that count no sequence: no reader would open it.
  int Discard() override;
  int HoldsWhatWasRead(const kv::detail::KvReadRecord& record) override;
  bool KeepsCustomDataName(const wchar_t* name) const override;
  uint64_t GetPlaneRowBytes() const override;

  int GetStoredAcqTime(uint32_t seq, double* out) const { return m_times.Get(seq, out); }
  int MarkAcqTimeStored(uint32_t seq) { return m_times.MarkStored(seq); }
  int SetCustomDataVarSeq(const wchar_t* name, uint32_t seq, const CKvVariant* variant);
  // One row of a raw plane after the other (row 0 first; the last one
  // completes the chunk). -2 unless planes are stored raw, -4 for a null row
  // or a row past the height.
  int WriteImageRow(uint32_t seq, uint32_t row, const void* rowData);
  int WriteImageRowOfFirstPlane(uint32_t row, const void* rowData) {
    return WriteImageRow(0, row, rowData);
  }

 protected:
  int WriteXmlChunk(const char* name, const CKvVariant& tree);
  // Closes every open level of writer and stores its bytes.
  int WriteLiteChunk(const char* name, CKvLiteVariantW* writer);
  // The record of seq, with its calibration first; later records only
  // record their time unless forced.
  int StorePictureMetadata(uint32_t seq, const SKvPictureMetadata* metadata, intptr_t force,
                           bool lite);
  // The encoded experiment under name, with the file reserved to the size
  // its planes will take, within bounds.
  int StoreExperiment(const SKvExperiment* experiment, const CKvByteArray& encoded,
                      const char* name);
  // Finalize for the destructor of the most derived writer, while its
  // operations still answer; once, so that a failed attempt is not repeated
  // by a base destructor with the base's operations.
  void FinalizeOnDestruction();
  // The reader of the writer's version over the file.
  virtual CKvND2InputFile_V02* NewReader();
  // Whether the file keeps the attributes' pixel type, by which its readers
  // then judge the samples (version 3).
  virtual bool StoresPixelType() const { return false; }
  const std::vector<double>& StoredTimes() const { return m_times.Times(); }

  IKvImageFormat* m_pFormat;
  CKvStringW m_sFilePath;
  CKvFileChunker m_fileChunker;
  SKvImageAttributes m_sAttributes{};

 private:
  // Attributes fixed before a plane is stored; -9 when the file's readers
  // would refuse them (a plane under them would never read), -2 for a plane
  // the container cannot hold in one chunk.
  int PreparePlane(uint32_t seq, uint64_t* planeBytes, uint8_t prefix[8]);
  int SetTimeOf(uint32_t seq, double time);
  int WriteAcqTimes();

  std::unique_ptr<CKvSerializerXMLString> m_pSerializer;
  bool m_bFinalized = false;
  bool m_bDestroying = false;
  kv::detail::KvAcqTimeStore m_times;
  bool m_bMetadataWritten = false;
  uint64_t m_uiExpectedFrames = 0;
  bool m_bAppend;
  bool m_bAcqTimesWritten = false;
  // A plane's chunk went into the file (one streamed row by row from its
  // first row on: Finalize completes it).
  bool m_bHoldsPlane = false;
  // The sequence count of the caller's attributes, whatever planes add.
  uint32_t m_uiDeclaredCount = 0;
  // The attributes the file's chunk holds, as a continued file was found:
  // Finalize leaves that chunk alone while they are unchanged, so a writer
  // that only adds custom data rewrites nothing of the image.
  SKvImageAttributes m_sFileAttributes{};
  bool m_bFileAttributesKnown = false;
  CKvByteArray m_compressed{4096};  // the last compressed plane, reused
};
