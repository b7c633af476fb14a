// Names of exported files and the index pop-up rules of the export dialog.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/export/export_naming.h"
#include "app/export/export_settings.h"
#include "metadata/experiment.h"

namespace {

// A first branch of loops (type, items), outermost first.
struct Tree {
  // Owns the chain through this pointer alone, which the destructor deletes; with no loops it
  // stays null.
  SKvExperiment* root = nullptr;
  // Builds a single chain: every level but the innermost gets 1 as the sixth setup argument, and
  // the following level hangs from its ppNextLevelEx[0] with a repeat count of 1.
  explicit Tree(const std::vector<std::pair<int32_t, uint32_t>>& loops) {
    SKvExperiment* parent = nullptr;
    for (size_t i = 0; i < loops.size(); ++i) {
      SKvExperiment* level = nullptr;
      KV_ExpCreate(&level);
      KV_ExpSetupLevel(level, loops[i].first, true, loops[i].second, 0,
                       i + 1 < loops.size() ? 1 : 0, 0);
      if (parent == nullptr) {
        root = level;
      } else {
        parent->ppNextLevelEx[0] = level;
        level->uiRepeatCount = 1;
      }
      parent = level;
    }
  }
  ~Tree() { KV_ExpDelete(root); }
};

// Only the three loop sizes are set; each case keeps them equal to its tree's counts, with 0 for
// an absent loop.
NDExperimentSummary Summary(int32_t time, int32_t z, int32_t xy) {
  NDExperimentSummary s;
  s.timeLoopSize = time;
  s.zStackLoopSize = z;
  s.multipointLoopSize = xy;
  return s;
}

// Index k is sequence times comps plus component: 7 * 2 + 1 is sequence 7, component 1, and with a
// Z of 5 inside time, time is 7 / 5 = 1 and Z is 7 % 5 = 2, written one-based as T02Z3C2, T padded
// to the two digits of 12; the titles set the order and "XXX" fills unused slots.
TEST(ExportNaming, NamesFromLoopAndChannelIndexes) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, uint32_t>> loops;
    NDExperimentSummary summary;
    uint32_t comps;
    std::array<std::string, 4> titles;
    uint64_t k;
    std::string expected;
  } cases[] = {
      {"time outermost over Z",
       {{KV_EXP_TIME, 12}, {KV_EXP_ZSTACK, 5}},
       Summary(12, 5, 0),
       2,
       {"T", "Z", "C", "XXX"},
       7 * 2 + 1,
       "T02Z3C2"},
      {"order chosen in the pop-ups",
       {{KV_EXP_TIME, 12}, {KV_EXP_ZSTACK, 5}},
       Summary(12, 5, 0),
       2,
       {"C", "Z", "T", "XXX"},
       7 * 2 + 1,
       "C2Z3T02"},
      {"no loops", {}, Summary(0, 0, 0), 1, {"C", "XXX", "XXX", "XXX"}, 0, "C1"},
      {"size 10 has two digits",
       {{KV_EXP_TIME, 10}},
       Summary(10, 0, 0),
       1,
       {"T", "C", "XXX", "XXX"},
       9,
       "T10C1"},
      {"size 9 has one",
       {{KV_EXP_TIME, 9}},
       Summary(9, 0, 0),
       1,
       {"T", "C", "XXX", "XXX"},
       8,
       "T9C1"},
      {"a spectral level takes no place",
       {{KV_EXP_XY_POS, 3}, {KV_EXP_SPECTRAL, 2}},
       Summary(0, 0, 3),
       2,
       {"XY", "C", "XXX", "XXX"},
       2 * 2 + 1,
       "XY3C2"},
      // A loop the names do not show still counts in the strides above it
      // (a size of 0 there would divide by zero).
      {"an unnamed loop below time",
       {{KV_EXP_TIME, 4}, {KV_EXP_POLAR, 3}},
       Summary(4, 0, 0),
       1,
       {"T", "C", "XXX", "XXX"},
       7,
       "T3C1"},
  };
  for (const Case& c : cases) {
    Tree tree(c.loops);
    const NDExportNaming naming(c.titles, c.summary, tree.root, c.comps);
    EXPECT_EQ(naming.indexName(c.k), c.expected) << c.what;
  }
}

// Each '/' and the NUL in the prefix become '_' while dots stay, so the file lands in the folder
// itself; the NUL string is built with its length so it is not cut short. Index titles appear only
// for loops of nonzero size, in the order T, Z, XY, with C last.
TEST(ExportNaming, PathsStayInTheFolder) {
  Tree tree({});
  const NDExportNaming naming({"C", "XXX", "XXX", "XXX"}, Summary(0, 0, 0), tree.root, 1);
  EXPECT_EQ(naming.filePath("/out/", "cells", 0, "tif"), "/out/cellsC1.tif");
  EXPECT_EQ(naming.filePath("/out/", "../../etc/x", 0, "tif"), "/out/.._.._etc_xC1.tif");
  EXPECT_EQ(naming.filePath("/out/", std::string("a\0/b", 4), 0, "jp2"), "/out/a__bC1.jp2");
  EXPECT_EQ(ExportIndexTitles(Summary(3, 0, 0)), (std::vector<std::string>{"T", "C"}));
  EXPECT_EQ(ExportIndexTitles(Summary(3, 5, 2)), (std::vector<std::string>{"T", "Z", "XY", "C"}));
}

// Only the first items slots are repaired, and one out of range or already taken gets the lowest
// free index: {5, 0, 1, 2} with 2 items gives 0 for the 5, then 1 for the now repeated 0, and
// slots 2 and 3 stay.
TEST(ExportSelections, RepairedAgainstTheItemCount) {
  struct Case {
    std::array<int, 4> remembered;
    int items;
    std::array<int, 4> expected;
  } cases[] = {
      {{0, 1, 2, 3}, 1, {0, 1, 2, 3}},
      {{2, 2, 0, 1}, 3, {2, 0, 1, 1}},
      {{3, 3, 3, 3}, 4, {3, 0, 1, 2}},
      {{5, 0, 1, 2}, 2, {0, 1, 1, 2}},
  };
  for (const Case& c : cases) {
    std::array<int, 4> s = c.remembered;
    RepairIndexSelections(s, c.items);
    EXPECT_EQ(s, c.expected);
  }
}

TEST(ExportSelections, ChoosingAnIndexAnotherPopUpHoldsSwapsThem) {
  // Pop-up 1 showed T (0), pop-up 2 Z (1): choosing Z in pop-up 1 gives
  // pop-up 2 the T.
  EXPECT_EQ(SwapIndexSelections({0, 1, 2, 4}, 0, 1), (std::array<int, 4>{1, 0, 2, 4}));
  // Choosing the index a pop-up already shows changes nothing.
  EXPECT_EQ(SwapIndexSelections({0, 1, 2, 4}, 2, 2), (std::array<int, 4>{0, 1, 2, 4}));
}

}  // namespace
