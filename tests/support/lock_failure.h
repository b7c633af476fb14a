#pragma once

namespace kvtest {

// Makes every file lock of this process fail from now on as on a file
// system that holds none: flock and the lock commands of fcntl answer
// ENOLCK. For a forked child only (it cannot be undone). False when the
// system refuses the filter.
bool FailFileLocks();

}  // namespace kvtest
