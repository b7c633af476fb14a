// The binary-layer list and its variant "BinaryMetadata_v1".

#include "nd2/binary_metadata.h"

#include <algorithm>
#include <new>

#include "base/result_codes.h"
#include "base/variant.h"
#include "nd2/image_file.h"

namespace {

// Used both as the custom-data name in the file and as the name of the root variant.
constexpr const wchar_t* kListName = L"BinaryMetadata_v1";
constexpr const wchar_t* kItemName = L"BinaryItem";
constexpr const wchar_t* kTagFormat = L"RleZipBinarySequence_%d_v1";

void AddChild(CKvVariant& target, const wchar_t* name, const CKvVariant& value) {
  CKvVariant child(value);
  child.SetName(CKvStringW(name));
  target.AddItem(child);
}

}  // namespace

void CKvBinaryMetadata::SKvBinaryItem::Clear() {
  uiState = uiColor = uiCompOrder = 0;
  strName.Empty();
  strFileTag.Empty();
  strCompName.Empty();
}

uint32_t CKvBinaryMetadata::GetCount() const { return static_cast<uint32_t>(m_vectBinItems.size()); }

CKvBinaryMetadata::SKvBinaryItem* CKvBinaryMetadata::GetItem(uint32_t index) {
  return index < m_vectBinItems.size() ? &m_vectBinItems[index] : nullptr;
}

void CKvBinaryMetadata::Clear() { m_vectBinItems.clear(); }

uint32_t CKvBinaryMetadata::AddItem(SKvBinaryItem& item) {
  try {
    // The tag goes into the caller's item before the copy is made, so both carry it. With two
    // items already listed, the new one gets "RleZipBinarySequence_3_v1".
    if (item.strFileTag.IsEmpty()) item.strFileTag.Format(kTagFormat, int(GetCount() + 1));
    m_vectBinItems.push_back(item);
    return GetCount() - 1;
  } catch (const std::bad_alloc&) {
    // The list itself is unchanged then, but a tag set above stays in the caller's item.
    return 0xFFFFFFFFu;
  }
}

void CKvBinaryMetadata::WriteItem(const SKvBinaryItem& item, CKvVariant& target) {
  // Type change is enabled so that target, whatever it held, can be cleared and refilled as a list
  // of named children.
  target.EnableTypeChange(true);
  target.Clear();
  target.SetName(CKvStringW(kItemName));
  AddChild(target, L"uiState", CKvVariant(kv_uint32(item.uiState)));
  AddChild(target, L"uiColor", CKvVariant(kv_uint32(item.uiColor)));
  AddChild(target, L"uiCompOrder", CKvVariant(kv_uint32(item.uiCompOrder)));
  AddChild(target, L"strName", CKvVariant(item.strName));
  AddChild(target, L"strFileTag", CKvVariant(item.strFileTag));
  AddChild(target, L"strCompName", CKvVariant(item.strCompName));
}

void CKvBinaryMetadata::ReadItem(SKvBinaryItem& item, const CKvVariant& source) {
  // Children are looked up by name, so their stored order does not matter.
  item.uiState = source.GetItem(L"uiState").GetUInt32();
  item.uiColor = source.GetItem(L"uiColor").GetUInt32();
  item.uiCompOrder = source.GetItem(L"uiCompOrder").GetUInt32();
  item.strName = source.GetItem(L"strName").GetString();
  item.strFileTag = source.GetItem(L"strFileTag").GetString();
  item.strCompName = source.GetItem(L"strCompName").GetString();
}

int CKvBinaryMetadata::Load(IKvInputImageFile* file) {
  if (file == nullptr) return KV_ERR_ARGUMENT;
  CKvVariant tree;
  tree.EnableTypeChange(true);
  // The read is limited to kMaxItems. A failure, including a file with no stored list, returns
  // before the current list is touched.
  const int rc = KV_GetCustomDataVarLimited(file, kListName, kMaxItems, &tree);
  if (rc != KV_OK) return rc;
  const int count = std::min(tree.GetItemCount(), static_cast<int>(kMaxItems));
  if (count <= 0) return KV_OK;
  try {
    // Items are read into a local vector and swapped in only when all are read, so running out of
    // memory leaves the old list in place.
    std::vector<SKvBinaryItem> items(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) ReadItem(items[i], tree.GetItemAt(i));
    m_vectBinItems.swap(items);
    return KV_OK;
  } catch (const std::bad_alloc&) {
    return KV_ERR_NO_MEMORY;
  }
}

int CKvBinaryMetadata::Save(IKvOutputImageFile* file) {
  if (file == nullptr) return KV_ERR_ARGUMENT;
  CKvVariant root;
  root.EnableTypeChange(true);
  root.SetName(CKvStringW(kListName));
  // Each item becomes its own "BinaryItem" child of the root, in list order.
  for (const SKvBinaryItem& item : m_vectBinItems) {
    CKvVariant scratch;
    WriteItem(item, scratch);
    root.AddItem(scratch);
  }
  root.EnableTypeChange(false);
  return file->SetCustomDataVar(kListName, &root);
}
