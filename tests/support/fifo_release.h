#pragma once

#include <functional>
#include <string>

namespace kvtest {

// Runs call on a thread of its own and returns its result. Should the call
// wait on the FIFO at fifo for a writer, the FIFO's write end is opened
// now and then to release it: a call that waits then fails by its result
// rather than hanging the test.
int CallBesideFifo(const std::string& fifo, const std::function<int()>& call);

}  // namespace kvtest
