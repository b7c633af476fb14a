#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "nd2/maker_process.h"

class CKvByteArray;
struct SKvFileIdentity;

namespace kv::detail {
class KvReadRecord;
}

// The storage behind a chunk container: a file stream or a caller's byte
// array. Copies share one open stream, which is closed when the last copy
// closes it or goes away.
class CKvFileMemoWrapper {
 public:
  // Longest path accepted, in characters.
  static constexpr size_t kMaxPathLength = 4095;

  CKvFileMemoWrapper() = default;

  // Opens path with the file layer's flags. -4 for a null, empty or too long
  // path; -9 when the file cannot be opened. A file opened for reading within
  // a read recording (kv::detail::KvReadRecording) notes what is read from
  // it in that recording's record.
  int OpenFile(const wchar_t* path, uint32_t flags, bool readOnly);
  // Holds the file against every other open that asks the same until the
  // stream is closed (a byte array is the caller's alone already): the
  // file layer's KV_LockFile and its codes.
  int Lock();
  // The file layer's change hold (KV_LockFileChanges), and its end; nothing
  // to hold for a byte array.
  int LockChanges(bool exclusive);
  int UnlockChanges();
  // Whether this process holds the file as a writer through this stream
  // (KV_HoldsFile); a byte array is always held.
  bool HoldsLock() const;
  // Whether this process opened the stream, rather than a parent that
  // forked it; a byte array is always its own.
  bool OpenedHere() const;
  // Removes the stream's path where it still names the open file
  // (KV_DeleteOpenFile and its codes); -1000 for a byte array or a closed
  // stream.
  int DeleteName();
  // Uses memory (not owned) from its start.
  void OpenMemory(CKvByteArray* memory, bool readOnly);
  // Lets go of the stream: closes it when no copy uses it any more.
  int Close();
  bool IsOpen() const;

  // 0 only when all size bytes moved (a zero size included); -9 otherwise,
  // the count moved reported through outCount when given.
  int Read(void* buffer, uint64_t size, uint64_t* outRead);
  // size bytes from offset, wherever the position stands (which does not
  // move); 0 only when all arrived, -9 otherwise. Large reads of a file go
  // in bands on the shared row pool, so that copying them out of the page
  // cache is not left to one core.
  // noted false keeps the read out of a read recording: the end of a file
  // that another writer is continuing moves on, and with it the copy of the
  // trailer found there.
  int ReadAt(void* buffer, uint64_t offset, uint64_t size, bool noted = true);
  int Write(const void* data, uint64_t size, uint64_t* outWritten);
  // size bytes at offset in one write that is never repeated, wherever the
  // position stands: 0 only when all of them landed. A write cut short by a
  // limit on the file's size is not followed by a second one, which would
  // be refused with a signal that ends the process.
  int WriteOnceAt(const void* data, uint64_t size, uint64_t offset);
  int Seek(int64_t offset, uint32_t origin);
  int GetPos(uint64_t* out);
  int GetSize(uint64_t* out);
  // Cuts or extends the storage to the current position.
  int SetEndOfFile();

  bool IsFile() const { return m_bFile; }
  bool IsReadOnly() const { return m_bReadOnly; }
  void SetReadOnly(bool readOnly) { m_bReadOnly = readOnly; }
  const wchar_t* GetFileName() const { return m_wsFileName.c_str(); }

 private:
  struct StreamHolder {
    FILE* pFile = nullptr;
    std::shared_ptr<kv::detail::KvReadRecord> record;  // null unless recording
    kv::detail::KvMakerProcess opener;
    StreamHolder() = default;
    StreamHolder(const StreamHolder&) = delete;
    StreamHolder& operator=(const StreamHolder&) = delete;
    ~StreamHolder();
  };

  int ReadMemory(void* buffer, uint64_t size, uint64_t* outRead);
  int WriteMemory(const void* data, uint64_t size, uint64_t* outWritten);
  // access() at offset of the byte array, its position kept.
  template <class Access>
  int AtMemoryOffset(uint64_t offset, Access access) {
    const uint64_t saved = m_uiMemoryPos;
    m_uiMemoryPos = offset;
    const int rc = access();
    m_uiMemoryPos = saved;
    return rc;
  }
  // Makes the array end bytes long at least, new bytes zero.
  bool ExtendMemory(uint64_t end);
  int WriteStream(const void* data, uint64_t size, uint64_t* outWritten);

  bool m_bFile = true;
  std::wstring m_wsFileName;
  std::shared_ptr<StreamHolder> m_pFile;
  CKvByteArray* m_pMemory = nullptr;  // borrowed from the caller of OpenMemory
  uint64_t m_uiMemoryPos = 0;
  bool m_bReadOnly = true;
};
