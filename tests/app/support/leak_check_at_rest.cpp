#include "support/leak_check_at_rest.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace kvtest {

void KeepPooledThreadsParked() {
  QThreadPool::globalInstance()->setExpiryTimeout(-1);
}

void CheckLeaksAtRest() {
  // Objects released with deleteLater go now, with the threads they own.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
#if defined(__SANITIZE_ADDRESS__)
  __lsan_do_leak_check();
#endif
}

}  // namespace kvtest
