/*
 * Builds and caches the document's display LUT and lends it to drawings on other threads.
 * initFromDocument and initFloatLutParam set the parameters, and EffectiveParam turns them into
 * neutral levels when the panel is off. viewLutData compares the parameters, the visible mask and
 * the colour mode with the cache, and calls Rebuild (and BuildFloat for float planes) only when
 * they changed. A loan counter under m_loanLock makes any write to the LUT, and the destructor,
 * wait until every lent copy is dropped. Each rebuild bumps the generation that users of the LUT
 * compare.
 */
#include "app/document/simple_luts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "app/document/hlv_document.h"
#include "imaging/float_kernels.h"
#include "imaging/float_pic_buf.h"
#include "lut/display_lut_build.h"
#include "lut/lut_group_mask.h"
#include "lut/lut_spectral_build.h"
#include "metadata/picture_metadata.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

const SKvPicturePlanes& Channels(const HLVDocument& document) {
  return document.inputFile()->pictureMetadata()->sPicturePlanes;
}

}  // namespace

void SimpleLUTs::initFromDocument(HLVDocument& document) {
  m_document = &document;
  const SKvPicturePlanes& planes = Channels(document);
  // The colour space code is 2 for RGB, 1 for mono and 4 otherwise; RGB always counts 3 channels.
  const uint32_t colorSpace = document.isRGB() ? 2 : document.isMono() ? 1 : 4;
  const uint32_t channels = document.isRGB() ? 3 : planes.uiCount;
  m_lutParam.SetColorSpace(colorSpace, 0, channels, planes.GetVisibleCompCount(nullptr));
  m_lutParam.Reset();
  if (planes.IsSpectral()) {
    // Components spread evenly from the first spectral group to the last.
    const uint32_t n = planes.uiCompCount;
    const uint32_t groups = m_lutParam.sLutDataSpectral.m_uiGroupCount;
    for (uint32_t c = 0; c < n && c < KV_LUT_MAX_COMPONENTS; ++c)
      m_lutParam.sCompLutParam[c].uiGroup = n > 1 && groups > 0 ? (groups - 1) * c / (n - 1) : 0;
  }
  m_viewLut.lutParam = m_lutParam;
}

void SimpleLUTs::initFloatLutParam(SKvFloatPicBuf* picture) {
  if (picture == nullptr) return;
  // Switching to float resets the parameters once; later calls keep them.
  if (!m_lutParam.bIsFloat) {
    m_lutParam.Reset();
    m_lutParam.bIsFloat = true;
  }
  // Only default parameters are derived from the plane, so edited parameters survive a change of
  // plane.
  if (!m_lutParam.IsDefault() || picture->pData == nullptr || picture->uiComp == 0) return;
  const uint32_t comps = picture->uiComp;
  std::vector<float> mins(comps), maxs(comps);
  KV_GetCompMinMaxFloat(picture->pData, picture->uiWidthBytes, comps, picture->uiWidth,
                        uint64_t{picture->uiWidth} * picture->uiHeight, mins.data(), maxs.data());
  // A picture with no stated range takes the extremes over its components.
  if (picture->fMin == 0.0f && picture->fMax == 0.0f) {
    picture->fMin = *std::min_element(mins.begin(), mins.end());
    picture->fMax = *std::max_element(maxs.begin(), maxs.end());
  }
  // Component maxima are fractions of the global range; a plane without
  // range keeps them whole.
  const float max = picture->fMax;
  for (uint32_t c = 0; c < comps && c < KV_LUT_MAX_COMPONENTS; ++c) {
    // For example, a global maximum of 1000 and a component maximum of 250 give 0.25; a zero
    // maximum or a non-finite ratio gives 1.
    const double fraction = max != 0.0f && std::isfinite(maxs[c] / max) ? maxs[c] / max : 1.0;
    m_lutParam.SetCompMaxSrc(c, fraction);
    m_lutParam.SetCompMinSrc(c, 0.0);
  }
  m_lutParam.SetMaxSrc(max);
  // The source minimum stays 0 unless the plane has negative values.
  m_lutParam.SetMinSrc(picture->fMin < 0.0f ? picture->fMin : 0.0);
}

SKvLutParam SimpleLUTs::EffectiveParam() const {
  SKvLutParam p;
  // Float documents keep their parameters even when the panel is off. Otherwise an off panel gives
  // default levels, and spectral documents keep only their grouping with gain and offset reset.
  if (m_enabled || m_document->isFloat()) {
    p = m_lutParam;
  } else if (m_document->isSpectral()) {
    // Neutral levels with the channels' spectral grouping.
    for (uint32_t c = 0; c < KV_LUT_MAX_COMPONENTS; ++c)
      p.sCompLutParam[c].uiGroup = m_lutParam.sCompLutParam[c].uiGroup;
    p.sLutDataSpectral = m_lutParam.sLutDataSpectral;
    p.sLutDataSpectral.ResetGainOffset();
  }
  // The colour settings are copied in every case.
  p.CopyColorSettings(m_lutParam);
  return p;
}

SimpleLUTs::~SimpleLUTs() {
  WaitForLoans();
}

void SimpleLUTs::WaitForLoans() {
  std::unique_lock<std::mutex> lock(m_loanLock);
  // Returns only once the loan count is zero.
  m_loanEnded.wait(lock, [this] { return m_loans == 0; });
}

std::shared_ptr<const SKvLut> SimpleLUTs::lendViewLutData() {
  const SKvLut* lut = viewLutData();
  // A plane shown as stored has no LUT, so nothing is lent or counted.
  if (lut == nullptr) return nullptr;
  {
    const std::lock_guard<std::mutex> hold(m_loanLock);
    ++m_loans;
  }
  // Should the loan's record not be had, the deleter ends it at once.
  return std::shared_ptr<const SKvLut>(lut, [this](const SKvLut*) {
    // Notified under the lock: the waiting destructor cannot return before.
    const std::lock_guard<std::mutex> back(m_loanLock);
    // Only the last loan to end wakes the waiters.
    if (--m_loans == 0) m_loanEnded.notify_all();
  });
}

const SKvLut* SimpleLUTs::viewLutData() {
  if (m_document == nullptr || m_document->inputFile() == nullptr) return nullptr;
  const HLVDocument& doc = *m_document;
  const SKvPicturePlanes& planes = Channels(doc);
  SKvLutParam p = EffectiveParam();

  CKvRangeMask mask;
  doc.visibleComponents(mask);
  // A mask without a size covers every component, and an empty mask is made full, so at least one
  // component is shown.
  if (mask.GetSize() == 0) mask.SetSize(planes.uiCompCount);
  if (mask.IsEmpty()) mask.SetAll();

  const bool inColor = m_viewComponentInColor;
  // The gradient is kept only for spectral documents, or when exactly one component is visible and
  // not shown in colour.
  if (!doc.isSpectral() && !(!inColor && mask.GetCount(-1) == 1)) p.uiGradient = 0;

  SKvLut& lut = m_viewLut.lutData;
  // The cache holds only while the mask, the colour mode and the effective parameters all match
  // what the LUT was built from.
  const bool cached = lut.pLut != nullptr && mask == m_viewLut.viewCompMask &&
                      inColor == m_viewLut.viewComponentInColor && p == m_viewLut.lutParam;
  // The LUT on loan is read by drawings off the main thread: it is written
  // only when it changes, once they are done. Builders that re-allocate the
  // table make every component visible; the visible components are those
  // of the mask whatever was built.
  if (!cached || !(lut.aCompMask == mask)) {
    // The wait comes before any write, so a drawing still holding the loan never reads a
    // half-built table; a change of only the mask waits too, because aCompMask is part of the lent
    // LUT.
    WaitForLoans();
    if (!cached) Rebuild(p, mask, inColor);
    lut.aCompMask = mask;
  }
  // An RGB image with every component visible, default levels and no exposure colours is shown as
  // stored; the LUT is still kept up to date for later calls.
  if (doc.isRGB() && mask.IsFull() && p.IsDefault() && !m_lutParam.bColorOverExp &&
      !m_lutParam.bColorUnderExp)
    return nullptr;
  return &lut;
}

void SimpleLUTs::Rebuild(const SKvLutParam& p, const CKvRangeMask& mask, bool inColor) {
  const HLVDocument& doc = *m_document;
  const SKvPicturePlanes& planes = Channels(doc);
  SKvLut& lut = m_viewLut.lutData;
  KV_LutFreeCompParam(&lut);
  bool several = false;
  if (doc.isSpectral()) {
    CKvRangeMask groups;
    // For spectral documents, several means more than one spectral group is touched by the mask; a
    // failed mapping counts as not several.
    several = KV_LutCompMaskToGroupMask(&groups, &mask, &p, planes.uiCompCount) == 0 &&
              groups.GetCount(-1) > 1;
  } else {
    several = mask.GetCount(-1) > 1;
  }
  // Several visible channels, or the colour switch, give a coloured build.
  const bool colour = several || inColor;
  const uint32_t n = planes.uiCompCount;
  const uint32_t bits = doc.inputFile()->imageAttributes()->uiBpcSignificant;
  if (doc.isFloat()) {
    BuildFloat(p, mask, colour);
  } else if (doc.isMono()) {
    // Only a single mono channel shown in colour is tinted with its plane colour.
    const bool tinted = inColor && n == 1;
    KV_LutBuildMono(&lut, &p, bits, tinted ? &planes.sPlane[0].uiColor : nullptr, nullptr);
  } else if (doc.isRGB()) {
    KV_LutBuildRGB(&lut, &p, bits, nullptr, &mask, colour);
  } else {
    std::vector<uint32_t> colours(n, 0);
    SKvLutParam forColours(p);
    planes.GetCompColors(colours.data(), n, &mask, colour, &forColours);
    KV_LutBuildMultichannel(&lut, &p, bits, n, colours.data(), false, true, nullptr);
    if (doc.isSpectral())
      KV_LutBuildSpectral(&lut, &m_lutParam, colours.data(), planes.GetVisibleCompCount(nullptr),
                          planes.uiCount, planes.GetVisibleCompCount(&mask));
  }
  // The exposure colours come from m_lutParam rather than from the effective parameters.
  KV_LutSetOverExpColor(&lut, m_lutParam.bColorOverExp ? &m_lutParam.uiOverExpColor : nullptr);
  KV_LutSetUnderExpColor(&lut, m_lutParam.bColorUnderExp ? &m_lutParam.uiUnderExpColor : nullptr);
  m_viewLut.lutParam = p;
  m_viewLut.viewComponentInColor = inColor;
  m_viewLut.viewCompMask = mask;
  // The generation grows only on a real rebuild, not on a mask-only update.
  ++m_viewLutGeneration;
}

void SimpleLUTs::BuildFloat(const SKvLutParam& p, const CKvRangeMask& mask, bool colour) {
  const HLVDocument& doc = *m_document;
  const SKvPicturePlanes& planes = Channels(doc);
  SKvLut& lut = m_viewLut.lutData;
  const uint32_t n = planes.uiCompCount;
  // A mixing LUT: one parameter record per component and no value table.
  if (n == 0 || n > std::numeric_limits<uint8_t>::max()) return;
  // A single component that is not shown in colour keeps white.
  std::vector<uint32_t> colours(n, kWhite);
  if (n != 1 || colour) {
    SKvLutParam forColours(p);
    planes.GetCompColors(colours.data(), n, &mask, colour, &forColours);
  }
  KV_LutFree(&lut);
  lut.uiSrcBpc = 32;
  lut.uiSrcComp = static_cast<uint8_t>(n);
  lut.uiDstBpc = 8;
  lut.uiDstComp = 3;
  lut.m_iGradient = static_cast<int32_t>(p.uiGradient);
  SKvParam* records = KV_LutAllocCompParam(&lut);
  if (records == nullptr) return;
  // For example, fMin 0, fMax 1000, a component range of 0..500 and a destination of 0..255 give a
  // scale of 0.255 and an s of 2. A zero-width component range gives a non-finite s, which is
  // stored as 0.
  const float scale = 255.0f / (p.fMaxSrc - p.fMinSrc);
  for (uint32_t c = 0; c < n; ++c) {
    const float low = p.GetEffMinSrcValue(c, 8);
    const float high = p.GetEffMaxSrcValue(c, 8);
    const double dst = double(p.GetCompMaxDstAtBpc(c, 8)) - double(p.GetCompMinDstAtBpc(c, 8));
    const double s = dst / (high - low) / scale;
    records[c] = SKvParam{-double(low), std::isfinite(s) ? s : 0.0, p.GetEffGamma(c), colours[c]};
  }
  if (doc.isSpectral()) {
    KV_LutAllocCompParam(&lut);
    KV_LutBuildSpectral(&lut, &m_lutParam, colours.data(), planes.GetVisibleCompCount(nullptr),
                        planes.uiCount, planes.GetVisibleCompCount(&mask));
  }
}
