#pragma once

// Record templates of the optical filter records: the registered sample
// variants whose run types the variant codecs give their records.

constexpr const char* KV_RUNTYPE_OFSPECTRUMPOINT = "RKvOFSpectrumPoint";
constexpr const char* KV_RUNTYPE_OPTICALFILTERSPECTRUM = "RKvOpticalFilterSpectrum";
constexpr const char* KV_RUNTYPE_OPTICALFILTER = "RKvOpticalFilter";
constexpr const char* KV_RUNTYPE_OPTICALFILTERPATH = "RKvOpticalFilterPath";
constexpr const char* KV_RUNTYPE_FLUORESCENTPROBE = "RKvFluorescentProbe";

namespace kv::detail {

// Registers the five templates, in this order: "RKvOFSpectrumPoint",
// "RKvOpticalFilterSpectrum", "RKvOpticalFilter", "RKvOpticalFilterPath",
// "RKvFluorescentProbe". They nest only built-in run types and each other,
// so the library start-up registers them here as its templates 9 to 13.
// A name already registered is left as it is, so calling again is harmless.
void RegisterOpticalFilterTemplates();

}  // namespace kv::detail
