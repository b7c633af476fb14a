// Conversion between lite-variant items and variant trees.

#include <cstring>
#include <string>

#include "base/lite_variant.h"
#include "base/lite_variant_item.h"
#include "base/lite_variant_records.h"
#include "base/result_codes.h"
#include "base/text_convert.h"
#include "base/variant.h"

using kv::detail::LiteItem;
using kv::detail::LiteReaderAccess;
using kv::detail::LoadU32;
using kv::detail::LoadU64;
using kv::detail::ValueKind;

// Results are compared with 0 here: the value comparisons of variant.h make
// `int != KV_OK` ambiguous for clang.

namespace {

const CKvRunType& BuiltIn(ValueKind kind) {
  return kv::detail::BuiltInRunType(kind);
}

// The item must be under the read position, because the string case reads through
// GetCurrentString.
void SetLeaf(CKvLiteVariantR& src, const LiteItem& item, CKvVariant* dst) {
  const uint8_t* value = LiteReaderAccess::Bytes(src) + item.valuePos;
  switch (item.type) {
    case KV_LITE_BOOL:
      dst->SetBool(value[0] != 0);
      break;
    case KV_LITE_INT32:
      dst->SetInt32(static_cast<kv_int32>(LoadU32(value)));
      break;
    case KV_LITE_UINT32:
      dst->SetUInt32(LoadU32(value));
      break;
    case KV_LITE_INT64:
      dst->SetInt64(static_cast<kv_int64>(LoadU64(value)));
      break;
    case KV_LITE_UINT64:
      dst->SetUInt64(LoadU64(value));
      break;
    case KV_LITE_DOUBLE: {
      const uint64_t bits = LoadU64(value);
      double number;
      std::memcpy(&number, &bits, 8);
      dst->SetDouble(number);
      break;
    }
    case KV_LITE_VOIDPTR:
      dst->SetVoidPtr(reinterpret_cast<void*>(static_cast<uintptr_t>(LoadU64(value))));
      break;
    case KV_LITE_STRING: {
      CKvStringW text;
      dst->SetString(src.GetCurrentString(text, L""));
      break;
    }
    case KV_LITE_BYTES:
      // The byte array is built from the payload after the 8-byte field, with valueSize as its
      // length.
      dst->SetByteArray(CKvByteArray(value + 8, item.valueSize, 1024));
      break;
    // Other types leave dst as KV_VariantFromLiteVariant cleared it.
    default:
      break;
  }
}

// The children of the level entered at src's position become dst's list.
void ReadLevel(CKvLiteVariantR& src, CKvVariant* dst) {
  std::string runType;
  const bool isRecord = kv::detail::ReadRunTypeItem(src, runType);
  // The run-type item is skipped so it does not become a child.
  if (isRecord) src.SkipItem();
  dst->SetList(CKvListVariant());
  while (src.HasMoreItems()) {
    CKvVariant* child = dst->AddItem(CKvVariant());
    // A child that fails to convert is removed again, so the list holds only converted items.
    if (KV_VariantFromLiteVariant(src, child) != 0) {
      dst->RemoveItem(static_cast<kv_uint32>(dst->GetItemCount() - 1));
    }
    // The conversion leaves the position on the child, so SkipItem moves to the next sibling.
    if (src.SkipItem() != 0) break;
  }
  if (isRecord) {
    // Type change is enabled only for this call, and the caller's setting is restored afterwards.
    const bool flag = dst->EnableTypeChange(true);
    dst->SetRunTypeKeepValues(CKvRunType(runType.c_str()));
    dst->EnableTypeChange(flag);
  }
}

}  // namespace

namespace kv::detail {

bool ReadRunTypeItem(CKvLiteVariantR& src, std::string& runType) {
  LiteItem item;
  // With convert false, a legacy level at this position is not rewritten here and simply gives
  // false.
  if (!src.HasMoreItems() || LiteReaderAccess::Locate(src, &item, false) != 0) return false;
  if (!(item.type == KV_LITE_STRING)) return false;
  kv::detail::NameKey key;
  kv::detail::MakeNameKey(kLiteRunTypeItem, &key);
  // The stored name starts two bytes into the item. Only a string named exactly kLiteRunTypeItem
  // counts, so an ordinary first string field stays a child.
  if (kv::detail::CompareStoredName(LiteReaderAccess::Bytes(src) + item.pos + 2, item.nameUnits,
                                    key) != 0) {
    return false;
  }
  CKvStringW text;
  src.GetCurrentString(text, L"");
  runType.clear();
  KV_WideToUtf8(static_cast<const wchar_t*>(text), static_cast<size_t>(text.GetLength()), &runType);
  return true;
}

}  // namespace kv::detail

int KV_VariantFromLiteVariant(CKvLiteVariantR& src, CKvVariant* dst) {
  if (!dst) return KV_ERR_ARGUMENT;
  LiteItem item;
  // Locating with convert true rewrites a legacy level before it is read.
  if (!src.HasMoreItems() || LiteReaderAccess::Locate(src, &item, true) != 0)
    return KV_ERR_INVALID_DATA;

  // Enabling type change lets dst take any value type, whatever it held before. The saved setting
  // is restored at the end.
  const bool savedFlag = dst->EnableTypeChange(true);
  dst->Clear();
  wchar_t name[256];
  // An unreadable name becomes empty, and MakeValidName then repairs it to a valid name.
  if (src.GetCurrentName(name, 256) != 0) name[0] = 0;
  CKvStringW validName(name);
  CKvVariant::MakeValidName(validName);
  dst->SetName(validName);

  if (item.type == KV_LITE_LEVEL) {
    // If entering fails, dst stays a cleared, named variant and KV_OK is still returned.
    if (src.EnterLevel(nullptr) == KV_OK) {
      ReadLevel(src, dst);
      src.LeaveLevel();
    }
  } else {
    SetLeaf(src, item, dst);
  }
  dst->EnableTypeChange(savedFlag);
  return KV_OK;
}

int CKvLiteVariantR::GetVariant(const wchar_t* name, CKvVariant* out) {
  uint64_t offset;
  if (FindItem(name, &offset) != 0) return KV_ERR_INVALID_DATA;
  Seek(offset);
  // The conversion does not move the position, so it stays on the found item.
  return KV_VariantFromLiteVariant(*this, out);
}

int KV_LiteVariantFromVariant(CKvLiteVariantW& dst, const CKvVariant* src, const wchar_t* name) {
  if (!src) return KV_ERR_ARGUMENT;
  const wchar_t* itemName = name ? name : static_cast<const wchar_t*>(src->GetName());
  const int count = src->GetItemCount();
  // A nonnegative item count is taken to mean a list, which is written as a level.
  if (count >= 0) {
    if (int rc = dst.StartLevel(itemName); rc != 0) return rc;
    const CKvRunType& runType = src->GetRunType();
    // A plain list gets no run-type item. Any other run type has its name converted from UTF-8 and
    // stored as the level's first string.
    if (runType != BuiltIn(ValueKind::List)) {
      std::wstring wide;
      const CKvStringA& narrow = runType.GetName();
      KV_Utf8ToWide(static_cast<const char*>(narrow), static_cast<size_t>(narrow.GetLength()),
                    &wide);
      if (int rc = dst.AddString(wide.c_str(), kv::detail::kLiteRunTypeItem); rc != 0) return rc;
    }
    for (int i = 0; i < count; ++i) {
      // Each child is written under its own name, since nullptr is passed.
      if (int rc = KV_LiteVariantFromVariant(dst, &src->GetItemAt(i), nullptr); rc != 0) return rc;
    }
    return dst.EndLevel();
  }

  const CKvRunType& runType = src->GetRunType();
  if (runType == BuiltIn(ValueKind::Bool)) return dst.AddBool(src->GetBool(), itemName);
  if (runType == BuiltIn(ValueKind::Int32)) return dst.AddInt32(src->GetInt32(), itemName);
  if (runType == BuiltIn(ValueKind::UInt32)) return dst.AddUInt32(src->GetUInt32(), itemName);
  if (runType == BuiltIn(ValueKind::Int64)) {
    uint8_t bytes[8];
    kv::detail::StoreU64(bytes, static_cast<uint64_t>(src->GetInt64()));
    return dst.AddItem(KV_LITE_INT64, itemName, bytes, 8);
  }
  if (runType == BuiltIn(ValueKind::UInt64)) return dst.AddUInt64(src->GetUInt64(), itemName);
  if (runType == BuiltIn(ValueKind::Double)) return dst.AddDouble(src->GetDouble(), itemName);
  if (runType == BuiltIn(ValueKind::VoidPtr)) return dst.AddVoidPtr(src->GetVoidPtr(), itemName);
  if (runType == BuiltIn(ValueKind::String)) return dst.AddString(src->GetString(), itemName);
  if (runType == BuiltIn(ValueKind::ByteArray))
    return dst.AddByteArray(src->GetByteArray(), itemName);
  // No value: an empty level stands for it.
  if (itemName && *itemName) {
    if (int rc = dst.StartLevel(itemName); rc != 0) return rc;
    return dst.EndLevel();
  }
  return KV_OK;
}
