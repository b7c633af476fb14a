/*
 * Reads the top-level boxes of a JP2 family file held in a file or a byte array. Read serves bytes
 * by offset, and BoxAt decodes one box header from them. Walk chains those headers from each box's
 * contents end to the next header. The code-stream run and the box-map check both build on Walk
 * and BoxAt to judge which boxes a reader reaches.
 */
#include "jp2/jp2_box_headers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/byte_array.h"
#include "jp2/big_endian.h"
#include "jp2/box_map.h"
#include "jp2/jp2_box_types.h"

namespace {

constexpr int64_t kBoxReaderBuffer = 64 * 1024;

}  // namespace

CKvJP2BoxReader::CKvJP2BoxReader(FILE* file, const CKvByteArray* array)
    : m_file(file), m_array(array) {
  if (m_array != nullptr) {
    m_size = int64_t(std::min<uint64_t>(m_array->GetSize(), INT64_MAX));
  } else if (m_file != nullptr) {
    // Bytes this stream has still to write are not in the file yet.
    fflush(m_file);
    struct stat status;
    // Only a regular file gets a size; for anything else m_size stays 0 and every Read returns 0.
    if (fstat(fileno(m_file), &status) == 0 && S_ISREG(status.st_mode))
      m_size = int64_t(status.st_size);
  }
}

int64_t CKvJP2BoxReader::Read(int64_t offset, void* buffer, int64_t n) {
  if (offset < 0 || n <= 0 || offset >= m_size) return 0;
  n = std::min(n, m_size - offset);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (m_array != nullptr) {
    memcpy(out, static_cast<const uint8_t*>(m_array->GetData()) + offset, size_t(n));
    return n;
  }
  if (m_file == nullptr) return 0;
  const int fd = fileno(m_file);
  int64_t done = 0;
  while (done < n) {
    const int64_t at = offset + done;
    // Bytes already buffered are copied first: after an 8-byte read at 100 fills [100, 100+64Ki),
    // a read at 108 needs no system call.
    if (at >= m_bufferStart && at < m_bufferStart + m_bufferBytes) {
      const int64_t piece = std::min(n - done, m_bufferStart + m_bufferBytes - at);
      memcpy(out + done, m_buffer.data() + (at - m_bufferStart), size_t(piece));
      done += piece;
      continue;
    }
    // Large reads go straight to the caller; small ones through the buffer.
    const bool direct = n - done >= kBoxReaderBuffer;
    uint8_t* target = out + done;
    int64_t want = n - done;
    if (!direct) {
      m_buffer.resize(size_t(kBoxReaderBuffer));
      target = m_buffer.data();
      want = std::min(kBoxReaderBuffer, m_size - at);
      // The buffer is marked empty before pread overwrites it, so a failed refill leaves no stale
      // bytes to be served.
      m_bufferBytes = 0;
    }
    ssize_t got;
    do {
      // pread leaves the stream's position alone and is retried on EINTR; an error or end of file
      // ends the loop with a short count.
      got = pread(fd, target, size_t(want), off_t(at));
    } while (got < 0 && errno == EINTR);
    if (got <= 0) break;
    if (direct) {
      done += got;
    } else {
      m_bufferStart = at;
      m_bufferBytes = got;
    }
  }
  return done;
}

bool CKvJP2BoxReader::BoxAt(int64_t offset, SKvJP2BoxHeader* box, bool* broken) {
  if (broken != nullptr) *broken = false;
  uint8_t header[16];
  if (Read(offset, header, 8) != 8) return false;
  const uint32_t lbox = kv::detail::LoadBE32(header);
  box->uiType = kv::detail::LoadBE32(header + 4);
  box->iOffset = offset;
  if (box->uiType == 0) return false;
  int64_t headerLength = 8;
  uint64_t length = lbox;
  // LBox 1 puts the real 64-bit length (XLBox) after the type, giving a 16-byte header.
  if (lbox == 1) {
    if (Read(offset + 8, header + 8, 8) != 8) return false;
    headerLength = 16;
    length = (uint64_t(kv::detail::LoadBE32(header + 8)) << 32) | kv::detail::LoadBE32(header + 12);
  }
  box->iContentsStart = offset + headerLength;
  box->bToEnd = lbox == 0;
  if (box->bToEnd) {
    // A box without length ends where the data ends, and never before its own contents start.
    box->iContentsEnd = std::max(m_size, box->iContentsStart);
    return true;
  }
  // A length shorter than its header, or one no file position can reach,
  // breaks the box structure.
  if (length < uint64_t(headerLength) || length > uint64_t(INT64_MAX - offset)) {
    if (broken != nullptr) *broken = true;
    return false;
  }
  box->iContentsEnd = offset + int64_t(length);
  return true;
}

void CKvJP2BoxReader::Walk(const std::function<bool(const SKvJP2BoxHeader&)>& visit) {
  SKvJP2BoxHeader box;
  for (int64_t offset = 0; BoxAt(offset, &box);) {
    // A box running to the end has no successor; a box whose length runs past the data stops the
    // walk at the next BoxAt, whose header read fails.
    if (!visit(box) || box.bToEnd) return;
    offset = box.iContentsEnd;
  }
}

std::vector<int64_t> KV_JP2CompleteCodestreamRun(CKvJP2BoxReader& reader) {
  std::vector<int64_t> run;
  reader.Walk([&](const SKvJP2BoxHeader& box) {
    // Boxes before the first 'jp2c' are passed over; once the run has begun, any other box ends
    // the walk. For jP, ftyp, jp2h, jp2c, jp2c, xml the run holds the two code-stream offsets.
    if (box.uiType != j2_codestream_box) return run.empty();
    bool complete = box.iContentsEnd <= reader.Size();
    if (box.bToEnd) {
      uint8_t end[2] = {0, 0};
      complete = box.Present(reader.Size()) >= 2 &&
                 reader.Read(reader.Size() - 2, end, 2) == 2 && end[0] == 0xFF && end[1] == 0xD9;
    }
    if (!complete) return false;
    run.push_back(box.iOffset);
    return true;
  });
  return run;
}

bool KV_JP2BoxMapFollowsBoxes(CKvJP2BoxReader& reader, const SKvBoxMap& map) {
  int64_t next = 0;
  bool seenCodestream = false, runEnded = false;
  for (uint32_t i = 0; i < map.uiCount; ++i) {
    const SKvBoxMapEntry& entry = map.pEntries[i];
    SKvJP2BoxHeader box;
    if (entry.iOffset != next || !reader.BoxAt(entry.iOffset, &box) ||
        box.uiType != entry.uiBoxType || (box.bToEnd && i + 1 < map.uiCount))
      return false;
    const bool codestream = box.uiType == j2_codestream_box;
    if (codestream && runEnded) return false;
    // runEnded is set by the first other box after a code-stream, so for jp2c, jp2c, xml, jp2c the
    // last entry fails.
    runEnded = seenCodestream && !codestream;
    seenCodestream = seenCodestream || codestream;
    next = box.iContentsEnd;
  }
  // An empty map never matches, and the last box must end exactly at the end of the data.
  return map.uiCount > 0 && next == reader.Size();
}
