// Measures of optical filter spectra: peak and half-maximum band, range,
// graph and edge points, nearest point.

#include "base/result_codes.h"
#include "metadata/optical_filter_spectrum.h"

namespace {

// Line points are left out on purpose, because a line becomes three graph points while an edge
// becomes one or two.
bool IsEdge(uint32_t type) {
  return type == KV_OFSP_CUT_ON || type == KV_OFSP_CUT_OFF;
}

// Appends graph points while there is room; false once capacity is reached.
class GraphWriter {
 public:
  GraphWriter(double* x, double* y, uint32_t capacity) : m_x(x), m_y(y), m_capacity(capacity) {}
  bool Put(double x, double y) {
    if (m_written >= m_capacity) return false;
    m_x[m_written] = x;
    m_y[m_written] = y;
    ++m_written;
    return true;
  }
  bool Full() const { return m_written >= m_capacity; }
  // Draws a line as a triangle one unit wide on each side, peaking at 100. The && chain stops at
  // the first refused point, so a writer that fills up here can hold only part of the triangle.
  void PutLine(double w) { Put(w - 1.0, 0.0) && Put(w, 100.0) && Put(w + 1.0, 0.0); }

 private:
  double* m_x;
  double* m_y;
  uint32_t m_capacity;
  uint32_t m_written = 0;
};

// Sample points are copied unchanged until the writer refuses one. A buffer that is too short is
// not an error, so the result is always KV_OK.
int PutSamples(const CKvOpticalFilterSpectrum& s, GraphWriter& out) {
  for (uint32_t i = 0; i < s.uiCount && out.Put(s.pPoint[i].dWavelength, s.pPoint[i].dTValue);
       ++i) {
  }
  return KV_OK;
}

}  // namespace

int CKvOpticalFilterSpectrum::GetPeakWavelength(double* peak, double* low, double* high) const {
  if (bPoints) {
    if (uiCount == 0) return KV_ERR_ARGUMENT;
    // Only a strictly larger value moves m, so m is the first index of the highest value.
    uint32_t m = 0;
    for (uint32_t i = 1; i < uiCount; ++i)
      if (pPoint[i].dTValue > pPoint[m].dTValue) m = i;
    const double maximum = pPoint[m].dTValue;
    uint32_t e = m;
    while (e + 1 < uiCount && pPoint[e + 1].dTValue == maximum) ++e;
    if (peak) *peak = (pPoint[m].dWavelength + pPoint[e].dWavelength) / 2;
    const double half = maximum / 2;
    // low and high are the first points strictly below half the maximum on each side. For example,
    // values 10, 40, 80, 80, 30 at 500 to 540 in steps of 10 give m=2 and e=3, so the peak is 525.
    // With half = 40, hi stops at 30 (540) and lo passes 40 to stop at 10 (500).
    uint32_t hi = e;
    while (hi < uiCount && !(pPoint[hi].dTValue < half)) ++hi;
    int64_t lo = m;
    while (lo >= 0 && !(pPoint[lo].dTValue < half)) --lo;
    // *peak may already be written when this fails.
    if (hi >= uiCount || lo < 0) return KV_ERR_NOT_PRESENT;
    if (low) *low = pPoint[lo].dWavelength;
    if (high) *high = pPoint[hi].dWavelength;
    return KV_OK;
  }
  // Band spectra report the first cut-on followed by a cut-off, or the first line, whichever comes
  // first in point order.
  for (uint32_t i = 0; i < uiCount; ++i) {
    const SKvOFSpectrumPoint& p = pPoint[i];
    if (p.eType == KV_OFSP_CUT_ON) {
      // The point after a cut-on is its cut-off or is passed over unseen.
      ++i;
      if (i < uiCount && pPoint[i].eType == KV_OFSP_CUT_OFF) {
        if (peak) *peak = (p.dWavelength + pPoint[i].dWavelength) / 2;
        if (low) *low = p.dWavelength;
        if (high) *high = pPoint[i].dWavelength;
        return KV_OK;
      }
    } else if (p.eType == KV_OFSP_LINE) {
      if (peak) *peak = p.dWavelength;
      if (low) *low = p.dWavelength;
      if (high) *high = p.dWavelength;
      return KV_OK;
    }
  }
  return KV_ERR_NOT_PRESENT;
}

int CKvOpticalFilterSpectrum::GetRange(double* low, double* high) const {
  if (uiCount == 0) return KV_ERR_INVALID_DATA;
  const SKvOFSpectrumPoint& first = pPoint[0];
  const SKvOFSpectrumPoint& last = pPoint[uiCount - 1];
  double lo = first.dWavelength;
  double hi = last.dWavelength;
  // The extra unit on each side matches the ramps that GetGraphPoints draws one unit outside
  // cut-on, cut-off and line points.
  if (!bPoints) {
    if (first.eType == KV_OFSP_CUT_ON || first.eType == KV_OFSP_LINE) lo -= 1.0;
    if (last.eType == KV_OFSP_CUT_OFF || last.eType == KV_OFSP_LINE) hi += 1.0;
  }
  if (low) *low = lo;
  if (high) *high = hi;
  return KV_OK;
}

uint32_t CKvOpticalFilterSpectrum::GetGraphPointCount() const {
  if (bPoints) return uiCount;
  // Counted in 64 bits and then clamped, so that 2 per edge and 3 per line cannot wrap. These
  // counts must stay in step with GetGraphPoints.
  uint64_t n = 0;
  for (uint32_t i = 0; i < uiCount; ++i) {
    if (IsEdge(pPoint[i].eType))
      n += 2;
    else if (pPoint[i].eType == KV_OFSP_LINE)
      n += 3;
  }
  return n > UINT32_MAX ? UINT32_MAX : uint32_t(n);
}

int CKvOpticalFilterSpectrum::GetGraphPoints(double* x, double* y, uint32_t capacity) const {
  if (!x || !y) return KV_ERR_ARGUMENT;
  GraphWriter out(x, y, capacity);
  if (bPoints) return PutSamples(*this, out);
  for (uint32_t i = 0; i < uiCount && !out.Full(); ++i) {
    const double w = pPoint[i].dWavelength;
    switch (pPoint[i].eType) {
      case KV_OFSP_CUT_ON:
        // Edges are drawn as ramps between 0 and 100, and their own transmission values are
        // ignored here, unlike in GetEdgePoints.
        out.Put(w - 1.0, 0.0) && out.Put(w, 100.0);
        break;
      case KV_OFSP_CUT_OFF:
        out.Put(w, 100.0) && out.Put(w + 1.0, 0.0);
        break;
      case KV_OFSP_LINE:
        out.PutLine(w);
        break;
      default:
        break;
    }
  }
  return KV_OK;
}

uint32_t CKvOpticalFilterSpectrum::GetEdgePointCount() const {
  if (bPoints) return uiCount;
  uint64_t n = 0;
  for (uint32_t i = 0; i < uiCount; ++i) {
    if (IsEdge(pPoint[i].eType))
      n += 1;
    else if (pPoint[i].eType == KV_OFSP_LINE)
      n += 3;
  }
  return n > UINT32_MAX ? UINT32_MAX : uint32_t(n);
}

int CKvOpticalFilterSpectrum::GetEdgePoints(double* x, double* y, uint32_t capacity) const {
  if (!x || !y) return KV_ERR_ARGUMENT;
  GraphWriter out(x, y, capacity);
  if (bPoints) return PutSamples(*this, out);
  for (uint32_t i = 0; i < uiCount && !out.Full(); ++i) {
    const SKvOFSpectrumPoint& p = pPoint[i];
    if (IsEdge(p.eType))
      out.Put(p.dWavelength, p.dTValue);
    else if (p.eType == KV_OFSP_LINE)
      out.PutLine(p.dWavelength);
  }
  return KV_OK;
}

int CKvOpticalFilterSpectrum::FindNearestPoint(double wavelength, uint32_t* index) const {
  // The negated comparisons also reject a NaN wavelength. Wavelengths outside the span from the
  // first point to the last give KV_ERR_NOT_PRESENT.
  if (uiCount == 0 || !(wavelength >= pPoint[0].dWavelength) ||
      !(wavelength <= pPoint[uiCount - 1].dWavelength))
    return KV_ERR_NOT_PRESENT;
  uint32_t best = 0;
  double bestDistance = -1.0;
  for (uint32_t i = 0; i < uiCount; ++i) {
    const double d = (wavelength - pPoint[i].dWavelength) * (wavelength - pPoint[i].dWavelength);
    // The comparison is strict, so on equal distances the lower index is kept.
    if (bestDistance < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  if (index) *index = best;
  return KV_OK;
}
