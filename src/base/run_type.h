#pragma once

#include "base/kv_string.h"

#include <cstdint>

// The name of a variant run type: one narrow string, compared byte for byte.
class CKvRunType {
 public:
  CKvRunType(const CKvStringA& name);
  explicit CKvRunType(const char* name);

  bool operator==(const CKvRunType& other) const;
  bool operator!=(const CKvRunType& other) const { return !(*this == other); }
  // Byte-wise order of the names (as strcmp); the order of the registry.
  bool operator<(const CKvRunType& other) const;

  const CKvStringA& GetName() const { return m_sName; }

 private:
  CKvStringA m_sName;
};

namespace kv::detail {

// What a value object holds; lets the typed operations dispatch without
// comparing run-type names.
enum class ValueKind : uint8_t {
  Unknown,  // no value object (the run type of an empty variant)
  Int32,
  UInt32,
  Int64,
  UInt64,
  Double,
  Bool,
  VoidPtr,
  String,
  ByteArray,
  List,
};

// The process-wide run-type constants: "unknown", "kv_int32", "kv_uint32",
// "kv_int64", "kv_uint64", "double", "bool", "voidPtr", "CKvStringW",
// "CKvByteArray" and "CKvListVariant". Made on first use and kept until the
// process ends, so they outlive every static variant.
const CKvRunType& BuiltInRunType(ValueKind kind);

}  // namespace kv::detail
