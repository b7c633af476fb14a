#pragma once

// The CIE 1931 2-degree standard observer colour-matching functions.

#include <cstdint>

constexpr uint32_t KV_CIE1931_ROWS = 471;
constexpr uint32_t KV_CIE1931_5NM_ROWS = 81;

// {wavelength, x-bar, y-bar, z-bar} at 1 nm from 360 to 830 nm: the published
// values at every 5 nm, interpolated between them.
extern const double KV_CIE1931Table[KV_CIE1931_ROWS][4];
// {x-bar, y-bar, z-bar} at 5 nm from 380 to 780 nm, to four decimals.
extern const double KV_CIE1931Table5nm[KV_CIE1931_5NM_ROWS][3];
