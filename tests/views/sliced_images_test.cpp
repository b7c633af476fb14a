// The sliced view's images built from stacks written by the library's own
// writer, against references computed sample by sample from the planes the
// writer was given: Slices at a selection, Max and Min projections over
// each depth and component layout, the float display range, the planes
// kept between builds, and what shows black.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "app/document/hlv_document.h"
#include "metadata/experiment.h"
#include "support/nd2_fixture.h"
#include "support/open_document.h"
#include "support/slice_reference.h"
#include "views/sliced_images.h"

namespace {

using kvtest::DocFileDesc;
using kvtest::Planes;
using kvtest::RefImage;
using kvtest::TempDir;

// A document over a T x Z stack (3 time points of 4 planes), with the
// time loop at its last point: the Z loop (index 1) is the active loop and
// plane j is sequence 8 + j.
struct Stack {
  explicit Stack(DocFileDesc d) : desc(std::move(d)) {
    if (desc.loops.empty()) desc.loops = {{KV_EXP_TIME, 3}, {KV_EXP_ZSTACK, 4}};
    doc = kvtest::OpenDocument(dir, desc);
    if (doc) doc->ndControlData().loops[0].loopPos = 2;
  }
  const SKvImageAttributes& a() const { return *doc->inputFile()->imageAttributes(); }
  std::vector<uint8_t> PlaneOf(uint32_t seq) const {
    return desc.plane ? desc.plane(a(), seq) : kvtest::Nd2Plane(a(), seq);
  }
  Planes ZPlanes() const {
    Planes planes;
    for (uint32_t j = 0; j < 4; ++j) planes.push_back(PlaneOf(8 + j));
    return planes;
  }
  const SKvLut* Lut() const { return doc->luts()->viewLutData(); }

  TempDir dir;
  DocFileDesc desc;
  std::unique_ptr<HLVDocument> doc;
};

SlicedViewState State(int32_t mode, int32_t x = 3, int32_t y = 4, int32_t z = 1) {
  SlicedViewState s;
  s.activeLoopIndex = 1;
  s.projectionMode = mode;
  s.x = x;
  s.y = y;
  s.z = z;
  return s;
}

struct Layout {
  const char* name;
  uint8_t bits;
  std::vector<uint32_t> channels;
  uint8_t bitsInMemory = 0;
  uint32_t rowPadding = 0;
};

DocFileDesc DescOf(const Layout& l) {
  DocFileDesc d;
  d.width = 11;
  d.height = 7;
  d.bits = l.bits;
  d.channels = l.channels;
  d.bitsInMemory = l.bitsInMemory;
  d.rowPadding = l.rowPadding;
  return d;
}

// The smallest and largest number of the three images.
std::pair<float, float> RangeOf(const std::array<RefImage, 3>& images) {
  float lo = std::numeric_limits<float>::max(), hi = -lo;
  for (const RefImage& image : images)
    for (const double v : image.samples)
      if (!std::isnan(v)) {
        lo = std::min(lo, float(v));
        hi = std::max(hi, float(v));
      }
  return {lo, hi};
}

// The images of a build hold the reference's samples and its colours.
void ExpectImages(const Stack& s, const SlicedImageSource& source, const SlicedImages& images,
                  const std::array<RefImage, 3>& ref) {
  const SliceSamples shown[3] = {source.xySamples(), source.zySamples(), source.xzSamples()};
  const RgbaImage* rendered[3] = {&images.xy, &images.zy, &images.xz};
  const bool isFloat = s.a().ePixelType == KV_PIXEL_TYPE_FLOAT;
  float fMin = 0, fMax = 0;
  if (isFloat) std::tie(fMin, fMax) = RangeOf(ref);
  EXPECT_EQ(images.fMin, fMin);
  EXPECT_EQ(images.fMax, fMax);
  const char* names[3] = {"XY", "ZY", "XZ"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(shown[i].data, nullptr) << names[i];
    EXPECT_TRUE(kvtest::SameSamples(ref[i], kvtest::ShownImage(s.a(), shown[i]))) << names[i];
    EXPECT_TRUE(
        kvtest::SameColours(kvtest::RenderRef(ref[i], s.a(), s.Lut(), fMin, fMax), *rendered[i]))
        << names[i];
  }
}

const Layout kLayouts[] = {
    {"8-bit mono", 8, {1}},
    {"12-bit two channels", 12, {1, 1}},
    {"16-bit RGB", 16, {3}},
    {"8-bit RGB", 8, {3}},
    {"float two channels", 32, {1, 1}},
    {"8 bits held in 16", 8, {1}, 16},
    {"6 bits held in 16", 6, {2}, 16},
    {"6 bits held in 8", 6, {1}},
    {"12-bit padded rows", 12, {1}, 0, 2},
};

TEST(SlicedImages, SlicesAtASelection) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    Stack s(DescOf(layout));
    ASSERT_TRUE(s.doc);
    SlicedImageSource source(*s.doc);
    const SlicedImages images = source.createImages(State(kSliceModeSlices));
    EXPECT_EQ(images.selectedSequence, 9);
    ExpectImages(s, source, images, kvtest::RefSlices(s.a(), s.ZPlanes(), 3, 4, 1));
    // The selection at the last column, row and plane.
    const SlicedImages corner = source.createImages(State(kSliceModeSlices, 10, 6, 3));
    ExpectImages(s, source, corner, kvtest::RefSlices(s.a(), s.ZPlanes(), 10, 6, 3));
  }
}

TEST(SlicedImages, MaxAndMinProjections) {
  for (const Layout& layout : kLayouts)
    for (const int32_t mode : {kSliceModeMax, kSliceModeMin}) {
      SCOPED_TRACE(testing::Message() << layout.name << (mode == kSliceModeMax ? " Max" : " Min"));
      Stack s(DescOf(layout));
      ASSERT_TRUE(s.doc);
      SlicedImageSource source(*s.doc);
      const SlicedImages images = source.createImages(State(mode));
      EXPECT_EQ(images.selectedSequence, 9);
      ExpectImages(s, source, images,
                   kvtest::RefProjection(s.a(), s.ZPlanes(), mode == kSliceModeMax));
    }
}

TEST(SlicedImages, MaxOfAllNegativeFloatPlanes) {
  DocFileDesc desc;
  desc.width = 11;
  desc.height = 7;
  desc.bits = 32;
  desc.plane = [](const SKvImageAttributes& a, uint32_t seq) {
    std::vector<uint8_t> plane(uint64_t{a.uiWidthBytes} * a.uiHeight);
    for (uint32_t y = 0; y < a.uiHeight; ++y)
      for (uint32_t x = 0; x < a.uiWidth; ++x) {
        const float v = -1000.0f + float((seq * 37 + x * 11 + y * 5) % 97) * 3.25f;
        std::memcpy(&plane[uint64_t{y} * a.uiWidthBytes + x * 4], &v, 4);
      }
    return plane;
  };
  Stack s(desc);
  ASSERT_TRUE(s.doc);
  SlicedImageSource source(*s.doc);
  const SlicedImages images = source.createImages(State(kSliceModeMax));
  const auto ref = kvtest::RefProjection(s.a(), s.ZPlanes(), true);
  ExpectImages(s, source, images, ref);
  EXPECT_LT(images.fMax, 0.0f);
  for (const RefImage& image : ref)
    for (const double v : image.samples) ASSERT_LT(v, 0.0);
}

TEST(SlicedImages, KeepsTheLoopsPlanesWhileTheyStayTheSame) {
  for (const uint64_t limit : {kSlicedPlaneCacheLimit, uint64_t{0}}) {
    SCOPED_TRACE(limit == 0 ? "read for every build" : "kept");
    Stack s(DescOf(kLayouts[1]));
    ASSERT_TRUE(s.doc);
    SlicedImageSource source(*s.doc, limit);
    const auto readsFor = [&](const SlicedViewState& state) {
      const uint64_t before = source.planesRead();
      source.createImages(state);
      return source.planesRead() - before;
    };
    EXPECT_EQ(readsFor(State(kSliceModeSlices)), 4u);
    // Moving the selection, as a drag does: no file reads when kept.
    const uint64_t again = limit == 0 ? 4u : 0u;
    EXPECT_EQ(readsFor(State(kSliceModeSlices, 5, 2, 3)), again);
    const SlicedImages moved = source.createImages(State(kSliceModeSlices, 0, 0, 0));
    ExpectImages(s, source, moved, kvtest::RefSlices(s.a(), s.ZPlanes(), 0, 0, 0));
    // A projection is made from the kept planes once, then kept.
    EXPECT_EQ(readsFor(State(kSliceModeMax)), again);
    EXPECT_EQ(readsFor(State(kSliceModeMax, 1, 1, 2)), 0u);
    // The active loop's own position is not part of the planes.
    s.doc->ndControlData().loops[1].loopPos = 0;
    EXPECT_EQ(readsFor(State(kSliceModeMax)), 0u);
    // A LUT change renders again from the same planes.
    s.doc->luts()->setEnabled(false);
    const SlicedImages plain = source.createImages(State(kSliceModeMin));
    ExpectImages(s, source, plain, kvtest::RefProjection(s.a(), s.ZPlanes(), false));
    // Another time point: other planes.
    s.doc->ndControlData().loops[0].loopPos = 1;
    EXPECT_EQ(readsFor(State(kSliceModeSlices)), 4u);
    Planes planes;
    for (uint32_t j = 0; j < 4; ++j) planes.push_back(s.PlaneOf(4 + j));
    const SlicedImages other = source.createImages(State(kSliceModeMax));
    ExpectImages(s, source, other, kvtest::RefProjection(s.a(), planes, true));

    // A projection first: each plane is read once for it, and the planes
    // are kept when Slices ask for them.
    SlicedImageSource fresh(*s.doc, limit);
    const auto freshReads = [&](const SlicedViewState& state) {
      const uint64_t before = fresh.planesRead();
      fresh.createImages(state);
      return fresh.planesRead() - before;
    };
    EXPECT_EQ(freshReads(State(kSliceModeMin)), 4u);
    EXPECT_EQ(freshReads(State(kSliceModeMin, 7, 1, 0)), 0u);
    EXPECT_EQ(freshReads(State(kSliceModeSlices)), 4u);
    EXPECT_EQ(freshReads(State(kSliceModeSlices, 9, 2, 2)), again);
  }
}

// A drag copies the last XY image; whatever else changes it renders anew.
TEST(SlicedImages, DragKeepsTheXyImageOnlyWhileItsInputsStay) {
  for (const Layout& layout : {kLayouts[8], kLayouts[4], kLayouts[5]}) {
    SCOPED_TRACE(layout.name);
    Stack s(DescOf(layout));
    ASSERT_TRUE(s.doc);
    SlicedImageSource source(*s.doc);
    const auto expectSlices = [&](uint32_t firstSequence, const SlicedViewState& state) {
      Planes planes;
      for (uint32_t j = 0; j < 4; ++j) planes.push_back(s.PlaneOf(firstSequence + j));
      SlicedImages images = source.createImages(state);
      ExpectImages(s, source, images,
                   kvtest::RefSlices(s.a(), planes, uint32_t(state.x), uint32_t(state.y),
                                     uint32_t(state.z)));
      return images;
    };
    const SlicedImages first = expectSlices(8, State(kSliceModeSlices, 3, 4, 1));
    // Moves of the cross: for floats the range of the cross-sections, and
    // so the XY colours, change too.
    expectSlices(8, State(kSliceModeSlices, 5, 2, 1));
    expectSlices(8, State(kSliceModeSlices, 0, 6, 1));
    // Another gamma.
    SimpleLUTs& luts = *s.doc->luts();
    luts.setEnabled(true);
    luts.lutParam()->SetGammaSrc(2.5);
    const SlicedImages leveled = expectSlices(8, State(kSliceModeSlices, 3, 4, 1));
    if (layout.bits != 32) {
      EXPECT_NE(0, std::memcmp(first.xy.pixels.get(), leveled.xy.pixels.get(),
                               uint64_t{first.xy.bytesPerRow} * first.xy.height));
    }
    expectSlices(8, State(kSliceModeSlices, 4, 3, 1));
    // Another plane of the loop, then another time point.
    expectSlices(8, State(kSliceModeSlices, 4, 3, 2));
    s.doc->ndControlData().loops[0].loopPos = 1;
    expectSlices(4, State(kSliceModeSlices, 4, 3, 2));
    // A projection between two drags.
    source.createImages(State(kSliceModeMax, 4, 3, 2));
    expectSlices(4, State(kSliceModeSlices, 1, 1, 2));
  }
}

TEST(SlicedImages, WhatCannotBeShownIsBlack) {
  DocFileDesc desc = DescOf(kLayouts[0]);
  desc.loops = {{KV_EXP_ZSTACK, 4}};
  Stack s(desc);
  ASSERT_TRUE(s.doc);
  const uint32_t w = s.a().uiWidth, h = s.a().uiHeight;
  SlicedImageSource source(*s.doc);
  // No active loop: nothing to show, at the image's size.
  SlicedViewState none = State(kSliceModeSlices);
  none.activeLoopIndex = -1;
  SlicedImages images = source.createImages(none);
  EXPECT_EQ(images.selectedSequence, -1);
  EXPECT_TRUE(kvtest::IsBlack(images.xy, 0, 0, w, h));
  EXPECT_TRUE(kvtest::IsBlack(images.zy, 0, 0, 1, h));
  EXPECT_TRUE(kvtest::IsBlack(images.xz, 0, 0, w, 1));
  none.activeLoopIndex = 7;
  EXPECT_TRUE(kvtest::IsBlack(source.createImages(none).xy, 0, 0, w, h));

  // A selected plane outside the loop: XY is black, the side images show.
  SlicedViewState outside = State(kSliceModeSlices, 2, 2, 9);
  outside.activeLoopIndex = 0;
  images = source.createImages(outside);
  EXPECT_EQ(images.selectedSequence, -1);
  EXPECT_TRUE(kvtest::IsBlack(images.xy, 0, 0, w, h));
  EXPECT_EQ(source.xySamples().data, nullptr);
  EXPECT_FALSE(kvtest::IsBlack(images.zy, 0, 0, 4, h));

  // Loop data that name frames the file does not have (the time loop
  // innermost, at its second point): plane j is sequence 2j + 1, so the
  // third plane is missing; its column and row are black, the others hold
  // their planes.
  s.doc->ndControlData().loops = {s.doc->ndControlData().loops[0], NDLoopData{}};
  s.doc->ndControlData().loops[0].loopSize = 3;
  s.doc->ndControlData().loops[1].loopType = 1;
  s.doc->ndControlData().loops[1].loopSize = 2;
  s.doc->ndControlData().loops[1].loopPos = 1;
  SlicedViewState missing = State(kSliceModeMax);
  missing.activeLoopIndex = 0;
  images = source.createImages(missing);
  EXPECT_TRUE(kvtest::IsBlack(images.zy, 2, 0, 1, h));
  EXPECT_TRUE(kvtest::IsBlack(images.xz, 0, 2, w, 1));
  EXPECT_FALSE(kvtest::IsBlack(images.zy, 1, 0, 1, h));
  const auto ref = kvtest::RefProjection(s.a(), {s.PlaneOf(1), s.PlaneOf(3)}, true);
  EXPECT_TRUE(kvtest::SameSamples(ref[0], kvtest::ShownImage(s.a(), source.xySamples())));
  missing.projectionMode = kSliceModeSlices;
  missing.z = 2;
  images = source.createImages(missing);
  EXPECT_EQ(images.selectedSequence, 5);
  EXPECT_TRUE(kvtest::IsBlack(images.xy, 0, 0, w, h));
  EXPECT_TRUE(kvtest::IsBlack(images.zy, 2, 0, 1, h));

  // A document without a file makes no images.
  HLVDocument empty;
  SlicedImageSource nothing(empty);
  EXPECT_TRUE(nothing.createImages(State(kSliceModeMax)).xy.isNull());
}

}  // namespace
