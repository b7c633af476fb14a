/*
 * Keeps the id of the constructing process and compares it with getpid's.
 */
#include "nd2/maker_process.h"

#include <unistd.h>

namespace kv::detail {

KvMakerProcess::KvMakerProcess() : m_process(getpid()) {}

bool KvMakerProcess::IsThisProcess() const {
  return getpid() == m_process;
}

}  // namespace kv::detail
