/*
 * Keeps each value under its key in one ordered map with a transparent comparator, so lookups by
 * string_view build no std::string. Setting a key again replaces both its value and its kind.
 * Getters answer a zero value for an absent key or a value of another kind, converting only
 * between int32 and double.
 */
#include "app/document/synchro_data.h"

#include <cmath>

void SynchroData::set(std::string_view key, int32_t integer) {
  m_data.insert_or_assign(std::string(key), Value(integer));
}

void SynchroData::set(std::string_view key, double value) {
  m_data.insert_or_assign(std::string(key), Value(value));
}

void SynchroData::set(std::string_view key, const void* ptr) {
  m_data.insert_or_assign(std::string(key), Value(ptr));
}

void SynchroData::set(std::string_view key, std::any object) {
  m_data.insert_or_assign(std::string(key), Value(std::move(object)));
}

const SynchroData::Value* SynchroData::Find(std::string_view key) const {
  const auto it = m_data.find(key);
  return it == m_data.end() ? nullptr : &it->second;
}

bool SynchroData::has(std::string_view key) const {
  return Find(key) != nullptr;
}

int32_t SynchroData::integer(std::string_view key) const {
  const Value* v = Find(key);
  if (v == nullptr) return 0;
  if (const auto* i = std::get_if<int32_t>(v)) return *i;
  if (const auto* d = std::get_if<double>(v)) {
    // A double outside the 32-bit range (or not a number) has no integer.
    if (!(std::fabs(*d) < 2147483648.0)) return 0;
    return static_cast<int32_t>(*d);
  }
  return 0;
}

double SynchroData::doubleValue(std::string_view key) const {
  const Value* v = Find(key);
  if (v == nullptr) return 0.0;
  if (const auto* d = std::get_if<double>(v)) return *d;
  if (const auto* i = std::get_if<int32_t>(v)) return *i;
  return 0.0;
}

const void* SynchroData::ptr(std::string_view key) const {
  const Value* v = Find(key);
  // A key holding an int, a double or an object answers null, the same as an absent key.
  const auto* p = v != nullptr ? std::get_if<const void*>(v) : nullptr;
  return p != nullptr ? *p : nullptr;
}

const std::any* SynchroData::object(std::string_view key) const {
  const Value* v = Find(key);
  return v != nullptr ? std::get_if<std::any>(v) : nullptr;
}
