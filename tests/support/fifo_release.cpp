#include "support/fifo_release.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace kvtest {

int CallBesideFifo(const std::string& fifo, const std::function<int()>& call) {
  std::future<int> result = std::async(std::launch::async, call);
  // Opening the write end without a reader fails at once and changes
  // nothing, so a call that never waits is not disturbed.
  while (result.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) close(writer);
  }
  return result.get();
}

}  // namespace kvtest
