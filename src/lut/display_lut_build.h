#pragma once

// Display LUTs from contrast settings: the LUT parameters record (view LUT
// state) or the three-channel and multichannel parameter classes (stored
// LUT data). The target always gets 8-bit, three-value entries (blue,
// green, red) in one of these shapes (source bits, source components,
// destination bits, destination components):
//  - per component (bpc, n, 8, 3): an entry per component and value; the
//    display kernel combines the visible components;
//  - per channel (bpc, 1, 8, 3): value c of entry v is component c's curve
//    (three-component pictures in colour);
//  - shared (bpc, n, 8, 3 over one table): spectral grey-scale mode with a
//    palette, when every component has the same curve.
// The target is kept when it already has the shape and re-made otherwise.
//
// Curves are computed once per distinct set of (source minimum,
// destination minimum, source maximum, destination maximum, gamma), into
// temporary tables of the source depth. A window without width (maximum at
// or below minimum) is a threshold at the minimum: below it the destination
// minimum, from it on the destination maximum.
//
// Results: 0; -9 for a null target or parameters, or a depth outside 1..16
// (8..16 for the parameter classes; nothing changed then); -3 out of
// memory; otherwise the code of the colourising or palette step.

#include <cstdint>

struct SKvLut;
struct SKvLutParam;
struct SKvPicBuf;
class CKvRangeMask;
class CKvLutParamRGB;
class CKvLutParamMCH;

// n = comps (1 when 0) components coloured by colours (n entries; white for
// every one when null or comps is 0). Without parameters the source's
// tables are colourised (or copied when they cannot be: another destination
// component count at the same depth), or colour ramps made. usePalette with
// spectral mode 3 and a palette (uiGradient 1..255) gives palette entries in
// the shared shape. A target mask of size 0 becomes n visible components;
// unless keepMask, a single component with a palette is made visible.
int KV_LutBuildMultichannel(SKvLut* target, const SKvLutParam* param, uint32_t bpc,
                            uint32_t comps, const uint32_t* colours, bool usePalette,
                            bool keepMask, const SKvLut* source);
// One component in colour (null: white).
int KV_LutBuildMono(SKvLut* target, const SKvLutParam* param, uint32_t bpc,
                    const uint32_t* colour, const SKvLut* source);
// Three-component pictures: in colour (blue 0xFF0000, green 0x00FF00, red
// 0x0000FF for components 0, 1, 2) when colour is set, no mask is given or
// all three components are visible; else grey (white for every visible
// component). Hidden components are black. The target's mask becomes a copy
// of the given one (or all three components when none is given and the
// target has none).
int KV_LutBuildRGB(SKvLut* target, const SKvLutParam* param, uint32_t bpc, const SKvLut* source,
                   const CKvRangeMask* visible, bool colour);
// The same from the class: bits 0-2 of visibleBits are the visible channels.
int KV_LutBuildFromLutParamRGB(SKvLut* target, const CKvLutParamRGB* param,
                               uint32_t visibleBits, bool colour);
// Multichannel from the class: each component takes its channel's window
// and gamma through the component table; colours as above.
int KV_LutBuildFromLutParamMCH(SKvLut* target, const CKvLutParamMCH* param,
                               const uint32_t* colours);

// Applies a LUT to a whole picture: into 8-bit RGB (KV_ConvertToRGB8), over
// every component at the same layout (KV_LutApply) or from one component
// (KV_LutApplyMono). -4 for null buffers, different sizes or a block shorter
// than its rows; -2 when no conversion fits; else the conversion's code.
int KV_PicBufApplyLut(SKvPicBuf* dst, const SKvPicBuf* src, const SKvLut* lut);
// Copies the common area between component layouts of one depth: the first
// min(components) samples of each pixel, further destination samples 0.
// -9 for null buffers, different depths or a block shorter than its rows.
int KV_PicBufCopyComps(SKvPicBuf* dst, const SKvPicBuf* src);
// Every byte of the buffer's block 0. -9 for null.
int KV_PicBufZeroData(SKvPicBuf* buf);
