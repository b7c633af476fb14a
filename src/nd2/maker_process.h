#pragma once

#include <sys/types.h>

namespace kv::detail {

// The process an object that changes files was made in. A fork copies
// every object of the parent into the child, writers with their open
// files among them: whatever the child's copy wrote, cut or removed would
// be its parent's work changed under it. Such an object changes files only
// in the process that made it; its copies (which keep the maker) too.
class KvMakerProcess {
 public:
  KvMakerProcess();
  // Whether the calling process made the object, rather than a child that
  // inherited a copy of it.
  bool IsThisProcess() const;

 private:
  pid_t m_process;
};

}  // namespace kv::detail
