#pragma once

// Square-window filters over every component of integer pictures.

#include <cstdint>

#include "imaging/pic_buf.h"

// The box mean filter (box_filter.h) of each component. dst and src of one
// width, height and component count, 8-bit or both 9..16-bit (-9 otherwise);
// -2 for depths above 16 bits or a size below 2; -3 without work memory.
int KV_PicBufMeanFilter(SKvPicBuf* dst, const SKvPicBuf* src, int32_t size);

// The local-contrast filter (box_filter.h) with size, smooth and gain. A
// three-component colour picture is filtered on the intensity of its HSI
// form only (converted there and back at the picture's depth, 8..16 bits);
// other component counts component by component. dst and src of one width,
// height, depth and component count (-9 otherwise); -2 for depths above 16
// bits or a size below 2; -3 without work memory; -4 for a NaN gain.
int KV_PicBufMeanFilterHSI(SKvPicBuf* dst, const SKvPicBuf* src, int32_t size, bool smooth,
                           double gain);

// Every component: its noise estimate (plane_noise.h) as the strength of
// the padded filter (plane_float.h), run in tiles of at most about 2050
// pixels a side, each with a margin of 50 pixels of context. dst and src of
// one width, height, depth (1..16 bits) and component count (-9
// otherwise); -3 without work memory. No filter has been chosen for the
// padded arrays, so the result is -2 with dst unchanged.
int KV_PicBufDenoise(SKvPicBuf* dst, const SKvPicBuf* src, uint32_t mode);
