#pragma once

// The export settings the process remembers from one export dialog to the
// next (never stored), and the rules that keep the four index pop-ups on
// distinct items.

#include <array>
#include <optional>
#include <string>

struct NDExportSettings {
  std::optional<std::string> lastFolder;
  std::array<int, 4> selectedPopupIndexes = {0, 1, 2, 3};
  bool applyLUTs = false;
  int fileType = 0;  // 0 TIFF, 1 JPEG 2000
};

// The settings of the process (main thread only).
NDExportSettings& ExportSettings();

// Repairs remembered selections for pop-ups of itemCount items: from the
// first on, a selection that repeats an earlier one or is not below
// itemCount becomes the smallest value the earlier ones do not use (it stays
// when there is none). Positions from itemCount on are left as they are.
void RepairIndexSelections(std::array<int, 4>& selections, int itemCount);

// Pop-up changed now shows chosen instead of previous[changed]: every other
// pop-up that showed chosen takes previous[changed] (the two swap). Returns
// the new selections of all four.
std::array<int, 4> SwapIndexSelections(const std::array<int, 4>& previous, int changed, int chosen);
