#pragma once

// Run-length object sets for the tests: sets that release themselves,
// pictures drawn as text, sets painted back to text, and stored records
// written word by word.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "nd2/rle_bin.h"
#include "support/test_buffers.h"

namespace kvtest {

struct RleSet : SKvRleBin {
  explicit RleSet(bool objectForm = true, uint32_t userBytes = 0) {
    KV_RleBinInit(this, userBytes, objectForm);
  }
  ~RleSet() { KV_RleBinFree(this); }
  RleSet(const RleSet&) = delete;
  RleSet& operator=(const RleSet&) = delete;
};

using TextRows = std::vector<std::string>;

// An 8-bit one-component picture: '.' is 0, '#' 255, a digit its value, a
// letter 10 + its place in the alphabet.
void PictureFromText(PicBuf& pic, const TextRows& rows);
// The set labelled from the picture (its frame that of the picture).
void LabelText(RleSet& set, const TextRows& rows, uint32_t connectivity = 8);
// The set painted with identifiers into a picture of its frame: '.' for 0,
// digits for 1 to 9, letters from 10, '#' from 36.
TextRows PaintText(const SKvRleBin& set);
// One object drawn into a width x height frame ('#' for its pixels).
TextRows ObjectText(const SKvRleBinObject* obj, uint32_t width, uint32_t height);
// The bytes of 32-bit little-endian words.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words);
// The object bytes of the set.
std::vector<uint8_t> ObjectBytes(const SKvRleBin& set);
// The blob of the set at level 6, through the library's writer.
std::vector<uint8_t> BlobOf(const SKvRleBin& set);
// A blob of arbitrary record bytes.
std::vector<uint8_t> BlobOfRecord(const std::vector<uint8_t>& record);
// A layer of the frame with roughly `cells` round and ring-shaped objects,
// the same for the same seed.
void MakeCellLayer(RleSet& set, uint32_t width, uint32_t height, uint32_t cells, uint32_t seed);

}  // namespace kvtest
