// Filter paths: construction, copying and ownership of the filters.

#include "metadata/optical_filter_path.h"

#include <memory>

CKvOpticalFilterPath::CKvOpticalFilterPath() : m_uiCount(0), m_pFilter(nullptr) {}

CKvOpticalFilterPath::CKvOpticalFilterPath(const CKvOpticalFilter* filters, uint32_t count)
    : CKvOpticalFilterPath() {
  // A null array gives an empty path even when count is non-zero.
  if (filters) SetFilters(filters, count);
}

CKvOpticalFilterPath::CKvOpticalFilterPath(const CKvOpticalFilter& a)
    : CKvOpticalFilterPath(&a, 1) {}

CKvOpticalFilterPath::CKvOpticalFilterPath(const CKvOpticalFilter& a, const CKvOpticalFilter& b)
    : CKvOpticalFilterPath() {
  // The arguments are copied into a local array first because SetFilters takes one contiguous
  // array.
  const CKvOpticalFilter filters[] = {a, b};
  SetFilters(filters, 2);
}

CKvOpticalFilterPath::CKvOpticalFilterPath(const CKvOpticalFilter& a, const CKvOpticalFilter& b,
                                           const CKvOpticalFilter& c)
    : CKvOpticalFilterPath() {
  const CKvOpticalFilter filters[] = {a, b, c};
  SetFilters(filters, 3);
}

// The delegated constructor sets a null array and zero count first, so operator= starts from an
// empty path.
CKvOpticalFilterPath::CKvOpticalFilterPath(const CKvOpticalFilterPath& other)
    : CKvOpticalFilterPath() {
  *this = other;
}

CKvOpticalFilterPath& CKvOpticalFilterPath::operator=(const CKvOpticalFilterPath& other) {
  if (this == &other) return *this;
  SetFilters(other.m_pFilter, other.m_uiCount);
  m_sDescr = other.m_sDescr;
  return *this;
}

CKvOpticalFilterPath::~CKvOpticalFilterPath() {
  delete[] m_pFilter;
}

void CKvOpticalFilterPath::SetFilters(const CKvOpticalFilter* filters, uint32_t count) {
  // With an equal count the existing array is reused by assigning each element; a count of 0 then
  // does nothing.
  if (count == m_uiCount) {
    for (uint32_t i = 0; i < count; ++i) m_pFilter[i] = filters[i];
    return;
  }
  // The new array is filled before the old one is freed, so a throwing filter copy leaves the path
  // unchanged and unique_ptr frees the partial copies.
  std::unique_ptr<CKvOpticalFilter[]> copies(count ? new CKvOpticalFilter[count] : nullptr);
  for (uint32_t i = 0; i < count; ++i) copies[i] = filters[i];
  delete[] m_pFilter;
  m_pFilter = copies.release();
  m_uiCount = count;
}
