#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/byte_array.h"

// The custom data given as bytes for the whole file, as read from its
// boxes. Every box's payload (its UTF-8 name, a 0 byte, then data) lands in
// one buffer. The first name asked for indexes the boxes: an open-addressing
// hash of views into that buffer, the data of a name being the chain of its
// boxes. Nothing is built per name before, so that opening a file of many
// names costs about what reading its boxes costs; the index is kept small,
// as fresh pages cost more than the hashing.
class CKvJP2CustomDataStore {
 public:
  CKvJP2CustomDataStore() = default;
  CKvJP2CustomDataStore(const CKvJP2CustomDataStore&) = delete;
  CKvJP2CustomDataStore& operator=(const CKvJP2CustomDataStore&) = delete;

  // Room for n more bytes at the end of the buffer, for one box's payload;
  // nullptr when it cannot be had.
  uint8_t* Claim(uint64_t n);
  // Takes the first got bytes of the room last claimed as one box. One
  // without a name ended within maxNameBytes gives false and the room back;
  // one whose name is not valid UTF-8 is passed over when indexing.
  bool Commit(uint64_t got, uint64_t maxNameBytes);

  bool Has(const wchar_t* name);
  // The data of a name, all its boxes' pieces in file order.
  int Get(const wchar_t* name, CKvByteArray* out);

 private:
  struct Box {
    uint64_t offset;  // of the name
    uint64_t end;
    uint32_t nameBytes;
    uint32_t next;  // the next box of the same name; kNone: the last
  };
  struct Name {
    uint32_t first;  // boxes
    uint32_t last;
  };
  static constexpr uint32_t kNone = UINT32_MAX;

  std::string_view NameText(const Box& box) const;
  // The slot of text: the one holding its name, else the empty one where it
  // would go.
  size_t Slot(std::string_view text) const;
  // Slots for the names given at most, half of them left empty.
  bool SizeSlots(size_t names);
  void Index();
  const Name* Find(const wchar_t* name);

  std::unique_ptr<uint8_t[]> m_bytes;
  uint64_t m_used = 0;
  uint64_t m_room = 0;
  uint64_t m_claimed = 0;  // where the room last claimed begins
  std::vector<Box> m_boxes;
  size_t m_indexed = 0;  // boxes
  std::vector<Name> m_names;
  std::vector<uint32_t> m_slots;  // name index + 1; 0: empty
};
