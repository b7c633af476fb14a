#pragma once

// The texts made from a file's picture metadata and experiment for the
// information dialog: the "%ALL_METADATA%" report and the modality names
// of a channel. Every line ends with "\r\n";
// values from the file are inserted as text, never read as formats.

#include <cstdint>

#include "base/kv_string.h"

struct SKvExperiment;
struct SKvPictureMetadata;

namespace kv::detail {

// The whole report; the experiment's lines are left out for a null one.
CKvStringW MetadataReport(const SKvPictureMetadata& metadata, const SKvExperiment* experiment);
// The modality names of a mask, ", "-separated, two to a line after the
// first; "Unknown" for none.
CKvStringW ModalityText(uint64_t mask);

}  // namespace kv::detail
