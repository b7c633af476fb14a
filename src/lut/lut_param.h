#pragma once

#include "lut/lut_data_spectral.h"

#include <cstdint>

class CKvRangeMask;

// Refinement of the global LUT window for one component. Integer levels are
// fractions of 65535 inside the global windows.
struct SKvCompLutParam {
  uint16_t uiMinSrc;
  uint16_t uiMaxSrc;
  double dGammaSrc;  // multiplied with the global gamma
  uint16_t uiMinDst;
  uint16_t uiMaxDst;
  uint32_t uiGroup;  // spectral group
  float fMinSrc;     // float data: fraction 0..1 of the global float window
  float fMaxSrc;
};

// Contrast and colour settings of one view of a picture. Levels are stored
// independently of the bit depth as fractions of 65535 and converted when
// read; float pictures (bIsFloat) use fMinSrc / fMaxSrc in data units.
//
// Component accessors take an index below KV_LUT_MAX_COMPONENTS: getters
// answer for a neutral component past it, setters ignore it. Copy only
// through the copy operations: the spectral data owns arrays and a lock.
struct SKvLutParam {
  SKvLutParam();
  SKvLutParam(const SKvLutParam& other);
  SKvLutParam& operator=(const SKvLutParam& other);

  // Copies src when colour space, representation and both component counts
  // agree; then regroups the spectral components. 0.
  int CopyIfSameLayout(const SKvLutParam& src);
  // Same display; takes other's spectral lock, then this one's.
  bool operator==(const SKvLutParam& other) const;
  bool operator!=(const SKvLutParam& other) const { return !(*this == other); }
  bool IsDefault() const;
  // Contrast back to neutral; groups, colours and exposure settings kept.
  void Reset();
  void CopyColorSettings(const SKvLutParam& src);
  void SetColorSpace(uint32_t colorSpace, uint32_t representation, uint32_t componentCount,
                     uint32_t nonTransmittedCount);
  // Folds the global windows and gamma into every component and makes the
  // global ones neutral.
  void MergeGlobalIntoComponents();
  // Grouped mode with groups: whether the run of selected components from
  // the first selected one stays in that one's group; *first gets it.
  bool IsSelectionInOneGroup(const CKvRangeMask& selection, uint32_t* first) const;

  // Global window (fractions 0..1; at bpc = trunc(fraction x (2^bpc - 1) + 0.5)).
  double GetMinSrc() const;
  double GetMaxSrc() const;
  uint32_t GetMinSrcAtBpc(uint32_t bpc) const;
  uint32_t GetMaxSrcAtBpc(uint32_t bpc) const;
  void SetMinSrc(double v);
  void SetMaxSrc(double v);
  double GetGammaSrc() const { return dGammaSrc; }
  void SetGammaSrc(double g) { dGammaSrc = g; }
  double GetMinDst() const;
  double GetMaxDst() const;
  uint32_t GetMinDstAtBpc(uint32_t bpc) const;
  uint32_t GetMaxDstAtBpc(uint32_t bpc) const;
  void SetMinDst(double v);
  void SetMaxDst(double v);

  // One component's own window.
  double GetCompMinSrc(uint32_t comp) const;
  double GetCompMaxSrc(uint32_t comp) const;
  uint32_t GetCompMinSrcAtBpc(uint32_t comp, uint32_t bpc) const;
  uint32_t GetCompMaxSrcAtBpc(uint32_t comp, uint32_t bpc) const;
  void SetCompMinSrc(uint32_t comp, double v);
  void SetCompMaxSrc(uint32_t comp, double v);
  double GetCompGammaSrc(uint32_t comp) const;
  void SetCompGammaSrc(uint32_t comp, double g);
  double GetCompMinDst(uint32_t comp) const;
  double GetCompMaxDst(uint32_t comp) const;
  uint32_t GetCompMinDstAtBpc(uint32_t comp, uint32_t bpc) const;
  uint32_t GetCompMaxDstAtBpc(uint32_t comp, uint32_t bpc) const;
  void SetCompMinDst(uint32_t comp, double v);
  void SetCompMaxDst(uint32_t comp, double v);

  // Effective values: the global window refined by the component, each
  // fraction clamped to 0..1.
  double GetEffMinSrc(uint32_t comp) const;
  double GetEffMaxSrc(uint32_t comp) const;
  float GetEffMinSrcValue(uint32_t comp, uint32_t bpc) const;
  float GetEffMaxSrcValue(uint32_t comp, uint32_t bpc) const;
  uint32_t GetEffMinSrcAtBpc(uint32_t comp, uint32_t bpc) const;
  uint32_t GetEffMaxSrcAtBpc(uint32_t comp, uint32_t bpc) const;
  double GetEffGamma(uint32_t comp) const;
  double GetEffMinDst(uint32_t comp) const;
  double GetEffMaxDst(uint32_t comp) const;
  uint32_t GetEffMinDstAtBpc(uint32_t comp, uint32_t bpc) const;
  uint32_t GetEffMaxDstAtBpc(uint32_t comp, uint32_t bpc) const;

  uint32_t uiGradient;  // palette index, 0 = none
  int32_t uiOutside;    // outside mode of the display LUT
  SKvLUTDataSpectral sLutDataSpectral;
  uint16_t uiMinSrc;
  uint16_t uiMaxSrc;
  double dGammaSrc;
  uint16_t uiMinDst;
  uint16_t uiMaxDst;
  bool bIsFloat;
  float fMinSrc;
  float fMaxSrc;
  SKvCompLutParam sCompLutParam[KV_LUT_MAX_COMPONENTS];
  bool bColorOverExp;
  uint32_t uiOverExpColor;
  bool bColorUnderExp;
  uint32_t uiUnderExpColor;
  uint32_t uiColorSpace;
  uint32_t uiRepresentation;
  uint32_t uiLutComponentCount;

 private:
  const SKvCompLutParam& Comp(uint32_t comp) const;
  SKvCompLutParam* CompForWrite(uint32_t comp);
  double EffSrcFraction(uint32_t comp, bool max) const;
  double EffDstFraction(uint32_t comp, bool max) const;
  void CopyFieldsFrom(const SKvLutParam& src);
};
