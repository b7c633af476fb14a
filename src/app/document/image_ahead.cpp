/*
 * Draws one playback position's display image off the main thread. The constructor keeps the
 * read-ahead, the lent LUT and a copy of the conversion. draw borrows the plane from the
 * read-ahead, converts it through DisplayConversion::run, and then releases both the plane and the
 * LUT, whether or not it drew.
 */
#include "app/document/image_ahead.h"

#include <cstdint>

#include "app/document/plane_read_ahead.h"
#include "app/document/simple_luts.h"

bool DisplayConversion::fits(const RgbaPixels& into) const {
  // The row bytes must be at least width x 4, computed in 64 bits so a large width cannot wrap,
  // and must fit in int32_t because run narrows them to that type; for example, width 1000 needs
  // bytesPerRow of at least 4000.
  return into.data != nullptr && into.width == width && into.height == height &&
         into.bytesPerRow <= INT32_MAX && uint64_t{into.bytesPerRow} >= uint64_t{width} * 4;
}

void DisplayConversion::run(const uint8_t* plane, const SKvLut* lut, const RgbaPixels& into,
                            const kv::detail::RowsWritten* written) const {
  // blueFirst picks the BGRA converter and otherwise the RGBA one; both take the same arguments,
  // so a single call serves either.
  const auto convert = into.blueFirst ? &SimpleLUTs::convertBufferToDisplayPixels
                                      : &SimpleLUTs::convertBufferToRGBA8Bit;
  convert(plane, into.data, static_cast<int32_t>(width), static_cast<int32_t>(height),
          static_cast<int32_t>(planeBytesPerRow), static_cast<int32_t>(into.bytesPerRow),
          static_cast<int32_t>(components), static_cast<int32_t>(significantBits), isFloat, min,
          max, lut, written);
}

ImageAhead::ImageAhead(int32_t seq, std::shared_ptr<PlaneReadAhead> planes,
                       std::shared_ptr<const SKvLut> lut, uint64_t lutGeneration,
                       const DisplayConversion& conversion)
    : m_seq(seq),
      m_planes(std::move(planes)),
      m_lut(std::move(lut)),
      m_asStored(m_lut == nullptr),
      m_lutGeneration(lutGeneration),
      m_conversion(conversion) {}

bool ImageAhead::draw(const RgbaPixels& into, const kv::detail::RowsWritten* written) {
  bool drawn = false;
  if (m_planes != nullptr && m_conversion.fits(into)) {
    if (const uint8_t* plane = m_planes->lend(m_seq)) {
      m_conversion.run(plane, m_lut.get(), into, written);
      // The plane is given back right after the conversion; after giveBack, take() or want() may
      // reuse the slot.
      m_planes->giveBack(m_seq);
      drawn = true;
    }
  }
  // Both pointers are dropped on every path, so the plane source and the LUT loan are released and
  // a second draw returns false.
  m_planes.reset();
  m_lut.reset();
  return drawn;
}
