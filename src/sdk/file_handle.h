#pragma once

// The file SDK's handle layer: the record behind each handle (the file's
// reader or writer, the metadata read from or to be written to the file, and
// a cache of custom-data items) and the process-wide table of records.
//
// The table is guarded by one plain mutex, held only while it is searched or
// changed. A record is used without it: one handle must not be used by two
// threads at once, nor closed while another thread uses it.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "metadata/image_attributes.h"
#include "metadata/image_text_info.h"
#include "sdk/kv_file_sdk.h"

class CKvBinaryMetadata;
class IKvImageFormat;
class IKvImageFormatManager;
class IKvInputImageFile;
class IKvOutputImageFile;
struct SKvExperiment;
namespace kv::detail {
class KvReadRecord;
}
struct SKvExperimentEvent;
struct SKvPictureMetadata;

// The result of GetCustomDataList with more items cached than a list holds.
constexpr int KV_ERR_TOO_MANY_ITEMS = -17;

class CKvFileHandle {
 public:
  // Every member empty; no compression in the attributes.
  CKvFileHandle();
  // Member objects only: what the record owns is released by Close.
  ~CKvFileHandle() = default;
  // Copies take the owned and interface pointers as they are; the record
  // copied from must not be closed afterwards.
  CKvFileHandle(const CKvFileHandle&) = default;
  CKvFileHandle& operator=(const CKvFileHandle&) = default;

  // Fills the record from the file through format. The first failure of the
  // format's identifier, the opening or the attributes is returned (what was
  // set stays, for Close); whatever later cannot be read stays empty. What
  // is read from the file meanwhile is recorded, for the write-back.
  int OpenForReading(IKvImageFormat* format, const wchar_t* path);
  // Releases everything the record owns. The result is a writer's Finalize
  // result, else the first failure to store the custom data, else -9 for a
  // file without a frame or a JPEG 2000 file whose frames are not the ones
  // its loops count, else 0.
  int Close();

  // The custom-data cache from the file's name list; 0 (-13 without a reader).
  int LoadCustomData();
  // Writes the items changed on a reading handle back into the ND2 file it
  // read (the changed items, and the name list of their names and those the
  // file lists when it is written). 0 when there was nothing to do; -5 when
  // no file is at the path any more; -9 when the file there is not the one
  // read: not an ND2 file, or one that no longer holds what was read when
  // the handle opened it (a byte copy of it, or the file grown by other
  // write-backs, still does); else the first failure. Whenever it fails
  // nothing is written: the file stays as it was.
  int UpdateCustomData();
  // Stores the name list and every cached item with bytes through the
  // writer (an item without bytes is only listed). 0 or the first failure
  // (the other items are still stored).
  int SaveCustomData();
  // The byte count of the cached item (0 when there is none); its bytes into
  // destination when given, which must hold that many.
  uint64_t GetCustomData(const wchar_t* name, uint8_t* destination) const;
  // The cached items into list (see FillCustomDataList); -17 with more than
  // 32 items cached (list unchanged).
  int GetCustomDataList(SKvCustomDataListDesc* list) const;
  // Items in cache order into list: names cut to 31 characters, bytes into
  // the entries' pData within the room their uiSize gives, uiSize then the
  // item's byte count. -8 when an item did not fit its room (what fitted is
  // copied). The count is not touched.
  int FillCustomDataList(SKvCustomDataListDesc* list) const;
  // Whether items changed on this reading handle can go back into its
  // file: only a file read as a chunked ND2 file takes them.
  bool TakesCustomDataBack() const;
  // 0 when an item can be stored under name as it is, and found again by
  // it: the rule of the writer that stores the handle's items (the ND2
  // writer for a reading handle). -4 for any other name, and for the name
  // of the SDK's own name list.
  int CheckCustomDataName(const wchar_t* name) const;
  // Whether the file read holds bytes under name.
  bool FileHoldsCustomData(const wchar_t* name) const;

  // Items put into the cache together: each takes a copy of its bytes when
  // added (0, or -3 after which the batch is dropped).
  using CustomDataBatch = std::map<CKvStringW, CKvByteArray>;
  static int AddToBatch(CustomDataBatch& batch, const CKvStringW& name, const void* data,
                        uint32_t size);
  // Replaces (or creates) the cached items of the batch, which is emptied;
  // on a reading handle they are marked changed. All or, when memory runs
  // out (std::bad_alloc), none.
  void TakeCustomData(CustomDataBatch& batch);
  // A batch of one item.
  int SetCachedCustomData(const CKvStringW& name, const void* data, uint32_t size);

  // Time of frame seq in ms: the stored times, else the frame's metadata.
  int GetAcqTime(uint32_t seq, double* time);
  // Stage position of frame seq from the loops; -13 without loops.
  int GetStagePosition(uint32_t seq, double* x, double* y, double* z) const;
  // The reader's event of the smallest identifier not below id (the first
  // in file order among equal ones); null when there is none. The events are
  // read and ordered at the first call: a file does not change under its
  // reading handle, so a walk over them costs one read, not one per event.
  const SKvExperimentEvent* FindEventFrom(uint32_t id);

  IKvInputImageFile* m_pInputFile = nullptr;    // one reference; null when writing
  IKvOutputImageFile* m_pOutputFile = nullptr;  // one reference; null when reading
  CKvStringA m_sFormatID;
  CKvStringW m_sFileName;
  SKvImageAttributes m_Attributes{};
  SKvExperiment* m_pExperiment = nullptr;          // owned, null without loops
  SKvPictureMetadata* m_pMetadata = nullptr;       // owned
  CKvByteArray m_aAcqTimes{1024};                  // one f64 (ms) per frame
  CKvBinaryMetadata* m_pBinaryMetadata = nullptr;  // owned, null without layers
  SKvImageTextInfo m_TextInfo;
  uint32_t m_uiFrameCount = 0;  // frames the writer took so far
  std::map<CKvStringW, CKvByteArray> m_aCustomDataMap;
  std::set<CKvStringW> m_aModifiedCustomData;  // changed on a reading handle

 private:
  struct EventIndex;

  void LoadBinaryLayers();
  // False for a JPEG 2000 file written with loops that count other frames
  // than the writer took.
  bool HoldsLoopedFrames() const;

  std::shared_ptr<const EventIndex> m_pEventIndex;  // null until events are asked for
  // What a reading handle read from its file while it opened it.
  std::shared_ptr<const kv::detail::KvReadRecord> m_pReadRecord;
};

// -9 for fewer than 8 bytes. Times that ever decrease are replaced by
// 0, 100, 200 ... ms.
int ValidateAcqTimes(CKvByteArray* times);

// Table operations. FileAddHandle returns the new handle, or -3 when the
// table cannot grow, or -9 when handles have run out.
int FileAddHandle(const CKvFileHandle& record);
int FileRemoveHandle(int handle);
// Takes the record out of the table, then closes it: the closing result, or
// -13 when the handle is unknown (also to every other thread closing it).
int FileCloseHandle(int handle);
// The record's reader or writer (null on the other kind or for an unknown
// handle); *record (when given) receives the record of a known handle.
IKvInputImageFile* FileGetInput(int handle, CKvFileHandle** record);
IKvOutputImageFile* FileGetOutput(int handle, CKvFileHandle** record);
// The record of a known handle, null for an unknown one.
CKvFileHandle* FileGetRecord(int handle);
// The process's image-format manager with the built-in formats (the library
// started first); null when it cannot be had (a later call tries again).
IKvImageFormatManager* FileGetFormatManager();

namespace kv::detail {
// The handle the next record gets; for tests of the end of the numbering.
void SetNextFileHandle(int32_t handle);
}  // namespace kv::detail
