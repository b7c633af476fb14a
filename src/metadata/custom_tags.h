/*
 * Implements scalar and vector tags over one value type chosen by the template argument. Each
 * override picks its branch at compile time with if constexpr. An unsupported operation falls
 * through to the base, which fails or reads zero. Vector setters grow the vector on demand, and
 * allocation failures turn into error codes or null clones rather than exceptions.
 */
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

#include "metadata/custom_data.h"

// The typed tags: one value (scalar) or a vector of values of text, i32 or
// f64. An integer tag also answers the double getters with its values
// converted; a double tag answers the integer getters with the base 0.

namespace kv::detail {

// Any type other than CKvStringW or int32_t maps to TYPE_DOUBLE, so the three supported types are
// the only intended arguments.
template <class T>
constexpr uint32_t kCustomTagType = std::is_same_v<T, CKvStringW> ? CKvCustomData::TYPE_STRING
                                    : std::is_same_v<T, int32_t>  ? CKvCustomData::TYPE_INT
                                                                  : CKvCustomData::TYPE_DOUBLE;
template <class T>
constexpr bool kIsText = std::is_same_v<T, CKvStringW>;
template <class T>
constexpr bool kIsInt = std::is_same_v<T, int32_t>;
template <class T>
constexpr bool kIsDouble = std::is_same_v<T, double>;

}  // namespace kv::detail

// Holds exactly one value; GetSize, SetSize and the indexed calls stay with the base.
template <class T>
class CKvCustomData::CKvScalarTag final : public CKvCustomData::CKvCustomTag {
 public:
  CKvScalarTag() = default;

  uint32_t GetType() const override { return kv::detail::kCustomTagType<T>; }

  int GetString(CKvStringW& out) const override {
    if constexpr (kv::detail::kIsText<T>) {
      out = m_value;
      return 0;
    } else {
      return CKvCustomTag::GetString(out);
    }
  }
  int32_t GetInt() const override {
    if constexpr (kv::detail::kIsInt<T>) return m_value;
    return CKvCustomTag::GetInt();
  }
  double GetDouble() const override {
    // Both numeric types answer here, so an int tag holding 7 reads back as 7.0.
    if constexpr (!kv::detail::kIsText<T>) return static_cast<double>(m_value);
    return CKvCustomTag::GetDouble();
  }
  int SetString(const wchar_t* value) override {
    if constexpr (kv::detail::kIsText<T>) {
      m_value = value;
      return 0;
    }
    return CKvCustomTag::SetString(value);
  }
  int SetInt(int32_t value) override {
    if constexpr (kv::detail::kIsInt<T>) {
      m_value = value;
      return 0;
    }
    return CKvCustomTag::SetInt(value);
  }
  int SetDouble(double value) override {
    if constexpr (kv::detail::kIsDouble<T>) {
      m_value = value;
      return 0;
    }
    return CKvCustomTag::SetDouble(value);
  }
  CKvCustomTag* Clone() const override { return new (std::nothrow) CKvScalarTag(*this); }

 private:
  // Private, so copies are made only through Clone, which returns null rather than throwing when
  // allocation fails.
  CKvScalarTag(const CKvScalarTag&) = default;

  T m_value{};
};

template <class T>
class CKvCustomData::CKvVectorTag final : public CKvCustomData::CKvCustomTag {
 public:
  // A new vector holds one empty element.
  CKvVectorTag() : m_values(1) {}

  uint32_t GetType() const override { return kv::detail::kCustomTagType<T>; }
  // The cast cannot lose values because the size only ever comes from u32 counts: the constructor,
  // Resize and Store.
  uint32_t GetSize() const override { return static_cast<uint32_t>(m_values.size()); }
  // Shrinking discards trailing elements, and 0 empties the vector; a later Store grows it again.
  int SetSize(uint32_t count) override { return Resize(count); }

  int GetStringAt(uint32_t index, CKvStringW& out) const override {
    if constexpr (kv::detail::kIsText<T>) {
      // An index past the end fails and leaves out untouched.
      if (index >= m_values.size()) return -9;
      out = m_values[index];
      return 0;
    }
    return CKvCustomTag::GetStringAt(index, out);
  }
  int32_t GetIntAt(uint32_t index) const override {
    // A missing index also reads 0, so a stored 0 and a missing index look the same to the caller.
    if constexpr (kv::detail::kIsInt<T>) return index < m_values.size() ? m_values[index] : 0;
    return CKvCustomTag::GetIntAt(index);
  }
  double GetDoubleAt(uint32_t index) const override {
    if constexpr (!kv::detail::kIsText<T>)
      return index < m_values.size() ? static_cast<double>(m_values[index]) : 0.0;
    return CKvCustomTag::GetDoubleAt(index);
  }
  int SetStringAt(uint32_t index, const wchar_t* value) override {
    // Setting index 5 on a one-element vector resizes it to 6, leaving elements 1 to 4
    // value-initialised (empty text or 0).
    if constexpr (kv::detail::kIsText<T>) return Store(index, CKvStringW(value));
    return CKvCustomTag::SetStringAt(index, value);
  }
  int SetIntAt(uint32_t index, int32_t value) override {
    if constexpr (kv::detail::kIsInt<T>) return Store(index, value);
    return CKvCustomTag::SetIntAt(index, value);
  }
  int SetDoubleAt(uint32_t index, double value) override {
    if constexpr (kv::detail::kIsDouble<T>) return Store(index, value);
    return CKvCustomTag::SetDoubleAt(index, value);
  }
  // Copying the vector may throw std::bad_alloc; catching it gives the same null-on-failure result
  // as the scalar tag's nothrow new.
  CKvCustomTag* Clone() const override {
    try {
      return new CKvVectorTag(*this);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }

 private:
  CKvVectorTag(const CKvVectorTag&) = default;

  // The element count is a u32, so index 0xFFFFFFFF cannot be stored.
  int Store(uint32_t index, const T& value) {
    // index + 1 would wrap to 0 here, so the index is refused before Resize.
    if (index == UINT32_MAX) return -9;
    if (index >= m_values.size()) {
      const int rc = Resize(index + 1);
      if (rc) return rc;
    }
    m_values[index] = value;
    return 0;
  }
  // Catches both bad_alloc and length_error from resize and maps them to -3; the vector keeps its
  // old contents.
  int Resize(uint32_t count) {
    try {
      m_values.resize(count);
      return 0;
    } catch (const std::exception&) {
      return -3;
    }
  }

  std::vector<T> m_values;
};
