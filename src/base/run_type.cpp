#include "base/run_type.h"

#include <array>
#include <cstring>

CKvRunType::CKvRunType(const CKvStringA& name) : m_sName(name) {}

CKvRunType::CKvRunType(const char* name) : m_sName(name) {}

bool CKvRunType::operator==(const CKvRunType& other) const {
  return std::strcmp(m_sName.GetString(), other.m_sName.GetString()) == 0;
}

bool CKvRunType::operator<(const CKvRunType& other) const {
  return std::strcmp(m_sName.GetString(), other.m_sName.GetString()) < 0;
}

namespace kv::detail {

const CKvRunType& BuiltInRunType(ValueKind kind) {
  // Deliberately never destroyed: static variants of other files may still
  // refer to these while the process ends.
  static const auto* const constants = new std::array<CKvRunType, 11>{
      CKvRunType("unknown"),      CKvRunType("kv_int32"),       CKvRunType("kv_uint32"),
      CKvRunType("kv_int64"),     CKvRunType("kv_uint64"),      CKvRunType("double"),
      CKvRunType("bool"),         CKvRunType("voidPtr"),        CKvRunType("CKvStringW"),
      CKvRunType("CKvByteArray"), CKvRunType("CKvListVariant"),
  };
  return (*constants)[static_cast<size_t>(kind)];
}

namespace {

// Made while the library loads, as base/fork_locks.h asks.
[[maybe_unused]] const bool kBuiltInRunTypesMade = (BuiltInRunType(ValueKind::Unknown), true);

}  // namespace

}  // namespace kv::detail
