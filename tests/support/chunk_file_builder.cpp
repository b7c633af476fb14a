/*
 * Builds ND2-style chunk files in memory as little-endian bytes, and reads, patches and searches
 * such byte vectors. Each chunk is a 16-byte header (magic, name length, data length) followed by
 * its name and data. Map writes name/offset entries followed twice by a 40-byte trailer that names
 * the map's offset. MappedOffset reads that trailer back from the file's end to look entries up.
 * ClaimPastTheEnd finds a chunk through MappedOffset and rewrites one of its header lengths so
 * that the chunk runs past, or stops short of, the file's end.
 */
#include "support/chunk_file_builder.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kvtest {

namespace {

void PutLE(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// The 32 characters plus an 8-byte offset make the 40-byte trailer that MappedOffset expects at
// the file's end.
const std::string_view kTrailer = "ND2 CHUNK MAP SIGNATURE 0000001!";

}  // namespace

ChunkFileBuilder& ChunkFileBuilder::Signature(std::string_view version) {
  const uint64_t start = m_bytes.size();
  std::string field(version);
  field.resize(64, '\0');
  Chunk("ND2 FILE SIGNATURE CHUNK NAME01!", field);
  // A 16-byte header, a 32-byte name and a 64-byte field take 112 bytes; zeros then pad the
  // signature to 4096 bytes from where it began.
  m_bytes.resize(start + 4096, 0);
  return *this;
}

uint64_t ChunkFileBuilder::Header(uint32_t magic, uint32_t nameLength, uint64_t dataLength) {
  const uint64_t offset = size();
  PutLE(m_bytes, magic, 4);
  PutLE(m_bytes, nameLength, 4);
  PutLE(m_bytes, dataLength, 8);
  return offset;
}

uint64_t ChunkFileBuilder::Chunk(std::string_view name, std::string_view data, uint32_t nameField,
                                 uint32_t magic) {
  if (nameField == 0) nameField = static_cast<uint32_t>(name.size());
  const uint64_t offset = Header(magic, nameField, data.size());
  std::string field(name);
  field.resize(nameField, '\0');
  Bytes(field);
  Bytes(data);
  return offset;
}

uint64_t ChunkFileBuilder::RawMap(std::string_view data) {
  return Chunk("ND2 FILEMAP SIGNATURE NAME 0001!", data);
}

uint64_t ChunkFileBuilder::Map(const std::vector<std::pair<std::string, uint64_t>>& entries) {
  const uint64_t offset = size();
  std::vector<uint8_t> data;
  for (const auto& [name, at] : entries) {
    data.insert(data.end(), name.begin(), name.end());
    PutLE(data, at, 8);
    // Each entry is the name, its 8-byte offset and 8 zero bytes, so the next entry starts 16
    // bytes past the '!'.
    PutLE(data, 0, 8);
  }
  // When the map is the last chunk, the second copy is the file's final 40 bytes, while the first
  // copy marks the end of the entries.
  for (int i = 0; i < 2; ++i) {
    data.insert(data.end(), kTrailer.begin(), kTrailer.end());
    PutLE(data, offset, 8);
  }
  RawMap(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  return offset;
}

ChunkFileBuilder& ChunkFileBuilder::Trailer(uint64_t offset) {
  Bytes(kTrailer);
  PutLE(m_bytes, offset, 8);
  return *this;
}

ChunkFileBuilder& ChunkFileBuilder::Bytes(std::string_view bytes) {
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  return *this;
}

ChunkFileBuilder& ChunkFileBuilder::Zeros(uint64_t count) {
  m_bytes.resize(m_bytes.size() + count, 0);
  return *this;
}

ChunkFileBuilder& ChunkFileBuilder::AlignTo(uint64_t block) {
  // Alignment counts from file offsets, base included, and subtracts m_base to size the vector;
  // with base 100 and 10 bytes held, the end moves to 4096, leaving 3996 bytes.
  m_bytes.resize((size() + block - 1) / block * block - m_base, 0);
  return *this;
}

void ChunkFileBuilder::WriteTo(const std::string& path) const {
  WriteFileBytes(path, m_bytes);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

namespace {

uint64_t LoadLE(const std::vector<uint8_t>& bytes, uint64_t offset, int count) {
  uint64_t v = 0;
  // Bytes are taken from the highest address down; at() throws rather than reading past the
  // vector.
  for (int i = count - 1; i >= 0; --i) v = v << 8 | bytes.at(offset + i);
  return v;
}

}  // namespace

uint64_t LoadLE64At(const std::vector<uint8_t>& bytes, uint64_t offset) {
  return LoadLE(bytes, offset, 8);
}

uint32_t LoadLE32At(const std::vector<uint8_t>& bytes, uint64_t offset) {
  return static_cast<uint32_t>(LoadLE(bytes, offset, 4));
}

void StoreLEAt(std::vector<uint8_t>& bytes, uint64_t offset, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.at(offset + uint64_t(i)) = uint8_t(value >> (8 * i));
}

uint64_t MappedOffset(const std::vector<uint8_t>& file, std::string_view name) {
  constexpr uint64_t kNone = UINT64_MAX;
  if (file.size() < 40 ||
      std::string_view(reinterpret_cast<const char*>(file.data()) + file.size() - 40,
                       kTrailer.size()) != kTrailer)
    return kNone;
  const uint64_t map = LoadLE64At(file, file.size() - 8);
  if (map > file.size() || file.size() - map < 16) return kNone;
  // Skips the map's 16-byte header and its name to reach the first entry.
  const uint64_t start = map + 16 + LoadLE32At(file, map + 4);
  // The final 40 bytes are excluded, so the scan meets only the first trailer copy.
  const std::string_view entries(reinterpret_cast<const char*>(file.data()),
                                 size_t(file.size() - 40));
  for (uint64_t at = start; at < entries.size();) {
    const size_t bang = entries.find('!', at);
    // Without 16 bytes after the '!' for the offset and zero fields, the entry is incomplete and
    // the lookup fails.
    if (bang == std::string_view::npos || bang + 17 > entries.size()) return kNone;
    const std::string_view entry = entries.substr(at, bang + 1 - at);
    if (entry == kTrailer) return kNone;
    if (entry == name) return LoadLE64At(file, bang + 1);
    at = bang + 17;
  }
  return kNone;
}

std::ostream& operator<<(std::ostream& out, const Overrun& overrun) {
  return out << (overrun.nameLength ? "name " : "data ") << std::showpos << overrun.bytes
             << std::noshowpos;
}

bool ClaimPastTheEnd(std::vector<uint8_t>& file, std::string_view name, const Overrun& overrun) {
  const uint64_t at = MappedOffset(file, name);
  if (at >= file.size() || file.size() - at < 16) return false;
  // after is the room from the end of the header to the file's end, plus the overrun. With the
  // chunk at 1000, a 2000-byte file, a 32-byte name and +5, after is 989 and the data length
  // becomes 957, ending at 2005.
  const uint64_t after = file.size() - at - 16 + uint64_t(overrun.bytes);
  if (!overrun.nameLength) {
    StoreLEAt(file, at + 8, after - LoadLE32At(file, at + 4), 8);
    return true;
  }
  const uint64_t length = after - LoadLE64At(file, at + 8);
  // The name length field is only 4 bytes wide.
  if (length > UINT32_MAX) return false;
  StoreLEAt(file, at + 4, length, 4);
  return true;
}

std::wstring Wide(const std::string& utf8) {
  std::wstring out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = utf8[i];
    // The lead byte alone decides how many continuation bytes follow; the masks leave 5, 4 or 3
    // payload bits.
    const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    // A sequence cut off by the string's end contributes only the bytes present, and i then steps
    // past the end, ending the loop.
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) cp = cp << 6 | (utf8[i + k] & 0x3F);
    out.push_back(static_cast<wchar_t>(cp));
    i += 1 + extra;
  }
  return out;
}

}  // namespace kvtest
