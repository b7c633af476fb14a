// A frame of a JPEG 2000 file rendered as a small 8-bit RGB picture the
// way the acquiring program displayed it: through the display LUT stored
// with the file, at the Z stack's home position.

#include <algorithm>
#include <memory>
#include <vector>

#include "base/result_codes.h"
#include "base/variant.h"
#include "imaging/pic_buf.h"
#include "imaging/pixel_dispatch.h"
#include "imaging/resample.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_input_file.h"
#include "lut/auto_contrast.h"
#include "lut/display_lut_build.h"
#include "lut/histo.h"
#include "lut/lut.h"
#include "lut/lut_data_spectral.h"
#include "lut/lut_param.h"
#include "lut/lut_param_classes.h"
#include "lut/lut_param_convert.h"
#include "lut/lut_param_variant.h"
#include "lut/lut_spectral_build.h"
#include "metadata/experiment.h"
#include "metadata/experiment_navigation.h"
#include "metadata/picture_metadata.h"

namespace jp2_input_preview {

// Frees a picture buffer's block when it goes.
struct PicBufHolder {
  SKvPicBuf buf;
  // The buffer is initialised at construction, so the destructor has a defined buffer to free on
  // every return path of RenderPreview, including those taken before or after a failed allocation.
  PicBufHolder() { KV_PicBufInit(&buf); }
  ~PicBufHolder() { KV_PicBufFree(&buf); }
};

// What the spectral parameter classes are set up from: the stored
// parameters (null when the file has none), the channel layout and the
// component colours.
struct SpectralSetup {
  // Null when the file holds no readable LUT parameters; the converters then start from defaults
  // instead.
  const SKvLutParam* stored;
  // spectralChannels counts the visible components, channels counts the picture planes (0 when
  // there are none), and comps counts the image components.
  uint32_t spectralChannels, channels, comps;
  // Each plane's component count in plane order, followed by a terminating 0.
  const uint32_t* compTable;
  uint32_t bits;
  // Has one entry per image component plus one; entries keep their initial value unless the planes
  // supply colours.
  const uint32_t* colours;
  const SKvPicBuf* preview;
};

// The conversion, the contrast fit and the LUT build of each spectral kind.
// Custom and grouped colours only ever come from stored parameters.
int Convert(CKvLutParamSpectralTrueColor& p, const SpectralSetup& s) {
  // With stored parameters the true-colour LUT is converted from them; otherwise Create builds
  // default parameters from the channel layout alone.
  return s.stored ? KV_LutParamToSpectralTrueColor(&p, s.stored, s.spectralChannels, s.channels,
                                                   s.comps, s.compTable, s.bits)
                  : p.Create(s.spectralChannels, s.channels, s.comps, s.compTable, s.bits);
}
int Convert(CKvLutParamSpectralCustomColor& p, const SpectralSetup& s) {
  return KV_LutParamToSpectralCustomColor(&p, s.stored, s.spectralChannels, s.channels, s.comps,
                                          s.compTable, s.bits);
}
int Convert(CKvLutParamSpectralGrouped& p, const SpectralSetup& s) {
  return KV_LutParamToSpectralGrouped(&p, s.stored, s.spectralChannels, s.channels, s.comps,
                                      s.compTable, s.bits);
}

// Spectral contrast cuts a thousandth of a percent off both ends.
constexpr double kSpectralCut = 0.001;
// Only the true-colour fit uses the component colours; all three fits read the scaled preview and
// use the same cut at both ends.
void FitContrast(CKvLutParamSpectralTrueColor& p, const SpectralSetup& s) {
  KV_AutoContrastLutParamSpectralTrueColor(&p, s.colours, s.preview, true, true, kSpectralCut,
                                           kSpectralCut);
}
void FitContrast(CKvLutParamSpectralCustomColor& p, const SpectralSetup& s) {
  KV_AutoContrastLutParamSpectralCustomColor(&p, s.preview, true, true, kSpectralCut, kSpectralCut);
}
void FitContrast(CKvLutParamSpectralGrouped& p, const SpectralSetup& s) {
  KV_AutoContrastLutParamSpectralGrouped(&p, s.preview, true, true, kSpectralCut, kSpectralCut);
}

// The spectral component count is passed as a double for every kind.
int Build(SKvLut* lut, const CKvLutParamSpectralTrueColor& p, const SpectralSetup& s) {
  return KV_LutBuildFromLutParamSpectralTrueColor(lut, &p, s.colours,
                                                  double(p.GetSpectralComponentCount()));
}
int Build(SKvLut* lut, const CKvLutParamSpectralCustomColor& p, const SpectralSetup&) {
  return KV_LutBuildFromLutParamSpectralCustomColor(lut, &p, double(p.GetSpectralComponentCount()));
}
int Build(SKvLut* lut, const CKvLutParamSpectralGrouped& p, const SpectralSetup&) {
  return KV_LutBuildFromLutParamSpectralGrouped(lut, &p, double(p.GetSpectralComponentCount()));
}

// The display LUT of one spectral kind, at full range or fitted to the
// preview.
template <class P>
int BuildSpectralLut(SKvLut* lut, const SpectralSetup& s, bool autoContrast) {
  P param;
  // A failed conversion is returned at once, with no contrast fit and no build.
  const int result = Convert(param, s);
  if (result != KV_OK) return result;
  // Without auto contrast, Reset returns the parameters to full range instead of fitting them to
  // the preview.
  if (autoContrast)
    FitContrast(param, s);
  else
    param.Reset();
  return Build(lut, param, s);
}

int BuildSpectralLut(SKvLut* lut, const SpectralSetup& s, bool autoContrast) {
  // With no stored parameters the mode is always true colour; any unrecognised stored mode also
  // falls to true colour.
  const uint32_t mode =
      s.stored ? s.stored->sLutDataSpectral.GetSpectralColorMode() : KV_SPECTRAL_TRUE_COLOR;
  switch (mode) {
    case KV_SPECTRAL_CUSTOM_COLORS:
      return BuildSpectralLut<CKvLutParamSpectralCustomColor>(lut, s, autoContrast);
    case KV_SPECTRAL_GROUPED_COLORS:
      return BuildSpectralLut<CKvLutParamSpectralGrouped>(lut, s, autoContrast);
    default:
      return BuildSpectralLut<CKvLutParamSpectralTrueColor>(lut, s, autoContrast);
  }
}

}  // namespace jp2_input_preview

int CKvJP2InputFile::RenderPreview(uint32_t* width, uint32_t* height, uint8_t* rgb, bool keepSize,
                                   bool autoContrast, KvScaledImageProgress progress, void* user) {
  if (width == nullptr || height == nullptr) return KV_ERR_ARGUMENT;
  uint32_t seq = 0;
  // The frame shown is the Z home position; if the experiment cannot be created, read or asked for
  // it, frame 0 is used.
  if (SKvExperiment* experiment = nullptr; KV_ExpCreate(&experiment) == KV_OK) {
    if (GetExperiment(experiment) != KV_OK || KV_ExpGetZHomeSeqIndex(experiment, &seq) != KV_OK)
      seq = 0;
    KV_ExpDelete(experiment);
  }
  // A home index past the frames read so far also falls back to frame 0.
  if (seq >= m_uiSequenceCount) seq = 0;
  SKvImageAttributes a{};
  int result = GetImageAttributes(&a);
  if (result != KV_OK) return result;
  // The requested box shrinks to the image's aspect ratio. For example, a 1000x500 image (ratio 2)
  // in a 200x200 box: 200 < 400, so height becomes 100 and the result is 200x100. A zero image
  // height leaves the box as given.
  if (!keepSize && a.uiHeight != 0) {
    const double ratio = double(a.uiWidth) / double(a.uiHeight);
    if (double(*width) >= double(*height) * ratio)
      *width = uint32_t(double(*height) * ratio);
    else
      *height = uint32_t(double(*width) / ratio);
    // Very thin images can truncate a side to 0, which is raised to 1.
    if (*width == 0) *width = 1;
    if (*height == 0) *height = 1;
  }
  // With no output buffer the call only reports the fitted size.
  if (rgb == nullptr) return KV_OK;
  if (a.uiBpcSignificant > 16 || *width == 0 || *height == 0) return KV_ERR_INVALID_DATA;
  if (m_uiSequenceCount == 0) return KV_ERR_JP2_FRAME_INDEX;

  // The channel layout of frame 0; without one, three components are RGB.
  SKvPictureMetadata picture;
  const int described = GetPictureMetadata(0, &picture);
  SKvPicturePlanes& planes = picture.sPicturePlanes;
  // When a layout is described, RGB means a single plane of three components, or no component
  // count and three image components; when none is described, any three-component image counts as
  // RGB.
  const bool isRgb = described == KV_OK && planes.sPlane != nullptr
                         ? (planes.uiCount == 1 && planes.uiCompCount == 3) ||
                               (planes.uiCompCount == 0 && a.uiComp == 3)
                         : a.uiComp == 3;
  // A layout that is missing or disagrees with the image's component count is rebuilt: brightfield
  // for RGB, otherwise from a.uiComp.
  if (planes.uiCompCount != a.uiComp || planes.sPlane == nullptr) {
    planes.Clear();
    if (isRgb) {
      planes.SetBrightfield();
    } else {
      planes.Create(a.uiComp, 1);
      planes.uiCompCount = a.uiComp;
    }
  }
  const uint32_t channels = planes.sPlane != nullptr ? planes.uiCount : 0;

  SKvLutParam stored;
  bool present = false;
  CKvVariant lutData;
  lutData.EnableTypeChange(true);
  // The parameters count as present only if the custom data, its member and the conversion all
  // succeed.
  if (GetCustomDataVar(L"LUTDataV1_0", &lutData) == KV_OK)
    if (const CKvVariant* member = lutData.FindItem(L"m_sLutParam"))
      present = KV_LutParamFromVariant(stored, *member) == KV_OK;
  // The shown channels are the spectral ones; the rest are transmitted.
  const uint32_t spectralChannels = planes.GetVisibleCompCount(nullptr);
  // This is set even when no parameters were read, in which case stored stays default-constructed.
  stored.sLutDataSpectral.m_uiLutNonTransmittedComponentCount = spectralChannels;

  std::vector<uint32_t> colours(size_t(a.uiComp) + 1, 0xFFFFFF);
  std::vector<uint32_t> compTable;
  // For example, planes of 1 and 2 components give {1, 2, 0}; with no planes the table is {1, 0}.
  for (uint32_t i = 0; i < channels; ++i) compTable.push_back(planes.sPlane[i].uiCompCount);
  if (compTable.empty()) compTable.push_back(1);
  compTable.push_back(0);
  // RGB images keep the initial colours.
  if (!isRgb)
    planes.GetCompColors(colours.data(), uint32_t(colours.size()), nullptr, true,
                         present ? &stored : nullptr);

  // The frame scaled to the preview; a frame the scaled decoding cannot
  // give is decoded whole and resampled.
  jp2_input_preview::PicBufHolder preview;
  if (KV_PicBufAlloc(&preview.buf, *width, *height, 0, a.uiBpcSignificant, a.uiComp, true) !=
      KV_OK)
    return KV_ERR_INVALID_DATA;
  result = GetScaledImage(seq, *width, *height, 0, 0, *width, *height, preview.buf.pData,
                          preview.buf.uiWidthBytes, 1, progress, user);
  // KV_ERR_NO_MORE goes straight back to the caller; any other failure of the scaled decode falls
  // back to a full decode.
  if (result == KV_ERR_NO_MORE) return result;
  if (result != KV_OK) {
    jp2_input_preview::PicBufHolder full;
    if (KV_PicBufAlloc(&full.buf, a.uiWidth, a.uiHeight, a.uiWidthBytes, a.uiBpcSignificant,
                       a.uiComp, false) != KV_OK)
      return KV_ERR_INVALID_DATA;
    result = ReadFrame(seq, static_cast<uint8_t*>(full.buf.pData), progress, user);
    // Again KV_ERR_NO_MORE is passed through, and every other read failure becomes
    // KV_ERR_INVALID_DATA.
    if (result != KV_OK) return result == KV_ERR_NO_MORE ? result : KV_ERR_INVALID_DATA;
    result = KV_PicBufResample(&preview.buf, &full.buf, 3);
    if (result != KV_OK) return result;
  }

  // The display LUT of the file's kind, at full range or fitted to the
  // preview.
  const uint32_t bits = a.uiBpcSignificant;
  const bool spectral = !isRgb && planes.IsSpectral();
  SKvHisto histo;
  KV_HistoInit(&histo);
  // Spectral kinds fit contrast from the preview itself, so only the other kinds count a
  // histogram. If allocation or counting fails, counted is false and the parameters are reset to
  // full range instead of failing.
  const bool counted = autoContrast && !spectral &&
                       KV_HistoAlloc32(&histo, &preview.buf) == KV_OK &&
                       KV_HistoCompute(&histo, &preview.buf, true) == KV_OK;
  SKvLut lut;
  if (spectral) {
    const jp2_input_preview::SpectralSetup setup{present ? &stored : nullptr,
                                                 spectralChannels,
                                                 channels,
                                                 a.uiComp,
                                                 compTable.data(),
                                                 bits,
                                                 colours.data(),
                                                 &preview.buf};
    result = jp2_input_preview::BuildSpectralLut(&lut, setup, autoContrast);
  } else if (isRgb) {
    CKvLutParamRGB param;
    result = present ? KV_LutParamToRGB(&param, &stored, bits) : param.Create(bits);
    if (result == KV_OK) {
      if (counted)
        KV_AutoContrastLutParamRGB(&param, &histo, true, true, 0.0, 0.0);
      else
        param.Reset();
      result = KV_LutBuildFromLutParamRGB(&lut, &param, 7, true);
    }
  } else {
    CKvLutParamMCH param;
    result = present ? KV_LutParamToMCH(&param, &stored, channels, a.uiComp, compTable.data(), bits)
                     : param.Create(std::max(channels, 1u), a.uiComp, compTable.data(), bits);
    if (result == KV_OK) {
      if (counted)
        KV_AutoContrastLutParamMCH(&param, &histo, true, true, 0.0, 0.0);
      else
        param.Reset();
      result = KV_LutBuildFromLutParamMCH(&lut, &param, colours.data());
    }
  }
  // The histogram is freed on every path; the LUT is freed here only on failure, and otherwise
  // after conversion.
  KV_HistoFree(&histo);
  if (result != KV_OK) {
    KV_LutFree(&lut);
    return result;
  }
  if (planes.IsRepresentation2()) lut.aCompMask = CKvRangeMask();
  // Each output row is padded to a multiple of 4 bytes: width 101 gives 303 bytes, which rounds up
  // to 304. The caller's rgb buffer must hold this many bytes per row for every row.
  const uint32_t rowBytes = (*width * 3 + 3) & ~3u;
  // The whole preview, width times height pixels, is converted through the LUT in one call.
  result = KV_ConvertToRGB8(rgb, rowBytes, preview.buf.pData, a.uiComp, bits,
                            preview.buf.uiWidthBytes, *width, *width * *height, &lut);
  KV_LutFree(&lut);
  return result;
}
