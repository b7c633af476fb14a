#pragma once

// The named colour palettes: a process-wide list of 13 palettes of 256
// colours (3 bytes each: red, green, blue), constant from before main on,
// so any thread reads it without a lock. A palette index outside the list
// (negative, or 13 and above) reads as the grey ramp and never fails hard.
//
//  0 "Default"          5 "Red Fire"      10 "Yellow Pale"
//  1 "Rainbow"          6 "Red Hot"       11 "Rainbow Contrast"
//  2 "Iron"             7 "Magenta Hot"   12 "Rainbow Dark"
//  3 "Green Fire"       8 "Brown"
//  4 "Green Fire Blue"  9 "Lemon Hot"
//
// The current palette is one further 768-byte table (a grey ramp at start)
// read and replaced as a whole, under a lock.

#include <cstdint>

class CKvStringW;

constexpr uint32_t KV_PALETTE_COUNT = 13;
constexpr uint32_t KV_PALETTE_BYTES = 768;

// The list is complete before main runs; kept for callers that build it
// explicitly. Always 0.
int KV_PaletteBuild();
uint32_t KV_PaletteCount();
// The palette's name; -9 (name emptied) for an index outside the list.
int KV_PaletteGetName(CKvStringW& name, uint32_t index);

// The 768 bytes of a palette (red, green, blue per entry), or null for an
// index outside the list.
const uint8_t* KV_PaletteTable(int32_t palette);

// Byte `channel` (0 red, 1 green, 2 blue; others read as 0) of entry `entry`
// (held at 255); entry itself for an index outside the list.
uint32_t KV_PaletteChannel(int32_t palette, uint32_t entry, uint32_t channel);

// The colour at index (value x 256) / entries (held at 255; entries 0 reads
// as index 0), packed blue bits 0-7, green 8-15, red 16-23, so that bytes 0,
// 1, 2 are a three-value LUT entry in destination order.
uint32_t KV_PaletteColor8(int32_t palette, uint32_t value, uint32_t entries);
// dstEntries 256: KV_PaletteColor8. Otherwise each byte x dstEntries / 256
// (held at 0xFFFF): blue bits 0-15, green 16-31, red 32-47.
uint64_t KV_PaletteColor16(int32_t palette, uint32_t value, uint32_t entries, uint32_t dstEntries);

// Copy the current palette out / in (768 bytes); -9 for null.
int KV_PaletteGetCurrent(uint8_t* palette);
int KV_PaletteSetCurrent(const uint8_t* palette);
