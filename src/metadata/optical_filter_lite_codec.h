#pragma once

// The lite-variant form of spectrum points, spectra, fluorescent probes,
// optical filters and filter paths. Each record is written into, and read
// from, the current level of the writer or reader; the caller opens and
// closes the level that holds it. Readers never fail: absent items read as
// their defaults.

#include "base/lite_variant.h"
#include "metadata/fluorescent_probe.h"
#include "metadata/optical_filter_path.h"

int KV_OFSpectrumPointToLiteVariant(CKvLiteVariantW& dst, const SKvOFSpectrumPoint& point);
int KV_OpticalFilterSpectrumToLiteVariant(CKvLiteVariantW& dst,
                                          const CKvOpticalFilterSpectrum& spectrum);
int KV_FluorescentProbeToLiteVariant(CKvLiteVariantW& dst, const CKvFluorescentProbe& probe);
int KV_OpticalFilterToLiteVariant(CKvLiteVariantW& dst, const CKvOpticalFilter& filter);
int KV_OpticalFilterPathToLiteVariant(CKvLiteVariantW& dst, const CKvOpticalFilterPath& path);
// Only the filter's two names.
int KV_OpticalFilterNamesToLiteVariant(CKvLiteVariantW& dst, const CKvOpticalFilter& filter);

int KV_OFSpectrumPointFromLiteVariant(SKvOFSpectrumPoint& dst, CKvLiteVariantR& src);
int KV_OpticalFilterSpectrumFromLiteVariant(CKvOpticalFilterSpectrum& dst, CKvLiteVariantR& src);
int KV_FluorescentProbeFromLiteVariant(CKvFluorescentProbe& dst, CKvLiteVariantR& src);
int KV_OpticalFilterFromLiteVariant(CKvOpticalFilter& dst, CKvLiteVariantR& src);
int KV_OpticalFilterPathFromLiteVariant(CKvOpticalFilterPath& dst, CKvLiteVariantR& src);
int KV_OpticalFilterNamesFromLiteVariant(CKvOpticalFilter& dst, CKvLiteVariantR& src);
