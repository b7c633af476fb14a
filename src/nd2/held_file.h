#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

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
  bool IsHeld() const { return m_fd >= 0; }
  // The file held; all zero while none is.
  const SKvFileIdentity& Identity() const { return m_identity; }
  // How many names the held file has now; -1 while none is held or it
  // cannot be examined.
  int64_t NameCount() const;
  // A new stream at the start of the held file, wherever it is named by
  // now: for reading and writing when the file was opened so, else for
  // reading. 0, or -1000.
  int Open(FILE** out) const;
  // Where the held file is named now, as a full path that still names it;
  // false when it has no name left or the system cannot tell.
  bool CurrentName(std::wstring* out) const;

 private:
  int m_fd = -1;
  SKvFileIdentity m_identity;
};
