#pragma once

// The metadata schema: the 27 record templates that the library start-up
// registers as variant run types.

namespace kv::detail {

// Registers the templates in their table order, every nested record before
// the records holding it (the optical filter records through
// RegisterOpticalFilterTemplates). Names already registered stay as they are.
void RegisterRecordTemplates();

}  // namespace kv::detail
