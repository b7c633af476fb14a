#pragma once

// Named custom-data items for programs that keep their own data in ND2
// files: an item record, and reading and writing sets of items together with
// the SDK's name list (custom_data_names.h). They work on a reader or writer
// directly, not on handles.

#include <cstdint>
#include <map>
#include <vector>

#include "base/kv_string.h"

class IKvInputImageFile;
class IKvOutputImageFile;

struct SKvCustomDataItem {
  SKvCustomDataItem() = default;
  explicit SKvCustomDataItem(const wchar_t* name);
  // A copy of size bytes of data (zeros for null data).
  SKvCustomDataItem(const wchar_t* name, uint32_t size, const void* data);
  SKvCustomDataItem(const SKvCustomDataItem& other);
  SKvCustomDataItem& operator=(const SKvCustomDataItem& other);
  ~SKvCustomDataItem();

  // name, and a copy of size bytes of data (zeros for null data). 0; -3 when
  // the bytes cannot be had (the item then holds none).
  int Set(const wchar_t* name, uint32_t size, const void* data);
  // The file-level custom data name through the reader; the reader's failure
  // leaves the item unchanged. -9 for an item past 32-bit sizes.
  int Load(const wchar_t* name, IKvInputImageFile* file);

  CKvStringW wsName;
  uint32_t uiSize = 0;
  void* pData = nullptr;  // owned library block; null when there are no bytes
};

using KvCustomDataItems = std::map<CKvStringW, SKvCustomDataItem>;

// The stored name list appended to names; -13 when the file has none.
int ReadCustomDataNames(std::vector<CKvStringW>* names, IKvInputImageFile* file);
// The name list of names; the writer's result.
int WriteCustomDataNames(IKvOutputImageFile* file, const std::vector<CKvStringW>* names);
// The names of the set's items appended to names, in set order; 0.
int AppendCustomDataNames(std::vector<CKvStringW>* names, const KvCustomDataItems* items);
// Each readable named item into the set (an earlier item of a name stays); 0.
int ReadCustomDataItems(KvCustomDataItems* items, const std::vector<CKvStringW>* names,
                        IKvInputImageFile* file);
// Every item in set order; the first failure ends the walk and is returned.
int WriteCustomDataItems(IKvOutputImageFile* file, const KvCustomDataItems* items);
