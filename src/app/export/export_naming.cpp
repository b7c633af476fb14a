/*
 * Builds the index part of exported file names. The constructor walks the first branch of the
 * experiment tree from its top level down. It gives each of the time, Z and XY loops its size and
 * its stride in images: the component count times the sizes of every non-spectral loop below it.
 * It then fills the four name parts from the chosen titles. indexName turns an image number into
 * each part's 1-based, zero-padded index, and filePath joins the folder, the cleaned prefix, that
 * name and the extension.
 */
#include "app/export/export_naming.h"

#include <algorithm>
#include <limits>

#include "metadata/experiment.h"
#include "metadata/experiment_navigation.h"

namespace {

// Loop kinds of the summary.
enum : int32_t { kOther = 0, kTime = 1, kZStack = 2, kSpectral = 3, kXY = 4 };

// Caps at the largest uint64_t instead of wrapping; a of 0 gives 0.
uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a)
    return std::numeric_limits<uint64_t>::max();
  return a * b;
}

// Counts decimal digits: 0 and 9 give 1, 10 gives 2, 120 gives 3.
int Digits(uint64_t size) {
  int digits = 1;
  for (; size >= 10; size /= 10) ++digits;
  return digits;
}

// The three time kinds all count as one time loop in the names.
int32_t SummaryKind(int32_t eType) {
  switch (eType) {
    case KV_EXP_TIME:
    case KV_EXP_NE_TIME:
    case KV_EXP_TIME_ALIAS:
      return kTime;
    case KV_EXP_ZSTACK:
      return kZStack;
    case KV_EXP_SPECTRAL:
      return kSpectral;
    case KV_EXP_XY_POS:
      return kXY;
    default:
      return kOther;
  }
}

}  // namespace

std::vector<std::string> ExportIndexTitles(const NDExperimentSummary& summary) {
  std::vector<std::string> titles;
  if (summary.timeLoopSize > 0) titles.push_back("T");
  if (summary.zStackLoopSize > 0) titles.push_back("Z");
  if (summary.multipointLoopSize > 0) titles.push_back("XY");
  titles.push_back("C");
  return titles;
}

std::string SafeExportPrefix(const std::string& prefix) {
  std::string safe = prefix;
  std::replace(safe.begin(), safe.end(), '/', '_');
  std::replace(safe.begin(), safe.end(), '\0', '_');
  return safe;
}

NDExportNaming::NDExportNaming(const std::array<std::string, 4>& titles,
                               const NDExperimentSummary& summary, const SKvExperiment* tree,
                               uint32_t components) {
  // Per loop kind: its size and its stride once a level of it was met.
  uint64_t size[5] = {};
  uint64_t stride[5] = {};
  bool met[5] = {};
  const SKvExperiment* level = tree;
  for (uint32_t depth = 0; level != nullptr && depth < KV_EXP_MAX_DEPTH;
       ++depth, level = KV_ExpGetNextLevel(level, 0)) {
    const int32_t kind = SummaryKind(level->eType);
    // Spectral levels add no factor to the strides of the loops above them.
    if (kind == kSpectral) continue;
    // Loops the names do not show still take their place in the order of
    // the frames (a size of 0 would make every stride above them 0).
    const uint64_t items = kind == kTime     ? uint64_t(std::max(summary.timeLoopSize, 0))
                           : kind == kZStack ? uint64_t(std::max(summary.zStackLoopSize, 0))
                           : kind == kXY     ? uint64_t(std::max(summary.multipointLoopSize, 0))
                                             : KV_ExpGetLoopSize(level);
    for (int k = 0; k < 5; ++k) {
      // Every loop already met lies above this level, so its stride grows by this level's size.
      // Example with T(5) above Z(3) and 2 components: T starts at stride 2, then becomes 2 x 3 =
      // 6 when Z is met. A size of 0 counts as 1.
      if (met[k]) stride[k] = SaturatingProduct(stride[k], std::max<uint64_t>(items, 1));
    }
    if (kind != kOther) {
      met[kind] = true;
      // When a kind appears on more than one level, the lowest one sets its size and stride.
      stride[kind] = components;
      size[kind] = items;
    }
  }
  for (size_t p = 0; p < m_parts.size(); ++p) {
    Part& part = m_parts[p];
    part.title = titles[p];
    const int32_t kind = part.title == "T"    ? kTime
                         : part.title == "Z"  ? kZStack
                         : part.title == "XY" ? kXY
                                              : kOther;
    // Components are the innermost index, one image apart.
    if (part.title == "C") {
      part.size = components;
      part.stride = 1;
    } else if (kind != kOther && met[kind]) {
      part.size = size[kind];
      part.stride = stride[kind];
    }
    // A stride of 0 (a hidden "XXX" position, a loop absent from the tree, or 0 components) sets
    // the size to 0. indexName then skips that part and never divides by 0.
    if (part.stride == 0) part.size = 0;
    if (part.size > 0) part.digits = Digits(part.size);
  }
}

std::string NDExportNaming::indexName(uint64_t k) const {
  std::string name;
  for (const Part& part : m_parts) {
    if (part.size == 0) continue;
    // Continuing T(5), Z(3), 2 components, image 13: T gives (13 / 6) % 5 + 1 = 3, Z gives (13 /
    // 2) % 3 + 1 = 1 and C gives 13 % 2 + 1 = 2, so the name is "T3Z1C2".
    const std::string index = std::to_string((k / part.stride) % part.size + 1);
    name += part.title;
    // Pads to the part's digit count: size 12 turns index "3" into "03".
    name.append(size_t(std::max<int>(part.digits - int(index.size()), 0)), '0');
    name += index;
  }
  return name;
}

std::string NDExportNaming::filePath(const std::string& folder, const std::string& prefix,
                                     uint64_t k, const char* extension) const {
  // The prefix is cleaned here as well, so a caller's raw prefix cannot add a "/" to the path.
  return folder + SafeExportPrefix(prefix) + indexName(k) + "." + extension;
}
