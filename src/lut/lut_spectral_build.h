#pragma once

// Colour-mixing set-up of a display LUT: the per-component records
// pCompParam (offset, scale, gamma, colour) that the mixing kernels
// (color_mix.h, float_color_mix.h) read, filled from the LUT parameters or
// from one of the spectral parameter classes. A component value v then
// contributes (v + dOffset) x dScale x colour; dOffset always holds the
// negated offset.
//
// Spectral components come first (S of them); the components after them
// belong to ordinary (transmitted) channels, which take half of the mix
// when present. A scale argument that is not a positive finite number
// counts as 1 (a picture with no visible spectral component passes 0).
// Components a source has no value for (records past the picture's
// components, components no group or channel covers) get offset 0, scale 0
// and colour 0, so they add nothing.
//
// Results: 0; -9 for null arguments; -3 when the records cannot be had; the
// class builders also answer the LUT re-creation's code when it fails (a
// class depth above 16 bits or more than 255 components: -4).

#include <cstdint>

struct SKvLut;
struct SKvLutParam;
class CKvLutParamSpectralGrouped;
class CKvLutParamSpectralCustomColor;
class CKvLutParamSpectralTrueColor;

// From the LUT parameters: n spectral components of comps, colours holds
// comps entries. Records are allocated (uiSrcComp = comps, 1..255) when the
// LUT has none. Sets param's non-transmitted count to n and regroups its
// spectral data when the group runs changed. Every transmitted component
// takes its own window: offset = source minimum - destination minimum at
// the LUT's source depth, scale = destination maximum / source maximum
// x 0.5 (100000 x 0.5 for a source maximum of 0). m_iGradient = uiGradient
// in grey-scale mode (below 256), else -1.
int KV_LutBuildSpectral(SKvLut* lut, SKvLutParam* param, const uint32_t* colours, uint32_t n,
                        uint32_t comps, double scale);

// The class builders re-create the LUT as (class bpc, class components, 8,
// 3), make every class component visible and fill every record.
int KV_LutBuildFromLutParamSpectralGrouped(SKvLut* lut, const CKvLutParamSpectralGrouped* param,
                                           double scale);
int KV_LutBuildFromLutParamSpectralCustomColor(SKvLut* lut,
                                               const CKvLutParamSpectralCustomColor* param,
                                               double scale);
// colours: one per class component. A palette of 1..255 gives the shared
// table layout; m_iGradient = the palette's low 8 bits (-1 stays -1).
int KV_LutBuildFromLutParamSpectralTrueColor(SKvLut* lut, const CKvLutParamSpectralTrueColor* param,
                                             const uint32_t* colours, double scale);
