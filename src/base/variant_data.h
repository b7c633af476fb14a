#pragma once

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/kv_types.h"
#include "base/run_type.h"

// The value object of a variant: one subclass per value type, one for lists
// (list_variant.h). A value object belongs to exactly one variant and is
// deleted by it.
class CKvVariantData {
 public:
  virtual ~CKvVariantData() = default;

  // The text form; false when there is none (an empty byte array), out then
  // keeps its content.
  virtual bool ToString(CKvStringW& out) const = 0;
  // Parses text into the value; false, with the value unchanged, when the
  // text is not a value of this type.
  virtual bool FromString(const CKvStringW& text) = 0;
  virtual bool FromString(const wchar_t* text) = 0;
  // Same run type and equal values by the type's rule.
  virtual bool IsEqual(const CKvVariantData* other) const = 0;
  // The address of the value member (the kv_int32, the CKvStringW, ...).
  virtual void* GetData() = 0;
  // Copies the value into dst; does nothing unless dst holds the same type.
  virtual void CopyValueTo(CKvVariantData* dst) const = 0;
  // A new object of the same type holding the type's default value.
  virtual CKvVariantData* CreateNew() const = 0;
  virtual const CKvRunType& GetRunType() const = 0;
  // A leaf's run type is fixed: -9. Lists take the given name.
  virtual int SetRunType(const CKvRunType& runType);
  virtual bool IsList() const { return false; }

  kv::detail::ValueKind Kind() const { return m_kind; }

 protected:
  explicit CKvVariantData(kv::detail::ValueKind kind) : m_kind(kind) {}
  CKvVariantData(const CKvVariantData&) = default;
  CKvVariantData& operator=(const CKvVariantData&) = default;

 private:
  kv::detail::ValueKind m_kind;
};

namespace kv::detail {

// Doubles are equal when at most 3 representable values lie between them
// (+0.0 equals -0.0). A NaN equals only a NaN of (nearly) the same bits and
// an infinity only itself.
bool DoublesEqual(double a, double b);

// Per-type behaviour of the leaf values: default, text form, parsing and
// equality. Parsing is strict and locale-free (number_text.h).
template <class T, ValueKind K>
struct NumberTraits {
  using Value = T;
  static constexpr ValueKind kKind = K;
  static Value Default() { return Value{}; }
  static bool ToText(const Value& value, CKvStringW& out);
  static bool FromText(const wchar_t* text, Value& value);
  static bool Equal(const Value& a, const Value& b) { return a == b; }
};

struct DoubleTraits : NumberTraits<double, ValueKind::Double> {
  static bool Equal(double a, double b) { return DoublesEqual(a, b); }
};

struct StringTraits {
  using Value = CKvStringW;
  static constexpr ValueKind kKind = ValueKind::String;
  static Value Default() { return Value(); }
  static bool ToText(const Value& value, CKvStringW& out);
  static bool FromText(const wchar_t* text, Value& value);
  static bool Equal(const Value& a, const Value& b);
};

struct ByteArrayTraits {
  using Value = CKvByteArray;
  static constexpr ValueKind kKind = ValueKind::ByteArray;
  static Value Default() { return Value(1024); }
  // Base64; false for an empty array.
  static bool ToText(const Value& value, CKvStringW& out);
  // Base64 text; text that decodes to no bytes keeps the old content.
  static bool FromText(const wchar_t* text, Value& value);
  static bool Equal(const Value& a, const Value& b) { return a == b; }
};

template <class Traits>
class VariantLeaf final : public CKvVariantData {
 public:
  using Value = typename Traits::Value;
  static constexpr ValueKind kKind = Traits::kKind;

  VariantLeaf() : CKvVariantData(Traits::kKind), m_value(Traits::Default()) {}
  explicit VariantLeaf(const Value& value) : CKvVariantData(Traits::kKind), m_value(value) {}

  bool ToString(CKvStringW& out) const override { return Traits::ToText(m_value, out); }
  bool FromString(const CKvStringW& text) override {
    return Traits::FromText(text.GetString(), m_value);
  }
  bool FromString(const wchar_t* text) override { return Traits::FromText(text, m_value); }
  bool IsEqual(const CKvVariantData* other) const override {
    return other && other->Kind() == Kind() &&
           Traits::Equal(m_value, static_cast<const VariantLeaf*>(other)->m_value);
  }
  void* GetData() override { return &m_value; }
  void CopyValueTo(CKvVariantData* dst) const override {
    if (dst && dst != this && dst->Kind() == Kind())
      static_cast<VariantLeaf*>(dst)->m_value = m_value;
  }
  CKvVariantData* CreateNew() const override { return new VariantLeaf(); }
  const CKvRunType& GetRunType() const override { return BuiltInRunType(Traits::kKind); }

  Value& Get() { return m_value; }
  const Value& Get() const { return m_value; }

 private:
  Value m_value;
};

}  // namespace kv::detail

using CKvVariantDataKv_int32 =
    kv::detail::VariantLeaf<kv::detail::NumberTraits<kv_int32, kv::detail::ValueKind::Int32>>;
using CKvVariantDataKv_uint32 =
    kv::detail::VariantLeaf<kv::detail::NumberTraits<kv_uint32, kv::detail::ValueKind::UInt32>>;
using CKvVariantDataKv_int64 =
    kv::detail::VariantLeaf<kv::detail::NumberTraits<kv_int64, kv::detail::ValueKind::Int64>>;
using CKvVariantDataKv_uint64 =
    kv::detail::VariantLeaf<kv::detail::NumberTraits<kv_uint64, kv::detail::ValueKind::UInt64>>;
using CKvVariantDataDouble = kv::detail::VariantLeaf<kv::detail::DoubleTraits>;
using CKvVariantDataBool =
    kv::detail::VariantLeaf<kv::detail::NumberTraits<bool, kv::detail::ValueKind::Bool>>;
using CKvVariantDataVoidPtr =
    kv::detail::VariantLeaf<kv::detail::NumberTraits<void*, kv::detail::ValueKind::VoidPtr>>;
using CKvVariantDataCKvStringW = kv::detail::VariantLeaf<kv::detail::StringTraits>;
using CKvVariantDataCKvByteArray = kv::detail::VariantLeaf<kv::detail::ByteArrayTraits>;
