#pragma once

// The names of exported files: the destination folder, the prefix, one part
// per chosen index ("T", "Z", "XY" or "C" followed by the 1-based index with
// as many digits as the largest index has), then the extension. Images are
// numbered k = sequence index x components + component.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/input/nd_experiment_summary.h"

struct SKvExperiment;

// The items of the index pop-ups of a file, in order: "T", "Z" and "XY"
// where the file has such a loop, always "C".
std::vector<std::string> ExportIndexTitles(const NDExperimentSummary& summary);

// The prefix as it can stand in a file name of the folder: every "/" (and
// any zero byte) becomes "_", so no prefix reaches outside the folder.
std::string SafeExportPrefix(const std::string& prefix);

class NDExportNaming {
 public:
  // One index part of the names; size 0: the position adds nothing.
  struct Part {
    std::string title;
    uint64_t size = 0;
    uint64_t stride = 0;  // images from one index to the next
    int digits = 0;
  };

  // titles: the selected item of each of the four positions ("XXX" for a
  // hidden one). tree: the file's experiment, whose first branch gives the
  // loop order; levels the summary does not name still count in the
  // strides of the levels above them.
  NDExportNaming(const std::array<std::string, 4>& titles, const NDExperimentSummary& summary,
                 const SKvExperiment* tree, uint32_t components);

  const std::array<Part, 4>& parts() const { return m_parts; }
  // "T02Z3C2" for image k.
  std::string indexName(uint64_t k) const;
  // folder + safe prefix + index name + "." + extension.
  std::string filePath(const std::string& folder, const std::string& prefix, uint64_t k,
                       const char* extension) const;

 private:
  std::array<Part, 4> m_parts;
};
