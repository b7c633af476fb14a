// Picture metadata and its channels in the two SDK description forms.

#include <vector>

#include "base/result_codes.h"
#include "metadata/picture_metadata.h"
#include "sdk/sdk_descriptors.h"

namespace {

// Room, in characters, given to every text field copied into or out of a description here.
constexpr uint32_t kNameChars = 256;

// Channels described: those below both the plane count and the record's room.
uint32_t ChannelCount(uint32_t planes) {
  // Planes past the record's capacity are not described, although uiPlaneCount still reports all
  // of them.
  return planes < KV_SDK_MAX_CHANNELS ? planes : KV_SDK_MAX_CHANNELS;
}

// The fields both description forms share, from the record.
template <class Desc, class ToChannel>
void DescribeCommon(const SKvPictureMetadata& md, Desc& out, ToChannel toChannel) {
  out.dTimeAbsolute = md.dTimeAbsolute;
  out.dAngle = md.dAngle;
  // An uncalibrated picture is written as 0.0, which both reading paths treat as uncalibrated.
  out.dCalibration = md.bCalibrated ? md.dCalibration : 0.0;
  out.dAspect = md.dAspect;
  md.wsObjectiveName.CopyToBuffer(out.wsObjectiveName, kNameChars);
  out.dObjectiveMag = md.dObjectiveMag;
  out.dObjectiveNA = md.dObjectiveNA;
  out.dRefractIndex1 = md.dRefractIndex1;
  out.dRefractIndex2 = md.dRefractIndex2;
  out.dZoom = md.dZoom;
  out.dProjectiveMag = md.dProjectiveMag;
  const SKvPicturePlanes& planes = md.sPicturePlanes;
  out.eRepresentation = static_cast<uint32_t>(planes.eRepresentation);
  out.uiPlaneCount = planes.uiCount;
  out.uiCompCount = planes.uiCompCount;
  // With no plane array no channel is written and sChannel keeps whatever the caller left there,
  // even when uiPlaneCount is nonzero.
  if (planes.sPlane == nullptr) return;
  for (uint32_t i = 0; i < ChannelCount(planes.uiCount); ++i) {
    // The return code of the channel converter is ignored; its null checks cannot fail here.
    toChannel(&out.sChannel[i], &planes.sPlane[i]);
    // The optical configuration name is filled here because neither channel converter sets it.
    planes.GetOpticalConfigName(i).CopyToBuffer(out.sChannel[i].wsOpticalConfig, kNameChars);
  }
}

// The shared fields into the record (calibration aside); the planes are
// created anew. -3 when they cannot be.
template <class Desc, class ToPlane>
int ReadCommon(const Desc& desc, SKvPictureMetadata& md, ToPlane toPlane) {
  md.dTimeAbsolute = desc.dTimeAbsolute;
  md.dAngle = desc.dAngle;
  md.dAspect = desc.dAspect;
  md.wsObjectiveName = TextFromField(desc.wsObjectiveName, kNameChars);
  md.dObjectiveMag = desc.dObjectiveMag;
  md.dObjectiveNA = desc.dObjectiveNA;
  md.dRefractIndex1 = desc.dRefractIndex1;
  md.dRefractIndex2 = desc.dRefractIndex2;
  md.dZoom = desc.dZoom;
  md.dProjectiveMag = desc.dProjectiveMag;
  SKvPicturePlanes& planes = md.sPicturePlanes;
  planes.eRepresentation = static_cast<int32_t>(desc.eRepresentation);
  planes.uiCompCount = desc.uiCompCount;
  // Create replaces the planes, so on failure the scalar fields above are already updated while no
  // channel has been read.
  if (const int rc = planes.Create(desc.uiPlaneCount, 1); rc != KV_OK) return rc;
  // The count comes from the newly created planes and is capped by the record's room, so planes
  // past KV_SDK_MAX_CHANNELS stay as Create left them.
  for (uint32_t i = 0; i < ChannelCount(planes.uiCount); ++i)
    toPlane(&planes.sPlane[i], &desc.sChannel[i]);
  return KV_OK;
}

// An edge spectrum of one pass band: cut-on at low, cut-off at high.
CKvOpticalFilterSpectrum BandSpectrum(double low, double high) {
  CKvOpticalFilterSpectrum spectrum(2);
  *spectrum.GetPoint(0) = SKvOFSpectrumPoint{KV_OFSP_CUT_ON, low, 0.0};
  *spectrum.GetPoint(1) = SKvOFSpectrumPoint{KV_OFSP_CUT_OFF, high, 0.0};
  return spectrum;
}

bool IsBand(double low, double high) {
  // A band needs both edges positive, so the -1.0 that marks an absent value reads back as no
  // band. For example, 500 and 550 form a band, while -1 and 550 do not.
  return low > 0.0 && high > 0.0;
}

}  // namespace

int PlaneToChannelDescEx(SKvChannelDescEx* out, const SKvPicturePlaneDesc* plane) {
  if (out == nullptr || plane == nullptr) return KV_ERR_ARGUMENT;
  out->uiCompCount = plane->uiCompCount;
  out->uiColor = plane->uiColor;
  out->uiModalityMask = plane->uiModalityMask;
  plane->sDescription.CopyToBuffer(out->wsDescription, kNameChars);
  // -1.0 marks each value as absent until a probe or filter supplies it.
  out->dExcitationPeak = out->dExcitationLow = out->dExcitationHigh = -1.0;
  out->dEmissionPeak = out->dEmissionLow = out->dEmissionHigh = -1.0;
  const CKvFluorescentProbe& probe = plane->pFluorescentProbe;
  // Both the excitation and emission peaks are read only when the probe has an emission spectrum;
  // otherwise all six stay at -1.0.
  if (probe.HasEmissionSpectrum()) {
    probe.GetExcitationPeak(&out->dExcitationPeak, &out->dExcitationLow, &out->dExcitationHigh);
    probe.GetEmissionPeak(&out->dEmissionPeak, &out->dEmissionLow, &out->dEmissionHigh);
  }
  const CKvOpticalFilterPath& path = plane->pFilterPath;
  // The filter bounds need at least one filter in the path.
  if (path.GetCount() > 0) {
    out->dFilterExcitationLow = path.GetExcitationLow();
    out->dFilterExcitationHigh = path.GetExcitationHigh();
    out->dFilterEmissionLow = path.GetEmissionLow();
    out->dFilterEmissionHigh = path.GetEmissionHigh();
  } else {
    out->dFilterExcitationLow = out->dFilterExcitationHigh = -1.0;
    out->dFilterEmissionLow = out->dFilterEmissionHigh = -1.0;
  }
  return KV_OK;
}

int ChannelDescExToPlane(SKvPicturePlaneDesc* plane, const SKvChannelDescEx* ch) {
  if (plane == nullptr || ch == nullptr) return KV_ERR_ARGUMENT;
  plane->uiCompCount = ch->uiCompCount;
  plane->uiColor = ch->uiColor;
  plane->uiModalityMask = ch->uiModalityMask;
  plane->sDescription = TextFromField(ch->wsDescription, kNameChars);
  // A default spectrum that fills each slot a filter does not use.
  const CKvOpticalFilterSpectrum none;
  std::vector<CKvOpticalFilter> filters;
  // The path holds none, one or two filters, depending on which bands are given.
  if (IsBand(ch->dFilterExcitationLow, ch->dFilterExcitationHigh))
    filters.emplace_back(CKvStringW(L"Excitation"), KV_OF_PLACEMENT_EXCITATION, 0, 1, ch->uiColor,
                         BandSpectrum(ch->dFilterExcitationLow, ch->dFilterExcitationHigh), none,
                         none);
  if (IsBand(ch->dFilterEmissionLow, ch->dFilterEmissionHigh))
    filters.emplace_back(CKvStringW(L"Emission"), KV_OF_PLACEMENT_EMISSION, 0, 1, ch->uiColor, none,
                         BandSpectrum(ch->dFilterEmissionLow, ch->dFilterEmissionHigh), none);
  // The path is always replaced, and an empty one is built when neither band is valid.
  plane->pFilterPath = CKvOpticalFilterPath(filters.data(), static_cast<uint32_t>(filters.size()));
  const bool excitation = IsBand(ch->dExcitationLow, ch->dExcitationHigh);
  const bool emission = IsBand(ch->dEmissionLow, ch->dEmissionHigh);
  // With neither band valid the plane keeps the probe it had before.
  if (excitation || emission)
    plane->pFluorescentProbe = CKvFluorescentProbe(
        CKvStringW(L"Dye"), ch->uiColor,
        excitation ? BandSpectrum(ch->dExcitationLow, ch->dExcitationHigh) : none,
        emission ? BandSpectrum(ch->dEmissionLow, ch->dEmissionHigh) : none);
  return KV_OK;
}

int PlaneToChannelDesc(SKvChannelDesc* out, const SKvPicturePlaneDesc* plane) {
  if (out == nullptr || plane == nullptr) return KV_ERR_ARGUMENT;
  out->uiCompCount = plane->uiCompCount;
  out->uiColor = plane->uiColor;
  plane->sDescription.CopyToBuffer(out->wsDescription, kNameChars);
  const CKvOpticalFilterPath& path = plane->pFilterPath;
  // The emission wavelength is the midpoint of the emission filter, for example 500 and 550 give
  // 525. It is -1.0 when the path has no filters.
  out->dEmissionWavelength =
      path.GetCount() > 0 ? (path.GetEmissionLow() + path.GetEmissionHigh()) / 2.0 : -1.0;
  return KV_OK;
}

int ChannelDescToPlane(SKvPicturePlaneDesc* plane, const SKvChannelDesc* ch) {
  if (plane == nullptr || ch == nullptr) return KV_ERR_ARGUMENT;
  plane->uiCompCount = ch->uiCompCount;
  plane->uiColor = ch->uiColor;
  plane->sDescription = TextFromField(ch->wsDescription, kNameChars);
  // One emission line, kept as a sampled spectrum of a single point.
  CKvOpticalFilterSpectrum line(1);
  *line.GetPoint(0) = SKvOFSpectrumPoint{KV_OFSP_SAMPLE, ch->dEmissionWavelength, 0.0};
  line.bPoints = true;
  const CKvOpticalFilterSpectrum none;
  // The path is always replaced by this single filter, even when the wavelength is the -1.0 absent
  // mark.
  plane->pFilterPath = CKvOpticalFilterPath(CKvOpticalFilter(
      CKvStringW(L"Emission"), KV_OF_PLACEMENT_EMISSION, 0, 1, ch->uiColor, none, line, none));
  return KV_OK;
}

int MetadataToDescEx(const SKvPictureMetadata* md, SKvMetadataDescEx* out) {
  if (md == nullptr || out == nullptr) return KV_ERR_ARGUMENT;
  // Only the extended form carries the temperature.
  out->dTemperK = md->dTemperK;
  DescribeCommon(*md, *out, PlaneToChannelDescEx);
  return KV_OK;
}

int DescExToMetadata(const SKvMetadataDescEx* desc, SKvPictureMetadata* md) {
  if (desc == nullptr || md == nullptr) return KV_ERR_ARGUMENT;
  md->dTemperK = desc->dTemperK;
  // The value is stored even when it is flagged uncalibrated, and DescribeCommon then writes it
  // back as 0.0.
  md->dCalibration = desc->dCalibration;
  md->bCalibrated = desc->dCalibration != 0.0;  // a NaN counts as calibrated
  return ReadCommon(*desc, *md, ChannelDescExToPlane);
}

int MetadataToDesc(const SKvPictureMetadata* md, SKvMetadataDesc* out) {
  if (md == nullptr || out == nullptr) return KV_ERR_ARGUMENT;
  DescribeCommon(*md, *out, PlaneToChannelDesc);
  return KV_OK;
}

int DescToMetadata(const SKvMetadataDesc* desc, SKvPictureMetadata* md) {
  if (desc == nullptr || md == nullptr) return KV_ERR_ARGUMENT;
  md->dCalibration = desc->dCalibration;
  // Unlike the extended form, a negative value or a NaN counts as uncalibrated here; for example,
  // -2.0 is calibrated in DescExToMetadata but not here.
  md->bCalibrated = desc->dCalibration > 0.0;
  return ReadCommon(*desc, *md, ChannelDescToPlane);
}
