/*
 * Builds reference images for sliced-view tests by reading samples straight from file-layout
 * planes and from the buffers a view produced, then renders and compares them. PlaneSample and
 * ShownSample both decode one sample through SampleOfBytes and differ only in the row stride: the
 * attributes' uiWidthBytes for a plane, the slice's own rowBytes for a view buffer. RefSlices and
 * RefProjection gather the planes into XY, ZY and XZ images whose samples are held as doubles in a
 * RefImage. RenderRef repacks such an image and sends it through the document's display
 * conversion, so SameColours can compare it byte for byte with what a view drew; SameSamples and
 * IsBlack check numbers and rectangles directly.
 */
#include "support/slice_reference.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "app/document/simple_luts.h"

namespace kvtest {

namespace {

// Decodes one sample at the given address. Float pixels are read as 4 raw bytes. A 16-bit memory
// depth is read little-endian, so bytes 0x34, 0x12 give 0x1234 = 4660. Any other depth is read as
// a single byte. The caller must have computed the address with the same byte width.
double SampleOfBytes(const SKvImageAttributes& a, const uint8_t* at) {
  if (a.ePixelType == KV_PIXEL_TYPE_FLOAT) {
    float f;
    std::memcpy(&f, at, 4);
    return f;
  }
  if (a.uiBpcInMemory == 16) return at[0] | (at[1] << 8);
  return at[0];
}

// The sample count is widened to 64 bits before multiplying, so width * height * comps is not
// limited to 32-bit arithmetic.
RefImage Blank(uint32_t width, uint32_t height, uint32_t comps, double value) {
  RefImage image;
  image.width = width;
  image.height = height;
  image.comps = comps;
  image.samples.assign(uint64_t{width} * height * comps, value);
  return image;
}

// Writable counterpart of RefImage::at, with the same x-fastest, components-innermost index.
// Callers must keep x, y and c inside width, height and comps.
double& Ref(RefImage& image, uint32_t x, uint32_t y, uint32_t c) {
  return image.samples[(uint64_t{y} * image.width + x) * image.comps + c];
}

}  // namespace

double PlaneSample(const SKvImageAttributes& a, const std::vector<uint8_t>& plane, uint32_t x,
                   uint32_t y, uint32_t c) {
  // The byte width comes from the in-memory depth: 1, 2 or 4. The offset is row y times the
  // plane's stride, plus (x * uiComp + c) samples. For example, with 3 components at 16 bits, x =
  // 3 and c = 1 start (9 + 1) * 2 = 20 bytes into the row.
  const uint32_t bytes = a.uiBpcInMemory / 8;
  return SampleOfBytes(
      a, plane.data() + uint64_t{y} * a.uiWidthBytes + (uint64_t{x} * a.uiComp + c) * bytes);
}

double ShownSample(const SKvImageAttributes& a, const SliceSamples& s, uint32_t x, uint32_t y,
                   uint32_t c) {
  // Same addressing as PlaneSample, but the row stride is the slice's rowBytes, because a view's
  // buffer carries its own stride rather than the file's uiWidthBytes.
  const uint32_t bytes = a.uiBpcInMemory / 8;
  return SampleOfBytes(a, s.data + uint64_t{y} * s.rowBytes + (uint64_t{x} * a.uiComp + c) * bytes);
}

RefImage ShownImage(const SKvImageAttributes& a, const SliceSamples& s) {
  // Every sample of the view's slice is copied, so the result can be checked with SameSamples
  // against RefSlices or RefProjection.
  RefImage image = Blank(s.width, s.height, a.uiComp, 0);
  for (uint32_t y = 0; y < s.height; ++y)
    for (uint32_t x = 0; x < s.width; ++x)
      for (uint32_t c = 0; c < a.uiComp; ++c) Ref(image, x, y, c) = ShownSample(a, s, x, y, c);
  return image;
}

// Builds the Slices-mode references. out[0] is plane zs itself (w by h). out[1] takes column xs of
// each plane j and places it at x = j (z by h). out[2] takes row ys of each plane and places it at
// y = j (w by z). With 5 planes of 64x48 the three sizes are 64x48, 5x48 and 64x5. xs must be
// below w, ys below h, and zs below the plane count.
std::array<RefImage, 3> RefSlices(const SKvImageAttributes& a, const Planes& planes, uint32_t xs,
                                  uint32_t ys, uint32_t zs) {
  const uint32_t w = a.uiWidth, h = a.uiHeight, n = a.uiComp;
  const auto z = static_cast<uint32_t>(planes.size());
  std::array<RefImage, 3> out = {Blank(w, h, n, 0), Blank(z, h, n, 0), Blank(w, z, n, 0)};
  for (uint32_t j = 0; j < z; ++j)
    for (uint32_t c = 0; c < n; ++c) {
      for (uint32_t y = 0; y < h; ++y) Ref(out[1], j, y, c) = PlaneSample(a, planes[j], xs, y, c);
      for (uint32_t x = 0; x < w; ++x) Ref(out[2], x, j, c) = PlaneSample(a, planes[j], x, ys, c);
    }
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (uint32_t c = 0; c < n; ++c) Ref(out[0], x, y, c) = PlaneSample(a, planes[zs], x, y, c);
  return out;
}

// One pass over every sample of every plane fills all three projections. Each value is offered to
// its XY position (reduced over z), its ZY position (reduced over x) and its XZ position (reduced
// over y).
std::array<RefImage, 3> RefProjection(const SKvImageAttributes& a, const Planes& planes, bool max) {
  const uint32_t w = a.uiWidth, h = a.uiHeight, n = a.uiComp;
  const auto z = static_cast<uint32_t>(planes.size());
  // NaN marks a position that has no number yet. The first non-NaN value offered therefore always
  // takes it, and a position whose samples are all NaN stays NaN.
  const double none = std::numeric_limits<double>::quiet_NaN();
  std::array<RefImage, 3> out = {Blank(w, h, n, none), Blank(z, h, n, none), Blank(w, z, n, none)};
  // A NaN input never replaces a stored number. Offering 3, then 7, then 5 leaves 7 with max and 3
  // with min. Equal values leave the stored one.
  const auto take = [max](double& stored, double v) {
    if (std::isnan(v)) return;
    if (std::isnan(stored) || (max ? v > stored : v < stored)) stored = v;
  };
  for (uint32_t j = 0; j < z; ++j)
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        for (uint32_t c = 0; c < n; ++c) {
          const double v = PlaneSample(a, planes[j], x, y, c);
          take(Ref(out[0], x, y, c), v);
          take(Ref(out[1], j, y, c), v);
          take(Ref(out[2], x, j, c), v);
        }
  return out;
}

RgbaImage RenderRef(const RefImage& ref, const SKvImageAttributes& a, const SKvLut* lut, float fMin,
                    float fMax) {
  // The packed width is chosen from the significant bits, not the memory depth: float gives 4
  // bytes, at most 8 significant bits gives 1, and anything else gives 2. Data with 8 significant
  // bits held in 16-bit memory is therefore packed as bytes, which is how the view feeds the
  // conversion. Rows are packed without padding.
  const bool isFloat = a.ePixelType == KV_PIXEL_TYPE_FLOAT;
  const uint32_t bytes = isFloat ? 4 : a.uiBpcSignificant <= 8 ? 1 : 2;
  const uint64_t rowBytes = uint64_t{ref.width} * ref.comps * bytes;
  std::vector<uint8_t> packed(rowBytes * ref.height);
  for (uint64_t i = 0; i < ref.samples.size(); ++i) {
    const double v = ref.samples[i];
    if (bytes == 4) {
      const auto f = static_cast<float>(v);
      std::memcpy(&packed[i * 4], &f, 4);
    } else if (bytes == 2) {
      const auto s = static_cast<uint16_t>(v);
      std::memcpy(&packed[i * 2], &s, 2);
    } else {
      packed[i] = static_cast<uint8_t>(v);
    }
  }
  RgbaImage image;
  image.width = ref.width;
  image.height = ref.height;
  image.bytesPerRow = ref.width * 4;
  // The output uses 4 bytes per pixel with blue first, the same layout the view's images use, so
  // SameColours can compare raw bytes.
  image.blueFirst = true;
  image.pixels.reset(new uint8_t[uint64_t{image.bytesPerRow} * ref.height]);
  // A nonzero status from the conversion is recorded as a test failure, but the image is still
  // returned to the caller.
  EXPECT_EQ(SimpleLUTs::convertBufferToDisplayPixels(
                packed.data(), image.pixels.get(), int32_t(ref.width), int32_t(ref.height),
                int32_t(rowBytes), int32_t(image.bytesPerRow), int32_t(ref.comps),
                a.uiBpcSignificant, isFloat, fMin, fMax, lut),
            0);
  return image;
}

::testing::AssertionResult SameColours(const RgbaImage& expected, const RgbaImage& actual) {
  // A null actual image fails even when both sizes are zero.
  if (expected.width != actual.width || expected.height != actual.height || actual.isNull())
    return ::testing::AssertionFailure()
           << "size " << actual.width << "x" << actual.height << ", expected " << expected.width
           << "x" << expected.height;
  for (uint32_t y = 0; y < expected.height; ++y)
    for (uint32_t x = 0; x < expected.width; ++x)
      if (std::memcmp(expected.pixel(x, y), actual.pixel(x, y), 3) != 0)
        return ::testing::AssertionFailure()
               << "at (" << x << ", " << y << "): " << int(actual.pixel(x, y)[0]) << ","
               << int(actual.pixel(x, y)[1]) << "," << int(actual.pixel(x, y)[2]) << ", expected "
               << int(expected.pixel(x, y)[0]) << "," << int(expected.pixel(x, y)[1]) << ","
               << int(expected.pixel(x, y)[2]);
  return ::testing::AssertionSuccess();
}

bool IsBlack(const RgbaImage& image, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  // A null image never counts as black. The rectangle is not clipped, so it must lie inside the
  // image; a zero width or height gives true.
  if (image.isNull()) return false;
  for (uint32_t row = y; row < y + height; ++row)
    for (uint32_t col = x; col < x + width; ++col) {
      const uint8_t* p = image.pixel(col, row);
      if (p[0] != 0 || p[1] != 0 || p[2] != 0) return false;
    }
  return true;
}

::testing::AssertionResult SameSamples(const RefImage& expected, const RefImage& actual) {
  if (expected.width != actual.width || expected.height != actual.height ||
      expected.comps != actual.comps)
    return ::testing::AssertionFailure()
           << "size " << actual.width << "x" << actual.height << "x" << actual.comps
           << ", expected " << expected.width << "x" << expected.height << "x" << expected.comps;
  for (uint32_t y = 0; y < expected.height; ++y)
    for (uint32_t x = 0; x < expected.width; ++x)
      for (uint32_t c = 0; c < expected.comps; ++c) {
        const double e = expected.at(x, y, c), v = actual.at(x, y, c);
        // Comparison is exact. NaN never equals itself under ==, so two NaNs are accepted
        // explicitly; this matters for projection positions that received no number.
        if (e == v || (std::isnan(e) && std::isnan(v))) continue;
        return ::testing::AssertionFailure()
               << "at (" << x << ", " << y << ", " << c << "): " << v << ", expected " << e;
      }
  return ::testing::AssertionSuccess();
}

}  // namespace kvtest
