#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvtest {

// Builds chunked ND2 files byte by byte, independently of the library's
// writer, so that reading tests can hand the reader exact and damaged
// layouts.
class ChunkFileBuilder {
 public:
  static constexpr uint32_t kMagic = 0x0ABECEDA;

  // Bytes meant to lie at file offset base: the offsets returned and
  // written into maps and trailers count from there.
  explicit ChunkFileBuilder(uint64_t base = 0) : m_base(base) {}

  // The 4096-byte signature chunk at the current end.
  ChunkFileBuilder& Signature(std::string_view version = "Ver3.0");
  // A chunk at the current end: header, the name zero-padded to nameField
  // bytes (0: the name's length), data. Returns the chunk's offset.
  uint64_t Chunk(std::string_view name, std::string_view data, uint32_t nameField = 0,
                 uint32_t magic = kMagic);
  // A raw header with any lengths, nothing after it. Returns its offset.
  uint64_t Header(uint32_t magic, uint32_t nameLength, uint64_t dataLength);
  // A map chunk holding the entries in the order given (name with '!'
  // included, offset), then the trailer text with the map's offset, then the
  // same 40 bytes again. Returns the map's offset.
  uint64_t Map(const std::vector<std::pair<std::string, uint64_t>>& entries);
  // Map data written as given (no trailers added), in a map chunk.
  uint64_t RawMap(std::string_view data);
  // The 40-byte trailer pointing at offset.
  ChunkFileBuilder& Trailer(uint64_t offset);
  ChunkFileBuilder& Bytes(std::string_view bytes);
  ChunkFileBuilder& Zeros(uint64_t count);
  ChunkFileBuilder& AlignTo(uint64_t block = 4096);

  // The offset of the current end.
  uint64_t size() const { return m_base + m_bytes.size(); }
  std::vector<uint8_t>& bytes() { return m_bytes; }
  void WriteTo(const std::string& path) const;

 private:
  uint64_t m_base;
  std::vector<uint8_t> m_bytes;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
uint64_t LoadLE64At(const std::vector<uint8_t>& bytes, uint64_t offset);
uint32_t LoadLE32At(const std::vector<uint8_t>& bytes, uint64_t offset);
void StoreLEAt(std::vector<uint8_t>& bytes, uint64_t offset, uint64_t value, int size);
// The offset that the map the file ends with gives the chunk name (with its
// '!'); UINT64_MAX when the file ends in no map or its map has no such name.
uint64_t MappedOffset(const std::vector<uint8_t>& file, std::string_view name);
// How a chunk header is made to claim more than the file holds: through its
// name length or its data length, by `bytes` past the file's end (for less
// than 0, so that it ends that many bytes before the file's end).
struct Overrun {
  bool nameLength;
  int64_t bytes;
};
// "name +5000", "data -100": for a trace.
std::ostream& operator<<(std::ostream& out, const Overrun& overrun);
// Raises that length in the header of the chunk that the file's map gives
// for name. False when the map has no such chunk or a name length cannot
// claim that much.
bool ClaimPastTheEnd(std::vector<uint8_t>& file, std::string_view name, const Overrun& overrun);
// Paths of the tests are ASCII or UTF-8; this widens them code point by code point.
std::wstring Wide(const std::string& utf8);

}  // namespace kvtest
