#pragma once

// Picture-level colour-space conversions between RGB (stored blue, green,
// red) and HSI (stored intensity, saturation, hue) or YCbCr (stored Y, Cr,
// Cb). Both pictures must be allocated 3-component pictures of one width and
// height. The work runs at the destination's depth when it is 8 or 16 bits
// and at 16 bits for 9 to 15 (narrowed back at the end); src is first
// brought to that depth by shifting. 0, or -9 for null or mismatched
// pictures or a depth outside 8..16 (checked before anything is written).

#include "imaging/pic_buf.h"

int KV_PicBufHSIToRGB(SKvPicBuf* dst, const SKvPicBuf* src);
int KV_PicBufRGBToHSI(SKvPicBuf* dst, const SKvPicBuf* src);

// BT.601 luma weights with the colour-difference factors 0.564 and 0.713, on
// the scale S = 256 (offset 128, limit 255) or 65536 (32768, 65535):
// Y = 0.299 R + 0.587 G + 0.114 B of R, G, B = sample / S; stored Y x S,
// (R - Y) x 0.713 x S + offset, (B - Y) x 0.564 x S + offset, each limited
// and truncated. The inverse undoes it.
int KV_PicBufRGBToYCbCr(SKvPicBuf* dst, const SKvPicBuf* src);
int KV_PicBufYCbCrToRGB(SKvPicBuf* dst, const SKvPicBuf* src);
