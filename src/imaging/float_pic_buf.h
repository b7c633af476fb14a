#pragma once

// The floating-point picture record, twin of SKvPicBuf: 32-bit float
// samples, components interleaved, rows uiWidthBytes apart.

#include <cstdint>

struct SKvFloatPicBuf {
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiWidthBytes;  // bytes from one row start to the next
  uint8_t uiBpc;          // 32
  uint32_t uiComp;
  uint32_t uiSize;  // uiHeight x uiWidthBytes
  float fMin;       // nominal value range; both 0 while not yet known
  float fMax;
  float* pData;  // owned by the record
};
