/*
 * Implements the tag set's in-memory operations. Tags live in a map from identifier to an owned
 * tag object, and a counter tracks identifiers beginning with "Camera_"; adders and removers keep
 * that counter in step with the map. Every getter and setter finds its tag through Find, forwards
 * to the tag's virtual operation, and turns only a missing tag into a result code. Append and
 * CopySubset create vector tags in the target when they are missing and move values one element at
 * a time through CopyElement, so a scalar source becomes a single vector element. When the target
 * is the set itself, both work from a clone taken first.
 */
#include "metadata/custom_data.h"

#include <algorithm>
#include <cwchar>

#include "lut/range_mask.h"
#include "metadata/custom_tags.h"

namespace {

// Compares only the first 7 characters, and a null identifier gives false. "Camera_Gain" matches;
// "Camera" does not, because its terminator differs from '_'.
bool IsCameraId(const wchar_t* id) { return id && std::wcsncmp(id, L"Camera_", 7) == 0; }

// Vector tags never have size 0, so a size of 0 marks a scalar.
bool IsVector(const CKvCustomData::CKvCustomTag& tag) { return tag.GetSize() != 0; }

// Writes element (or, for a scalar source, the value) of source at position of
// target with the indexed setter of source's type.
void CopyElement(const CKvCustomData::CKvCustomTag& source, uint32_t element, bool vector,
                 CKvCustomData::CKvCustomTag& target, uint32_t position) {
  // Any other type leaves the target untouched.
  switch (source.GetType()) {
    case CKvCustomData::TYPE_DOUBLE:
      target.SetDoubleAt(position, vector ? source.GetDoubleAt(element) : source.GetDouble());
      break;
    case CKvCustomData::TYPE_INT:
      target.SetIntAt(position, vector ? source.GetIntAt(element) : source.GetInt());
      break;
    case CKvCustomData::TYPE_STRING: {
      CKvStringW text;
      // A scalar source ignores element and yields its single value.
      if (vector)
        source.GetStringAt(element, text);
      else
        source.GetString(text);
      target.SetStringAt(position, text);
      break;
    }
    default:
      break;
  }
}

}  // namespace

// Each tag is cloned, and a tag whose Clone returns null is left out.
CKvCustomData::CKvCustomData(const CKvCustomData& other) : m_iCameraCount(other.m_iCameraCount) {
  for (const auto& [id, tag] : other.m_tags) {
    std::unique_ptr<CKvCustomTag> copy(tag->Clone());
    if (copy) m_tags.emplace(id, std::move(copy));
  }
}

int CKvCustomData::RemoveAll() {
  m_tags.clear();
  m_iCameraCount = 0;
  return 0;
}

// The key is built as a CKvStringW for the map lookup. The returned tag is mutable even from this
// const method, because the map holds unique_ptrs.
CKvCustomData::CKvCustomTag* CKvCustomData::Find(const wchar_t* id) const {
  if (!id) return nullptr;
  const auto it = m_tags.find(CKvStringW(id));
  return it == m_tags.end() ? nullptr : it->second.get();
}

template <class T>
int CKvCustomData::AddTypedTag(const wchar_t* id, const wchar_t* description,
                               const wchar_t* unit, bool vector) {
  if (!id) return -4;
  const CKvStringW key(id);
  auto it = m_tags.find(key);
  const bool known = it != m_tags.end();
  // Same type and same vector-ness: the values stay, and only the non-null description and unit
  // are applied.
  if (known && it->second->GetType() == kv::detail::kCustomTagType<T> &&
      IsVector(*it->second) == vector) {
    if (description) it->second->SetDescription(description);
    if (unit) it->second->SetUnit(unit);
    return 0;
  }
  std::unique_ptr<CKvCustomTag> tag;
  // make_unique can throw bad_alloc, which is reported as -3.
  try {
    if (vector)
      tag = std::make_unique<CKvVectorTag<T>>();
    else
      tag = std::make_unique<CKvScalarTag<T>>();
  } catch (const std::bad_alloc&) {
    return -3;
  }
  if (description) tag->SetDescription(description);
  if (unit) tag->SetUnit(unit);
  // Replacing an existing entry leaves the camera counter as it is, because the identifier was
  // already counted when first added.
  if (known) {
    it->second = std::move(tag);
    return 0;
  }
  try {
    m_tags.emplace(key, std::move(tag));
  } catch (const std::bad_alloc&) {
    return -3;
  }
  // The counter grows only when a new identifier is inserted.
  if (IsCameraId(id)) ++m_iCameraCount;
  return 0;
}

int CKvCustomData::AddStringTag(const wchar_t* id, const wchar_t* description,
                                const wchar_t* unit, bool vector) {
  return AddTypedTag<CKvStringW>(id, description, unit, vector);
}

int CKvCustomData::AddIntTag(const wchar_t* id, const wchar_t* description, const wchar_t* unit,
                             bool vector) {
  return AddTypedTag<int32_t>(id, description, unit, vector);
}

int CKvCustomData::AddDoubleTag(const wchar_t* id, const wchar_t* description,
                                const wchar_t* unit, bool vector) {
  return AddTypedTag<double>(id, description, unit, vector);
}

int CKvCustomData::AddTag(uint32_t type, const CKvStringW& id, const CKvStringW& description,
                          const CKvStringW& unit, bool vector) {
  switch (type) {
    case TYPE_DOUBLE:
      return AddDoubleTag(id, description, unit, vector);
    case TYPE_INT:
      return AddIntTag(id, description, unit, vector);
    case TYPE_STRING:
      return AddStringTag(id, description, unit, vector);
    default:
      return -9;
  }
}

int CKvCustomData::HasTag(const wchar_t* id) const { return Find(id) ? 0 : -9; }

uint32_t CKvCustomData::GetTagSize(const wchar_t* id) const {
  const CKvCustomTag* tag = Find(id);
  return tag ? tag->GetSize() : 0;
}

namespace {

void FillInfo(const CKvCustomData::CKvCustomTag& tag, uint32_t* type, CKvStringW* description,
              CKvStringW* unit, bool* vector) {
  if (type) *type = tag.GetType();
  if (description) tag.GetDescription(*description);
  if (unit) tag.GetUnit(*unit);
  if (vector) *vector = IsVector(tag);
}

}  // namespace

int CKvCustomData::GetTagInfo(const wchar_t* id, uint32_t* type, CKvStringW* description,
                              CKvStringW* unit, bool* vector) const {
  const CKvCustomTag* tag = Find(id);
  if (!tag) return -9;
  FillInfo(*tag, type, description, unit, vector);
  return 0;
}

int CKvCustomData::GetTagInfoByIndex(uint32_t index, uint32_t* type, CKvStringW* id,
                                     CKvStringW* description, CKvStringW* unit,
                                     bool* vector) const {
  // std::next walks the map linearly, so index counts in identifier order.
  if (index >= m_tags.size()) return -9;
  const auto it = std::next(m_tags.begin(), index);
  if (id) *id = it->first;
  FillInfo(*it->second, type, description, unit, vector);
  return 0;
}

int CKvCustomData::GetDouble(const wchar_t* id, double* out) const {
  const CKvCustomTag* tag = Find(id);
  // The value comes from the tag's own getter; a tag of another type answers with its base result.
  if (!tag || !out) return -9;
  *out = tag->GetDouble();
  return 0;
}

int CKvCustomData::GetInt(const wchar_t* id, int32_t* out) const {
  const CKvCustomTag* tag = Find(id);
  if (!tag || !out) return -9;
  *out = tag->GetInt();
  return 0;
}

int CKvCustomData::GetString(const wchar_t* id, CKvStringW* out) const {
  const CKvCustomTag* tag = Find(id);
  if (!tag || !out) return -9;
  tag->GetString(*out);
  return 0;
}

int CKvCustomData::GetDoubleAt(const wchar_t* id, uint32_t index, double* out) const {
  const CKvCustomTag* tag = Find(id);
  if (!tag || !out) return -9;
  *out = tag->GetDoubleAt(index);
  return 0;
}

int CKvCustomData::GetIntAt(const wchar_t* id, uint32_t index, int32_t* out) const {
  const CKvCustomTag* tag = Find(id);
  if (!tag || !out) return -9;
  *out = tag->GetIntAt(index);
  return 0;
}

int CKvCustomData::GetStringAt(const wchar_t* id, uint32_t index, CKvStringW* out) const {
  const CKvCustomTag* tag = Find(id);
  if (!tag || !out) return -9;
  tag->GetStringAt(index, *out);
  return 0;
}

int CKvCustomData::GetValue(const wchar_t* id, uint32_t index, uint32_t type, CKvStringW* s,
                            int32_t* i, double* d) const {
  switch (type) {
    case TYPE_DOUBLE:
      return GetDoubleAt(id, index, d);
    case TYPE_INT:
      return GetIntAt(id, index, i);
    case TYPE_STRING:
      return GetStringAt(id, index, s);
    default:
      return -9;
  }
}

int CKvCustomData::SetDouble(const wchar_t* id, double value) {
  CKvCustomTag* tag = Find(id);
  // The tag's own result is discarded; only a missing tag changes the return value.
  if (!tag) return -13;
  tag->SetDouble(value);
  return 0;
}

int CKvCustomData::SetInt(const wchar_t* id, int32_t value) {
  CKvCustomTag* tag = Find(id);
  if (!tag) return -13;
  tag->SetInt(value);
  return 0;
}

int CKvCustomData::SetString(const wchar_t* id, const wchar_t* value) {
  CKvCustomTag* tag = Find(id);
  if (!tag) return -13;
  tag->SetString(value);
  return 0;
}

int CKvCustomData::SetDoubleAt(const wchar_t* id, uint32_t index, double value) {
  CKvCustomTag* tag = Find(id);
  if (!tag) return -13;
  tag->SetDoubleAt(index, value);
  return 0;
}

int CKvCustomData::SetIntAt(const wchar_t* id, uint32_t index, int32_t value) {
  CKvCustomTag* tag = Find(id);
  if (!tag) return -13;
  tag->SetIntAt(index, value);
  return 0;
}

int CKvCustomData::SetStringAt(const wchar_t* id, uint32_t index, const wchar_t* value) {
  CKvCustomTag* tag = Find(id);
  if (!tag) return -13;
  tag->SetStringAt(index, value);
  return 0;
}

int CKvCustomData::SetValue(const wchar_t* id, uint32_t index, uint32_t type, const wchar_t* s,
                            int32_t i, double d) {
  switch (type) {
    case TYPE_DOUBLE:
      return SetDoubleAt(id, index, d);
    case TYPE_INT:
      return SetIntAt(id, index, i);
    case TYPE_STRING:
      return SetStringAt(id, index, s);
    default:
      return -9;
  }
}

// With countCamera false, as RemoveTagEntry passes, the counter is left unchanged.
void CKvCustomData::EraseTag(TagMap::iterator it, bool countCamera) {
  if (countCamera && IsCameraId(it->first)) --m_iCameraCount;
  m_tags.erase(it);
}

int CKvCustomData::RemoveTag(const wchar_t* id) {
  if (!id) return -13;
  const auto it = m_tags.find(CKvStringW(id));
  if (it == m_tags.end()) return -13;
  EraseTag(it, true);
  return 0;
}

int CKvCustomData::RemoveTagEntry(const wchar_t* id) {
  if (!id) return -13;
  const auto it = m_tags.find(CKvStringW(id));
  if (it == m_tags.end()) return -13;
  EraseTag(it, false);
  return 0;
}

// Only shrinks. Scalars (size 0) and shorter vectors are untouched; with count 3, a 5-element
// vector drops to 3.
int CKvCustomData::TruncateVectors(uint32_t count) {
  for (auto& entry : m_tags)
    if (entry.second->GetSize() > count) entry.second->SetSize(count);
  return 0;
}

int CKvCustomData::Append(const CKvCustomData* other) {
  if (!other) return -9;
  // AppendFrom grows the same vectors it iterates, so a snapshot is taken first.
  if (other == this) {
    // Appending a set to itself reads the values as they were.
    const CKvCustomData copy(*this);
    return AppendFrom(copy);
  }
  return AppendFrom(*other);
}

int CKvCustomData::AppendFrom(const CKvCustomData& other) {
  for (const auto& [id, source] : other.m_tags) {
    CKvCustomTag* target = Find(id);
    uint32_t position = 0;  // a new vector's one default element is overwritten
    if (target) {
      // An existing tag is appended to past its last element.
      position = target->GetSize();
    } else {
      CKvStringW description, unit;
      source->GetDescription(description);
      source->GetUnit(unit);
      // Missing tags are always created as vectors; if creation fails, that identifier is skipped.
      if (AddTag(source->GetType(), id, description, unit, true) != 0) continue;
      target = Find(id);
    }
    const bool vector = IsVector(*source);
    const uint32_t count = vector ? source->GetSize() : 1;
    for (uint32_t element = 0; element < count; ++element) {
      CopyElement(*source, element, vector, *target, position);
      // The position is re-read from the size after each write, so each element lands past the
      // end. With a target of size 4 and a 2-element source, writes go to 4 and then 5. A new
      // vector writes 0 and then 1.
      position = target->GetSize();
    }
  }
  return 0;
}

int CKvCustomData::CopySubset(CKvCustomData& destination, const CKvRangeMask& range) const {
  // The destination is the set itself, so the subset is read from a clone.
  if (&destination == this) {
    const CKvCustomData copy(*this);
    return copy.CopySubset(destination, range);
  }
  uint32_t first = 0, last = 0, step = 1;
  // If GetRange fails or step is 0, no vector elements are copied, but scalars still are.
  const bool hasRange = range.GetRange(&first, &last, &step) == 0 && step != 0;
  for (const auto& [id, source] : m_tags) {
    CKvCustomTag* target = destination.Find(id);
    if (!target) {
      CKvStringW description, unit;
      source->GetDescription(description);
      source->GetUnit(unit);
      if (destination.AddTag(source->GetType(), id, description, unit, true) != 0) continue;
      target = destination.Find(id);
    }
    if (!IsVector(*source)) {
      // A scalar's value goes to element 0 of the target.
      CopyElement(*source, 0, false, *target, 0);
      continue;
    }
    if (!hasRange) continue;
    // The end is clamped to the source size and computed in 64 bits, so last + 1 cannot wrap at
    // UINT32_MAX. With first 1, last 7, step 3 and size 6, end is 6 and i takes 1 and 4.
    const uint64_t end = std::min<uint64_t>(uint64_t(last) + 1, source->GetSize());
    bool firstValue = true;
    for (uint64_t i = first; i < end; i += step) {
      // The first copied element is written at position 0 of the target; later ones are appended
      // at its current size.
      CopyElement(*source, static_cast<uint32_t>(i), true, *target,
                  firstValue ? 0 : target->GetSize());
      firstValue = false;
    }
  }
  return 0;
}
