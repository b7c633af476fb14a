#pragma once

#include <cstdint>

#include "base/result_codes.h"

class CKvByteArray;
class CKvStringW;
class CKvVariant;
class IKvImageFormat;
struct SKvExperiment;
struct SKvExperimentRecord;
struct SKvImageAttributes;
struct SKvImageTextInfo;
struct SKvPictureMetadata;

namespace kv::detail {
class KvReadRecord;
}

// The two interfaces through which every image file of the library is read
// and written. The order of their operations is fixed: it is the order of
// the virtual table. Implementations (the ND2 readers and writers, the JPEG
// 2000 ones) have their virtual destructor right after these (that of
// CKvRefCountedFile) and add their own operations only after it; further
// interfaces they offer are bases of their own (IKvDiscardableOutput,
// IKvInputShortcuts, IKvOutputQueries), which leave the table's start alone.
//
// Reference counting, one rule for every implementation: an object starts
// with a count of 0, and every operation that hands one out (a format's
// OpenInputFile and CreateOutputFile, a writer's CreateInputFile) takes one
// reference before returning it. That reference is the caller's: it releases
// it once with Release, which destroys the object at 0. A holder that keeps
// the object longer takes a further reference with AddRef. Objects are never
// deleted through these interfaces; the counts are not atomic, so an object
// is used by one thread at a time.

// Progress of GetScaledImage: the caller's pointer and the fraction of the
// output rows done; true cancels.
using KvScaledImageProgress = bool (*)(void* user, double fraction);

class IKvInputImageFile {
 public:
  virtual uint32_t AddRef() = 0;
  // The count left; at 0 the object is destroyed.
  virtual uint32_t Release() = 0;
  // The format the file belongs to, borrowed for the file's lifetime.
  virtual IKvImageFormat* GetImageFormat() = 0;
  // The plane of sequence seq as the file stores it (row bytes x height).
  virtual int GetImage(uint32_t seq, void* dst) = 0;
  virtual int GetImageAttributes(SKvImageAttributes* out) = 0;
  virtual int GetExperiment(SKvExperiment* out) = 0;
  virtual int GetPictureMetadata(uint32_t seq, SKvPictureMetadata* out) = 0;
  virtual int GetCustomData(const wchar_t* name, CKvByteArray* out) = 0;
  virtual int GetCustomDataSeq(const wchar_t* name, uint32_t seq, CKvByteArray* out) = 0;
  // Component component of every pixel into component 0 of the caller's
  // interleaved layout of dstComponents components and dstRowBytes per row.
  virtual int GetImageToBuffer(uint32_t seq, uint32_t component, void* dst, uint32_t dstRowBytes,
                               uint32_t dstComponents) = 0;
  virtual int ReservedOperation() { return KV_ERR_NOT_SUPPORTED; }
  virtual int GetCustomDataVar(const wchar_t* name, CKvVariant* out) = 0;
  virtual int GetCustomDataVarSeq(const wchar_t* name, uint32_t seq, CKvVariant* out) = 0;
  virtual int GetTextInfo(SKvImageTextInfo* out) = 0;
  // The whole-file one-bit image; -4 for a null dst, -13 when there is none.
  virtual int GetBinaryImage(void* dst) = 0;
  // The window (winX, winY, winWidth x winHeight) of the plane resampled to
  // fullWidth x fullHeight, in the plane's pixel layout; -8 when cancelled.
  virtual int GetScaledImage(uint32_t seq, uint32_t fullWidth, uint32_t fullHeight, uint32_t winX,
                             uint32_t winY, uint32_t winWidth, uint32_t winHeight, void* dst,
                             uint32_t dstRowBytes, int32_t mode, KvScaledImageProgress progress,
                             void* user) = 0;
  virtual int GetEvents(SKvExperimentRecord* out) = 0;
  // The file's acquisition time; 0.0 and -2 where a file has none.
  virtual int GetAcqTime(double* out);

 protected:
  ~IKvInputImageFile() = default;
};

// The pointer type kept for an open ND2 file; it adds nothing.
class IKvND2InputFile : public IKvInputImageFile {
 protected:
  ~IKvND2InputFile() = default;
};

class IKvOutputImageFile {
 public:
  virtual uint32_t AddRef() = 0;
  // The count left; at 0 the object is destroyed, which finalizes the file.
  virtual uint32_t Release() = 0;
  // Writes what is pending and closes the file; later calls return 0.
  virtual int Finalize() = 0;
  virtual IKvImageFormat* GetImageFormat() = 0;
  virtual int SetBinaryImage(const void* bits) { return KV_ERR_NOT_SUPPORTED; }
  virtual int SetCalibration(uint32_t seq, bool valid, const CKvStringW& objective,
                             double calibration, double aspect) {
    return KV_ERR_NOT_SUPPORTED;
  }
  // Before the first FlushData; -9 for a one-bit image.
  virtual int SetImageAttributes(const SKvImageAttributes* attributes) = 0;
  // Before the planes.
  virtual int SetExperiment(const SKvExperiment* experiment) = 0;
  // Before the FlushData of the same sequence.
  virtual int SetPictureMetadata(uint32_t seq, const SKvPictureMetadata* metadata,
                                 intptr_t flag) = 0;
  virtual int SetCustomData(const wchar_t* name, const void* data, uint64_t size) = 0;
  // One plane (row bytes x height) as sequence seq.
  virtual int FlushData(uint32_t seq, const void* plane) = 0;
  virtual int SetCustomDataSeq(const wchar_t* name, uint32_t seq, const void* data,
                               uint64_t size) = 0;
  // A reader over the file being written, holding one reference.
  virtual int CreateInputFile(int32_t mode, IKvInputImageFile** inOut, void* reserved) = 0;
  virtual int SetCustomDataVar(const wchar_t* name, const CKvVariant* variant) = 0;
  virtual int SetTextInfo(const SKvImageTextInfo* textInfo) = 0;
  virtual int SetAcqTime(double time) = 0;
  virtual int SetEvents(const SKvExperimentRecord* events) = 0;

 protected:
  ~IKvOutputImageFile() = default;
};

// What a writer continuing an existing file may offer besides: giving up,
// and telling whether it continues the file a reader read. Discard closes
// the file as it was before the writer opened it (0, or the failure of
// restoring it; a new file is taken away where its path still names it);
// Finalize and the last Release then write nothing more. HoldsWhatWasRead
// answers 0 when the file holds every byte the record noted as it was
// read, -9 otherwise.
class IKvDiscardableOutput {
 public:
  virtual int Discard() = 0;
  virtual int HoldsWhatWasRead(const kv::detail::KvReadRecord& record) = 0;

 protected:
  ~IKvDiscardableOutput() = default;
};

// What a reader may offer besides: quicker or leaner forms of what the
// interface reads. Callers reach it through the KV_ functions below, which
// answer from the interface's own operations for a reader without it.
class IKvInputShortcuts {
 public:
  // The time (ms) of sequence seq, as dTimeMSec of its picture metadata,
  // without copying the whole record.
  virtual int GetSequenceAcqTime(uint32_t seq, double* out) = 0;
  // The custom-data variant name with at most maxItems children of its
  // root, the rest never built.
  virtual int GetCustomDataVarLimited(const wchar_t* name, uint32_t maxItems, CKvVariant* out) = 0;
  // Gives back what the reader keeps between reads to make the next one
  // faster (a compressed plane's stored chunk); the next read takes it
  // again. For a caller whose planes come from elsewhere for a while.
  virtual void ReleaseReadBuffers() = 0;

 protected:
  ~IKvInputShortcuts() = default;
};

// What a writer may tell besides: how it will store what it is given.
class IKvOutputQueries {
 public:
  // Whether SetCustomData stores an item under exactly this name, one by
  // which the file's readers find it again.
  virtual bool KeepsCustomDataName(const wchar_t* name) const = 0;
  // The row bytes of the planes FlushData reads under the attributes set
  // last; 0 before any are set.
  virtual uint64_t GetPlaneRowBytes() const = 0;

 protected:
  ~IKvOutputQueries() = default;
};

// The shortcut of a reader that offers it; otherwise the time comes from a
// copy of the whole picture metadata, and the variant is read whole and
// its root's children past maxItems dropped.
int KV_GetSequenceAcqTime(IKvInputImageFile* file, uint32_t seq, double* out);
int KV_GetCustomDataVarLimited(IKvInputImageFile* file, const wchar_t* name, uint32_t maxItems,
                               CKvVariant* out);
// Nothing for a reader that keeps nothing between reads.
void KV_ReleaseReadBuffers(IKvInputImageFile* file);
// The writer's answer; false and 0 for a writer that cannot say.
bool KV_KeepsCustomDataName(const IKvOutputImageFile* file, const wchar_t* name);
uint64_t KV_GetPlaneRowBytes(const IKvOutputImageFile* file);

// The reference count shared by the implementations of either interface:
// starts at 0; Release destroys the object when the count reaches 0. Its
// virtual destructor is its only virtual operation of its own, so it
// follows the interface's operations in the table.
template <class Interface>
class CKvRefCountedFile : public Interface {
 public:
  uint32_t AddRef() override { return ++m_refCount; }
  uint32_t Release() override {
    if (m_refCount > 0) --m_refCount;
    const uint32_t left = m_refCount;
    if (left == 0) delete this;
    return left;
  }

 protected:
  CKvRefCountedFile() = default;
  CKvRefCountedFile(const CKvRefCountedFile&) = delete;
  CKvRefCountedFile& operator=(const CKvRefCountedFile&) = delete;
  virtual ~CKvRefCountedFile() = default;

 private:
  uint32_t m_refCount = 0;
};
