#pragma once

// The display image of the position playback shows next, drawn off the
// main thread while the current one is painted. All the drawing reads is
// fixed on the main thread when it is made: the plane is lent by the
// read-ahead (which still hands it to the document when the position
// comes), the display LUT is on loan (a rebuild waits for the drawing),
// the plane's layout and display range are copied. What it drew is the
// document's image of that position only while these are still the
// document's: HLVDocument::takeImageAhead tells.

#include <cstdint>
#include <memory>

#include "app/document/rgba_image.h"
#include "lut/row_bands.h"

class PlaneReadAhead;
struct SKvLut;

// How the document turns a plane into display pixels: the plane's layout
// and display range.
struct DisplayConversion {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t planeBytesPerRow = 0;
  uint32_t components = 0;
  uint32_t significantBits = 0;
  bool isFloat = false;
  float min = 0.0f;
  float max = 0.0f;

  bool operator==(const DisplayConversion&) const = default;
  // Pixels of the plane's width and height, with rows of at least width x 4
  // bytes.
  bool fits(const RgbaPixels& into) const;
  // The plane into pixels that fit, in the order their blueFirst names,
  // through the LUT (null: the plane as stored), telling written (when not
  // null) of rows once written (SimpleLUTs::convertBufferToDisplayPixels).
  void run(const uint8_t* plane, const SKvLut* lut, const RgbaPixels& into,
           const kv::detail::RowsWritten* written = nullptr) const;
};

class ImageAhead {
 public:
  ImageAhead(int32_t seq, std::shared_ptr<PlaneReadAhead> planes,
             std::shared_ptr<const SKvLut> lut, uint64_t lutGeneration,
             const DisplayConversion& conversion);

  // Draws the image of the sequence into pixels that fit (binary layers
  // aside), telling written (when not null) of rows once written, then
  // gives the plane and the LUT back; false when the plane could not be
  // had. Once, on any thread.
  bool draw(const RgbaPixels& into, const kv::detail::RowsWritten* written = nullptr);

  int32_t sequenceIndex() const { return m_seq; }
  // Whether the other draws the same image: the same sequence, through the
  // same display LUT and conversion.
  bool drawsAs(const ImageAhead& other) const {
    return m_seq == other.m_seq && other.drawnWith(m_asStored, m_lutGeneration, m_conversion);
  }
  // Whether it was drawn through this display LUT (null: as stored) and
  // conversion.
  bool drawnWith(bool asStored, uint64_t lutGeneration, const DisplayConversion& conversion) const {
    return asStored == m_asStored && lutGeneration == m_lutGeneration &&
           conversion == m_conversion;
  }

 private:
  const int32_t m_seq;
  std::shared_ptr<PlaneReadAhead> m_planes;
  std::shared_ptr<const SKvLut> m_lut;
  const bool m_asStored;
  const uint64_t m_lutGeneration;
  const DisplayConversion m_conversion;
};
