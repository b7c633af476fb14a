/*
 * Backs a libtiff handle with a byte vector. libtiff's client callbacks receive the TiffMemoryFile
 * as their handle, and they read, write and seek within its bytes at its position.
 */
#include "app/platform/tiff_memory_file.h"

#include <algorithm>
#include <cstring>

namespace {

TiffMemoryFile& MemoryFileOf(thandle_t handle) {
  return *static_cast<TiffMemoryFile*>(handle);
}

tmsize_t ReadMemory(thandle_t handle, void* data, tmsize_t size) {
  TiffMemoryFile& file = MemoryFileOf(handle);
  if (size < 0) return -1;
  // A position past the end leaves nothing to read, so a read there returns 0.
  const uint64_t left = file.bytes.size() - std::min<uint64_t>(file.position, file.bytes.size());
  const uint64_t n = std::min<uint64_t>(left, uint64_t(size));
  if (n > 0) std::memcpy(data, file.bytes.data() + file.position, size_t(n));
  file.position += n;
  return tmsize_t(n);
}

tmsize_t WriteMemory(thandle_t handle, void* data, tmsize_t size) {
  TiffMemoryFile& file = MemoryFileOf(handle);
  if (size < 0) return -1;
  const uint64_t end = file.position + uint64_t(size);
  // Writing at or beyond the end grows the buffer, and any gap left by a seek is filled with
  // zeros.
  if (end > file.bytes.size()) file.bytes.resize(end);
  std::memcpy(file.bytes.data() + file.position, data, size_t(size));
  file.position = end;
  return size;
}

toff_t SeekMemory(thandle_t handle, toff_t offset, int whence) {
  TiffMemoryFile& file = MemoryFileOf(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = file.position;
  if (whence == SEEK_END) base = file.bytes.size();
  file.position = base + offset;
  return file.position;
}

// The caller owns the buffer, so closing has nothing to release.
int CloseMemory(thandle_t) {
  return 0;
}

toff_t SizeOfMemory(thandle_t handle) {
  return MemoryFileOf(handle).bytes.size();
}

// Returning 0 declines memory mapping, so libtiff reads through ReadMemory.
int MapMemory(thandle_t, void**, toff_t*) {
  return 0;
}

void UnmapMemory(thandle_t, void*, toff_t) {}

}  // namespace

TIFF* KvOpenTiffMemoryFile(TiffMemoryFile& file, const char* mode) {
  return TIFFClientOpen("memory", mode, &file, ReadMemory, WriteMemory, SeekMemory, CloseMemory,
                        SizeOfMemory, MapMemory, UnmapMemory);
}
