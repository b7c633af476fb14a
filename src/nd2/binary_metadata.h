#pragma once

// The binary layers of an image file: named masks drawn over the image, one
// mask per plane. The list describes each layer once per file and is kept as
// the custom-data variant "BinaryMetadata_v1"; the mask of one plane is the
// per-sequence custom data named by the layer's file tag, a blob of a
// run-length object set (rle_bin_record.h).

#include <cstdint>
#include <memory>
#include <vector>

#include "base/kv_string.h"

class CKvByteArray;
class CKvVariant;
class IKvInputImageFile;
class IKvOutputImageFile;

class CKvBinaryMetadata {
 public:
  // One layer.
  struct SKvBinaryItem {
    uint32_t uiState = 0;      // flags, stored and returned unchanged
    uint32_t uiColor = 0;      // 32-bit pixel value the layer is painted with
    CKvStringW strName;
    CKvStringW strCompName;    // component (channel) of the layer, empty for none
    uint32_t uiCompOrder = 0;
    CKvStringW strFileTag;     // custom-data name of the per-sequence blobs

    // Numbers 0, names empty.
    void Clear();
  };

  // The most layers a list holds, as many as the SDK's layer descriptions
  // and the viewer show: a stored list of more keeps its first ones.
  static constexpr uint32_t kMaxItems = 256;

  CKvBinaryMetadata() = default;
  ~CKvBinaryMetadata() = default;

  uint32_t GetCount() const;
  // The item at index (valid until the list changes), null past the end.
  SKvBinaryItem* GetItem(uint32_t index);
  void Clear();
  // Appends a copy of item and returns its index. An empty file tag is first
  // set, in the caller's item, to "RleZipBinarySequence_<n>_v1" with n the
  // item's one-based position. 0xFFFFFFFF when out of memory.
  uint32_t AddItem(SKvBinaryItem& item);

  // Reads the list from the file's custom-data variant "BinaryMetadata_v1":
  // the file's status when it has none (the list unchanged); 0 and the list
  // unchanged for a stored list without items; otherwise 0 with one item per
  // stored child, up to kMaxItems (no more are read). -4 for a null file; -3
  // out of memory.
  int Load(IKvInputImageFile* file);
  // Stores the list as that variant; the file's status.
  int Save(IKvOutputImageFile* file);

  // The "BinaryItem" variant of one item, and back (missing children read as
  // 0 or empty).
  void WriteItem(const SKvBinaryItem& item, CKvVariant& target);
  void ReadItem(SKvBinaryItem& item, const CKvVariant& source);

 private:
  std::vector<SKvBinaryItem> m_vectBinItems;
};

using SKvBinaryItem = CKvBinaryMetadata::SKvBinaryItem;

// One byte array per sequence, for writers of layer data.
class CKvBinarySequences {
 public:
  CKvBinarySequences();
  ~CKvBinarySequences();
  CKvBinarySequences(const CKvBinarySequences&) = delete;
  CKvBinarySequences& operator=(const CKvBinarySequences&) = delete;

  uint32_t GetCount() const;
  CKvByteArray* GetItem(uint32_t index);
  // Appends a new empty array (null data), data itself (take: the list owns
  // it) or a copy of data. Returns the new index; 0xFFFFFFFF when out of
  // memory (a taken array is then deleted).
  uint32_t Add(CKvByteArray* data, bool take);
  // Appends one array per sequence 0 .. count - 1 filled with the file's
  // per-sequence custom data name; a sequence without data stays empty.
  // 0, or the first failure other than a missing sequence (its array empty;
  // the other sequences are still read). -4 for a null file or name.
  int ReadAll(const wchar_t* name, IKvInputImageFile* file, uint32_t count);
  // Stores every non-empty array as the per-sequence custom data name of its
  // index. 0, or the first failure (the others are still stored).
  int WriteAll(IKvOutputImageFile* file, const wchar_t* name);
  void Clear();

 private:
  std::vector<std::unique_ptr<CKvByteArray>> m_vectSequences;
};
