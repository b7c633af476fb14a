#pragma once

#include <cstdint>

// Fills the winW x winH window at (winX, winY) of a targetW x targetH virtual
// image from a smaller stored srcW x srcH picture of the same fullW x fullH
// scene by nearest-sample selection, the sampling grid placed as if the full
// image had first been reduced by halvings. comps is 1 or 3 (interleaved in
// both pictures); bits 0 to 8 mean 8-bit samples, 9 to 16 16-bit ones.
// Columns and rows beyond the virtual image are not written. 0; -2 for
// other component counts or depths; -4 for a null picture, a zero size, or
// rows too short for their pixels. Nothing is written on failure.
int KV_CopyReducedWindow(uint8_t* dst, uint32_t winW, uint32_t winH, uint32_t dstRowBytes,
                         uint32_t targetW, uint32_t targetH, uint32_t winX, uint32_t winY,
                         const uint8_t* src, uint32_t srcW, uint32_t srcH, uint32_t srcRowBytes,
                         uint32_t comps, uint32_t bits, uint32_t fullW, uint32_t fullH);
