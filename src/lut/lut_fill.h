#pragma once

// Fills of display LUT tables: palette fills, contrast curves (linear,
// gamma, logarithmic, exponential), histogram equalisation and the colour
// fills that turn one-component curves into coloured three-value entries.
//
// N = 2^uiSrcBpc entries per table, S = N - 1, D = 2^uiDstBpc - 1. Entry v
// is the destination entry of source value v; three-value entries are blue,
// green, red. A colour is red bits 0-7, green 8-15, blue 16-23. Component
// indices are taken modulo 256.
//
// Every fill addresses the tables by the shape the LUT really has (its
// allocation, not format fields changed later) and answers -4 for a LUT
// without tables, a source depth outside 1..16 or a layout or depth it does
// not handle; nothing is written then. Values are held inside the
// destination range; a curve value that is not a number gives 0.
//
// A grey table is a one-destination-component LUT (flat) with the target's
// source depth as its source depth; its values are read as levels of that
// depth.

#include <cstdint>

struct SKvLut;
struct SKvHisto;

// Palette colour of grey[v] into a one-source, three-value target of exactly
// 8 or 9..16 destination bits; other targets (or grey tables that do not
// fit) stay unchanged.
void KV_LutFillPalette(SKvLut* target, const SKvLut* grey, int32_t palette);
// For low <= v <= high the palette colour of trunc(grey[v] x (dstHigh -
// dstLow) / N + dstLow + 0.5); outside grey (v x (D + 1)) / N.
void KV_LutFillPaletteRange(SKvLut* target, const SKvLut* grey, int32_t palette, uint32_t low,
                            uint32_t high, uint32_t dstLow, uint32_t dstHigh);
// The same for 8-bit destinations only: 0, and nothing written for other
// targets; -4 for a grey table that does not fit.
int KV_LutFillPalette8(SKvLut* target, const SKvLut* grey, int32_t palette);
int KV_LutFillPaletteRange8(SKvLut* target, const SKvLut* grey, int32_t palette, uint32_t low,
                            uint32_t high, uint32_t dstLow, uint32_t dstHigh);
// Entry v of every component = palette entry (v x 256) / N. -4 unless 3
// destination values of 8 bits; -9 for a palette outside the list.
int KV_LutFillPaletteDirect(SKvLut* target, int32_t palette);
// Entry (c, v) = palette entry (table[v] x 256) / N for every component, or
// for component comp only; table has N values (u16 when uiSrcBpc > 8, else
// u8). -4 unless 3 destination values of 8 bits; -9 for a null table or a
// component past the LUT's.
int KV_LutFillPaletteTables(SKvLut* target, const void* table, int32_t palette);
int KV_LutFillPaletteComp(SKvLut* target, uint32_t comp, const void* table, int32_t palette);

// Linear ramp from (srcLow, dstLow) to (srcHigh, dstHigh); below srcLow
// dstLow, from srcHigh on dstHigh (Window: dstLow). -4 when srcHigh <=
// srcLow. Layouts: a flat table; one source with several values (comp below
// their count: value comp only, else every value); several sources with as
// many values (each component as the one-source layout).
int KV_LutFillLinear(SKvLut* target, uint32_t comp, uint32_t srcLow, uint32_t dstLow,
                     uint32_t srcHigh, uint32_t dstHigh);
int KV_LutFillLinearWindow(SKvLut* target, uint32_t comp, uint32_t srcLow, uint32_t dstLow,
                           uint32_t srcHigh, uint32_t dstHigh);
// The ramp through g(x) = trunc((x / G)^gamma x G), G = 255 for up to 8
// destination bits and S above. Also several sources with one value each:
// comp below 255 selects that component's table, 255 fills them all.
// Window: the curve over srcLow..srcHigh inclusive, dstLow itself outside.
int KV_LutFillGamma(SKvLut* target, uint32_t comp, uint32_t srcLow, uint32_t dstLow,
                    uint32_t srcHigh, uint32_t dstHigh, double gamma);
int KV_LutFillGammaWindow(SKvLut* target, uint32_t comp, uint32_t srcLow, uint32_t dstLow,
                          uint32_t srcHigh, uint32_t dstHigh, double gamma);
// Logarithmic curve and its inverse on a flat table (comp is not read).
int KV_LutFillLog(SKvLut* target, uint32_t comp, uint32_t srcLow, uint32_t dstLow, uint32_t srcHigh,
                  uint32_t dstHigh);
int KV_LutFillExp(SKvLut* target, uint32_t comp, uint32_t srcLow, uint32_t dstLow, uint32_t srcHigh,
                  uint32_t dstHigh);

// Histogram equalisation into a one-source LUT whose source and destination
// depths are the histogram's: the combined bins into a flat table, else
// component comp's bins into value comp of every entry. Values the
// cumulative levels skip take the level reached; a histogram without counts
// gives the identity. -4 for a histogram without bins or a LUT that does not
// fit.
int KV_LutFillEqualize(SKvLut* target, uint32_t comp, const SKvHisto* histo);

// Entry v = colour x v / S on a one-source, three-value target of at most 8
// destination bits.
int KV_LutFillColorRamp(SKvLut* target, uint32_t colour);
// Component k's entries are the ramp of colours[k] (bytes scaled to D first
// for 9..16 destination bits); the target has count source components and 3
// destination values. -9 for null colours.
int KV_LutFillFromColors(SKvLut* target, const uint32_t* colours, uint32_t count);
// The ramps weighted by a source LUT's values t (source and destination
// depth = the target's source depth, count values an entry, of source
// component 0): t x colour / S, with the exposure colours where t = S
// (markOver) or t = 0 (markUnder) for up to 8 destination bits. Without a
// source: KV_LutFillFromColors.
int KV_LutColorize(SKvLut* target, const uint32_t* colours, uint32_t count, const SKvLut* source,
                   bool markOver, uint32_t overColour, bool markUnder, uint32_t underColour);
// One colour over a one-source, three-value, 8-bit target from a source of
// the same source depth with one or three values an entry; without a source
// the colour ramp (up to 8 destination bits).
int KV_LutColorizeOne(SKvLut* target, uint32_t colour, const SKvLut* source, bool markOver,
                      uint32_t overColour, bool markUnder, uint32_t underColour);
