#pragma once

// Experiment trees for the tests: a builder that holds every loop type and
// every sub-record, and a field-by-field comparison that knows which fields
// each encoding keeps.

#include <memory>

#include "metadata/experiment.h"

namespace kvtest {

struct ExpDeleter {
  void operator()(SKvExperiment* level) const { KV_ExpDelete(level); }
};
using ExpPtr = std::unique_ptr<SKvExperiment, ExpDeleter>;

ExpPtr NewLevel();
// A level set up as eType with items, periods and sub-level slots.
ExpPtr MakeLevel(int32_t eType, uint32_t items, uint32_t periods = 0, uint32_t subLevels = 0);

// root: time loop (10 items, items 3 and 7 disabled) with large images,
// device setup, recorded data, parallel tasks and an autofocus polynomial;
//   [0] NE time loop (periods of 5 and 7 items, the second disabled; period 1
//       holds a Z stack), whose own sub-level is an XY loop of 3 positions
//       over an XY discrete loop of 2;
//   [1] polar loop over a custom loop over a spectral loop over a level
//       without a loop.
ExpPtr BuildEveryLoopTree();

// Which fields survive: a copy keeps all (but the XY discrete Z positions),
// the lite and variant forms keep what they store.
enum class ExpForm { Copy, Lite, Variant };
void ExpectTreesEqual(const SKvExperiment& expected, const SKvExperiment& actual, ExpForm form);

// Levels in the tree, NE period levels included.
uint32_t CountLevels(const SKvExperiment& root);

}  // namespace kvtest
