#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The byte layout of ND2 chunked files: every chunk starts with a 16-byte
// little-endian header (magic, length of the name field, length of the data),
// then the name field (the name, ending in '!', padded with zero bytes), then
// the data. The writer places chunks at multiples of 4096 bytes.

// The chunk header as it is kept in memory; callers of
// CKvFileChunker::GetChunkPart keep one per chunk as a cache.
struct SKvChunkHeader {
  uint32_t uiMagic;
  uint32_t uiNameLength;
  uint64_t uiDataLength;
};
static_assert(sizeof(SKvChunkHeader) == 16);

namespace kv::detail {

constexpr uint32_t kChunkMagic = 0x0ABECEDA;
constexpr uint8_t kChunkMagicBytes[4] = {0xDA, 0xCE, 0xBE, 0x0A};
constexpr size_t kChunkHeaderSize = 16;
constexpr uint64_t kChunkBlockSize = 4096;
// Positions above this cannot be reached with a signed 64-bit seek.
constexpr uint64_t kMaxFilePosition = static_cast<uint64_t>(INT64_MAX);
// No position: nothing found, nothing known.
constexpr uint64_t kNoPosition = UINT64_MAX;

constexpr std::string_view kSignatureChunkName = "ND2 FILE SIGNATURE CHUNK NAME01!";
constexpr std::string_view kMapChunkName = "ND2 FILEMAP SIGNATURE NAME 0001!";
// Ends the entry list of a map and, with the map's offset, closes the file.
constexpr std::string_view kMapTrailerText = "ND2 CHUNK MAP SIGNATURE 0000001!";
constexpr size_t kMapTrailerSize = 40;  // the text and a u64 offset
constexpr size_t kVersionFieldSize = 64;
constexpr size_t kSignatureReadSize = kChunkHeaderSize + 32 + kVersionFieldSize;

// Longest chunk name, its final '!' not counted, that a map entry can carry.
constexpr size_t kMaxChunkNameLength = 511;

void EncodeChunkHeader(const SKvChunkHeader& header, uint8_t out[kChunkHeaderSize]);
SKvChunkHeader DecodeChunkHeader(const uint8_t in[kChunkHeaderSize]);

constexpr uint64_t RoundUpToBlock(uint64_t size) {
  return (size + kChunkBlockSize - 1) / kChunkBlockSize * kChunkBlockSize;
}

// Zero bytes after the name of a chunk at position so that header, name
// field and prefix end on a block boundary of the file, where the body then
// starts; none for a chunk without data. (Without a prefix the body must
// start right after the name field too, or the filler of the first block
// would be read as data.)
constexpr uint64_t NamePadding(uint64_t position, uint64_t nameLength, uint64_t prefixLength,
                               uint64_t dataLength) {
  if (dataLength == 0) return 0;
  const uint64_t end = position % kChunkBlockSize + kChunkHeaderSize + nameLength + prefixLength;
  return (kChunkBlockSize - end % kChunkBlockSize) % kChunkBlockSize;
}

// The name with its final '!' (appended when missing). An empty string for
// a null name.
std::string ChunkKey(const char* name);

// 0 when a chunk may be written under key (a name with its final '!'):
// -4 for an empty name, a '!' before the last byte, a name longer than a map
// entry can hold, or the text that ends a map's entry list.
int CheckChunkKeyForWriting(std::string_view key);

}  // namespace kv::detail
