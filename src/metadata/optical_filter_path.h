#pragma once

// The filters that a channel's light passed, in light-path order, and the
// searches that tell at which wavelengths the channel was excited and seen.

#include <cstdint>

#include "base/kv_string.h"
#include "metadata/optical_filter.h"

class CKvOpticalFilterPath {
 public:
  CKvOpticalFilterPath();
  // Copies of count filters (none for a null array).
  CKvOpticalFilterPath(const CKvOpticalFilter* filters, uint32_t count);
  explicit CKvOpticalFilterPath(const CKvOpticalFilter& a);
  CKvOpticalFilterPath(const CKvOpticalFilter& a, const CKvOpticalFilter& b);
  CKvOpticalFilterPath(const CKvOpticalFilter& a, const CKvOpticalFilter& b,
                       const CKvOpticalFilter& c);
  CKvOpticalFilterPath(const CKvOpticalFilterPath& other);
  CKvOpticalFilterPath& operator=(const CKvOpticalFilterPath& other);
  virtual ~CKvOpticalFilterPath();

  uint32_t GetCount() const { return m_uiCount; }
  // Filter index; null past the end.
  CKvOpticalFilter* GetFilter(uint32_t index) {
    return index < m_uiCount ? &m_pFilter[index] : nullptr;
  }
  const CKvOpticalFilter* GetFilter(uint32_t index) const {
    return index < m_uiCount ? &m_pFilter[index] : nullptr;
  }
  CKvOpticalFilter* GetFilters() { return m_pFilter; }
  const CKvOpticalFilter* GetFilters() const { return m_pFilter; }

  // Wavelengths in nm; 0.0 when nothing is found.
  double GetExcitationLow() const;
  double GetExcitationHigh() const;
  double GetEmissionLow() const;
  double GetEmissionHigh() const;
  double GetEmissionCenter() const;
  double GetExcitationWavelength() const;
  // The emission line or band as text ("525.0", "500.0 - 550.0"); out is
  // left unchanged when nothing is found.
  void GetEmissionText(CKvStringW& out) const;

  uint32_t m_uiCount;
  CKvOpticalFilter* m_pFilter;  // owned, m_uiCount entries; null when empty
  CKvStringW m_sDescr;

 private:
  void SetFilters(const CKvOpticalFilter* filters, uint32_t count);
};
