#pragma once

#include <cstdint>

// Conversions between RGB and HSI (hue, saturation, intensity). All three HSI
// values use the full range of the sample (0..255 for bytes); a hue of full
// range is one turn: red 0, green 85, blue 170.

// Number of entries of the arccos table: entry i = acos(2i / 10000 - 1).
constexpr uint32_t KV_ACOS_TABLE_SIZE = 10001;

// A new arccos table from KV_Alloc (entry 0 = pi, 5000 = pi/2, 10000 = 0);
// null when out of memory. Release it with KV_Free unless it is handed to
// KV_SetAcosTable.
double* KV_CreateAcosTable();

// The process-wide arccos table that KV_RGBToHSI reads. The library start-up
// stores the table it built; the store takes ownership and replaces the table
// stored before (null is stored too). Replaced tables stay valid until the
// process ends, since another thread may still be reading one.
void KV_SetAcosTable(double* table);
const double* KV_GetAcosTable();

// One colour to hue, saturation and intensity bytes. Without a process-wide
// table the same angles are computed directly.
void KV_RGBToHSI(uint8_t* h, uint8_t* s, uint8_t* i, int32_t r, int32_t g, int32_t b);

// One HSI triple of bytes to colour bytes.
void KV_HSIToRGB(uint8_t* r, uint8_t* g, uint8_t* b, int32_t h, int32_t s, int32_t i);

// One stored HSI pixel (intensity, saturation, hue) converted in place to a
// stored colour pixel (blue, green, red), on the 8-bit or the 16-bit scale.
void KV_HSIToRGBPixel8(uint8_t* pixel);
void KV_HSIToRGBPixel16(uint16_t* pixel);

namespace kv::detail {

// One stored colour pixel (blue, green, red) converted in place to a stored
// HSI pixel (intensity, saturation, hue), as KV_RGBToHSI on the 8-bit or the
// 16-bit scale.
void RGBToHSIPixel8(uint8_t* pixel);
void RGBToHSIPixel16(uint16_t* pixel);

}  // namespace kv::detail
