#pragma once

#include <cstdint>

// A growable byte buffer with a position kept for readers. It carries chunk
// contents, custom data blocks, encoded metadata and whole files held in
// memory; the lite-variant reader builds on it.
class CKvByteArray {
 public:
  // Where PutData writes and how it grows.
  enum : uint32_t { PUT_FROM_START = 0, PUT_APPEND = 1 };
  enum : uint32_t { GROW_EXACT = 0, GROW_NONE = 1, GROW_STEPWISE = 2 };

  // An empty array growing in steps of increment bytes (0 is taken as 1).
  explicit CKvByteArray(uint64_t increment = 1024);
  // A block of size bytes holding a copy of data (when data is not null).
  CKvByteArray(const void* data, uint64_t size, uint64_t increment);
  // Exact copies of the used bytes; the position starts at 0.
  CKvByteArray(const CKvByteArray& other);
  CKvByteArray& operator=(const CKvByteArray& other);
  ~CKvByteArray();

  // Releases the block; the array stays usable with the same growth step.
  void Free();

  // Stores size bytes at the end (where PUT_APPEND) or from the start
  // (replacing the content). grow: GROW_STEPWISE adds whole steps,
  // GROW_NONE never grows, anything else grows to exactly the needed size.
  // data null only grows the block. Returns 0; -3 when the block could not
  // grow (bytes that still fitted are stored); -8 when only some bytes fitted;
  // -9 when none did.
  int PutData(const void* data, uint64_t size, uint32_t where, uint32_t grow);

  const void* GetData() const { return m_data; }
  // The block for writing; a non-zero newSize within the allocated size first
  // becomes the used size. Never grows.
  void* GetBuffer(uint64_t newSize);
  uint64_t GetSize() const { return m_size; }
  uint64_t GetAllocatedSize() const { return m_allocated; }
  // Sets the used size when it does not exceed the allocated size.
  void SetSize(uint64_t size);

  // The read position never passes the used bytes: Seek beyond them gives -4
  // and leaves the position; a position beyond them (after the size shrank)
  // reads as 0.
  int Seek(uint64_t offset);
  uint64_t GetCurrentOffset() const;
  void* GetCurrentPtr() const;

  // Equal when the used bytes are equal; step, position and block size play
  // no part.
  bool operator==(const CKvByteArray& other) const;
  bool operator!=(const CKvByteArray& other) const { return !(*this == other); }

 protected:
  void* m_data = nullptr;
  uint64_t m_currentOffset = 0;
  uint64_t m_size = 0;
  uint64_t m_allocated = 0;
  uint64_t m_increment = 1;

 private:
  bool Resize(uint64_t allocated);
  void CopyFrom(const void* data, uint64_t size);
};
