#pragma once

// Plain references for the sliced view's images: the samples of the XY, ZY
// and XZ images computed sample by sample from the planes the writer was
// given, and reads of the samples a view built, whatever their depth.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "app/document/rgba_image.h"
#include "metadata/image_attributes.h"
#include "views/sliced_images.h"

struct SKvLut;

namespace kvtest {

// Samples as numbers, x fastest, then components within a pixel.
struct RefImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t comps = 0;
  std::vector<double> samples;
  double at(uint32_t x, uint32_t y, uint32_t c) const {
    return samples[(uint64_t{y} * width + x) * comps + c];
  }
};

// The planes along a loop, in the file's layout (as Nd2Plane and the
// writer give them).
using Planes = std::vector<std::vector<uint8_t>>;

// One sample of a plane in the file's layout.
double PlaneSample(const SKvImageAttributes& a, const std::vector<uint8_t>& plane, uint32_t x,
                   uint32_t y, uint32_t c);
// One sample of what a view built (the file's in-memory depth).
double ShownSample(const SKvImageAttributes& a, const SliceSamples& s, uint32_t x, uint32_t y,
                   uint32_t c);
RefImage ShownImage(const SKvImageAttributes& a, const SliceSamples& s);

// XY, ZY, XZ in Slices mode at (xs, ys, zs).
std::array<RefImage, 3> RefSlices(const SKvImageAttributes& a, const Planes& planes, uint32_t xs,
                                  uint32_t ys, uint32_t zs);
// XY, ZY, XZ of the Max (max true) or Min projection; NaN samples are
// passed over (a position without any number is NaN).
std::array<RefImage, 3> RefProjection(const SKvImageAttributes& a, const Planes& planes, bool max);

// The reference rendered as the view renders its images: through the
// document's display conversion, samples of at most 8 bits as bytes.
RgbaImage RenderRef(const RefImage& ref, const SKvImageAttributes& a, const SKvLut* lut, float fMin,
                    float fMax);
// The red, green and blue of two images agree everywhere.
::testing::AssertionResult SameColours(const RgbaImage& expected, const RgbaImage& actual);
// Every pixel of the rectangle is black.
bool IsBlack(const RgbaImage& image, uint32_t x, uint32_t y, uint32_t width, uint32_t height);

// Both images hold the same numbers (NaN equal to NaN); the first
// difference is reported.
::testing::AssertionResult SameSamples(const RefImage& expected, const RefImage& actual);

}  // namespace kvtest
