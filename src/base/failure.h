#pragma once

namespace kv::detail {

// The library's consistency-check report: prints "\nFailure!" on standard
// output and lets the caller go on.
void PrintFailure();

}  // namespace kv::detail
