#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/kv_string.h"
#include "nd2/file_io.h"

// Boxes of a JPEG 2000 file that the library does not interpret, kept so
// that a rewrite of the file can copy them back unchanged: XML boxes that
// are none of the program's documents (kind 0, their content) and UUID
// boxes of unknown UUID (kind 1, the UUID and the content). Only an index
// is held in memory; the bytes go to a spool file, since such boxes can be
// large.
class IKvUnknownData {
 public:
  virtual ~IKvUnknownData() = default;
};

// Reference-counted; starts with a count of 0. The spool is a temporary
// file made by mkstemp on the first item and removed from its folder at
// once, so that it goes with the object, or with the process.
class CKvJP2UnknownData : public IKvUnknownData {
 public:
  enum : uint32_t { KIND_XML = 0, KIND_UUID = 1 };

  explicit CKvJP2UnknownData(const char* name);
  CKvJP2UnknownData(const CKvJP2UnknownData&) = delete;
  CKvJP2UnknownData& operator=(const CKvJP2UnknownData&) = delete;

  uint32_t AddRef() { return ++m_uiRefCount; }
  // The count left; at 0 the object is destroyed.
  uint32_t Release();

  int GetName(CKvStringA& out) const;
  uint32_t GetCount() const { return uint32_t(m_items.size()); }
  // The item's kind, or -4 for an index not below the count.
  int GetKind(uint32_t index) const;
  int SetKind(uint32_t index, uint32_t kind);
  // A new item whose first bytes are data; the result of storing them. A
  // failure after the item was added leaves it, without the bytes that
  // could not be stored.
  int AddItem(uint32_t kind, const void* data, uint32_t size);
  // Appends bytes to an item; only the newest item can grow. 0, -4, or the
  // file layer's code.
  int Append(uint32_t index, const void* data, uint32_t size);
  // Up to *inOutSize bytes of the item from pos; *inOutSize gets the count.
  int Read(uint32_t index, uint64_t pos, void* buffer, uint32_t* inOutSize);
  int ClearItemData(uint32_t index);
  int RemoveItem(uint32_t index);
  // Which file the spool is (a writer never takes it for its journal): 0;
  // -13 while there is none.
  int GetSpoolIdentity(SKvFileIdentity* out) const;

 protected:
  ~CKvJP2UnknownData() override;

 private:
  struct Item {
    uint32_t uiKind;
    int64_t iOffset;  // in the spool; -1 while the item has no bytes
    int64_t iLength;
  };
  int OpenSpool();

  uint32_t m_uiRefCount = 0;
  CKvStringA m_sName;
  FILE* m_pSpool = nullptr;
  std::vector<Item> m_items;
};
