#pragma once

#include <cstdio>

#include "nd2/file_io.h"

// A file kept open by a descriptor of its own (closed on exec)
// for as long as its identity is to mean that file: while a file is open
// the file system gives its inode to no other, even after every name of it
// is gone, so that a device and inode compared later never match a new
// file that merely took the number.
class CKvHeldFile {
 public:
  CKvHeldFile() = default;
  ~CKvHeldFile() { Release(); }
  CKvHeldFile(const CKvHeldFile&) = delete;
  CKvHeldFile& operator=(const CKvHeldFile&) = delete;
  // Takes what other holds, releasing what this one held.
  CKvHeldFile& operator=(CKvHeldFile&& other) noexcept;

  // Holds the file of the open stream in place of the one held before;
  // 0, or -1000 when it cannot be held (nothing is held then).
  int Hold(FILE* file);
  void Release();
  // The file held; all zero while none is.
  const SKvFileIdentity& Identity() const { return m_identity; }

 private:
  int m_fd = -1;
  SKvFileIdentity m_identity;
};
