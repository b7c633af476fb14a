/*
 * Holds the process-wide export settings in a function-local static created on first use, and the
 * two rules that keep the index pop-ups on distinct items.
 */
#include "app/export/export_settings.h"

#include <algorithm>

NDExportSettings& ExportSettings() {
  static NDExportSettings settings;
  return settings;
}

void RepairIndexSelections(std::array<int, 4>& selections, int itemCount) {
  const int positions = std::min<int>(itemCount, int(selections.size()));
  for (int i = 0; i < positions; ++i) {
    const auto begin = selections.begin();
    // Example with 3 items and {0, 0, 5, 1}: position 0 keeps 0, position 1 repeats it and takes
    // 1, and position 2 is out of range and takes 2. Position 3 is past itemCount and keeps 1.
    const bool repeated = std::find(begin, begin + i, selections[size_t(i)]) != begin + i;
    if (!repeated && selections[size_t(i)] >= 0 && selections[size_t(i)] < itemCount) continue;
    for (int value = 0; value < itemCount; ++value) {
      if (std::find(begin, begin + i, value) == begin + i) {
        selections[size_t(i)] = value;
        break;
      }
    }
  }
}

std::array<int, 4> SwapIndexSelections(const std::array<int, 4>& previous, int changed,
                                       int chosen) {
  std::array<int, 4> current = previous;
  if (changed < 0 || changed >= int(previous.size())) return current;
  current[size_t(changed)] = chosen;
  // Choosing the item already shown changes no other pop-up.
  if (chosen == previous[size_t(changed)]) return current;
  for (size_t j = 0; j < previous.size(); ++j) {
    if (int(j) != changed && previous[j] == chosen) current[j] = previous[size_t(changed)];
  }
  return current;
}
