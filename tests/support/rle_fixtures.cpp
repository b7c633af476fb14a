/*
 * Converts between text drawings and run-length labelled sets for tests, and builds little-endian
 * word bytes, compressed blobs and random cell layers. A drawing is a list of rows with one
 * character per pixel. PictureFromText turns it into an 8-bit picture, and LabelText labels that
 * picture into a set. PaintText draws a whole set back as text, and ObjectText draws one object,
 * so results can be compared with the expected drawing.
 */
#include "support/rle_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "base/memory.h"
#include "base/result_codes.h"
#include "nd2/rle_bin_label.h"
#include "nd2/rle_bin_paint.h"
#include "nd2/rle_bin_record.h"

namespace kvtest {

namespace {

// Letters count up from 10: 'a' gives 10 and 'z' gives 35.
uint8_t ValueOf(char c) {
  if (c == '.') return 0;
  if (c == '#') return 255;
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  return static_cast<uint8_t>(10 + (c - 'a'));
}

// The inverse of ValueOf for 0 to 35. Every label of 36 or more, like the 255 of '#', prints as
// '#', so a set with more than 35 objects draws its later labels alike.
char CharOf(uint32_t v) {
  if (v == 0) return '.';
  if (v < 10) return static_cast<char>('0' + v);
  if (v < 36) return static_cast<char>('a' + v - 10);
  return '#';
}

}  // namespace

void PictureFromText(PicBuf& pic, const TextRows& rows) {
  // The width is the first row's length; an empty list gives a 0 by 0 picture.
  const auto width = static_cast<uint32_t>(rows.empty() ? 0 : rows[0].size());
  // On failure ASSERT returns from this function with nothing written into pic.
  ASSERT_EQ(KV_PicBufAlloc(&pic, width, static_cast<uint32_t>(rows.size()), 0, 8, 1, true), KV_OK);
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      pic.bytes()[y * pic.uiWidthBytes + x] = ValueOf(rows[y][x]);
}

void LabelText(RleSet& set, const TextRows& rows, uint32_t connectivity) {
  PicBuf pic;
  PictureFromText(pic, rows);
  KV_RleBinSetSize(&set, 0, 0);
  ASSERT_EQ(KV_RleBinLabelPicBuf(&set, &pic, connectivity), KV_OK);
}

TextRows PaintText(const SKvRleBin& set) {
  PicBuf pic;
  TextRows rows(set.uiHeight, std::string(set.uiWidth, '.'));
  // An empty set returns rows of dots straight away, without allocating a picture.
  if (set.uiWidth == 0 || set.uiHeight == 0) return rows;
  // A 32-bit picture so that labels above 255 survive the painting. Each pixel is read back as a
  // 4-byte label in machine order at offset 4*x in its row.
  EXPECT_EQ(KV_PicBufAlloc(&pic, set.uiWidth, set.uiHeight, 0, 32, 1, true), KV_OK);
  EXPECT_EQ(KV_RleBinPaintPicBuf(&pic, &set, 0), KV_OK);
  for (uint32_t y = 0; y < set.uiHeight; ++y)
    for (uint32_t x = 0; x < set.uiWidth; ++x) {
      uint32_t v;
      std::memcpy(&v, pic.bytes() + uint64_t(y) * pic.uiWidthBytes + 4 * x, 4);
      rows[y][x] = CharOf(v);
    }
  return rows;
}

TextRows ObjectText(const SKvRleBinObject* obj, uint32_t width, uint32_t height) {
  TextRows rows(height, std::string(width, '.'));
  if (obj == nullptr) return rows;
  const SKvRleBinRow* row = nullptr;
  // Rows are walked from a null start until null is returned. The spans of each row lie in memory
  // right after the row header.
  while ((row = KV_RleBinNextRow(obj, row)) != nullptr) {
    const auto* spans = reinterpret_cast<const SKvRleBinSpan*>(row + 1);
    for (uint32_t s = 0; s < row->uiSpanCount; ++s)
      for (uint32_t x = spans[s].uiX; x < spans[s].uiX + spans[s].uiLength; ++x)
        if (row->uiY < height && x < width) rows[row->uiY][x] = '#';
  }
  return rows;
}

// Each word is written low byte first: Words({0x01020304}) gives 04 03 02 01.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return bytes;
}

std::vector<uint8_t> ObjectBytes(const SKvRleBin& set) {
  return std::vector<uint8_t>(set.pObjects, set.pObjects + set.uiDataSize);
}

std::vector<uint8_t> BlobOf(const SKvRleBin& set) {
  uint64_t size = 0;
  // The blob comes from the library, is copied out and is then released with KV_Free, so the
  // returned vector owns its bytes.
  uint8_t* blob = KV_RleBinToZip(&set, 6, 1, &size);
  EXPECT_NE(blob, nullptr);
  std::vector<uint8_t> bytes(blob, blob + size);
  KV_Free(blob);
  return bytes;
}

std::vector<uint8_t> BlobOfRecord(const std::vector<uint8_t>& record) {
  uint64_t size = 0;
  uint8_t* blob = KV_RleBinZipBuffer(record.data(), record.size(), 6, 1, &size);
  EXPECT_NE(blob, nullptr);
  std::vector<uint8_t> bytes(blob, blob + size);
  KV_Free(blob);
  return bytes;
}

// Draws seeded random cells clipped to the picture, then labels them with connectivity 8. Each
// cell has a radius from 3 to 16 and is a filled disc or, about one time in four, a ring two
// pixels wide. The same seed always gives the same layer, and overlapping cells merge into one
// object.
void MakeCellLayer(RleSet& set, uint32_t width, uint32_t height, uint32_t cells, uint32_t seed) {
  PicBuf pic;
  ASSERT_EQ(KV_PicBufAlloc(&pic, width, height, 0, 8, 1, true), KV_OK);
  std::mt19937 random(seed);
  for (uint32_t i = 0; i < cells; ++i) {
    const int cx = int(random() % width), cy = int(random() % height);
    const int r = 3 + int(random() % 14);
    const bool ring = random() % 4 == 0;
    for (int y = cy - r; y <= cy + r; ++y)
      for (int x = cx - r; x <= cx + r; ++x) {
        const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        if (x < 0 || y < 0 || x >= int(width) || y >= int(height) || d2 > r * r) continue;
        if (ring && d2 < (r - 2) * (r - 2)) continue;
        pic.bytes()[uint64_t(y) * pic.uiWidthBytes + x] = 1;
      }
  }
  KV_RleBinSetSize(&set, 0, 0);
  ASSERT_EQ(KV_RleBinLabelPicBuf(&set, &pic, 8), KV_OK);
}

}  // namespace kvtest
