#include <gtest/gtest.h>

#include "app/windows/window_placement.h"

namespace {

const QRect kArea(0, 30, 1280, 994);  // a screen below a 30-pixel panel

TEST(WindowPlacement, CascadeStepsAndStartsAgainAtTheCornerOfTheArea) {
  struct Case {
    QPoint from;
    int steps;
    QSize size;
    QPoint expected;
  };
  const Case cases[] = {
      {{100, 100}, 1, {800, 600}, {124, 124}},
      {{100, 100}, 3, {800, 600}, {172, 172}},
      {{100, 100}, 0, {800, 600}, {100, 100}},
      // The next step would leave the area at the bottom, or the right.
      {{100, 410}, 1, {800, 600}, {0, 30}},
      {{470, 100}, 1, {800, 600}, {0, 30}},
      // Just fits.
      {{456, 400}, 1, {800, 600}, {480, 424}},
      // Two steps across the edge: back to the corner, then one on.
      {{100, 420}, 2, {800, 600}, {24, 54}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CascadedWindowCorner(c.from, c.steps, c.size, kArea), c.expected)
        << c.from.x() << "," << c.from.y() << " x" << c.steps;
}

TEST(WindowPlacement, FramesAreMovedOntoTheAreaKeepingTheirSize) {
  struct Case {
    QRect frame;
    QRect expected;
  };
  const Case cases[] = {
      {{100, 100, 800, 600}, {100, 100, 800, 600}},
      {{-50, -400, 800, 600}, {0, 30, 800, 600}},
      {{900, 800, 800, 600}, {480, 424, 800, 600}},
      // Larger than the area: from its top-left corner on.
      {{10, 10, 2000, 700}, {0, 30, 2000, 700}},
      {{10, 500, 700, 1500}, {10, 30, 700, 1500}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WindowFrameFittedToArea(c.frame, kArea), c.expected)
        << c.frame.x() << "," << c.frame.y();
}

}  // namespace
