#pragma once

namespace kvtest {

// Registers the record templates "RKvExperimentEvent" and
// "RKvExperimentRecord" as the library start-up does (once per process;
// later calls change nothing).
void RegisterEventTemplates();

}  // namespace kvtest
