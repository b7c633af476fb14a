#pragma once

#include <cstdio>

namespace kv::detail {

// Ends the record of a writer's hold (KV_LockFile) taken through stream,
// before the stream is closed: a later stream at the same address is
// another stream.
void ForgetWriterHold(FILE* stream);

}  // namespace kv::detail
