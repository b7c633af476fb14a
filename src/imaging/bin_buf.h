#pragma once

// One-bit masks: the buffer that holds one binary layer of a plane, and the
// kernels that paint such a mask over a picture in a layer colour.

#include <cstdint>

// Pixel x of row r is bit 7 - (x mod 8) of byte x / 8 of the row starting at
// pData + r x uiWidthBytes (most significant bit leftmost); a set bit belongs
// to the mask. The record owns pData.
struct SKvBinBuf {
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiWidthBytes;
  uint32_t uiSize;  // uiWidthBytes x uiHeight, below 0x7FFFFFFF
  uint8_t* pData;
};

// Every field zero; allocates nothing.
void KV_BinBufInit(SKvBinBuf* buf);

// (width + 7) / 8 rounded up to a multiple of alignment; 0 for alignment 0
// or a result past 32 bits.
uint32_t KV_GetBinWidthBytes(uint32_t width, uint32_t alignment);

// Gives the record its format and a data block (reallocating the old one);
// rowBytes 0 takes (width + 7) / 8 rounded up to 4. 0; -3 for a mask of
// 0x7FFFFFFF bytes or more, an empty mask or no memory (the record is left
// all zero, the old block released); -4 for given row bytes that cannot hold
// a row (the record unchanged).
int KV_BinBufAlloc(SKvBinBuf* buf, uint32_t width, uint32_t height, uint32_t rowBytes, bool zero);

// Every data byte 0xFF (set) or 0x00.
void KV_BinBufFill(SKvBinBuf* buf, bool set);

// True when no pixel is set (spare bits of a row's last pixel byte count,
// spare bytes after it do not); a null record or one without data is empty.
bool KV_BinBufIsEmpty(const SKvBinBuf* buf);

// Releases the block; the format fields stay.
void KV_BinBufFree(SKvBinBuf* buf);

// Painting kernels: pixel x of row r takes mask bit (bitOffset + x) of the
// mask row r (counted from the most significant bit of the row's first
// byte; offsets of 8 and more step whole bytes). Per component c, with s the
// pixel's bit and k the colour (one pixel in the destination format):
//   mode 0 replace:   k[c] where s is set, 0 elsewhere;
//   mode 1 add:       component OR k[c] where s is set, unchanged elsewhere;
//   mode 2 intersect: component AND k[c] where s is set, 0 elsewhere.
// rows = pixelCount / width. 0; -2 for another mode; -4 when the rows of the
// destination or of the mask overlap. Nothing is written on a failure.
int KV_PaintBinary8(uint8_t* dst, const uint8_t* colour, uint32_t dstRowBytes, const uint8_t* mask,
                    uint32_t bitOffset, uint32_t maskRowBytes, uint32_t width, uint64_t pixelCount,
                    int32_t mode);
int KV_PaintBinary16(uint16_t* dst, const uint16_t* colour, uint32_t dstRowBytes,
                     const uint8_t* mask, uint32_t bitOffset, uint32_t maskRowBytes, uint32_t width,
                     uint64_t pixelCount, int32_t mode);
int KV_PaintBinary8RGB(uint8_t* dst, const uint8_t* colour, uint32_t dstRowBytes,
                       const uint8_t* mask, uint32_t bitOffset, uint32_t maskRowBytes,
                       uint32_t width, uint64_t pixelCount, int32_t mode);
int KV_PaintBinary16RGB(uint16_t* dst, const uint16_t* colour, uint32_t dstRowBytes,
                        const uint8_t* mask, uint32_t bitOffset, uint32_t maskRowBytes,
                        uint32_t width, uint64_t pixelCount, int32_t mode);
int KV_PaintBinary8RGBA(uint8_t* dst, const uint8_t* colour, uint32_t dstRowBytes,
                        const uint8_t* mask, uint32_t bitOffset, uint32_t maskRowBytes,
                        uint32_t width, uint64_t pixelCount, int32_t mode);
int KV_PaintBinary16RGBA(uint16_t* dst, const uint16_t* colour, uint32_t dstRowBytes,
                         const uint8_t* mask, uint32_t bitOffset, uint32_t maskRowBytes,
                         uint32_t width, uint64_t pixelCount, int32_t mode);
int KV_PaintBinary8Comp(uint8_t* dst, uint32_t comps, const uint8_t* colour, uint32_t dstRowBytes,
                        const uint8_t* mask, uint32_t bitOffset, uint32_t maskRowBytes,
                        uint32_t width, uint64_t pixelCount, int32_t mode);
int KV_PaintBinary16Comp(uint16_t* dst, uint32_t comps, const uint16_t* colour,
                         uint32_t dstRowBytes, const uint8_t* mask, uint32_t bitOffset,
                         uint32_t maskRowBytes, uint32_t width, uint64_t pixelCount, int32_t mode);
