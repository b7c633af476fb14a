/*
 * Gives every tag its base behaviour: the description and unit are stored texts that the getters
 * copy out and the setters replace, while each value operation either fails with -9 or reads as
 * zero, so a typed tag overrides only what its value type supports.
 */
#include <new>

#include "metadata/custom_data.h"

// The base answers of a tag: description and unit work for every tag, every
// value operation is "not supported here".

using Tag = CKvCustomData::CKvCustomTag;

// Fails in the base; a vector tag overrides this to resize its values.
int Tag::SetSize(uint32_t) { return -9; }

int Tag::GetDescription(CKvStringW& out) const {
  out = m_sDescription;
  return 0;
}

int Tag::GetUnit(CKvStringW& out) const {
  out = m_sUnit;
  return 0;
}

int Tag::SetDescription(const wchar_t* description) {
  m_sDescription = description;
  return 0;
}

int Tag::SetUnit(const wchar_t* unit) {
  m_sUnit = unit;
  return 0;
}

int Tag::GetStringAt(uint32_t, CKvStringW&) const { return -9; }
int32_t Tag::GetIntAt(uint32_t) const { return 0; }
double Tag::GetDoubleAt(uint32_t) const { return 0.0; }
int Tag::GetString(CKvStringW&) const { return -9; }
int32_t Tag::GetInt() const { return 0; }
double Tag::GetDouble() const { return 0.0; }
int Tag::SetStringAt(uint32_t, const wchar_t*) { return -9; }
int Tag::SetIntAt(uint32_t, int32_t) { return -9; }
int Tag::SetDoubleAt(uint32_t, double) { return -9; }
int Tag::SetString(const wchar_t*) { return -9; }
int Tag::SetInt(int32_t) { return -9; }
int Tag::SetDouble(double) { return -9; }

// A nothrow new, so a failed allocation gives null instead of throwing; the copy carries the
// description and unit.
Tag* Tag::Clone() const { return new (std::nothrow) Tag(*this); }
