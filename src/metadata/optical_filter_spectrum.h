#pragma once

// The spectrum of a fluorescent probe or an optical filter: either a sampled
// curve (points of type 1, wavelength and transmission) or a short list of
// edge points that bound pass bands (cut-on, cut-off) and single lines.

#include <cstdint>

// Point types.
enum : uint32_t {
  KV_OFSP_NONE = 0,     // no meaning; skipped by every operation that looks at types
  KV_OFSP_SAMPLE = 1,   // sample of a curve (sampled spectra only)
  KV_OFSP_CUT_ON = 2,   // a pass band begins here
  KV_OFSP_CUT_OFF = 3,  // a pass band ends here
  KV_OFSP_LINE = 4,     // passes or emits at this single wavelength
};

struct SKvOFSpectrumPoint {
  uint32_t eType;
  double dWavelength;  // nanometres
  double dTValue;      // transmission value
};

class CKvOpticalFilterSpectrum {
 public:
  CKvOpticalFilterSpectrum();
  // count zero points (type 0) of an edge spectrum, filled by the caller
  // through GetPoint; no points when they cannot be allocated.
  explicit CKvOpticalFilterSpectrum(uint32_t count);
  CKvOpticalFilterSpectrum(uint32_t type, double wavelength);
  // A sampled curve; count 0 gives an empty spectrum.
  CKvOpticalFilterSpectrum(const double* wavelengths, const double* values, uint32_t count);
  CKvOpticalFilterSpectrum(const CKvOpticalFilterSpectrum& other);
  CKvOpticalFilterSpectrum& operator=(const CKvOpticalFilterSpectrum& other);
  virtual ~CKvOpticalFilterSpectrum();

  uint32_t GetCount() const { return uiCount; }
  // Point index. Out of range, the const form answers with a shared
  // read-only zero point and the other form with this spectrum's own scratch
  // point, zeroed on each such call, so that nothing can write into the
  // shared one.
  SKvOFSpectrumPoint* GetPoint(uint32_t index);
  const SKvOFSpectrumPoint* GetPoint(uint32_t index) const;

  // -4 for a point of the other kind (sample into an edge spectrum or the
  // reverse) or an index past the end; -3 when the array cannot grow.
  int AddPoint(const SKvOFSpectrumPoint& point);
  int InsertPoint(const SKvOFSpectrumPoint& point, uint32_t index);
  int RemovePoint(uint32_t index);

  // The peak and the half-maximum band (sampled) or the first band or line
  // (edge points). 0, -4 (sampled and empty), -13 (nothing found; a sampled
  // spectrum has written the peak already).
  int GetPeakWavelength(double* peak, double* low, double* high) const;
  // First and last wavelength, widened by 1 nm at edge points and lines. -9 when empty.
  int GetRange(double* low, double* high) const;

  // The curve in percent that draws the spectrum; nothing is written beyond
  // capacity entries. -4 for a null array.
  uint32_t GetGraphPointCount() const;
  int GetGraphPoints(double* x, double* y, uint32_t capacity) const;
  uint32_t GetEdgePointCount() const;
  int GetEdgePoints(double* x, double* y, uint32_t capacity) const;

  // -13 when empty or the wavelength lies outside the points.
  int FindNearestPoint(double wavelength, uint32_t* index) const;

  // Keeps the points of each spectrum that lie where the other passes light.
  // May move points of other (callers pass a temporary copy).
  CKvOpticalFilterSpectrum& Intersect(CKvOpticalFilterSpectrum& other, double* gap,
                                      double tolerance);
  // The intersection; when the two are disjoint and bridgeGap is set, the
  // facing edges are moved together so that they overlap by 1 nm.
  CKvOpticalFilterSpectrum& IntersectOrBridge(const CKvOpticalFilterSpectrum& other,
                                              bool bridgeGap);

  // Display colours of a sampled spectrum; -2 for edge points.
  int GetMeanColor(uint32_t* color) const;
  int GetCIEColor(uint32_t* color) const;

  uint32_t uiCount;
  SKvOFSpectrumPoint* pPoint;  // owned; null when uiCount is 0
  bool bPoints;                // true: sampled curve

 private:
  void Release();
  bool KindDiffers(const SKvOFSpectrumPoint& point) const;

  SKvOFSpectrumPoint m_scratchPoint;
};
