#pragma once

// Version 3 ND2 files under the extension ".counted", read by the library's
// own reader, which counts here every plane it is asked for: what opening
// and showing a file costs in plane reads (and inflates, for a compressed
// file) is seen from outside the document.

namespace kvtest {

// Registers the format with the process's format manager (once) and sets
// the count to zero.
void StartCountingPlaneReads();
// Planes read from ".counted" files since the count started.
int CountedPlaneReads();

}  // namespace kvtest
