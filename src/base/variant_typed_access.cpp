/*
 * Implements the typed getters, setters and comparison operators of a variant. Getters go through
 * ReadNumber, which switches on the value object's kind, reads the leaf through an unchecked cast
 * and converts it to the requested type. Get then turns a failed conversion into the getter's
 * failure value and a false ok flag. Setters go through SetLeaf, which overwrites a leaf of the
 * same kind in place or replaces the value object. The operators read the stored value with the
 * matching getter and treat a failed read as unequal.
 */
#include "base/number_text.h"
#include "base/variant.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

using kv::detail::ValueKind;

namespace {

template <class Leaf>
const typename Leaf::Value& ValueOf(const CKvVariantData* data) {
  // Unchecked cast: the caller must first match data->Kind() to Leaf's kind, as each caller in
  // this file does.
  return static_cast<const Leaf*>(data)->Get();
}

// Truncates toward zero and saturates at T's limits; NaN gives 0.
template <class T>
T SaturatedFromDouble(double value) {
  if (std::isnan(value)) return 0;
  const double truncated = std::trunc(value);
  constexpr double low = static_cast<double>(std::numeric_limits<T>::min());
  // The largest 64-bit values round up to 2^63 or 2^64 as doubles, so the
  // upper test is >=; every double below the bound converts exactly.
  constexpr double high = static_cast<double>(std::numeric_limits<T>::max());
  // For kv_int32, 3.9e9 gives 2147483647 and -7.8 truncates to -7; for an unsigned type low is 0,
  // so -0.5 (truncated to -0.0) gives 0.
  if (truncated <= low) return std::numeric_limits<T>::min();
  if (truncated >= high) return std::numeric_limits<T>::max();
  return static_cast<T>(truncated);
}

template <class T>
bool ParseText(const wchar_t* text, T& out) {
  // Uses the strict, locale-free parser for each type that ReadNumber is instantiated with.
  if constexpr (std::is_same_v<T, kv_int32>) return kv::detail::ParseInt32(text, out);
  if constexpr (std::is_same_v<T, kv_uint32>) return kv::detail::ParseUInt32(text, out);
  if constexpr (std::is_same_v<T, kv_int64>) return kv::detail::ParseInt64(text, out);
  if constexpr (std::is_same_v<T, kv_uint64>) return kv::detail::ParseUInt64(text, out);
  if constexpr (std::is_same_v<T, double>) return kv::detail::ParseDouble(text, out);
  if constexpr (std::is_same_v<T, bool>) return kv::detail::ParseBool(text, out);
}

// The first sizeof(T) bytes of a byte array, in native order.
template <class T>
bool LeadingBytes(const CKvByteArray& bytes, T& out) {
  // A 3-byte array read as kv_int32 fails instead of reading past its end; bytes beyond sizeof(T)
  // are ignored.
  if (bytes.GetSize() < sizeof(T)) return false;
  std::memcpy(&out, bytes.GetData(), sizeof(T));
  return true;
}

// The numeric conversions of the getters (integers, double and bool).
template <class T>
bool ReadNumber(const CKvVariantData* data, T& out) {
  if (!data) return false;
  switch (data->Kind()) {
    case ValueKind::Int32:
      // Integer sources convert with static_cast, so out-of-range values wrap instead of
      // saturating: an int32 of -1 read as kv_uint32 gives 4294967295, and any nonzero integer
      // read as bool gives true.
      out = static_cast<T>(ValueOf<CKvVariantDataKv_int32>(data));
      return true;
    case ValueKind::UInt32:
      out = static_cast<T>(ValueOf<CKvVariantDataKv_uint32>(data));
      return true;
    case ValueKind::Int64:
      out = static_cast<T>(ValueOf<CKvVariantDataKv_int64>(data));
      return true;
    case ValueKind::UInt64:
      out = static_cast<T>(ValueOf<CKvVariantDataKv_uint64>(data));
      return true;
    case ValueKind::Bool:
      out = static_cast<T>(ValueOf<CKvVariantDataBool>(data) ? 1 : 0);
      return true;
    case ValueKind::Double: {
      // Only doubles saturate; a NaN read as bool gives true, since NaN != 0.0.
      const double value = ValueOf<CKvVariantDataDouble>(data);
      if constexpr (std::is_same_v<T, double>)
        out = value;
      else if constexpr (std::is_same_v<T, bool>)
        out = value != 0.0;
      else
        out = SaturatedFromDouble<T>(value);
      return true;
    }
    case ValueKind::VoidPtr: {
      // An address has no double form, so that read fails; integer reads get the address bits, cut
      // to T's width by the cast.
      if constexpr (std::is_same_v<T, double>) {
        return false;
      } else {
        const auto address = reinterpret_cast<uintptr_t>(ValueOf<CKvVariantDataVoidPtr>(data));
        out = static_cast<T>(address);
        return true;
      }
    }
    case ValueKind::String:
      // The text is parsed with the strict parser for T; text that is not a T makes the getter
      // fail.
      return ParseText(ValueOf<CKvVariantDataCKvStringW>(data).GetString(), out);
    case ValueKind::ByteArray: {
      const CKvByteArray& bytes = ValueOf<CKvVariantDataCKvByteArray>(data);
      // A bool looks only at the first byte; other types copy the leading bytes, so a double gets
      // their bit pattern, not a converted number.
      if constexpr (std::is_same_v<T, bool>) {
        uint8_t first = 0;
        if (!LeadingBytes(bytes, first)) return false;
        out = first != 0;
        return true;
      } else {
        return LeadingBytes(bytes, out);
      }
    }
    default:
      return false;
  }
}

template <class T>
T Get(const CKvVariantData* data, bool* ok, T failure) {
  // On failure value is discarded and the caller's failure value is returned: -1 for the signed
  // integer getters, 0 for the unsigned ones.
  T value{};
  const bool done = ReadNumber(data, value);
  if (ok) *ok = done;
  return done ? value : failure;
}

template <class T>
bool Equals(const CKvVariant& a, const T& value, T (CKvVariant::*getter)(bool*) const) {
  bool ok = false;
  const T stored = (a.*getter)(&ok);
  // A failed read never counts as equal, even when the failure value matches: a list compared with
  // kv_int32 -1 gives false.
  return ok && stored == value;
}

}  // namespace

bool CKvVariant::GetBool(bool* ok) const {
  return Get<bool>(m_pData, ok, false);
}
kv_int32 CKvVariant::GetInt32(bool* ok) const {
  return Get<kv_int32>(m_pData, ok, -1);
}
kv_uint32 CKvVariant::GetUInt32(bool* ok) const {
  return Get<kv_uint32>(m_pData, ok, 0);
}
kv_int64 CKvVariant::GetInt64(bool* ok) const {
  return Get<kv_int64>(m_pData, ok, -1);
}
kv_uint64 CKvVariant::GetUInt64(bool* ok) const {
  return Get<kv_uint64>(m_pData, ok, 0);
}
double CKvVariant::GetDouble(bool* ok) const {
  return Get<double>(m_pData, ok, 0.0);
}

void* CKvVariant::GetVoidPtr(bool* ok) const {
  void* value = nullptr;
  bool done = true;
  if (m_pData && m_pData->Kind() == ValueKind::VoidPtr)
    value = ValueOf<CKvVariantDataVoidPtr>(m_pData);
  else if (m_pData && m_pData->Kind() == ValueKind::ByteArray)
    value = const_cast<void*>(ValueOf<CKvVariantDataCKvByteArray>(m_pData).GetData());
  else
    done = false;
  if (ok) *ok = done;
  return value;
}

CKvByteArray CKvVariant::GetByteArray(bool* ok) const {
  // Built the same way as ByteArrayTraits::Default; when the read fails, this fresh array is
  // returned.
  CKvByteArray bytes(1024);
  bool done = true;
  if (m_pData && m_pData->Kind() == ValueKind::ByteArray) {
    bytes = ValueOf<CKvVariantDataCKvByteArray>(m_pData);
  } else if (m_pData && m_pData->Kind() == ValueKind::Int32) {
    const kv_int32 value = ValueOf<CKvVariantDataKv_int32>(m_pData);
    bytes.PutData(&value, sizeof(value), 0, 0);
  } else {
    done = false;
  }
  if (ok) *ok = done;
  return bytes;
}

template <class Leaf>
CKvVariant& CKvVariant::SetLeaf(const typename Leaf::Value& value) {
  if (RefuseWrite()) return *this;
  // The match is by kind, not run type: a leaf of the same kind is overwritten in place, and any
  // other value object, a list included, is replaced, so the setter can change the variant's type.
  if (m_pData && m_pData->Kind() == Leaf::kKind) {
    static_cast<Leaf*>(m_pData)->Get() = value;
  } else {
    auto* leaf = new Leaf();
    leaf->Get() = value;
    ReplaceData(leaf);
  }
  return *this;
}

CKvVariant& CKvVariant::SetBool(const bool& value) {
  return SetLeaf<CKvVariantDataBool>(value);
}
CKvVariant& CKvVariant::SetInt32(const kv_int32& value) {
  return SetLeaf<CKvVariantDataKv_int32>(value);
}
CKvVariant& CKvVariant::SetUInt32(const kv_uint32& value) {
  return SetLeaf<CKvVariantDataKv_uint32>(value);
}
CKvVariant& CKvVariant::SetInt64(const kv_int64& value) {
  return SetLeaf<CKvVariantDataKv_int64>(value);
}
CKvVariant& CKvVariant::SetUInt64(const kv_uint64& value) {
  return SetLeaf<CKvVariantDataKv_uint64>(value);
}
CKvVariant& CKvVariant::SetDouble(const double& value) {
  return SetLeaf<CKvVariantDataDouble>(value);
}
CKvVariant& CKvVariant::SetVoidPtr(void* const& value) {
  return SetLeaf<CKvVariantDataVoidPtr>(value);
}
CKvVariant& CKvVariant::SetString(const CKvStringW& value) {
  return SetLeaf<CKvVariantDataCKvStringW>(value);
}
CKvVariant& CKvVariant::SetByteArray(const CKvByteArray& value) {
  return SetLeaf<CKvVariantDataCKvByteArray>(value);
}

CKvVariant& CKvVariant::AssignValue(const CKvVariant& source) {
  if (&source == this || RefuseWrite()) return *this;
  const CKvVariantData* from = source.m_pData;
  if (!from) {
    ReplaceData(nullptr);
  } else if (m_pData && m_pData->Kind() == from->Kind() &&
             m_pData->GetRunType() == from->GetRunType()) {
    // Same run type: the value object stays (a list keeps its run type even
    // when it is not registered). A list copies its children completely
    // before dropping its own, so source may lie inside this subtree.
    from->CopyValueTo(m_pData);
  } else {
    // A different kind or run type: a copy of source's value object replaces this one and brings
    // its type along.
    ReplaceData(kv::detail::CopyValueObject(from));
  }
  return *this;
}

int CKvVariant::SetItemByName(const CKvStringW& name, CKvVariant& item) {
  // Returns the index that was assigned to, or a negative index (-1 for a non-list, -9 for a
  // missing name) when item was appended instead. Appending renames the caller's item to name, and
  // AddItem first turns a non-list into a plain list.
  const int index = GetItemIndex(name);
  if (index >= 0) {
    GetItemAt(index).AssignValue(item);
  } else {
    item.SetName(name);
    AddItem(item);
  }
  return index;
}

bool operator==(const CKvVariant& a, const bool& value) {
  return Equals(a, value, &CKvVariant::GetBool);
}
bool operator==(const CKvVariant& a, const kv_uint64& value) {
  return Equals(a, value, &CKvVariant::GetUInt64);
}
bool operator==(const CKvVariant& a, const kv_int64& value) {
  return Equals(a, value, &CKvVariant::GetInt64);
}
bool operator==(const CKvVariant& a, const kv_uint32& value) {
  return Equals(a, value, &CKvVariant::GetUInt32);
}
bool operator==(const CKvVariant& a, const kv_int32& value) {
  return Equals(a, value, &CKvVariant::GetInt32);
}
bool operator==(const CKvVariant& a, void* const& value) {
  return Equals(a, value, &CKvVariant::GetVoidPtr);
}

bool operator==(const CKvVariant& a, const double& value) {
  bool ok = false;
  const double stored = a.GetDouble(&ok);
  // Doubles compare with the DoublesEqual tolerance, unlike the exact integer operators.
  return ok && kv::detail::DoublesEqual(stored, value);
}

bool operator==(const CKvVariant& a, const CKvStringW& value) {
  bool ok = false;
  const CKvStringW stored = a.GetString(&ok);
  // Exact comparison of the wide characters, up to the first null.
  return ok && std::wcscmp(stored.GetString(), value.GetString()) == 0;
}

bool operator==(const CKvVariant& a, const CKvByteArray& value) {
  bool ok = false;
  const CKvByteArray stored = a.GetByteArray(&ok);
  return ok && stored == value;
}
