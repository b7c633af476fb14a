#pragma once

#include <cstdio>

namespace kv::detail {

// Ends a writer's hold (KV_LockFile) taken by this process through stream,
// before the stream is closed: the lock is given back at once, whatever
// copies of the descriptor a fork left, and a later stream at the same
// address is another stream. Nothing for a stream this process holds
// nothing through (a forked child's copy of its parent's writer).
void EndWriterHold(FILE* stream);

}  // namespace kv::detail
