/*
 * Tests CKvOpticalFilterSpectrum, which holds either edge points (cut-on, cut-off, line, none) or
 * sampled points, and never both; bPoints tells which kind it holds. The helpers build the inputs:
 * Edges adds typed points with value 1 through AddPoint, and Sampled lays values on an even
 * wavelength grid and hands both arrays to the array constructor. Of reads the points back as
 * (type, wavelength) pairs so that a whole list can be compared at once. Result codes are compared
 * as bare numbers: 0 for success, -4 for a bad index, kind or pointer, -13 when nothing is found,
 * and -9 for an empty range.
 */
#include "metadata/optical_filter_spectrum.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace {

using Points = std::vector<std::pair<uint32_t, double>>;  // (type, wavelength)

// Each AddPoint must return 0, so a point the spectrum rejects fails the test inside this helper
// rather than in a later comparison.
CKvOpticalFilterSpectrum Edges(const Points& points) {
  CKvOpticalFilterSpectrum s;
  for (auto [type, w] : points) EXPECT_EQ(s.AddPoint(SKvOFSpectrumPoint{type, w, 1.0}), 0);
  return s;
}

// Wavelength i is first + step * i. For example, Sampled(500, 10, {0, 10, 50}) gives points at
// 500, 510 and 520, and the point count is the number of values.
CKvOpticalFilterSpectrum Sampled(double first, double step, std::initializer_list<double> values) {
  std::vector<double> w, v(values);
  for (size_t i = 0; i < v.size(); ++i) w.push_back(first + step * double(i));
  return CKvOpticalFilterSpectrum(w.data(), v.data(), uint32_t(v.size()));
}

// Values are dropped, so comparisons check only the order, kind and wavelength of each point.
Points Of(const CKvOpticalFilterSpectrum& s) {
  Points p;
  for (uint32_t i = 0; i < s.GetCount(); ++i)
    p.emplace_back(s.GetPoint(i)->eType, s.GetPoint(i)->dWavelength);
  return p;
}

// Short aliases for the point kinds, so the case tables below stay readable.
constexpr uint32_t ON = KV_OFSP_CUT_ON, OFF = KV_OFSP_CUT_OFF, LINE = KV_OFSP_LINE,
                   SAMPLE = KV_OFSP_SAMPLE;

// The first edge point keeps the spectrum an edge spectrum, and a sample point is then refused
// with -4. The same rule runs the other way for sampled spectra.
TEST(OpticalFilterSpectrum, KindRuleAndPointEdits) {
  CKvOpticalFilterSpectrum s;
  EXPECT_EQ(s.AddPoint({ON, 450, 1}), 0);
  EXPECT_FALSE(s.bPoints);
  EXPECT_EQ(s.AddPoint({SAMPLE, 460, 1}), -4);
  // An index equal to the count appends and a larger one fails. With one point, 1 is accepted and
  // 2 is rejected.
  EXPECT_EQ(s.InsertPoint({OFF, 490, 1}, 2), -4);  // past the end
  EXPECT_EQ(s.InsertPoint({OFF, 490, 1}, 1), 0);
  EXPECT_EQ(s.InsertPoint({LINE, 300, 1}, 0), 0);
  EXPECT_EQ(Of(s), (Points{{LINE, 300}, {ON, 450}, {OFF, 490}}));
  // With three points the valid indices are 0 to 2, so 3 gives -4 and the list is unchanged.
  EXPECT_EQ(s.RemovePoint(3), -4);
  EXPECT_EQ(s.RemovePoint(0), 0);
  EXPECT_EQ(Of(s), (Points{{ON, 450}, {OFF, 490}}));

  CKvOpticalFilterSpectrum sampled = Sampled(400, 10, {1, 2});
  EXPECT_TRUE(sampled.bPoints);
  // A sampled spectrum refuses an edge point and keeps its two samples.
  EXPECT_EQ(sampled.AddPoint({ON, 500, 1}), -4);
  EXPECT_EQ(sampled.GetCount(), 2u);
  // The (type, number) constructor with SAMPLE gives a sampled spectrum. Null arrays with a count
  // of 0 give an edge spectrum.
  EXPECT_TRUE(CKvOpticalFilterSpectrum(SAMPLE, 500).bPoints);
  EXPECT_FALSE(CKvOpticalFilterSpectrum(nullptr, nullptr, 0).bPoints);

  // Copies are deep; assigning to itself changes nothing; an empty source
  // gives an edge spectrum.
  CKvOpticalFilterSpectrum copy(sampled);
  copy.GetPoint(0)->dTValue = 9;
  EXPECT_EQ(sampled.GetPoint(0)->dTValue, 1);
  copy = *&copy;
  EXPECT_EQ(copy.GetCount(), 2u);
  copy = CKvOpticalFilterSpectrum();
  EXPECT_EQ(copy.GetCount(), 0u);
  EXPECT_FALSE(copy.bPoints);
}

// GetPoint with an index out of range returns a pointer to a zero point that belongs to the object
// itself, not null. Writes through that pointer stay in that object and are wiped by the next
// call.
TEST(OpticalFilterSpectrum, OutOfRangePointsNeverShareAWritableZeroPoint) {
  CKvOpticalFilterSpectrum a(2), b;
  EXPECT_EQ(a.GetPoint(0)->eType, 0u);
  SKvOFSpectrumPoint* scratch = a.GetPoint(7);
  scratch->dWavelength = 123;  // lands in a's own scratch point only
  EXPECT_EQ(b.GetPoint(0)->dWavelength, 0.0);
  // The const overload also returns a zeroed point for an index out of range.
  EXPECT_EQ(static_cast<const CKvOpticalFilterSpectrum&>(a).GetPoint(9)->dWavelength, 0.0);
  EXPECT_EQ(a.GetPoint(7)->dWavelength, 0.0);  // zeroed again on each call
  // Each spectrum has its own out-of-range point, so the two addresses differ.
  EXPECT_NE(b.GetPoint(5), a.GetPoint(5));
}

struct PeakCase {
  const char* name;
  CKvOpticalFilterSpectrum spectrum;
  int result;
  double peak, low, high;  // -1: left untouched
};

// Plateau case: samples 500..560 with a first maximum of 100 at 530 that continues to 540, so the
// expected peak is 535, the middle of that run. Half is 50. The expected low is 510 because 520
// holds exactly 50 and is not below half; the expected high is 550, which holds 40. When the band
// search fails the peak is still written, as the "never below half" and single-sample cases
// expect.
TEST(OpticalFilterSpectrum, PeakWavelength) {
  const PeakCase cases[] = {
      {"plateau, half at 520 counts inside", Sampled(500, 10, {0, 10, 50, 100, 100, 40, 10}), 0,
       535, 510, 550},
      {"never below half on the right", Sampled(500, 10, {0, 10, 100, 80, 60}), -13, 520, -1, -1},
      {"first maximum wins", Sampled(500, 10, {0, 100, 0, 100, 0}), 0, 510, 500, 520},
      {"single sample: no band", CKvOpticalFilterSpectrum(SAMPLE, 1), -13, 1, -1, -1},
      {"band", Edges({{ON, 450}, {OFF, 490}}), 0, 470, 450, 490},
      {"line", Edges({{LINE, 488}}), 0, 488, 488, 488},
      {"line after an unpaired cut-on is consumed", Edges({{ON, 450}, {LINE, 488}}), -13, -1, -1,
       -1},
      {"band after a line: the line wins", Edges({{LINE, 405}, {ON, 450}, {OFF, 490}}), 0, 405, 405,
       405},
      {"lone cut-off", Edges({{OFF, 450}}), -13, -1, -1, -1},
      {"empty edge spectrum", CKvOpticalFilterSpectrum(), -13, -1, -1, -1},
  };
  for (const PeakCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each output starts at -1, so a -1 in the table proves the call did not write that output.
    double peak = -1, low = -1, high = -1;
    EXPECT_EQ(c.spectrum.GetPeakWavelength(&peak, &low, &high), c.result);
    EXPECT_EQ(peak, c.peak);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
  }
  // Removing the only sample leaves an empty spectrum that is still sampled. With null outputs the
  // call returns -4.
  CKvOpticalFilterSpectrum emptySampled = Sampled(500, 10, {1});
  emptySampled.RemovePoint(0);
  EXPECT_EQ(emptySampled.GetPeakWavelength(nullptr, nullptr, nullptr), -4);
}

// The band 450..490 is widened by 1 on each side to 449..491. A cut-off before a cut-on is not
// widened, and a line at 532 becomes 531..533. A sampled range runs from the first to the last
// wavelength whatever the values are, so the trailing 0 at 700 still counts.
TEST(OpticalFilterSpectrum, Range) {
  double low = 0, high = 0;
  EXPECT_EQ(Edges({{ON, 450}, {OFF, 490}}).GetRange(&low, &high), 0);
  EXPECT_EQ(std::make_pair(low, high), std::make_pair(449.0, 491.0));
  EXPECT_EQ(Edges({{OFF, 450}, {ON, 490}}).GetRange(&low, &high), 0);
  EXPECT_EQ(std::make_pair(low, high), std::make_pair(450.0, 490.0));
  EXPECT_EQ(Edges({{LINE, 532}}).GetRange(&low, &high), 0);
  EXPECT_EQ(std::make_pair(low, high), std::make_pair(531.0, 533.0));
  EXPECT_EQ(Sampled(400, 100, {1, 5, 1, 0}).GetRange(&low, &high), 0);
  EXPECT_EQ(std::make_pair(low, high), std::make_pair(400.0, 700.0));
  EXPECT_EQ(CKvOpticalFilterSpectrum().GetRange(&low, &high), -9);
}

// The point of kind KV_OFSP_NONE at 495 adds nothing. The band gives four graph points (449, 450,
// 490, 491 with heights 0, 100, 100, 0) and the line gives three (531, 532, 533 with 0, 100, 0),
// for 7 in all.
TEST(OpticalFilterSpectrum, GraphAndEdgePoints) {
  const CKvOpticalFilterSpectrum s =
      Edges({{ON, 450}, {OFF, 490}, {KV_OFSP_NONE, 495}, {LINE, 532}});
  ASSERT_EQ(s.GetGraphPointCount(), 7u);
  std::vector<double> x(8, -1), y(8, -1);
  EXPECT_EQ(s.GetGraphPoints(x.data(), y.data(), 7), 0);
  EXPECT_EQ(x, (std::vector<double>{449, 450, 490, 491, 531, 532, 533, -1}));
  EXPECT_EQ(y, (std::vector<double>{0, 100, 100, 0, 0, 100, 0, -1}));

  // A short capacity stops in the middle of a line and writes nothing past it.
  std::fill(x.begin(), x.end(), -1);
  EXPECT_EQ(s.GetGraphPoints(x.data(), y.data(), 5), 0);
  EXPECT_EQ(x, (std::vector<double>{449, 450, 490, 491, 531, -1, -1, -1}));

  // Edge export gives the band's two edges and the line's three points, 5 in all. Unlike the
  // graph, each keeps its stored value.
  ASSERT_EQ(s.GetEdgePointCount(), 5u);
  std::fill(x.begin(), x.end(), -1);
  EXPECT_EQ(s.GetEdgePoints(x.data(), y.data(), 5), 0);
  EXPECT_EQ(x, (std::vector<double>{450, 490, 531, 532, 533, -1, -1, -1}));
  EXPECT_EQ(y[0], 1.0);  // an edge keeps its own value

  const CKvOpticalFilterSpectrum sampled = Sampled(500, 10, {5, 6, 7});
  // A sampled spectrum gives one graph point per sample, and a capacity of 2 writes only the first
  // two.
  EXPECT_EQ(sampled.GetGraphPointCount(), 3u);
  std::fill(x.begin(), x.end(), -1);
  EXPECT_EQ(sampled.GetGraphPoints(x.data(), y.data(), 2), 0);
  EXPECT_EQ(x, (std::vector<double>{500, 510, -1, -1, -1, -1, -1, -1}));
  // A null x or y array gives -4. A capacity of 0 returns 0.
  EXPECT_EQ(s.GetGraphPoints(nullptr, y.data(), 7), -4);
  EXPECT_EQ(s.GetEdgePoints(x.data(), nullptr, 7), -4);
  EXPECT_EQ(s.GetGraphPoints(x.data(), y.data(), 0), 0);
}

// Samples lie at 500, 510 and 520. 515 is equally far from 510 and 520 and is expected to give the
// lower index, 1. Wavelengths below the first sample or above the last give -13 and leave the
// index at 99.
TEST(OpticalFilterSpectrum, NearestPoint) {
  const CKvOpticalFilterSpectrum s = Sampled(500, 10, {1, 2, 3});
  const struct {
    double w;
    int result;
    uint32_t index;
  } cases[] = {{501, 0, 0}, {515, 0, 1}, {520, 0, 2}, {499, -13, 99}, {520.5, -13, 99}};
  for (const auto& c : cases) {
    uint32_t index = 99;
    EXPECT_EQ(s.FindNearestPoint(c.w, &index), c.result) << c.w;
    EXPECT_EQ(index, c.index) << c.w;
  }
  uint32_t index = 0;
  EXPECT_EQ(CKvOpticalFilterSpectrum().FindNearestPoint(500, &index), -13);
}

// gapIn is stored in the gap variable before the call, and withGap decides whether its address or
// null is passed. gapOut is the value expected there afterwards, and result is the expected points
// of A.
struct IntersectCase {
  const char* name;
  Points a, b;
  double gapIn;
  bool withGap;
  double tolerance;
  Points result;
  double gapOut;
};

TEST(OpticalFilterSpectrum, Intersect) {
  // Worked gap: A ends at 450 and B starts at 460, so the gap is 10. With a gap pointer, A is kept
  // and 10 is reported; with a null pointer, A is emptied. With tolerance 10 the gap is closed and
  // A becomes the one-unit band 459..460 ending at B's cut-on. An empty A reports gap 0, while an
  // empty B leaves the gap untouched.
  const IntersectCase cases[] = {
      {"overlapping bands",
       {{ON, 400}, {OFF, 500}},
       {{ON, 450}, {OFF, 550}},
       -1,
       true,
       0,
       {{ON, 450}, {OFF, 500}},
       0},
      {"band inside band",
       {{ON, 400}, {OFF, 600}},
       {{ON, 450}, {OFF, 500}},
       -1,
       true,
       0,
       {{ON, 450}, {OFF, 500}},
       0},
      {"line inside a band", {{LINE, 488}}, {{ON, 450}, {OFF, 500}}, -1, true, 0, {{LINE, 488}}, 0},
      // A spectrum that runs out of points goes on passing as after its last
      // one: the rest of the other spectrum still counts.
      {"long-pass below a short-pass",
       {{ON, 400}},
       {{OFF, 500}},
       -1,
       true,
       0,
       {{ON, 400}, {OFF, 500}},
       0},
      {"short-pass above a long-pass",
       {{OFF, 500}},
       {{ON, 400}},
       -1,
       true,
       0,
       {{ON, 400}, {OFF, 500}},
       0},
      {"long-pass over a band's end",
       {{ON, 400}},
       {{ON, 300}, {OFF, 450}, {LINE, 500}},
       -1,
       true,
       0,
       {{ON, 400}, {OFF, 450}, {LINE, 500}},
       0},
      {"disjoint: unchanged, gap reported",
       {{ON, 400}, {OFF, 450}},
       {{ON, 460}, {OFF, 500}},
       -1,
       true,
       0,
       {{ON, 400}, {OFF, 450}},
       10},
      {"disjoint without gap output: emptied",
       {{ON, 400}, {OFF, 450}},
       {{ON, 460}, {OFF, 500}},
       -1,
       false,
       0,
       {},
       -1},
      {"empty A takes B", {}, {{LINE, 532}}, -1, true, 0, {{LINE, 532}}, 0},
      {"empty B leaves A", {{LINE, 532}}, {}, -1, true, 0, {{LINE, 532}}, -1},
      {"gap closed by tolerance, points shifted up",
       {{ON, 400}, {OFF, 450}},
       {{ON, 460}, {OFF, 500}},
       -1,
       false,
       10,
       {{ON, 459}, {OFF, 460}},
       -1},
  };
  for (const IntersectCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both spectra are rebuilt for each case, so no case sees another's changes.
    CKvOpticalFilterSpectrum a = Edges(c.a), b = Edges(c.b);
    double gap = c.gapIn;
    a.Intersect(b, c.withGap ? &gap : nullptr, c.tolerance);
    EXPECT_EQ(Of(a), c.result);
    EXPECT_EQ(gap, c.gapOut);
  }
}

// With true, disjoint bands are bridged like the tolerance case to 459..460. With false, the bands
// are left as they were. Overlapping bands get a plain intersection, and an empty spectrum takes
// the argument's points.
TEST(OpticalFilterSpectrum, IntersectOrBridge) {
  const CKvOpticalFilterSpectrum b = Edges({{ON, 460}, {OFF, 500}});
  CKvOpticalFilterSpectrum bridged = Edges({{ON, 400}, {OFF, 450}});
  bridged.IntersectOrBridge(b, true);
  EXPECT_EQ(Of(bridged), (Points{{ON, 459}, {OFF, 460}}));
  EXPECT_EQ(Of(b), (Points{{ON, 460}, {OFF, 500}}));  // the argument is untouched

  CKvOpticalFilterSpectrum kept = Edges({{ON, 400}, {OFF, 450}});
  kept.IntersectOrBridge(b, false);
  EXPECT_EQ(Of(kept), (Points{{ON, 400}, {OFF, 450}}));

  CKvOpticalFilterSpectrum overlap = Edges({{ON, 400}, {OFF, 480}});
  overlap.IntersectOrBridge(b, true);
  EXPECT_EQ(Of(overlap), (Points{{ON, 460}, {OFF, 480}}));

  CKvOpticalFilterSpectrum empty;
  empty.IntersectOrBridge(b, true);
  EXPECT_EQ(Of(empty), Of(b));
}

}  // namespace
