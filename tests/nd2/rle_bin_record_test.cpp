// Stored records and blobs of object sets: exact bytes, round trips, the
// older versions, and damaged records and blobs from files.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <zlib.h>

#include "base/memory.h"
#include "base/result_codes.h"
#include "nd2/rle_bin.h"
#include "nd2/rle_bin_label.h"
#include "nd2/rle_bin_paint.h"
#include "nd2/rle_bin_record.h"
#include "support/rle_fixtures.h"

namespace {

using kvtest::LabelText;
using kvtest::PaintText;
using kvtest::RleSet;
using kvtest::TextRows;
using kvtest::Words;
using Bytes = std::vector<uint8_t>;

// The record of an 8 x 4 frame with one object, id 1, pixels 2..4 of row 1.
Bytes ExampleRecord() {
  // Twenty words, 80 bytes. The first seven are the header: version 3, width 8, height 4, one
  // object, 52 data bytes, last object at offset 0, and 0 in word 6. The object follows: id 1, box
  // 2,1 to 4,1, size 52, one row, last row at offset 36 and flags 0. Its one row is y=1 with a
  // single span at x=2 of length 3.
  return Words({3, 8, 4, 1, 52, 0, 0, 1, 2, 1, 4, 1, 52, 1, 36, 0, 1, 1, 2, 3});
}

Bytes RecordOf(const SKvRleBin& set) {
  // The first call, with a null buffer, only measures; the second must write exactly that many
  // bytes.
  Bytes record(KV_RleBinSerialize(&set, nullptr));
  EXPECT_EQ(KV_RleBinSerialize(&set, record.data()), record.size());
  return record;
}

void PutWord(Bytes& bytes, size_t offset, uint32_t value) {
  // Least significant byte first, the order in which the blob's length word is read below.
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(RleBinRecord, TheExampleRecordExactly) {
  RleSet set;
  const Bytes record = ExampleRecord();
  // 28 header bytes plus the object's 52.
  ASSERT_EQ(record.size(), 80u);
  ASSERT_EQ(KV_RleBinDeserialize(&set, record.data(), record.size()), KV_OK);
  EXPECT_EQ(PaintText(set), (TextRows{"........", "..111...", "........", "........"}));
  // The colour is not part of the record, so a loaded set reports 0xFF000000.
  EXPECT_EQ(set.uiColor, 0xFF000000u);
  EXPECT_EQ(RecordOf(set), record);

  // Labelling the same picture writes the same bytes.
  RleSet labelled;
  LabelText(labelled, {"........", "..###...", "........", "........"});
  EXPECT_EQ(RecordOf(labelled), record);
}

TEST(RleBinRecord, EmptySetsAndRunFormSets) {
  RleSet empty;
  KV_RleBinSetSize(&empty, 640, 480);
  // An empty set is the 7-word header alone: 28 bytes.
  EXPECT_EQ(RecordOf(empty), Words({3, 640, 480, 0, 0, 0, 0}));
  RleSet loaded;
  ASSERT_EQ(KV_RleBinDeserialize(&loaded, RecordOf(empty).data(), 28), KV_OK);
  EXPECT_EQ(loaded.uiWidth, 640u);
  EXPECT_EQ(loaded.uiObjectCount, 0u);

  // A run-form set is written labelled; the set itself stays runs.
  RleSet objects, runs(false);
  LabelText(objects, {"##.#", "...#"});
  ASSERT_EQ(KV_RleBinCopyToRuns(&runs, &objects), KV_OK);
  EXPECT_EQ(RecordOf(runs), RecordOf(objects));
  EXPECT_FALSE(runs.bObjects);
  // '##.#' and '...#' give three runs: two in row 0 and one in row 1.
  EXPECT_EQ(runs.uiRunCount, 3u);
}

TEST(RleBinRecord, BlobRoundTripIsByteIdentical) {
  RleSet layer;
  kvtest::MakeCellLayer(layer, 300, 200, 60, 3);
  ASSERT_GT(layer.uiObjectCount, 20u);
  layer.uiColor = 0x00123456;
  const Bytes blob = kvtest::BlobOf(layer);
  // The blob opens with the record's length, 28 header bytes plus uiDataSize, read least
  // significant byte first.
  EXPECT_EQ(blob[0] | blob[1] << 8 | blob[2] << 16 | uint32_t(blob[3]) << 24, 28 + layer.uiDataSize);

  RleSet loaded;
  KV_RleBinSetSize(&loaded, 300, 200);
  ASSERT_EQ(KV_RleBinFromZip(&loaded, 1, blob.data(), blob.size()), KV_OK);
  EXPECT_EQ(kvtest::ObjectBytes(loaded), kvtest::ObjectBytes(layer));
  EXPECT_EQ(loaded.uiObjectCount, layer.uiObjectCount);
  EXPECT_EQ(loaded.uiLastObject, layer.uiLastObject);
  // 0x00123456 is not stored, so the loaded set has the default colour.
  EXPECT_EQ(loaded.uiColor, 0xFF000000u);
  EXPECT_EQ(PaintText(loaded), PaintText(layer));
  // Zipping the loaded set again gives the same bytes, so equal sets make equal blobs.
  EXPECT_EQ(kvtest::BlobOf(loaded), blob);

  uint64_t length = 0;
  // Unzip returns the inflated record, which the caller frees with KV_Free.
  uint8_t* record = KV_RleBinUnzip(1, blob.data(), blob.size(), &length);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(Bytes(record, record + length), RecordOf(layer));
  KV_Free(record);
}

TEST(RleBinRecord, OlderVersionsAreConverted) {
  // Version 2: 8 skipped bytes after the header; sizes count them.
  const Bytes v2 = Words({2, 8, 4, 1, 60, 999, 0,                 // header (last object not read)
                          1, 2, 1, 4, 1, 60, 1, 44, 0x40, 7, 7,   // object header, 8 skipped bytes
                          1, 1, 2, 3});
  RleSet set;
  ASSERT_EQ(KV_RleBinDeserialize(&set, v2.data(), v2.size()), KV_OK);
  // The stored sizes 60 and last row 44 count the two skipped words 7, 7; converted they become 52
  // and 36, the words vanish and flags 0x40 stay.
  EXPECT_EQ(RecordOf(set), Words({3, 8, 4, 1, 52, 0, 0, 1, 2, 1, 4, 1, 52, 1, 36, 0x40, 1, 1, 2, 3}));

  // Version 1: a colour word and 9 more bytes; two objects, the last
  // colour wins.
  Bytes v1 = Words({1, 8, 4, 2, 130, 0, 0});
  for (uint32_t id : {1u, 2u}) {
    const Bytes head = Words({id, 2, id, 4, id, 65, 1, 49, 0, 0xAA000000u + id});
    v1.insert(v1.end(), head.begin(), head.end());
    v1.insert(v1.end(), 9, 0xEE);
    const Bytes row = Words({id, 1, 2, 3});
    v1.insert(v1.end(), row.begin(), row.end());
  }
  ASSERT_EQ(KV_RleBinDeserialize(&set, v1.data(), v1.size()), KV_OK);
  EXPECT_EQ(set.uiColor, 0xAA000002u);
  // The first object converts to 52 bytes, so the second and last starts at offset 52.
  EXPECT_EQ(set.uiLastObject, 52u);
  EXPECT_EQ(PaintText(set), (TextRows{"........", "..111...", "..222...", "........"}));
}

TEST(RleBinRecord, ObjectCounts) {
  const Bytes record = ExampleRecord();
  // Fewer than 4 bytes give KV_ERR_INVALID_DATA, while 20 bytes, short of the 28-byte header, and
  // an unknown version 7 give KV_ERR_FAIL.
  EXPECT_EQ(KV_RleBinGetObjectCount(record.data(), 3), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_RleBinGetObjectCount(record.data(), 20), KV_ERR_FAIL);
  Bytes seven = record;
  PutWord(seven, 0, 7);
  EXPECT_EQ(KV_RleBinGetObjectCount(seven.data(), seven.size()), KV_ERR_FAIL);
  EXPECT_EQ(KV_RleBinGetObjectCount(record.data(), record.size()), 1);
  // A count no record of these bytes can hold.
  Bytes many = record;
  // Word 3 is the count: neither 0x80000001 objects nor 2 fit in 52 data bytes.
  PutWord(many, 12, 0x80000001u);
  EXPECT_EQ(KV_RleBinGetObjectCount(many.data(), many.size()), KV_ERR_INVALID_DATA);
  PutWord(many, 12, 2);
  EXPECT_EQ(KV_RleBinGetObjectCount(many.data(), many.size()), KV_ERR_INVALID_DATA);
}

TEST(RleBinRecord, ShortRecordsLeaveTheSetAsItWas) {
  RleSet set;
  LabelText(set, {"#.#"});
  const Bytes before = kvtest::ObjectBytes(set);
  Bytes record = ExampleRecord();
  // Cut at 27 bytes the header is short; cut at 79 the object is.
  EXPECT_EQ(KV_RleBinDeserialize(&set, record.data(), 27), KV_ERR_INVALID_DATA);
  EXPECT_EQ(KV_RleBinDeserialize(&set, record.data(), 79), KV_ERR_INVALID_DATA);
  PutWord(record, 0, 4);
  // Version 4 is not known.
  EXPECT_EQ(KV_RleBinDeserialize(&set, record.data(), record.size()), KV_ERR_INVALID_DATA);
  // Every refusal above leaves the earlier objects byte for byte.
  EXPECT_EQ(kvtest::ObjectBytes(set), before);
  RleSet runs(false);
  // A run-form set refuses records outright, even this valid one.
  EXPECT_EQ(KV_RleBinDeserialize(&runs, ExampleRecord().data(), 80), KV_ERR_INVALID_DATA);
  // A run-form set keeps its runs when handed a blob.
  RleSet objects;
  LabelText(objects, {"#.#"});
  ASSERT_EQ(KV_RleBinCopyToRuns(&runs, &objects), KV_OK);
  const std::vector<uint8_t> blob = kvtest::BlobOf(objects);
  EXPECT_EQ(KV_RleBinFromZip(&runs, 1, blob.data(), blob.size()), KV_ERR_INVALID_DATA);
  EXPECT_EQ(runs.uiRunCount, 2u);
  // A null set is an argument error, distinct from bad data.
  EXPECT_EQ(KV_RleBinDeserialize(nullptr, ExampleRecord().data(), 80), KV_ERR_ARGUMENT);
}

struct Damage {
  // Becomes the test's name, so it must be a valid identifier.
  const char* what;
  size_t offset;  // byte offset of the word in the example record
  // Replaces the word found at offset.
  uint32_t value;
};

class RleBinDamagedRecord : public testing::TestWithParam<Damage> {};

// Each damage of the example record is refused; the set keeps its frame and
// holds no objects.
TEST_P(RleBinDamagedRecord, IsRefused) {
  // Unlike truncated records, which kept the old objects, a damaged full-length record leaves the
  // set empty; only the 3 x 1 frame from the labelled row remains.
  Bytes record = ExampleRecord();
  PutWord(record, GetParam().offset, GetParam().value);
  RleSet set;
  LabelText(set, {"#.#"});
  EXPECT_EQ(KV_RleBinDeserialize(&set, record.data(), record.size()), KV_ERR_INVALID_DATA);
  EXPECT_EQ(set.uiObjectCount, 0u);
  EXPECT_EQ(set.pObjects, nullptr);
  EXPECT_EQ(set.uiWidth, 3u);

  RleSet fromBlob;
  // The frame matches the record's 8 x 4, so only the damage can cause the refusal.
  KV_RleBinSetSize(&fromBlob, 8, 4);
  const Bytes blob = kvtest::BlobOfRecord(record);
  EXPECT_EQ(KV_RleBinFromZip(&fromBlob, 1, blob.data(), blob.size()), KV_ERR_INVALID_DATA);
  EXPECT_EQ(fromBlob.uiObjectCount, 0u);
  EXPECT_EQ(fromBlob.uiWidth, 8u);
}

// Offsets past 28 fall in the object: 48 is its size, 52 its row count, 56 its last-row offset, 64
// the row's y, 68 the span count, 72 the span's x and 76 its length. HugeSpanCount asks for
// 0x20000000 two-word spans, 2^32 bytes, which wraps to 0 in 32 bits. LengthWrapsAround makes 2 +
// 0xFFFFFFFF wrap to 1. The box damage moves its left or right to 3, so the span 2..4 no longer
// fits.
INSTANTIATE_TEST_SUITE_P(
    Records, RleBinDamagedRecord,
    testing::Values(Damage{"MoreObjectsThanData", 12, 2}, Damage{"NoObjectsButData", 12, 0},
                    Damage{"LastObjectElsewhere", 20, 4}, Damage{"OddCallerBytes", 24, 2},
                    Damage{"CallerBytesPastTheObject", 24, 20},
                    Damage{"ObjectSizeNotAWordMultiple", 28 + 20, 50},
                    Damage{"ObjectSizeBelowItsHeader", 28 + 20, 32},
                    Damage{"ObjectSizePastTheData", 28 + 20, 56},
                    Damage{"HugeObjectSize", 28 + 20, 0xFFFFFFFC},
                    Damage{"MoreRowsThanBytes", 28 + 24, 2},
                    Damage{"LastRowElsewhere", 28 + 28, 44},
                    Damage{"HugeSpanCount", 28 + 40, 0x20000000},
                    Damage{"RowBelowTheFrame", 28 + 36, 4},
                    Damage{"RowAboveTheBox", 28 + 36, 0},
                    Damage{"SpanPastTheFrame", 28 + 44, 6},
                    Damage{"SpanStartPastTheFrame", 28 + 44, 0xFFFFFFFF},
                    Damage{"LengthWrapsAround", 28 + 48, 0xFFFFFFFF},
                    Damage{"EmptySpan", 28 + 48, 0},
                    Damage{"SpanLeftOfTheBox", 28 + 4, 3},
                    Damage{"SpanRightOfTheBox", 28 + 12, 3}),
    [](const testing::TestParamInfo<Damage>& info) { return info.param.what; });

TEST(RleBinRecord, RowsAndSpansOutOfOrderAreRefused) {
  // One object with two rows of two spans each, then damaged in place.
  RleSet set;
  LabelText(set, {"#.#.", "....", "#.#."}, 4);
  RleSet merged;
  LabelText(merged, {"#.#.", "####", "#.#."});
  const Bytes good = RecordOf(merged);
  // Loading into a set that already holds objects shows the good record is accepted there.
  ASSERT_EQ(KV_RleBinDeserialize(&set, good.data(), good.size()), KV_OK);
  // Row 0: y at 64, spans (0,1) at 72 and (2,1) at 80.
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
  } cases[] = {{"touching spans", 80, 1}, {"overlapping spans", 80, 0}, {"rows out of order", 64, 2},
               {"repeated row", 64, 1}};
  // Touching puts the second span at x=1, where the first ends; overlapping puts it at x=0. Out of
  // order gives row 0 y=2 ahead of the next row's y=1, and repeated gives it y=1, equal to the
  // next row's.
  for (const Case& c : cases) {
    Bytes record = good;
    PutWord(record, c.offset, c.value);
    EXPECT_EQ(KV_RleBinDeserialize(&set, record.data(), record.size()), KV_ERR_INVALID_DATA) << c.what;
  }
}

TEST(RleBinRecord, DamagedOldVersionsAreRefused) {
  const Bytes v2 = Words({2, 8, 4, 1, 60, 0, 0, 1, 2, 1, 4, 1, 60, 1, 44, 0, 7, 7, 1, 1, 2, 3});
  // The object size at 48 must exceed its 36-byte header plus the 8 skipped bytes (44 fails) yet
  // fit the 60 data bytes (64 fails). The last-row offset at 56 may not point before those skipped
  // bytes.
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
  } cases[] = {{"size not above header and extra", 48, 44}, {"size past data", 48, 64},
               {"count above objects", 12, 2},               {"count below objects", 12, 0},
               {"last row before the extra bytes", 56, 4}};
  for (const Case& c : cases) {
    Bytes record = v2;
    PutWord(record, c.offset, c.value);
    RleSet set;
    EXPECT_EQ(KV_RleBinDeserialize(&set, record.data(), record.size()), KV_ERR_INVALID_DATA) << c.what;
    // A refused old record leaves no objects behind.
    EXPECT_EQ(set.pObjects, nullptr) << c.what;
  }
  // Converted objects must lie at word offsets: a stored size of 58 would
  // leave the next object at byte 50.
  Bytes odd = v2;
  // Header data size and object size are both 58, and the record is padded to match, so only the
  // converted size, 50, is wrong.
  PutWord(odd, 16, 58);
  PutWord(odd, 48, 58);
  odd.resize(28 + 58, 0);
  RleSet set;
  EXPECT_EQ(KV_RleBinDeserialize(&set, odd.data(), odd.size()), KV_ERR_INVALID_DATA);
}

TEST(RleBinRecord, DamagedBlobs) {
  RleSet layer;
  kvtest::MakeCellLayer(layer, 120, 80, 20, 5);
  const Bytes blob = kvtest::BlobOf(layer);
  // Each load starts from a 120 x 80 frame; a refusal must keep it and add no objects.
  auto load = [](Bytes bytes) {
    RleSet set;
    KV_RleBinSetSize(&set, 120, 80);
    const int rc = KV_RleBinFromZip(&set, 1, bytes.data(), bytes.size());
    EXPECT_EQ(set.uiWidth, 120u);
    if (rc != KV_OK) {
      EXPECT_EQ(set.uiObjectCount, 0u);
    }
    return rc;
  };
  // Three bytes cannot hold the length word.
  EXPECT_EQ(load(Bytes(blob.begin(), blob.begin() + 3)), KV_ERR_INVALID_DATA);
  Bytes zero = blob;
  PutWord(zero, 0, 0);
  // A zero length is refused.
  EXPECT_EQ(load(zero), KV_ERR_INVALID_DATA);
  // A claimed size a stream of these bytes cannot inflate to is refused
  // before anything is allocated for it.
  Bytes claim = blob;
  PutWord(claim, 0, 0xFFFFFFFF);
  EXPECT_EQ(load(claim), KV_ERR_INVALID_DATA);
  Bytes small = blob;
  PutWord(small, 0, 100);  // the stream inflates past the claim
  EXPECT_EQ(load(small), KV_ERR_INVALID_DATA);
  EXPECT_EQ(load(Bytes(blob.begin(), blob.end() - 5)), KV_ERR_INVALID_DATA);  // truncated
  Bytes flipped = blob;
  flipped[flipped.size() / 2] ^= 0x55;  // the checksum catches it
  EXPECT_EQ(load(flipped), KV_ERR_INVALID_DATA);
  EXPECT_EQ(load(blob), KV_OK);

  uint64_t length = 7;
  // A failed unzip returns nullptr and resets length to 0.
  EXPECT_EQ(KV_RleBinUnzip(1, claim.data(), claim.size(), &length), nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(KV_RleBinFromZip(nullptr, 1, blob.data(), blob.size()), KV_ERR_ARGUMENT);
}

TEST(RleBinRecord, DamagedRecordsNeverEscapeTheirBytes) {
  // Random damage to the record inside a valid blob: every load either
  // refuses it or yields a set whose painting and hit tests stay in bounds.
  RleSet layer;
  kvtest::MakeCellLayer(layer, 64, 48, 12, 9);
  const Bytes record = RecordOf(layer);
  // A fixed seed makes every run apply the same 400 damages.
  std::mt19937 random(11);
  for (int round = 0; round < 400; ++round) {
    Bytes damaged = record;
    const int flips = 1 + int(random() % 4);
    for (int f = 0; f < flips; ++f) {
      const size_t at = random() % damaged.size();
      // One round in three writes a random byte; the others flip one bit.
      damaged[at] = round % 3 == 0 ? uint8_t(random()) : uint8_t(damaged[at] ^ (1u << (random() % 8)));
    }
    const Bytes blob = kvtest::BlobOfRecord(damaged);
    RleSet set;
    if (KV_RleBinFromZip(&set, 1, blob.data(), blob.size()) != KV_OK) continue;
    kvtest::PicBuf pic;
    // Damage may yield a zero or huge frame, so only frames up to 2^24 pixels get a picture.
    if (set.uiWidth == 0 || set.uiHeight == 0 || uint64_t(set.uiWidth) * set.uiHeight > 1 << 24) continue;
    ASSERT_EQ(KV_PicBufAlloc(&pic, set.uiWidth, set.uiHeight, 0, 16, 1, true), KV_OK);
    EXPECT_EQ(KV_RleBinPaintPicBuf(&pic, &set, 0), KV_OK);
    // Neither result is checked; only painting's return code is.
    KV_RleBinHitTest(&set, 10, 10, nullptr, nullptr);
    KV_RleBinPickNearest(&set, nullptr, nullptr, nullptr, 20.5, 20.5, 1.0);
  }
}

TEST(RleBinRecord, StoredFlagsChangeInPlace) {
  RleSet layer;
  LabelText(layer, {"#.#.#"});
  Bytes record = RecordOf(layer);
  bool changed = false;
  // With 0x40 and 0x40 the call sets bit 0x40 in the flags of all three stored objects, as the
  // reload shows.
  ASSERT_EQ(KV_RleBinSetRecordFlags(record.data(), record.size(), 0x40, 0x40, &changed), KV_OK);
  EXPECT_TRUE(changed);
  RleSet set;
  ASSERT_EQ(KV_RleBinDeserialize(&set, record.data(), record.size()), KV_OK);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(KV_RleBinObjectAt(&set, i)->uiFlags, 0x40u);
  // A second identical call finds nothing to change.
  ASSERT_EQ(KV_RleBinSetRecordFlags(record.data(), record.size(), 0x40, 0x40, &changed), KV_OK);
  EXPECT_FALSE(changed);

  // An object whose stored size leaves the record: nothing is changed.
  Bytes damaged = RecordOf(layer);
  // Each one-pixel object takes 52 bytes, so 28 + 52 + 20 is the second object's size word.
  PutWord(damaged, 28 + 52 + 20, 4000);
  const Bytes before = damaged;
  EXPECT_EQ(KV_RleBinSetRecordFlags(damaged.data(), damaged.size(), 0x40, 0x40, &changed),
            KV_ERR_INVALID_DATA);
  // Not even the first object, which precedes the damage, is changed.
  EXPECT_EQ(damaged, before);
  PutWord(damaged, 28 + 52 + 20, 0);  // would revisit one object forever
  EXPECT_EQ(KV_RleBinSetRecordFlags(damaged.data(), damaged.size(), 0x40, 0x40, &changed),
            KV_ERR_INVALID_DATA);
  // Three bytes are refused, an unknown version 7 gives KV_ERR_FAIL, and the changed pointer may
  // be null.
  EXPECT_EQ(KV_RleBinSetRecordFlags(record.data(), 3, 0x40, 0x40, &changed), KV_ERR_INVALID_DATA);
  Bytes seven = record;
  PutWord(seven, 0, 7);
  EXPECT_EQ(KV_RleBinSetRecordFlags(seven.data(), seven.size(), 1, 1, nullptr), KV_ERR_FAIL);
}

TEST(RleBinRecord, RecordsPastThirtyTwoBitsAreNotWritten) {
  // The blob keeps the record's length in 32 bits: a set whose record would
  // be longer gives no record and no blob (the length alone is asked).
  RleSet set;
  uint8_t dummy[4] = {};
  set.pObjects = dummy;
  // With the 28 header bytes, 0xFFFFFFF0 data bytes come to 0x10000000C, past 32 bits.
  set.uiDataSize = 0xFFFFFFF0u;
  EXPECT_EQ(KV_RleBinSerialize(&set, nullptr), 0u);
  uint64_t size = 5;
  EXPECT_EQ(KV_RleBinToZip(&set, 6, 1, &size), nullptr);
  EXPECT_EQ(size, 0u);
  // pObjects points at a stack array, so both fields are restored before the set goes out of
  // scope.
  set.pObjects = nullptr;
  set.uiDataSize = 0;
}

TEST(RleBinRecord, ZipBufferAndLevels) {
  const Bytes data(5000, 0x42);
  uint64_t size = 0;
  // Any buffer can be zipped and unzipped, not only records: 5000 equal bytes come back unchanged.
  uint8_t* blob = KV_RleBinZipBuffer(data.data(), data.size(), 9, 1, &size);
  ASSERT_NE(blob, nullptr);
  uint64_t length = 0;
  uint8_t* back = KV_RleBinUnzip(1, blob, size, &length);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Bytes(back, back + length), data);
  KV_Free(back);
  KV_Free(blob);
  EXPECT_EQ(KV_RleBinZipBuffer(data.data(), data.size(), 42, 1, &size), nullptr);  // no such level
  // A refused level also resets size to 0.
  EXPECT_EQ(size, 0u);
}

}  // namespace
