// Values of the lite-variant reader: by name in the current level, and at
// the read position.

#include <algorithm>
#include <cstring>
#include <string>

#include "base/lite_variant_item.h"
#include "base/lite_variant_reader.h"
#include "base/result_codes.h"

using kv::detail::LiteItem;
using kv::detail::LoadU32;
using kv::detail::LoadU64;

namespace {

// 2 and 3 (32-bit integers) stand for each other, and so do 4 and 5.
bool TypeMatches(uint8_t stored, uint8_t wanted) {
  auto family = [](uint8_t t) -> uint8_t {
    if (t == KV_LITE_UINT32) return KV_LITE_INT32;
    if (t == KV_LITE_UINT64) return KV_LITE_INT64;
    return t;
  };
  return family(stored) == family(wanted);
}

// The default text as it would come back from UTF-16: a value that is not a
// Unicode scalar value reads as U+FFFD.
std::wstring RoundTripDefault(const wchar_t* text) {
  std::wstring out;
  if (!text) return out;
  for (const wchar_t* p = text; *p; ++p) {
    const auto c = static_cast<uint32_t>(*p);
    const bool valid = c < 0xD800 || (c >= 0xE000 && c <= 0x10FFFF);
    out.push_back(valid ? *p : static_cast<wchar_t>(0xFFFD));
  }
  return out;
}

}  // namespace

// Copies the value as GetValue's contract describes. It expects an item already checked against
// the data, so valuePos plus valueSize lies inside the block.
int CKvLiteVariantR::CopyValue(const LiteItem& item, void* out, uint64_t size) {
  const uint8_t* value = Bytes() + item.valuePos;
  switch (item.type) {
    case KV_LITE_STRING:
    case KV_LITE_BYTES: {
      // The code treats a byte-array value as an 8-byte field followed by the bytes, with
      // valueSize counting only those bytes. GetBytes and GetBytesPtr skip the same 8 bytes.
      if (item.type == KV_LITE_BYTES) value += 8;
      if (size == 0) {
        // With size 0, out receives the pointer itself (sizeof a pointer bytes), not the text. The
        // pointer points into this reader's block.
        std::memcpy(out, &value, sizeof(value));
      } else {
        std::memcpy(out, value, std::min(size, item.valueSize));
      }
      return KV_OK;
    }
    case KV_LITE_LEVEL:
      // A level holds items, not a value, so it has nothing to copy. GetValue and GetCurrentValue
      // report this as -9.
      return KV_ERR_INVALID_DATA;
    default:
      // Never more than the stored value: a 4-byte item does not fill 8.
      if (size > 0) std::memcpy(out, value, std::min(size, item.valueSize));
      return KV_OK;
  }
}

// Decodes valueSize / 2 UTF-16 units, so an odd trailing byte is ignored (valueSize 7 gives 3
// units). The callback appends each character and returns true to keep decoding.
CKvStringW& CKvLiteVariantR::TextOf(const LiteItem& item, CKvStringW& out) {
  std::wstring text;
  text.reserve(item.valueSize / 2);
  kv::detail::DecodeUtf16(Bytes() + item.valuePos, item.valueSize / 2, [&](wchar_t c) {
    text.push_back(c);
    return true;
  });
  out = text.c_str();
  return out;
}

int CKvLiteVariantR::FindTyped(uint8_t type, const wchar_t* name, LiteItem* item) {
  uint64_t offset;
  uint64_t end;
  if (Find(name, &offset, &end) != KV_OK) return KV_ERR_INVALID_DATA;
  // The position is set before the check so that, on a type mismatch or a damaged item, it stays
  // on the found item. ReadItem checks against the end of the searched region, not just the end of
  // the data.
  Seek(offset);
  if (kv::detail::ReadItem(Bytes(), end, offset, item) != kv::detail::ItemStatus::kOk ||
      !TypeMatches(item->type, type)) {
    return KV_ERR_INVALID_DATA;
  }
  // On success the position moves past the item, so a following getter reading in stored order
  // finds its field at the read position first.
  Seek(item->pos + item->size);
  return KV_OK;
}

// Reads the found item without conversion, so a legacy level fails here instead of being
// rewritten.
int CKvLiteVariantR::GetValue(uint8_t type, const wchar_t* name, void* out, uint64_t size) {
  if (!out) return KV_ERR_ARGUMENT;
  uint64_t offset;
  if (FindItem(name, &offset) != KV_OK) return KV_ERR_INVALID_DATA;
  Seek(offset);
  LiteItem item;
  if (LocateCurrentItem(&item, false) != KV_OK || !TypeMatches(item.type, type))
    return KV_ERR_INVALID_DATA;
  // The position advances only after a successful copy. A level passes the type test but fails in
  // CopyValue and stays under the read position.
  if (int rc = CopyValue(item, out, size); rc != KV_OK) return rc;
  Seek(item.pos + item.size);
  return KV_OK;
}

bool CKvLiteVariantR::GetBool(const wchar_t* name, bool defaultValue) {
  LiteItem item;
  if (FindTyped(KV_LITE_BOOL, name, &item) != KV_OK) return defaultValue;
  // Any nonzero first byte reads as true.
  return Bytes()[item.valuePos] != 0;
}

int32_t CKvLiteVariantR::GetInt32(const wchar_t* name, int32_t defaultValue) {
  LiteItem item;
  if (FindTyped(KV_LITE_INT32, name, &item) != KV_OK) return defaultValue;
  // A UINT32 item also answers here through TypeMatches, and its bits are reinterpreted: a stored
  // 0xFFFFFFFF reads as -1.
  return static_cast<int32_t>(LoadU32(Bytes() + item.valuePos));
}

uint32_t CKvLiteVariantR::GetUInt32(const wchar_t* name, uint32_t defaultValue) {
  LiteItem item;
  if (FindTyped(KV_LITE_UINT32, name, &item) != KV_OK) return defaultValue;
  // Likewise an INT32 item holding -1 reads as 4294967295.
  return LoadU32(Bytes() + item.valuePos);
}

uint64_t CKvLiteVariantR::GetUInt64(const wchar_t* name, uint64_t defaultValue) {
  LiteItem item;
  if (FindTyped(KV_LITE_UINT64, name, &item) != KV_OK) return defaultValue;
  return LoadU64(Bytes() + item.valuePos);
}

double CKvLiteVariantR::GetDouble(const wchar_t* name, double defaultValue) {
  LiteItem item;
  if (FindTyped(KV_LITE_DOUBLE, name, &item) != KV_OK) return defaultValue;
  // The 8 bytes are loaded as an integer and their bits moved into a double, whatever the
  // alignment of valuePos.
  const uint64_t bits = LoadU64(Bytes() + item.valuePos);
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}

const void* CKvLiteVariantR::GetStringPtr(const wchar_t* name, const void* defaultValue) {
  LiteItem item;
  if (FindTyped(KV_LITE_STRING, name, &item) != KV_OK) return defaultValue;
  return Bytes() + item.valuePos;
}

CKvStringW& CKvLiteVariantR::GetString(CKvStringW& out, const wchar_t* name,
                                       const wchar_t* defaultValue) {
  LiteItem item;
  if (FindTyped(KV_LITE_STRING, name, &item) != KV_OK) {
    // The default passes through the same replacement as stored text, so a lone surrogate comes
    // back as U+FFFD. A null default gives an empty string.
    out = RoundTripDefault(defaultValue).c_str();
    return out;
  }
  return TextOf(item, out);
}

int CKvLiteVariantR::GetBytes(const wchar_t* name, void* buffer, uint64_t bufferSize) {
  // A null buffer is accepted only with size 0. The call then only checks that the item exists and
  // moves past it.
  if (!buffer && bufferSize > 0) return KV_ERR_ARGUMENT;
  LiteItem item;
  if (FindTyped(KV_LITE_BYTES, name, &item) != KV_OK) return KV_ERR_INVALID_DATA;
  const uint64_t n = std::min(bufferSize, item.valueSize);
  if (n > 0) std::memcpy(buffer, Bytes() + item.valuePos + 8, n);
  return KV_OK;
}

int CKvLiteVariantR::GetByteArray(const wchar_t* name, CKvByteArray& out) {
  LiteItem item;
  if (FindTyped(KV_LITE_BYTES, name, &item) != KV_OK) return KV_ERR_INVALID_DATA;
  // Filling this reader's own byte array would replace the data the source pointer reads from.
  if (&out == static_cast<CKvByteArray*>(this)) return KV_ERR_ARGUMENT;
  const int rc = out.PutData(Bytes() + item.valuePos + 8, item.valueSize, 0, 0);
  return rc == KV_OK ? KV_OK : rc;
}

const void* CKvLiteVariantR::GetBytesPtr(const wchar_t* name, uint64_t* size) {
  LiteItem item;
  if (FindTyped(KV_LITE_BYTES, name, &item) != KV_OK) return nullptr;
  if (size) *size = item.valueSize;
  return Bytes() + item.valuePos + 8;
}

int CKvLiteVariantR::GetItem(const wchar_t* name, CKvLiteVariantR& dst) {
  uint64_t offset;
  if (FindItem(name, &offset) != KV_OK) return KV_ERR_INVALID_DATA;
  Seek(offset);
  if (&dst == this) return CopyCurrentItemTo(dst);
  if (int rc = CopyCurrentItemTo(dst); rc != KV_OK) return rc;
  // The position moves past the item by the size the copy took. For example, an item at 40 copied
  // as 24 bytes leaves the position at 64.
  Seek(offset + dst.GetSize());
  return KV_OK;
}

uint32_t CKvLiteVariantR::GetCurrentUInt32(uint32_t defaultValue) {
  LiteItem item;
  // Reads at the read position without moving it. An INT32 item matches too.
  if (LocateCurrentItem(&item, false) != KV_OK || !TypeMatches(item.type, KV_LITE_UINT32))
    return defaultValue;
  return LoadU32(Bytes() + item.valuePos);
}

CKvStringW& CKvLiteVariantR::GetCurrentString(CKvStringW& out, const wchar_t* defaultValue) {
  LiteItem item;
  // Unlike GetCurrentUInt32, only the exact string type is accepted here.
  if (LocateCurrentItem(&item, false) != KV_OK || item.type != KV_LITE_STRING) {
    out = RoundTripDefault(defaultValue).c_str();
    return out;
  }
  return TextOf(item, out);
}

// Unlike GetValue, the position does not move and any type passes the lookup.
int CKvLiteVariantR::GetCurrentValue(void* out, uint64_t size) {
  if (!out) return KV_ERR_ARGUMENT;
  LiteItem item;
  if (LocateCurrentItem(&item, false) != KV_OK) return KV_ERR_INVALID_DATA;
  return CopyValue(item, out, size);
}
