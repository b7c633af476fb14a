/*
 * Builds a plain-text report of a picture's metadata and, when an experiment is given, of its
 * loops, with each line ending in "\r\n". MetadataReport appends, in order, the Dimensions and
 * camera-name lines, the optics values, the per-plane details and then the time and Z-stack loops.
 * Each loop line comes from walking the levels of the experiment's first branch. The
 * merged-cameras flag, taken once from KV_ExpGetCameraNames, decides how the camera names are
 * joined and whether each plane gets a camera line. ModalityText turns a plane's modality bit mask
 * into the names shown.
 */
#include "app/information/metadata_report.h"

#include <cstdint>

#include "base/result_codes.h"
#include "metadata/experiment.h"
#include "metadata/experiment_navigation.h"
#include "metadata/fluorescent_probe.h"
#include "metadata/optical_filter.h"
#include "metadata/optical_filter_path.h"
#include "metadata/optical_filter_spectrum.h"
#include "metadata/picture_metadata.h"
#include "metadata/spectral_merge.h"
#include "metadata/zstack_geometry.h"

namespace kv::detail {

namespace {

// Placement code of an emission filter in a channel's filter path.
constexpr uint32_t kEmissionPlacement = 2;

// The levels of the experiment's first branch, outermost first; the walk is
// bounded by the deepest tree the decoders build.
template <typename F>
void ForEachLevel(const SKvExperiment* root, F visit) {
  const SKvExperiment* level = root;
  // The walk follows branch 0 from each level and stops after KV_EXP_MAX_DEPTH levels even if the
  // chain goes on.
  for (uint32_t depth = 0; level != nullptr && depth < KV_EXP_MAX_DEPTH; ++depth) {
    visit(*level);
    level = KV_ExpNextLevel(level, 0);
  }
}

uint32_t SpectralCount(const SKvExperiment* root, const SKvExperiment& level) {
  SKvExperiment* merged = nullptr;
  // The level's own valid count is kept unless the merged tree holds a spectral loop. A return of
  // -100 from KV_ExpFindLoop is accepted like KV_OK as long as a loop comes back.
  uint32_t count = KV_ExpGetValidCount(&level);
  if (KV_ExpMergeSpectLoops(root, &merged) == KV_OK && merged != nullptr) {
    SKvExperiment* spectral = nullptr;
    const int rc = KV_ExpFindLoop(merged, KV_EXP_SPECTRAL, nullptr, 0, nullptr, &spectral);
    if ((rc == KV_OK || rc == -100) && spectral != nullptr) count = KV_ExpGetValidCount(spectral);
  }
  // The merged tree is released whether or not a spectral loop was found in it.
  KV_ExpDelete(merged);
  return count;
}

// One label of the "Dimensions" line; levels of a type without a label
// contribute nothing (the separators stay).
CKvStringW DimensionLabel(const SKvExperiment* root, const SKvExperiment& level) {
  CKvStringW label;
  const uint32_t count = KV_ExpGetValidCount(&level);
  // Z-stacks report KV_ExpGetMaxZCount and spectral loops report SpectralCount instead of the
  // valid count. For example, a time level with 10 valid points gives "T(10)".
  switch (level.eType) {
    case KV_EXP_TIME:
      return label.Format(L"T(%d)", count);
    case KV_EXP_XY_POS:
      return label.Format(L"XY(%d)", count);
    case KV_EXP_XY_DISCR:
      return label.Format(L"XY'(%d)", count);
    case KV_EXP_ZSTACK:
      return label.Format(L"Z(%d)", KV_ExpGetMaxZCount(&level, nullptr));
    case KV_EXP_POLAR:
      return label.Format(L"\u221E(%d)", count);
    case KV_EXP_SPECTRAL:
      return label.Format(L"\u03BB(%d)", SpectralCount(root, level));
    case KV_EXP_CUSTOM:
      return label.Format(L"C(%d)", count);
    case KV_EXP_NE_TIME:
      return label.Format(L"T'(%d)", count);
    case KV_EXP_TIME_ALIAS:
      return label.Format(L"T\"(%d)", count);
    default:
      return label;
  }
}

void AppendDimensions(CKvStringW& report, const SKvExperiment* root) {
  CKvStringW joined;
  bool first = true;
  ForEachLevel(root, [&](const SKvExperiment& level) {
    // The separator goes before every level after the first, even an unlabelled one, so a middle
    // level without a label gives "T(5) x  x Z(3)".
    if (!first) joined.Append(L" x ");
    first = false;
    joined.Append(DimensionLabel(root, level));
  });
  // The line appears only when at least one level produced a label or separator.
  if (!joined.IsEmpty()) report.AppendFormat(L"Dimensions: %s\r\n", joined.GetString());
}

bool CamerasMerged(const SKvExperiment* root) {
  CKvStringW first, second;
  bool merged = false;
  // Only the merged flag is used; the two names that come back are discarded.
  KV_ExpGetCameraNames(root, &first, &second, &merged);
  return merged;
}

void AppendCameraName(CKvStringW& report, const SKvPicturePlanes& planes, bool merged) {
  CKvStringW text;
  if (merged) {
    CKvStringW first, second;
    // When merged, the first non-empty plane camera name and the first name that differs from it
    // are joined. Planes named A, A, B give "A + B", and planes all named A give just "A".
    for (uint32_t i = 0; i < planes.uiCount; ++i) {
      const CKvStringW name = planes.GetCameraName(i);
      if (name.IsEmpty()) continue;
      if (first.IsEmpty()) {
        first = name;
      } else if (name != first) {
        second = name;
        break;
      }
    }
    text = first;
    if (!second.IsEmpty()) text.AppendFormat(L" + %s", second.GetString());
  } else if (planes.uiCount > 0) {
    text = planes.GetCameraName(0);
  }
  if (!text.IsEmpty()) report.AppendFormat(L"Camera Name: %s\r\n", text.GetString());
}

void AppendOptics(CKvStringW& report, const SKvPictureMetadata& metadata) {
  CKvStringW value;
  // A value of zero or less counts as absent. Values are printed with two decimals, so 1.4 becomes
  // "1.40".
  if (metadata.dObjectiveNA > 0) {
    value.Format(L"%.2f", metadata.dObjectiveNA);
    report.AppendFormat(L"Numerical Aperture: %s\r\n", value.GetString());
  }
  if (metadata.dRefractIndex1 > 0) {
    value.Format(L"%.2f", metadata.dRefractIndex1);
    report.AppendFormat(L"Refractive Index: %s\r\n", value.GetString());
  }
}

// The emission spectrum of a channel: its probe's, else that of the first
// emission filter of its filter path; null when neither has points.
const CKvOpticalFilterSpectrum* EmissionSpectrum(const SKvPicturePlaneDesc& plane) {
  const CKvOpticalFilterSpectrum* spectrum = plane.pFluorescentProbe.GetEmissionSpectrum();
  if (spectrum != nullptr && spectrum->GetCount() > 0) return spectrum;
  const CKvOpticalFilterPath& path = plane.pFilterPath;
  for (uint32_t i = 0; i < path.GetCount(); ++i) {
    const CKvOpticalFilter* filter = path.GetFilter(i);
    // The first filter with the emission placement ends the search whether or not its spectrum has
    // points, so later emission filters are never examined.
    if (filter == nullptr || filter->GetPlacement() != kEmissionPlacement) continue;
    spectrum = filter->GetEmissionSpectrum();
    return spectrum != nullptr && spectrum->GetCount() > 0 ? spectrum : nullptr;
  }
  return nullptr;
}

void AppendEmission(CKvStringW& report, const SKvPicturePlaneDesc& plane) {
  const CKvOpticalFilterSpectrum* spectrum = EmissionSpectrum(plane);
  if (spectrum == nullptr) return;
  double peak = 0.0, low = 0.0, high = 0.0;
  spectrum->GetPeakWavelength(&peak, &low, &high);
  // A peak of 0.1 or less counts as no emission. The bandwidth is high − low, so a band from 500
  // to 550 prints "50.0 nm".
  if (peak <= 0.1) return;
  CKvStringW value;
  value.Format(L"%.1f nm", peak);
  report.AppendFormat(L" Emission Wavelength: %s\r\n", value.GetString());
  if (high - low >= 0.1) {
    value.Format(L"%.1f nm", high - low);
    report.AppendFormat(L" Emission Wavelength Bandwidth: %s\r\n", value.GetString());
  }
}

void AppendPlanes(CKvStringW& report, const SKvPicturePlanes& planes, bool merged) {
  if (planes.uiCount == 0 || planes.sPlane == nullptr) return;
  // A single three-component plane is an RGB picture: nothing to list.
  if (planes.uiCount == 1 && planes.sPlane[0].uiCompCount == 3) return;
  // The count and "Plane #n" headings appear only with two or more planes. A single non-RGB plane
  // lists its fields with no heading.
  const bool several = planes.uiCount >= 2;
  if (several) report.AppendFormat(L"Number of Picture Planes: %d\r\n", planes.uiCount);
  for (uint32_t i = 0; i < planes.uiCount; ++i) {
    const SKvPicturePlaneDesc& plane = planes.sPlane[i];
    if (several) report.AppendFormat(L"Plane #%d:\r\n", i + 1);
    if (merged) report.AppendFormat(L"Camera: %s\r\n", planes.GetCameraName(i).GetString());
    report.AppendFormat(L" Name: %s\r\n", plane.sDescription.GetString());
    report.AppendFormat(L" Component Count: %d\r\n", plane.uiCompCount);
    report.AppendFormat(L" Modality: %s\r\n", ModalityText(plane.uiModalityMask).GetString());
    // The emission lines are written only for planes whose modality mask marks widefield
    // fluorescence.
    if (KV_IsWidefieldFluorescence(static_cast<uint32_t>(plane.uiModalityMask)))
      AppendEmission(report, plane);
    // Sample settings carry no settings text, so no " Camera Settings" line.
  }
}

void AppendTimeLoop(CKvStringW& report, const SKvExperiment& level) {
  report.AppendFormat(L"Time Loop: %d\r\n", KV_ExpGetValidCount(&level));
  CKvStringW value;
  switch (level.eType) {
    case KV_EXP_TIME: {
      const SKvExpTimeLoop& time = level.uLoopPars.sTimeLoop;
      // A nonzero period is shown in ms. Otherwise dDuration is divided by 1000 for the seconds
      // shown, so 90000 prints "90.00".
      if (time.dPeriod != 0.0) {
        value.Format(L"%.2f", time.dPeriod);
        report.AppendFormat(L"- Equidistant (Period %s ms)\r\n", value.GetString());
      } else {
        value.Format(L"%.2f", time.dDuration / 1000.0);
        report.AppendFormat(L"- Equidistant (Duration %s s)\r\n", value.GetString());
      }
      break;
    }
    case KV_EXP_NE_TIME:
      report.Append(L"- Nonequidistant\r\n");
      break;
    // KV_EXP_TIME_ALIAS, which IsTimeLoop admits, lands here and reads "Manual".
    default:
      report.Append(L"- Manual\r\n");
      break;
  }
}

void AppendZStackLoop(CKvStringW& report, const SKvExperiment& level) {
  report.AppendFormat(L"Z Stack Loop: %d\r\n", KV_ExpGetValidCount(&level));
  double step = 1.0;
  // When the step cannot be read it stays 1.0 and prints "1.00 µm".
  if (KV_ExpGetZStep(&level, &step) != KV_OK) step = 1.0;
  CKvStringW value;
  value.Format(L"%.2f", step);
  report.AppendFormat(L"- Step %s \u00B5m\r\n", value.GetString());
}

bool IsTimeLoop(int32_t type) {
  return type == KV_EXP_TIME || type == KV_EXP_NE_TIME || type == KV_EXP_TIME_ALIAS;
}

}  // namespace

CKvStringW ModalityText(uint64_t mask) {
  struct Name {
    int bit;
    const wchar_t* text;
  };
  // Each entry names a bit position of the modality mask, and names follow table order, not mask
  // order.
  static constexpr Name kNames[] = {
      {0, L"Widefield Fluorescence"},
      {1, L"Brightfield"},
      {4, L"Phase Contrast"},
      {5, L"DI Contrast"},
      {9, L"Laser Scan Confocal"},
      {10, L"Spinning Disk Confocal"},
      {11, L"Swept Field Confocal(Slit)"},
      {12, L"Swept Field Confocal(Pinholes)"},
      {16, L"Multi Photon Fluorescence"},
      {21, L"Spectral"},
      {22, L"QWIL IF"},
      {23, L"QWIL NF"},
  };
  // Names from "Phase Contrast" on wrap after two on a line.
  constexpr int kFirstWrapping = 4;
  CKvStringW text;
  int onLine = 0;
  for (const Name& name : kNames) {
    if ((mask & (uint64_t{1} << name.bit)) == 0) continue;
    if (!text.IsEmpty()) text.Append(L", ");
    // Bits 0 and 1 never wrap. Bits 0, 1 and 4 give "Widefield Fluorescence, Brightfield, "
    // followed by the line break, the indent and "Phase Contrast", because the comma goes in
    // before the break.
    if (name.bit >= kFirstWrapping && onLine == 2) {
      text.Append(L"\r\n           ");
      onLine = 0;
    }
    text.Append(name.text);
    ++onLine;
  }
  // A mask with none of the listed bits set reads "Unknown".
  if (text.IsEmpty()) text = L"Unknown";
  return text;
}

CKvStringW MetadataReport(const SKvPictureMetadata& metadata, const SKvExperiment* experiment) {
  CKvStringW report;
  // Without an experiment the report holds only the optics and plane lines, and no plane gets a
  // camera line.
  const bool merged = experiment != nullptr && CamerasMerged(experiment);
  if (experiment != nullptr) {
    AppendDimensions(report, experiment);
    AppendCameraName(report, metadata.sPicturePlanes, merged);
  }
  AppendOptics(report, metadata);
  AppendPlanes(report, metadata.sPicturePlanes, merged);
  // Two separate passes put every time loop before every Z-stack loop, whatever their nesting
  // order.
  if (experiment != nullptr) {
    ForEachLevel(experiment, [&](const SKvExperiment& level) {
      if (IsTimeLoop(level.eType)) AppendTimeLoop(report, level);
    });
    ForEachLevel(experiment, [&](const SKvExperiment& level) {
      if (level.eType == KV_EXP_ZSTACK) AppendZStackLoop(report, level);
    });
  }
  return report;
}

}  // namespace kv::detail
