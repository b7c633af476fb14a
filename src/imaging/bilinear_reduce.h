#pragma once

// Reducing pictures of 4-byte pixels (RGBA, BGRA, RGBX in any order) to a
// size by bilinear sampling: each reduced pixel is the weighted mean of the
// two by two pixels around its centre in the picture, every byte of the
// pixel alone, weights in 256ths, rounded to nearest after the rows are
// mixed and again after the columns. That is how a painter smooths a
// moderate reduction. A display reduces each frame of playback this way
// while the frame is being drawn: the rows a drawing has just written are
// still in the cache, where reading them costs little.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kv::detail {

class BilinearReduction {
 public:
  // From the rows x width pixels of src into the dstRows x dstWidth pixels
  // of dst; nothing is ever written (ok() false) for an empty picture, a
  // size larger than the picture's either way, or without memory.
  BilinearReduction(const uint8_t* src, size_t srcRowBytes, uint32_t width, uint32_t rows,
                    uint8_t* dst, size_t dstRowBytes, uint32_t dstWidth, uint32_t dstRows);
  ~BilinearReduction();
  BilinearReduction(const BilinearReduction&) = delete;
  BilinearReduction& operator=(const BilinearReduction&) = delete;

  bool ok() const { return m_columns != nullptr; }
  // Rows [first, end) of the picture are written: the reduced rows that
  // sample only these are made now. Calls from several threads at once
  // name rows no other call names.
  void RowsWritten(size_t first, size_t end);
  // Makes the reduced rows no call made (all of them when there was none:
  // the rows cut where the calls' runs of rows meet are few), once the
  // whole picture is written and every RowsWritten call has returned.
  void Finish();

 private:
  struct Tap;
  // Reduced rows [first, end), with a mixed row of the picture's width.
  void MakeRows(size_t first, size_t end, uint16_t* mixed);

  const uint8_t* m_src;
  size_t m_srcRowBytes;
  uint32_t m_width, m_rows;
  uint8_t* m_dst;
  size_t m_dstRowBytes;
  uint32_t m_dstWidth, m_dstRows;
  std::unique_ptr<Tap[]> m_columns;
  std::unique_ptr<Tap[]> m_rowTaps;
  std::unique_ptr<uint8_t[]> m_made;  // each reduced row made (by one call alone)
};

}  // namespace kv::detail
