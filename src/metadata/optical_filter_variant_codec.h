#pragma once

// The variant form of spectrum points, spectra, fluorescent probes, optical
// filters and filter paths: one record variant per object, with the run
// type of its registered template (optical_filter_templates.h), members set
// and read by name.
//
// Writers give the target the record's run type and fill its members; they
// return -4 when that run type is not registered. Readers return -4, leaving
// the destination unchanged, for a variant of another run type; a nested
// record that fails to read prints "\nFailure!" and keeps its value.

#include "base/variant.h"
#include "metadata/fluorescent_probe.h"
#include "metadata/optical_filter_path.h"
#include "metadata/optical_filter_templates.h"

int KV_OFSpectrumPointToVariant(CKvVariant& dst, const SKvOFSpectrumPoint& point);
int KV_OpticalFilterSpectrumToVariant(CKvVariant& dst, const CKvOpticalFilterSpectrum& spectrum);
int KV_FluorescentProbeToVariant(CKvVariant& dst, const CKvFluorescentProbe& probe);
int KV_OpticalFilterToVariant(CKvVariant& dst, const CKvOpticalFilter& filter);
int KV_OpticalFilterPathToVariant(CKvVariant& dst, const CKvOpticalFilterPath& path);

int KV_OFSpectrumPointFromVariant(SKvOFSpectrumPoint& dst, const CKvVariant& src);
int KV_OpticalFilterSpectrumFromVariant(CKvOpticalFilterSpectrum& dst, const CKvVariant& src);
int KV_FluorescentProbeFromVariant(CKvFluorescentProbe& dst, const CKvVariant& src);
int KV_OpticalFilterFromVariant(CKvOpticalFilter& dst, const CKvVariant& src);
int KV_OpticalFilterPathFromVariant(CKvOpticalFilterPath& dst, const CKvVariant& src);
