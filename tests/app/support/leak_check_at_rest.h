#pragma once

// LeakSanitizer's check at the end of a Qt test program, run while every
// thread of the process rests. Its check at exit stops all threads and reads
// their stacks; a thread that starts or ends meanwhile can crash it, and at
// exit such threads abound: Qt's pooled threads end when their idle time runs
// out or when the pool is torn down, and a QThread's wait returns before its
// system thread has finished ending.

namespace kvtest {

// Keeps the threads of Qt's global pool parked once started, so that none
// ends on a timer while the tests run or while the leak check looks.
void KeepPooledThreadsParked();

// Deletes what waits for deletion, then checks for leaks now; the check at
// exit is then skipped. Call after the tests, with the application alive.
void CheckLeaksAtRest();

}  // namespace kvtest
