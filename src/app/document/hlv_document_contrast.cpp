/*
 * Computes the histogram of the current plane on demand and runs auto contrast on the document's
 * LUT parameters. histogram() goes through updateCurrentHistogram, which recomputes only when
 * m_histogramSeq no longer matches m_sequenceIndex; for float planes the computation also sets the
 * LUTs' float parameters and m_fPicMin/m_fPicMax. Auto contrast takes one of four routes: spectral
 * images go to SpectralAutoContrast, plain images use the whole histogram, multichannel images are
 * handled plane by plane over their runs of components, and a single channel is mapped to its
 * component run. The public performAutoContrast methods call their Low versions and then refresh
 * the LUT panel and all views.
 */
#include <algorithm>
#include <vector>

#include "app/document/hlv_document.h"
#include "imaging/float_pic_buf.h"
#include "imaging/pic_buf.h"
#include "lut/auto_contrast.h"
#include "lut/histo_analysis.h"
#include "metadata/picture_metadata.h"

SKvHisto* HLVDocument::histogram() {
  updateCurrentHistogram();
  return &m_histogram;
}

void HLVDocument::updateCurrentHistogram() {
  // Only a change of sequence index triggers a new computation, so repeated histogram() calls for
  // one plane cost nothing.
  if (m_histogramSeq != m_sequenceIndex) calculateCurrentHistogram();
}

void HLVDocument::CurrentPlaneMoved() {
  // Float planes are refreshed at once because their histogram supplies the float range that
  // Conversion and the thumbnails use. Integer planes wait until histogram() is next called.
  if (isFloat()) updateCurrentHistogram();
}

namespace {

// The document's plane of float samples as a float picture (no range yet);
// false when its block is too large for the record's 32-bit size.
bool DescribeFloatPlane(const SKvImageAttributes& a, uint8_t* plane, uint64_t bytes,
                        SKvFloatPicBuf* picture) {
  // uiSize is 32 bits wide, so a larger plane is refused rather than stored truncated.
  if (bytes > UINT32_MAX) return false;
  *picture = SKvFloatPicBuf{};
  picture->uiWidth = a.uiWidth;
  picture->uiHeight = a.uiHeight;
  picture->uiWidthBytes = a.uiWidthBytes;
  picture->uiBpc = 32;
  picture->uiComp = a.uiComp;
  picture->uiSize = static_cast<uint32_t>(bytes);
  picture->pData = reinterpret_cast<float*>(plane);
  return true;
}

}  // namespace

void HLVDocument::calculateCurrentHistogram() {
  // The index is recorded before the read. If the read fails, it is not retried on every
  // histogram() call until the position moves, and m_histogram keeps its previous contents.
  m_histogramSeq = m_sequenceIndex;
  uint8_t* plane = ReadPlane(m_sequenceIndex);
  if (plane == nullptr) return;
  const SKvImageAttributes& a = *m_inputFile->imageAttributes();
  if (!isFloat()) {
    // The integer picture carries the significant bits, not the bits in memory, so the histogram
    // covers the data's real range.
    SKvPicBuf picture{a.uiWidth, a.uiHeight,   a.uiWidthBytes, a.uiBpcSignificant,
                      a.uiComp,  m_planeBytes, plane};
    KV_HistoCompute(&m_histogram, &picture, true);
    return;
  }
  SKvFloatPicBuf picture;
  if (!DescribeFloatPlane(a, plane, m_planeBytes, &picture)) return;
  KV_HistoComputeFloat(&m_histogram, &picture, true);
  // The range found by the float histogram goes to the LUTs and is kept for display conversion.
  m_luts->initFloatLutParam(&picture);
  m_fPicMin = picture.fMin;
  m_fPicMax = picture.fMax;
}

void HLVDocument::visibleComponents(CKvRangeMask& mask) const {
  if (m_inputFile == nullptr) return;
  const uint32_t comps = m_inputFile->imageAttributes()->uiComp;
  // The mask is sized to the component count, whatever size m_visibleChannels has.
  mask.SetSize(comps);
  if (isRGB()) {
    mask = m_visibleChannels;
    // The copy takes the size of m_visibleChannels, so the mask is sized again.
    mask.SetSize(comps);
    return;
  }
  if (!isMultichannel()) {
    mask.SetAll();
    return;
  }
  mask.Clear();
  const SKvPicturePlanes& planes = m_inputFile->pictureMetadata()->sPicturePlanes;
  uint32_t first = 0;
  // For multichannel images, m_visibleChannels holds one bit per plane. Each visible plane sets
  // its run of components; with plane counts 1, 3, 1 and only plane 1 visible, components 1 to 3
  // are set.
  for (uint32_t i = 0; i < planes.uiCount; ++i) {
    const uint32_t count = planes.sPlane[i].uiCompCount;
    if (m_visibleChannels.IsSet(i))
      for (uint32_t k = first; k < first + count; ++k) mask.Set(k, true);
    first += count;
  }
}

namespace {

// Float parameters take the plane's range, from 0 up unless the data go
// below it.
void TakeFloatRange(SKvLutParam& p, float picMin, float picMax) {
  // Integer parameters are left unchanged.
  if (!p.bIsFloat) return;
  // For example, data from 5 to 200 give 0 to 200, and data from -3 to 200 give -3 to 200.
  p.fMinSrc = std::min(picMin, 0.0f);
  p.fMaxSrc = picMax;
}

// Share of the pixels (in percent) left out at either end of a spectral mix.
constexpr double kSpectralClipPercent = 0.05;

}  // namespace

void HLVDocument::performAutoContrastLow() {
  if (m_inputFile == nullptr || m_luts == nullptr) return;
  SKvLutParam& p = *m_luts->lutParam();
  TakeFloatRange(p, m_fPicMin, m_fPicMax);
  if (isSpectral()) {
    // -1 means all channels in the one-channel route.
    performAutoContrastOnOneChannelLow(-1);
    return;
  }
  const bool low = m_luts->autoContrastBlackLevel();
  const bool high = m_luts->autoContrastWhiteLevel();
  const bool gamma = m_luts->autoContrastGammaLevel();
  if (!isFloat()) {
    // Integer data take a normalised source range of 0 to 1.
    p.SetMinSrc(0.0);
    p.SetMaxSrc(1.0);
  }
  if (!isMultichannel()) {
    // Each component starts from its full range before KV_AutoContrast, so earlier settings do not
    // narrow the result.
    for (SKvCompLutParam& comp : p.sCompLutParam) {
      comp.uiMinSrc = 0;
      comp.uiMaxSrc = 65535;
      comp.fMinSrc = 0.0f;
      comp.fMaxSrc = 1.0f;
    }
    KV_AutoContrast(&p, histogram(), nullptr, low, high, gamma, 0.0, 0.0);
    return;
  }
  const SKvPicturePlanes& planes = m_inputFile->pictureMetadata()->sPicturePlanes;
  uint32_t first = 0;
  for (uint32_t i = 0; i < planes.uiCount; ++i) {
    const uint32_t count = planes.sPlane[i].uiCompCount;
    // Each plane gets its own run [first, first + count); histogram() is cached, so calling it in
    // the loop does not recompute.
    KV_AutoContrastComps(&p, first, first + count, histogram(), low, high, gamma, 0.0, 0.0);
    first += count;
  }
}

void HLVDocument::performAutoContrastOnOneChannelLow(int32_t channel) {
  if (m_inputFile == nullptr || m_luts == nullptr) return;
  SKvLutParam& p = *m_luts->lutParam();
  TakeFloatRange(p, m_fPicMin, m_fPicMax);
  if (isSpectral()) {
    SpectralAutoContrast(channel);
    return;
  }
  // Outside spectral images, a negative channel does nothing.
  if (channel < 0) return;
  const bool low = m_luts->autoContrastBlackLevel();
  const bool high = m_luts->autoContrastWhiteLevel();
  const bool gamma = m_luts->autoContrastGammaLevel();
  const auto c = static_cast<uint32_t>(channel);
  uint32_t first = c;
  uint32_t count = 1;
  if (isMultichannel()) {
    const SKvPicturePlanes& planes = m_inputFile->pictureMetadata()->sPicturePlanes;
    if (c >= planes.uiCount) return;
    first = 0;
    // first is the sum of the preceding planes' counts; with counts 2, 1, 3 and c = 2, first is 3
    // and count is 3.
    for (uint32_t i = 0; i < c; ++i) first += planes.sPlane[i].uiCompCount;
    count = planes.sPlane[c].uiCompCount;
  } else if (isRGB()) {
    // The components are stored blue, green, red.
    if (c > 2) return;
    // For example, c = 0 (red) becomes component 2.
    first = 2 - c;
  } else if (c >= m_inputFile->imageAttributes()->uiComp) {
    return;
  }
  KV_AutoContrastCompsEx(&p, first, first + count, histogram(), nullptr, low, high, gamma, 0.0,
                         0.0);
}

void HLVDocument::SpectralAutoContrast(int32_t channel) {
  uint8_t* plane = ReadPlane(m_sequenceIndex);
  if (plane == nullptr) return;
  const SKvImageAttributes& a = *m_inputFile->imageAttributes();
  const SKvPicturePlanes& planes = m_inputFile->pictureMetadata()->sPicturePlanes;
  SKvLutParam& p = *m_luts->lutParam();
  // Spectral and transmitted components split as the display LUT splits
  // them.
  p.sLutDataSpectral.m_uiLutNonTransmittedComponentCount = planes.GetVisibleCompCount(nullptr);
  // A negative channel selects all channels through the library's constant.
  const uint32_t target = channel < 0 ? KV_AUTO_CONTRAST_ALL_CHANNELS : uint32_t(channel);
  CKvRangeMask mask;
  visibleComponents(mask);
  std::vector<uint32_t> colours(a.uiComp, 0);
  if (!isFloat()) {
    planes.GetCompColors(colours.data(), a.uiComp, &mask, true, &p);
    const SKvPicBuf picture{a.uiWidth, a.uiHeight,   a.uiWidthBytes, a.uiBpcSignificant,
                            a.uiComp,  m_planeBytes, plane};
    KV_AutoContrastSpectral(&p, &picture, &mask, target, colours.data(), histogram(),
                            m_luts->autoContrastBlackLevel(), m_luts->autoContrastWhiteLevel(),
                            kSpectralClipPercent, kSpectralClipPercent);
    return;
  }
  SKvFloatPicBuf picture;
  if (!DescribeFloatPlane(a, plane, m_planeBytes, &picture)) return;
  // The mix of float data is measured over fresh parameters of the plane's
  // range, clipped at both ends whatever the switches say.
  p.Reset();
  m_luts->initFloatLutParam(&picture);
  planes.GetCompColors(colours.data(), a.uiComp, &mask, true, &p);
  KV_AutoContrastSpectralFloat(&p, &picture, &mask, target, colours.data(), histogram(), true,
                               true, kSpectralClipPercent, kSpectralClipPercent);
}

// The Low versions leave refreshing to their callers; these two refresh the LUT panel and the
// views afterwards.
void HLVDocument::performAutoContrast() {
  performAutoContrastLow();
  UpdateLUTsPanel();
  updateAllViews();
}

void HLVDocument::performAutoContrastOnOneChannel(int32_t channel) {
  performAutoContrastOnOneChannelLow(channel);
  UpdateLUTsPanel();
  updateAllViews();
}
