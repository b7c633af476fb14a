#pragma once

// The LUT parameters (SKvLutParam) turned into the parameter classes of one
// kind of picture: each conversion shapes the object with the matching
// Create and takes its windows, gammas, offsets, gains and colours from the
// parameters at depth bits. The parameters are only read (the spectral
// groups are counted, and regrouped when their runs changed, on a copy).
//
// An ordinary (non-spectral) channel of a spectral picture takes the
// effective window of its first component (the component table's running
// sum): offset = source minimum, gain = destination maximum / source
// maximum (100000 for a source maximum of 0).
//
// Results: 0; -9 for null arguments, for ordinary channels without a
// component table, or the class's Create code when it refuses the shape or
// depth (the object then keeps what Create left).

#include <cstdint>

struct SKvLutParam;
class CKvLutParamRGB;
class CKvLutParamMCH;
class CKvLutParamSpectralGrouped;
class CKvLutParamSpectralCustomColor;
class CKvLutParamSpectralTrueColor;

// Channels 0..2: effective minimum, maximum, destination maximum and gamma.
int KV_LutParamToRGB(CKvLutParamRGB* object, const SKvLutParam* param, uint32_t bits);
// Fewer than 2 components: channel 0 takes the global window, gamma,
// palette and outside mode; otherwise each channel the effective window and
// gamma of its first component (one component a channel without a table).
int KV_LutParamToMCH(CKvLutParamMCH* object, const SKvLutParam* param, uint32_t channels,
                     uint32_t comps, const uint32_t* compTable, uint32_t bits);
// Groups (sizes from the runs of the spectral components) with their
// offsets, gains and grouped colours; with no group only the gamma is set.
int KV_LutParamToSpectralGrouped(CKvLutParamSpectralGrouped* object, const SKvLutParam* param,
                                 uint32_t spectralChannels, uint32_t channels, uint32_t comps,
                                 const uint32_t* compTable, uint32_t bits);
// One node per group with its offset, gain and custom colour.
int KV_LutParamToSpectralCustomColor(CKvLutParamSpectralCustomColor* object,
                                     const SKvLutParam* param, uint32_t spectralChannels,
                                     uint32_t channels, uint32_t comps, const uint32_t* compTable,
                                     uint32_t bits);
// Entry 0 takes group 0's offset and gain (kept when there is no group);
// the palette is uiGradient.
int KV_LutParamToSpectralTrueColor(CKvLutParamSpectralTrueColor* object, const SKvLutParam* param,
                                   uint32_t spectralChannels, uint32_t channels, uint32_t comps,
                                   const uint32_t* compTable, uint32_t bits);
