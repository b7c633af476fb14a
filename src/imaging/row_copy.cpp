/*
 * Copies or fills a block of rows, each holding width pixels of comps samples. ForEachRow steps
 * through pixelCount pixels, and MakeRows gives each buffer its row stride and the bytes used per
 * row. A failure prints a message and returns the code unchanged.
 */
#include <cstdio>
#include <cstring>

#include "imaging/pic_buf.h"
#include "imaging/pixel_rows.h"

using kv::detail::BytesPerComponent;
using kv::detail::ForEachRow;
using kv::detail::MakeRows;

// Flushes so that the text reaches stdout at once.
void kv::detail::ReportFailure() {
  std::fputs("\nFailure!", stdout);
  std::fflush(stdout);
}

int KV_CopyRows(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                uint32_t comps, uint32_t bpc, uint32_t width, uint32_t pixelCount) {
  // Counted in size_t. For example, 2-byte samples with 3 components and width 100 give 600 bytes
  // per row.
  const size_t bytes = size_t{BytesPerComponent(bpc)} * comps * width;
  const int rc = ForEachRow(
      width, pixelCount, [bytes](uint8_t* d, const uint8_t* s) { std::memcpy(d, s, bytes); },
      MakeRows(dst, dstRowBytes, bytes), MakeRows(src, srcRowBytes, bytes));
  if (rc != KV_OK) kv::detail::ReportFailure();
  return rc;
}

int KV_CopyPixels(uint8_t* dst, uint32_t dstRowBytes, const uint8_t* src, uint32_t srcRowBytes,
                  uint32_t comps, uint32_t bpc, uint32_t width, uint32_t pixelCount) {
  // Empty requests return before ForEachRow, so they never print a failure.
  if (width == 0 || pixelCount == 0) return KV_OK;
  return KV_CopyRows(dst, dstRowBytes, src, srcRowBytes, comps, bpc, width, pixelCount);
}

int KV_FillRows(uint8_t* dst, uint32_t dstRowBytes, uint8_t value, uint32_t comps, uint32_t bpc,
                uint32_t width, uint32_t pixelCount) {
  // memset repeats value in every byte, including each byte of multi-byte samples.
  const size_t bytes = size_t{BytesPerComponent(bpc)} * comps * width;
  const int rc = ForEachRow(
      width, pixelCount, [bytes, value](uint8_t* d) { std::memset(d, value, bytes); },
      MakeRows(dst, dstRowBytes, bytes));
  if (rc != KV_OK) kv::detail::ReportFailure();
  return rc;
}
