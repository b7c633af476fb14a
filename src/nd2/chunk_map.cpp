/*
 * Keeps the chunk map of an ND2 file, which pairs each chunk name with an offset and a size; it is
 * parsed from a map chunk's data and written back as one. Names read from the file stay in a
 * sorted vector that views into the loaded data. Names set later go into an ordered map whose text
 * lives in blocks the object owns. A name sits in only one of the two parts, and lookups and
 * iteration merge the parts in name order; a sorted list of all offsets is built on demand and
 * dropped by every change.
 */
#include "nd2/chunk_map.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/result_codes.h"
#include "nd2/chunk_format.h"
#include "nd2/little_endian.h"

namespace kv::detail {

namespace {

// Text blocks for added names; a longer name gets a block of its own size.
constexpr size_t kTextBlock = 64 * 1024;

}  // namespace

KvChunkMap::KvChunkMap(const KvChunkMap& other) {
  *this = other;
}

// The copy is flattened: both parts of other go into one sorted read vector, with their names
// packed into a single text block of exactly their total size.
KvChunkMap& KvChunkMap::operator=(const KvChunkMap& other) {
  if (this == &other) return *this;
  size_t bytes = 0;
  for (const Item& item : other.m_read) bytes += item.name.size();
  for (const auto& [name, entry] : other.m_added) bytes += name.size();
  std::vector<Item> read;
  read.reserve(other.size());
  auto text = std::make_unique_for_overwrite<char[]>(bytes);
  char* out = text.get();
  auto add = [&](std::string_view name, const SKvChunkMapEntry& entry) {
    std::memcpy(out, name.data(), name.size());
    read.push_back({std::string_view(out, name.size()), entry});
    out += name.size();
  };
  // Both parts are sorted and never share a name: one merge orders them.
  auto added = other.m_added.begin();
  for (const Item& item : other.m_read) {
    for (; added != other.m_added.end() && added->first < item.name; ++added)
      add(added->first, added->second);
    add(item.name, item.entry);
  }
  for (; added != other.m_added.end(); ++added) add(added->first, added->second);
  // Clearing only after everything is built leaves this map unchanged if an allocation throws.
  // Self-assignment returns early because clear would free the very names being copied.
  clear();
  m_read = std::move(read);
  m_text.push_back(std::move(text));
  return *this;
}

void KvChunkMap::clear() {
  m_read.clear();
  m_added.clear();
  m_text.clear();
  m_free = nullptr;
  m_room = 0;
  m_listed = KvListedOffsets();
  m_listedValid = false;
}

SKvChunkMapEntry* KvChunkMap::find(std::string_view name) {
  return const_cast<SKvChunkMapEntry*>(std::as_const(*this).find(name));
}

const SKvChunkMapEntry* KvChunkMap::find(std::string_view name) const {
  const auto it = std::lower_bound(m_read.begin(), m_read.end(), name,
                                   [](const Item& item, std::string_view key) { return item.name < key; });
  if (it != m_read.end() && it->name == name) return &it->entry;
  const auto added = m_added.find(name);
  return added != m_added.end() ? &added->second : nullptr;
}

std::string_view KvChunkMap::keep(std::string_view name) {
  if (m_room < name.size()) {
    // A name that does not fit starts a new block and leaves the rest of the old one unused; a
    // 70,000-byte name gets a block of exactly that size.
    const size_t size = std::max(kTextBlock, name.size());
    m_text.push_back(std::make_unique_for_overwrite<char[]>(size));
    m_free = m_text.back().get();
    m_room = size;
  }
  std::memcpy(m_free, name.data(), name.size());
  const std::string_view kept(m_free, name.size());
  m_free += name.size();
  m_room -= name.size();
  return kept;
}

void KvChunkMap::set(std::string_view name, const SKvChunkMapEntry& entry) {
  m_listed = KvListedOffsets();
  m_listedValid = false;
  // An existing name is updated in place, which keeps each name in just one part.
  if (SKvChunkMapEntry* known = find(name)) {
    *known = entry;
    return;
  }
  m_added.emplace(keep(name), entry);
}

bool KvChunkMap::first(std::string_view* name) const {
  if (empty()) return false;
  if (m_added.empty() || (!m_read.empty() && m_read.front().name < m_added.begin()->first))
    *name = m_read.front().name;
  else
    *name = m_added.begin()->first;
  return true;
}

bool KvChunkMap::next(std::string_view after, std::string_view* name) const {
  // after must itself be listed; the next name is the smaller of the first names past it in each
  // part.
  if (find(after) == nullptr) return false;
  const auto read = std::upper_bound(m_read.begin(), m_read.end(), after,
                                     [](std::string_view key, const Item& item) { return key < item.name; });
  const auto added = m_added.upper_bound(after);
  const bool hasRead = read != m_read.end();
  const bool hasAdded = added != m_added.end();
  if (!hasRead && !hasAdded) return false;
  *name = !hasAdded || (hasRead && read->name < added->first) ? read->name : added->first;
  return true;
}

void KvChunkMap::for_each_descending(
    const std::function<void(std::string_view, const SKvChunkMapEntry&)>& visit) const {
  auto read = m_read.rbegin();
  auto added = m_added.rbegin();
  while (read != m_read.rend() || added != m_added.rend()) {
    // Walks both parts from the back and takes the larger name each time.
    if (added == m_added.rend() || (read != m_read.rend() && added->first < read->name)) {
      visit(read->name, read->entry);
      ++read;
    } else {
      visit(added->first, added->second);
      ++added;
    }
  }
}

const KvListedOffsets& KvChunkMap::listed() const {
  if (!m_listedValid) {
    // Offsets of both parts, sorted with duplicates removed; the result is cached until the next
    // change.
    std::vector<uint64_t> offsets;
    offsets.reserve(size());
    for (const Item& item : m_read) offsets.push_back(item.entry.uiOffset);
    for (const auto& [name, entry] : m_added) offsets.push_back(entry.uiOffset);
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    m_listed = KvListedOffsets(std::move(offsets));
    m_listedValid = true;
  }
  return m_listed;
}

void KvChunkMap::forget_headers() const {
  if (m_listedValid) m_listed.forget();
}

void KvChunkMap::erase_if(const std::function<bool(const SKvChunkMapEntry&)>& drop) {
  m_listed = KvListedOffsets();
  m_listedValid = false;
  std::erase_if(m_read, [&](const Item& item) { return drop(item.entry); });
  std::erase_if(m_added, [&](const auto& added) { return drop(added.second); });
}

int KvChunkMap::load(std::unique_ptr<char[]> data, size_t size) {
  // The map is cleared first, so a failed load leaves it empty.
  clear();
  // The trailer without its '!', because the search below stops at the '!' and leaves it out of
  // length.
  const std::string_view endText = kMapTrailerText.substr(0, kMapTrailerText.size() - 1);
  const char* text = data.get();
  // Writers store the entries in descending order; anything else is sorted
  // once at the end.
  bool descending = true;
  int rc = KV_OK;
  size_t pos = 0;
  while (pos < size) {
    const char* start = text + pos;
    // The '!' must appear within 512 bytes, the longest name plus its '!'; a longer name reads as
    // having none.
    const size_t window = std::min(size - pos, kMaxChunkNameLength + 1);
    const void* bang = std::memchr(start, '!', window);
    const size_t length = bang != nullptr ? size_t(static_cast<const char*>(bang) - start) : 0;
    if (bang != nullptr && std::string_view(start, length) == endText) break;
    pos += length + 1;
    // An entry fails when it has no '!', holds a zero byte in its name, or has fewer than 16 bytes
    // of offset and size after it.
    if (bang == nullptr || std::memchr(start, '\0', length) != nullptr || size - pos < 16) {
      rc = KV_ERR_INVALID_DATA;
      break;
    }
    const auto* raw = reinterpret_cast<const uint8_t*>(text + pos);
    // Stored names keep their '!', as ChunkKey produces them.
    const std::string_view name(start, length + 1);
    if (descending && !m_read.empty() && !(name < m_read.back().name)) descending = false;
    m_read.push_back({name, SKvChunkMapEntry{LoadLE64(raw), LoadLE64(raw + 8)}});
    pos += 16;
  }
  if (rc != KV_OK) {
    m_read.clear();
    return rc;
  }
  // A strictly descending list has no duplicates and only needs reversing.
  if (descending) {
    std::reverse(m_read.begin(), m_read.end());
  } else {
    const auto byName = [](const Item& a, const Item& b) { return a.name < b.name; };
    // A stable sort followed by unique keeps, for a name stored twice, the entry that came first
    // in the data.
    std::stable_sort(m_read.begin(), m_read.end(), byName);
    const auto last = std::unique(m_read.begin(), m_read.end(), [](const Item& a, const Item& b) {
      return a.name == b.name;
    });
    m_read.erase(last, m_read.end());
  }
  // The buffer is kept because every read name views into it.
  m_text.push_back(std::move(data));
  return KV_OK;
}

std::vector<uint8_t> BuildChunkMap(const KvChunkMap& map, uint64_t mapPosition) {
  uint64_t entries = 0;
  map.for_each_descending(
      [&](std::string_view name, const SKvChunkMapEntry&) { entries += name.size() + 16; });
  // The chunk ends on a block boundary of the file, wherever it starts.
  const uint64_t fixed = kChunkHeaderSize + kMapChunkName.size() + 2 * kMapTrailerSize;
  const uint64_t end = mapPosition + fixed + entries;
  // Example: a map at 8192 with 100 bytes of entries gives fixed = 16 + 32 + 80 = 128, end 8420
  // and filler 3868, so the chunk is 4096 bytes.
  const uint64_t filler = RoundUpToBlock(end) - end;

  std::vector<uint8_t> out(entries + 2 * kMapTrailerSize + filler, 0);
  uint8_t* p = out.data();
  map.for_each_descending([&](std::string_view name, const SKvChunkMapEntry& entry) {
    std::memcpy(p, name.data(), name.size());
    p += name.size();
    StoreLE64(p, entry.uiOffset);
    StoreLE64(p + 8, entry.uiSize);
    p += 16;
  });
  auto putTrailer = [&](uint8_t* at) {
    std::memcpy(at, kMapTrailerText.data(), kMapTrailerText.size());
    StoreLE64(at + kMapTrailerText.size(), mapPosition);
  };
  // One trailer follows the entries, where load stops; the other fills the last 40 bytes after the
  // zero filler.
  putTrailer(p);
  putTrailer(out.data() + out.size() - kMapTrailerSize);
  return out;
}

}  // namespace kv::detail
