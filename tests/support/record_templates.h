#pragma once

namespace kvtest {

// Registers the 27 metadata record templates, in the library's order, as
// the library start-up does; once per process. The record variant forms are
// written and read against these.
void RegisterRecordTemplates();

}  // namespace kvtest
