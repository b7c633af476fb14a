#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

class CKvByteArray;
struct SKvBoxMap;

// The top-level boxes of a JP2 family file read by offset through one
// buffer: walking many small boxes costs a read per buffer, not a seek and
// a read per box. Reads on a file go by offset and leave the stream's
// position alone; the size is taken once, when the reader is made.

// One top-level box as its header tells.
struct SKvJP2BoxHeader {
  uint32_t uiType = 0;
  int64_t iOffset = 0;         // first header byte
  int64_t iContentsStart = 0;  // first content byte
  int64_t iContentsEnd = 0;    // as the length says; the end of the data for a box without one
  bool bToEnd = false;         // LBox 0: the box runs to the end of the data
  // Content bytes really present.
  int64_t Present(int64_t dataSize) const {
    const int64_t end = iContentsEnd < dataSize ? iContentsEnd : dataSize;
    return end > iContentsStart ? end - iContentsStart : 0;
  }
};

class CKvJP2BoxReader {
 public:
  // Over an open file or an in-memory file (exactly one of the two, both
  // borrowed).
  CKvJP2BoxReader(FILE* file, const CKvByteArray* array);
  CKvJP2BoxReader(const CKvJP2BoxReader&) = delete;
  CKvJP2BoxReader& operator=(const CKvJP2BoxReader&) = delete;

  int64_t Size() const { return m_size; }
  // Up to n bytes at offset into buffer; the count read.
  int64_t Read(int64_t offset, void* buffer, int64_t n);
  // The box whose header begins at offset. False at the end of the data and
  // for a header that ends the box list: cut short, of type 0, or with a
  // length no box can have (*broken is then set, when given).
  bool BoxAt(int64_t offset, SKvJP2BoxHeader* box, bool* broken = nullptr);
  // Visits the top-level boxes from the start in file order until visit
  // returns false, the data ends, a box runs to the end or a header breaks
  // the structure.
  void Walk(const std::function<bool(const SKvJP2BoxHeader&)>& visit);

 private:
  FILE* m_file;
  const CKvByteArray* m_array;
  int64_t m_size = 0;
  std::vector<uint8_t> m_buffer;
  int64_t m_bufferStart = 0;
  int64_t m_bufferBytes = 0;
};

// The code-stream boxes that a source reaches without a box map: the run of
// 'jp2c' boxes from the first one, each complete. A box without length (the
// last one of a file still being written) counts only when its code-stream
// has its end marker; a box whose length runs past the data never counts.
// The header offsets of the run, in order.
std::vector<int64_t> KV_JP2CompleteCodestreamRun(CKvJP2BoxReader& reader);

// Whether a box map leads to the boxes a walk of the file finds: the boxes it
// lists, in order, each of its type and each beginning where the one before
// ends, from the first byte of the file to its last, its code-streams one
// unbroken run. Through any other map a reader would find other boxes than a
// walk, or the same ones delimited otherwise, and read a file differently
// once its map is gone or rewritten.
bool KV_JP2BoxMapFollowsBoxes(CKvJP2BoxReader& reader, const SKvBoxMap& map);
