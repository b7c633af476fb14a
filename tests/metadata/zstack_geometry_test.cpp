#include "metadata/zstack_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "metadata/experiment.h"
#include "support/experiment_fixture.h"

namespace {

SKvExpZStackLoop Stack(int32_t type, uint32_t count, double low, double high, double home,
                       double step, bool inverted = false, bool absolute = true) {
  SKvExpZStackLoop z{};
  z.iType = type;
  z.uiCount = count;
  z.dZLow = low;
  z.dZHigh = high;
  z.dZHome = home;
  z.dZStep = step;
  z.bZInverted = inverted;
  z.bAbsolute = absolute;
  return z;
}

uint32_t Home(const SKvExpZStackLoop& z) {
  uint32_t h = 12345;
  EXPECT_EQ(KV_ExpZStackGetHomeIndex(&z, &h, KV_ZSTACK_HOME_TOLERANCE), 0);
  return h;
}

TEST(ZStackGeometry, HomeIndex) {
  EXPECT_EQ(Home(Stack(1, 5, 0, 10, 9, 1)), 2u);
  EXPECT_EQ(Home(Stack(1, 4, 0, 10, 9, 1)), 1u);
  EXPECT_EQ(Home(Stack(1, 0, 0, 10, 9, 1)), 2147483647u);
  // The tolerance forgives a twentieth of a step.
  EXPECT_EQ(Home(Stack(2, 10, 0, 9, 2.04, 1)), 2u);
  EXPECT_EQ(Home(Stack(2, 10, 0, 9, 2.06, 1)), 3u);
  // Counted from the upper end for type 6, from the lower one when inverted.
  EXPECT_EQ(Home(Stack(6, 10, 0, 9, 2.0, 1)), 7u);
  EXPECT_EQ(Home(Stack(6, 10, 0, 9, 2.0, 1, true)), 2u);
  EXPECT_EQ(Home(Stack(3, 5, 0, 9, 8.0, 1)), 2u);  // index 8 is past the stack: the middle
  // Without a step the index follows from the span, from either end.
  EXPECT_EQ(Home(Stack(2, 11, 0, 10, 5, 0)), 5u);
  EXPECT_EQ(Home(Stack(7, 11, 0, 10, 5, 0)), 5u);
  EXPECT_EQ(Home(Stack(2, 11, 3, 3, 5, 0)), 0u);
  EXPECT_EQ(KV_ExpZStackGetHomeIndex(nullptr, nullptr, 0.05), -4);
}

TEST(ZStackGeometry, NumbersThatAreNoIndexGiveTheMiddle) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  const SKvExpZStackLoop cases[] = {
      Stack(2, 11, 0, 10, nan, 1),    // NaN home
      Stack(2, 11, 0, 10, inf, 1),    // infinite distance
      Stack(2, 11, 0, 10, 5, inf),    // infinite step
      Stack(2, 11, 0, 10, 5, 1e-300), // a distance of 5e300 steps
      Stack(2, 11, 0, 10, 1e300, 1),  // past any 32-bit index
      Stack(2, 11, 0, 1e-300, 5, 0),  // from the span: 5e301 frames
      Stack(2, 11, 0, nan, 5, 0),     // NaN span
      Stack(3, 11, -inf, 10, 5, -1),  // infinite span
  };
  for (const SKvExpZStackLoop& z : cases) EXPECT_EQ(Home(z), 5u);
}

TEST(ZStackGeometry, Step) {
  kvtest::ExpPtr level = kvtest::MakeLevel(KV_EXP_ZSTACK, 11);
  SKvExpZStackLoop& z = level->uLoopPars.sZStackLoop;
  double step = -1;
  z = Stack(2, 11, 0, 10, 5, 0);
  ASSERT_EQ(KV_ExpGetZStep(level.get(), &step), 0);
  EXPECT_EQ(step, 1.0);
  z = Stack(2, 11, 4, 4, 5, 0);
  ASSERT_EQ(KV_ExpGetZStep(level.get(), &step), 0);
  EXPECT_EQ(step, 0.0);
  z = Stack(1, 5, 0, 8, 4, 0.25);
  ASSERT_EQ(KV_ExpGetZStep(level.get(), &step), 0);
  EXPECT_EQ(step, 0.25);
  z = Stack(4, 5, 0, 8, 4, 0);
  ASSERT_EQ(KV_ExpGetZStep(level.get(), &step), 0);
  EXPECT_EQ(step, 2.0);
  z = Stack(4, 1, 0, 10, 0, 0);
  step = -1;
  EXPECT_EQ(KV_ExpGetZStep(level.get(), &step), -9);
  EXPECT_EQ(step, -1);
  z = Stack(4, 1, 0, 0.00005, 0, 0);
  ASSERT_EQ(KV_ExpGetZStep(level.get(), &step), 0);
  EXPECT_EQ(step, 0.00005);
  z = Stack(4, 5, 0, std::nan(""), 0, 0);
  EXPECT_EQ(KV_ExpGetZStep(level.get(), &step), -9);
  z = Stack(6, 5, 0, 1e-300, 1e300, 0);  // no frame count from the span
  EXPECT_EQ(KV_ExpGetZStep(level.get(), &step), -9);

  EXPECT_EQ(KV_ExpGetZStep(level.get(), nullptr), -4);
  EXPECT_EQ(KV_ExpGetZStep(nullptr, &step), -4);
  kvtest::ExpPtr time = kvtest::MakeLevel(KV_EXP_TIME, 3);
  EXPECT_EQ(KV_ExpGetZStep(time.get(), &step), -4);
}

// Every stack type, upright and inverted: low 0, high 10, home 4, step 1,
// 11 frames (home index 4 from the lower end, 6 from the upper end).
TEST(ZStackGeometry, FirstAndRelativeZOfEveryType) {
  struct Case {
    int32_t type;
    bool inverted;
    double firstZ;
    double relativeZOfFrame7;
  };
  const Case cases[] = {
      {1, false, 0, 7},  {1, true, 10, 7},  {2, false, -1, 3}, {2, true, 9, 1},
      {3, false, 0, 3},  {3, true, 10, 1},  {4, false, 10, 7}, {4, true, 0, 7},
      {5, false, 10, 7}, {5, true, 0, 7},   {6, false, 9, 1},  {6, true, -1, 3},
      {7, false, 10, 1}, {7, true, 0, 3},   {8, false, 0, 7},  {8, true, 10, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << (c.inverted ? " inverted" : ""));
    SKvExpZStackLoop z = Stack(c.type, 11, 0, 10, 4, 1, c.inverted, true);
    EXPECT_EQ(KV_ExpZStackGetFirstZ(&z, 100), c.firstZ);
    EXPECT_EQ(KV_ExpZStackGetRelativeZ(&z, 7), c.relativeZOfFrame7);
    z.bAbsolute = false;  // offsets from the current Z; relative to the middle
    EXPECT_EQ(KV_ExpZStackGetFirstZ(&z, 100), c.firstZ + 100);
    const bool homeBased = c.type == 2 || c.type == 3 || c.type == 6 || c.type == 7;
    EXPECT_EQ(KV_ExpZStackGetRelativeZ(&z, 7), homeBased ? c.relativeZOfFrame7 : 2.0);
  }
}

TEST(ZStackGeometry, FirstAndRelativeZEdges) {
  SKvExpZStackLoop z = Stack(1, 3, -3, 0, 0, 1, false, false);
  EXPECT_EQ(KV_ExpZStackGetFirstZ(&z, 100), 97);
  z.dZStep = -1;
  EXPECT_EQ(KV_ExpZStackGetFirstZ(&z, 100), 100);
  z.dZStep = std::nan("");
  EXPECT_EQ(KV_ExpZStackGetFirstZ(&z, 100), 100);
  z.dZStep = 1;
  z.uiCount = 0;
  EXPECT_EQ(KV_ExpZStackGetFirstZ(&z, 100), 100);

  SKvExpZStackLoop home = Stack(2, 11, 0, 10, 2.5, 0.5);
  EXPECT_EQ(Home(home), 5u);
  EXPECT_EQ(KV_ExpZStackGetRelativeZ(&home, 0), -2.5);
}

}  // namespace
