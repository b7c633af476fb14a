#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "nd2/listed_offsets.h"

// Where a chunk lies: the offset of its header and the size the map records
// for it (the data length in maps of the writer, the whole chunk in rebuilt
// maps; readers use only the offset).
struct SKvChunkMapEntry {
  uint64_t uiOffset;
  uint64_t uiSize;
};

namespace kv::detail {

// Chunk names with their final '!', in byte-wise order, and where each chunk
// lies. A map of a large file holds many thousands of names, so opening one
// must cost little more than reading it: the names read from a file stay in
// the map chunk's own bytes, indexed by a sorted array of views into them.
// Names added later (by a writer, or a rebuild) are copied into text blocks
// of the map and kept in a tree of their own; the two never hold the same
// name, and ordered walks merge them.
class KvChunkMap {
 public:
  KvChunkMap() = default;
  // A copy holds every name in one sorted array over one text block.
  KvChunkMap(const KvChunkMap& other);
  KvChunkMap& operator=(const KvChunkMap& other);
  KvChunkMap(KvChunkMap&&) noexcept = default;
  KvChunkMap& operator=(KvChunkMap&&) noexcept = default;

  bool empty() const { return m_read.empty() && m_added.empty(); }
  size_t size() const { return m_read.size() + m_added.size(); }
  void clear();

  // The entry of exactly this name; null when there is none. The pointer
  // stays valid until the map changes.
  SKvChunkMapEntry* find(std::string_view name);
  const SKvChunkMapEntry* find(std::string_view name) const;
  // Points name at entry, adding the name when it is new.
  void set(std::string_view name, const SKvChunkMapEntry& entry);

  // The first name in byte-wise order, or the one following after (which
  // must be in the map); false at the end or for an unknown after.
  bool first(std::string_view* name) const;
  bool next(std::string_view after, std::string_view* name) const;
  // Calls visit(name, entry) for every name in descending byte-wise order.
  void for_each_descending(
      const std::function<void(std::string_view, const SKvChunkMapEntry&)>& visit) const;
  // Every offset the map lists, ascending, each once, with what is known of
  // the chunk headers there. They are sorted once after the map changes; an
  // entry changed through find() keeps its earlier offset here.
  const KvListedOffsets& listed() const;
  // The listed offsets from `from` up to (not including) before.
  std::span<const uint64_t> offsets_in(uint64_t from, uint64_t before) const {
    return listed().in(from, before);
  }
  // The file changed: what is known of the headers at the offsets goes.
  void forget_headers() const;
  // Drops every name whose entry drop answers true for, in one pass.
  void erase_if(const std::function<bool(const SKvChunkMapEntry&)>& drop);

  // Takes the data of a map chunk (size bytes) and indexes its entries in
  // place of what the map held. Entries are the name with its '!', a u64
  // offset and a u64 size; the list ends at the trailer text or at the end
  // of the data. The first entry of a name wins. -9 (the map left empty) for
  // a name without '!' within kMaxChunkNameLength bytes, a name holding a
  // zero byte, or an entry cut short.
  int load(std::unique_ptr<char[]> data, size_t size);

 private:
  struct Item {
    std::string_view name;
    SKvChunkMapEntry entry;
  };
  // A copy of name in the map's own text blocks.
  std::string_view keep(std::string_view name);

  std::vector<Item> m_read;  // sorted by name
  std::map<std::string_view, SKvChunkMapEntry, std::less<>> m_added;
  // The bytes every name points into; blocks never move.
  std::vector<std::unique_ptr<char[]>> m_text;
  char* m_free = nullptr;
  size_t m_room = 0;
  // Every listed offset, sorted on first use; dropped by each change.
  mutable KvListedOffsets m_listed;
  mutable bool m_listedValid = false;
};

// The data of a map chunk for a chunk that will start at mapPosition: the
// entries in descending name order, the trailer, zero filler and the trailer
// again, sized so that the chunk ends on a block boundary of the file.
std::vector<uint8_t> BuildChunkMap(const KvChunkMap& map, uint64_t mapPosition);

}  // namespace kv::detail
