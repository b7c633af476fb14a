/*
 * Exercises the local JP2 box reader and writer over in-memory byte arrays, disk files and a pipe,
 * and the family-source probe on files. Input tests build box bytes with the kvtest helpers, wrap
 * them as a CKvByteArray or FILE, open a jp2_local_input_box and check its type, content bounds,
 * reads and what close() returns. ErrorOf turns a thrown CKvJP2ErrorException into its message and
 * code, so each expected structural error is compared as text. Output tests open
 * jp2_local_output_box in buffered or write-through mode, write, close, and compare the produced
 * bytes with the same helpers. One box object is often reopened several times; each reopen follows
 * a close or an open that left the box with type 0.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "jp2/jp2_box_types.h"
#include "jp2/jp2_error.h"
#include "jp2/jp2_local.h"
#include "nd2/file_io.h"
#include "support/chunk_file_builder.h"
#include "support/jp2_box_builder.h"
#include "support/test_paths.h"

namespace {

using kvtest::Be32;
using kvtest::Box;
using kvtest::Bytes;
using kvtest::Cat;

// Every input test reads its built bytes through this array; the third constructor argument is
// passed as given.
CKvByteArray ArrayOf(const Bytes& bytes) {
  return CKvByteArray(bytes.data(), bytes.size(), 1024);
}

// Runs f and returns the message of the CKvJP2ErrorException it throws.
template <typename F>
std::string ErrorOf(F f, int32_t* code = nullptr) {
  // Only CKvJP2ErrorException is caught, so any other exception still fails the test; a call that
  // throws nothing yields the empty string, which callers treat as success.
  try {
    f();
  } catch (const CKvJP2ErrorException& e) {
    // code is left untouched when nothing is thrown, so callers set it to 0 beforehand.
    if (code != nullptr) *code = e.GetCode();
    return e.GetMessage();
  }
  return "";
}

// One row of the header table: the bytes of a whole file and what opening its first box must give.
struct HeaderCase {
  const char* name;
  Bytes file;
  uint32_t type;           // 0: no box
  int64_t content_length;  // -1: runs to the end
  const char* error;       // non-null: the structural error expected
};

// Rows with a null error and type 0 open without throwing yet hold no box: fewer than 8 header
// bytes, a zero type, or an extended header cut before its 64-bit length ends. Lengths 15 and 4
// are shorter than their 16- and 8-byte headers, and a length near 2^64 cannot be a position, so
// those three are rejected.
TEST(Jp2InputBox, HeaderForms) {
  const HeaderCase cases[] = {
      {"short header", {0, 0, 0, 12, 'x', 'm'}, 0, 0, nullptr},
      {"type zero", Cat({Be32(8), Be32(0)}), 0, 0, nullptr},
      {"plain", Box("xml ", Bytes(5, 'a')), j2_xml_box, 5, nullptr},
      {"extended 16", kvtest::XlBox("uuid", 16, {}), j2_uuid_box, 0, nullptr},
      {"extended 20", kvtest::XlBox("uuid", 20, Bytes(4, 1)), j2_uuid_box, 4, nullptr},
      {"extended 15", kvtest::XlBox("uuid", 15, {}), 0, 0,
       "Illegal extended box length encountered in JP2 file."},
      {"extended beyond any position", kvtest::XlBox("uuid", 0xFFFFFFFFFFFFFFF0ull, {}), 0, 0,
       "Illegal extended box length encountered in JP2 file."},
      {"extended header cut", Cat({Be32(1), Be32(j2_xml_box), Be32(0)}), 0, 0, nullptr},
      {"length 4", Cat({Be32(4), Be32(j2_xml_box)}), 0, 0,
       "Illegal box length field encountered in JP2 file."},
      {"length 0", kvtest::OpenBox("jp2c", Bytes(9, 2)), j2_codestream_box, -1, nullptr},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    CKvByteArray array = ArrayOf(c.file);
    jp2_local_input_box box;
    int32_t code = 0;
    // open runs inside ErrorOf so a structural error becomes a compared message instead of ending
    // the test.
    const std::string error = ErrorOf([&] { box.open(&array); }, &code);
    if (c.error != nullptr) {
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(code, KV_ERR_INVALID_DATA);
      // A rejected header must leave the box closed, not half open.
      EXPECT_EQ(box.get_box_type(), 0u);
      continue;
    }
    ASSERT_EQ(error, "");
    EXPECT_EQ(box.get_box_type(), c.type);
    // A box that never opened has no bounds or remaining bytes to check.
    if (c.type == 0) continue;
    // Only the length-0 row runs to the end of the data, and only that row may be flagged
    // rubber_length.
    EXPECT_EQ(box.rubber_length, c.content_length < 0);
    if (c.content_length >= 0) {
      EXPECT_EQ(box.contents_end - box.contents_start, c.content_length);
    }
    // Nothing has been read, so the remaining count is all bytes from contents_start to the end;
    // for 'plain', 13 bytes less an 8-byte header leaves 5.
    EXPECT_EQ(box.get_remaining_bytes(), int64_t(c.file.size()) - box.contents_start);
    // close() must be true for the empty boxes; rows with contents, including the rubber one, are
    // exempt because contents left unread can make close() false.
    EXPECT_TRUE(box.close() || c.content_length != 0);
  }
}

// A 10-byte box read 4 bytes at a time stops at its own end, then the same two boxes are read from
// disk to show close() moving on to the next header.
TEST(Jp2InputBox, ReadsInPiecesAndClosesToTheNextBox) {
  const Bytes file = Cat({Box("xml ", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), Box("uuid", {42})});
  CKvByteArray array = ArrayOf(file);
  jp2_local_input_box box;
  box.open(&array);
  uint8_t buf[4];
  EXPECT_EQ(box.read(buf, 4), 4);
  EXPECT_EQ(box.read(buf, 4), 4);
  // Only 2 bytes remain; they land in buf[0] and buf[1], so buf[1] holds the last content byte 9
  // and the rest of buf keeps earlier data.
  EXPECT_EQ(box.read(buf, 4), 2);
  EXPECT_EQ(buf[1], 9);
  // At the end of the contents read returns 0 rather than running into the following uuid box.
  EXPECT_EQ(box.read(buf, 4), 0);
  EXPECT_TRUE(box.close());

  // The same over a file, closed after 3 of 10 bytes: false, and the next box follows.
  kvtest::TempDir dir;
  kvtest::WriteFileBytes(dir.file("boxes"), file);
  FILE* f = nullptr;
  ASSERT_EQ(KV_OpenFile(kvtest::Wide(dir.file("boxes")).c_str(), KV_FILE_READ, 0, 0, &f), KV_OK);
  // The box closed over the array is reopened on the FILE.
  box.open(f);
  EXPECT_EQ(box.read(buf, 3), 3);
  EXPECT_FALSE(box.close());
  box.open(f);
  EXPECT_EQ(box.get_box_type(), j2_uuid_box);
  EXPECT_EQ(box.read(buf, 4), 1);
  EXPECT_EQ(buf[0], 42);
  EXPECT_TRUE(box.close());
  // After the last box, open at end of file gives type 0 and throws nothing.
  box.open(f);
  EXPECT_EQ(box.get_box_type(), 0u);
  KV_CloseFile(f);
}

// Sub-boxes are opened on a super-box and must fit inside its contents; the super-box's position
// advances as its sub-boxes are closed.
TEST(Jp2InputBox, SubBoxesStayInsideTheirSuperBox) {
  // A sub-box one byte longer than its super-box.
  const Bytes too_long = Box("jp2h", Cat({Be32(13), Be32(j2_colour_box), Bytes(4, 0)}));
  CKvByteArray array = ArrayOf(too_long);
  jp2_local_input_box super, sub;
  super.open(&array);
  EXPECT_EQ(ErrorOf([&] { sub.open(&super); }),
            "Error encountered in box structure used by JP2 or a JP2 family file format.  A "
            "sub-box appears to be too long to fit within its parent super-box.");
  // The super-box got its data back and can still be closed.
  EXPECT_EQ(super.byte_array, &array);
  // The super-box can still be closed; it reports false because its contents were not all read.
  EXPECT_FALSE(super.close());

  // 7 bytes left open no further sub-box; a sub-box without length ends with
  // its super-box, so the box after the super-box is found.
  const Bytes nested =
      Cat({Box("jp2h", Cat({Box("ihdr", Bytes(14, 0)), Bytes(7, 0)})),
           Box("res ", Cat({kvtest::OpenBox("resc", Bytes(10, 1))})), Box("xml ", {})});
  CKvByteArray nested_array = ArrayOf(nested);
  super.open(&nested_array);
  sub.open(&super);
  EXPECT_EQ(sub.get_box_type(), j2_image_header_box);
  EXPECT_FALSE(sub.close());  // nothing read
  sub.open(&super);
  EXPECT_EQ(sub.get_box_type(), 0u);
  EXPECT_FALSE(super.close());  // 7 bytes left unread
  super.open(&nested_array);
  // Inside a super-box a length-0 sub-box is given the super-box's end, so rubber_length stays
  // false and exactly the 10 bytes are readable.
  sub.open(&super);
  EXPECT_EQ(sub.get_box_type(), j2_capture_resolution_box);
  EXPECT_FALSE(sub.rubber_length);
  EXPECT_EQ(sub.contents_end, super.contents_end);
  uint8_t buf[16];
  EXPECT_EQ(sub.read(buf, 16), 10);
  // All 10 sub-box bytes were read, which consumes the whole res contents, so both closes are
  // true.
  EXPECT_TRUE(sub.close());
  EXPECT_TRUE(super.close());
  super.open(&nested_array);
  // Closing res left the array at the final xml box.
  EXPECT_EQ(super.get_box_type(), j2_xml_box);
}

// A length field larger than the data is not believed: the remaining count, seeks and reads are
// held to what the array holds.
TEST(Jp2InputBox, LengthsBeyondTheDataAreNotTrusted) {
  // A box announcing 1 GB in a 20-byte array.
  const Bytes file = Cat({Be32(0x40000000), Be32(j2_colour_box), Bytes(12, 7)});
  CKvByteArray array = ArrayOf(file);
  jp2_local_input_box box;
  box.open(&array);
  // 20 bytes less the 8-byte header leaves 12, not the announced length minus 8.
  EXPECT_EQ(box.get_remaining_bytes(), 12);
  // A seek far past the data still returns KV_OK; the read that follows gets 0 bytes and the
  // remaining count drops to 0.
  EXPECT_EQ(box.seek(box.contents_start + 100000), KV_OK);
  uint8_t buf[8];
  EXPECT_EQ(box.read(buf, 8), 0);
  EXPECT_EQ(box.get_remaining_bytes(), 0);
  EXPECT_FALSE(box.close());
  // No header lies past the end of the array, so this open leaves the box with type 0, which the
  // read below relies on.
  box.open(&array);
  EXPECT_EQ(box.get_box_type(), 0u);
  // Reading a closed box is refused, not undefined.
  int32_t code = 0;
  EXPECT_EQ(ErrorOf([&] { box.read(buf, 1); }, &code),
            "Attempting to read from a closed JP2 file box.");
  EXPECT_EQ(code, KV_ERR_INVALID_DATA);
  // Opening an open box is a misuse reported as -4.
  CKvByteArray again = ArrayOf(Box("xml ", {}));
  box.open(&again);
  // The second open of an already open box throws; only its code is checked.
  ErrorOf([&] { box.open(&again); }, &code);
  EXPECT_EQ(code, KV_ERR_ARGUMENT);
}

// A stream without positions (a pipe) holds no box that can be found
// again: the header is read, no position is computed from a failed query.
TEST(Jp2InputBox, AStreamWithoutPositionsHoldsNoBox) {
  // The whole box is written and the write end closed before reading, so the stream sees the box
  // followed by end of file.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const Bytes file = Box("xml ", Bytes(8, 'x'));
  ASSERT_EQ(write(fds[1], file.data(), file.size()), ssize_t(file.size()));
  close(fds[1]);
  FILE* stream = fdopen(fds[0], "rb");
  ASSERT_NE(stream, nullptr);
  jp2_local_input_box box;
  // open neither throws nor reports a box; the type stays 0.
  EXPECT_EQ(ErrorOf([&] { box.open(stream); }), "");
  EXPECT_EQ(box.get_box_type(), 0u);
  fclose(stream);
}

// A buffered box writes header and contents at close, and an empty one writes nothing; passing
// true opens a write-through box whose pieces reach the array as they are written.
TEST(Jp2OutputBox, BufferedAndWriteThroughBoxes) {
  CKvByteArray array;
  jp2_local_output_box box;
  box.open(&array, j2_xml_box);
  EXPECT_TRUE(box.close());
  EXPECT_EQ(array.GetSize(), 0u);  // nothing written, not even a header

  box.open(&array, j2_uuid_box);
  const uint8_t five[5] = {1, 2, 3, 4, 5};
  EXPECT_TRUE(box.write(five, 5));
  EXPECT_TRUE(box.close());
  // 5 content bytes give an ordinary 8-byte header with length 13.
  EXPECT_EQ(kvtest::ArrayBytes(array), Box("uuid", {1, 2, 3, 4, 5}));

  CKvByteArray through;
  box.open(&through, j2_xml_box, true);
  const Bytes text(100, 'x');
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(box.write(text.data() + 10 * i, 10));
  EXPECT_TRUE(box.close());
  // Ten 10-byte writes produce the same bytes as one box built from all 100.
  EXPECT_EQ(kvtest::ArrayBytes(through), Box("xml ", text));

  // A code-stream box expected past 4 GiB gets the 16-byte header at once.
  CKvByteArray long_box;
  box.open(&long_box, j2_codestream_box);
  // expected_size is set before set_rubber_length; with it above 2^32 the box takes the 16-byte
  // extended header, so 5 bytes give length 16 + 5 = 21.
  box.expected_size = 0x100000001ull;
  box.set_rubber_length();
  EXPECT_TRUE(box.write(five, 5));
  EXPECT_TRUE(box.close());
  EXPECT_EQ(kvtest::ArrayBytes(long_box), kvtest::XlBox("jp2c", 21, {1, 2, 3, 4, 5}));
}

// Each child output box is opened on its parent and closed before it, innermost first; the file
// holds the whole nesting once the jp2h box closes.
TEST(Jp2OutputBox, NestedBoxesRoundTripThroughAFile) {
  kvtest::TempDir dir;
  const std::wstring path = kvtest::Wide(dir.file("nested.jp2"));
  FILE* f = nullptr;
  ASSERT_EQ(KV_OpenFile(path.c_str(), KV_FILE_CREATE_ALWAYS | KV_FILE_READ, 0, 0, &f), KV_OK);
  jp2_local_output_box super, sub;
  super.open(f, j2_header_box);
  sub.open(&super, j2_image_header_box);
  // Typed writes go out big-endian: 0x01020304 then 0x0506 give the bytes 1 to 6.
  sub.write(uint32_t(0x01020304));
  sub.write(uint16_t(0x0506));
  sub.close();
  sub.open(&super, j2_resolution_box);
  jp2_local_output_box inner;
  inner.open(&sub, j2_capture_resolution_box);
  inner.write(uint32_t(7));
  inner.close();
  sub.close();
  EXPECT_TRUE(super.close());
  KV_CloseFile(f);
  const Bytes expected =
      Box("jp2h", Cat({Box("ihdr", {1, 2, 3, 4, 5, 6}), Box("res ", Box("resc", Be32(7)))}));
  EXPECT_EQ(kvtest::ReadFileBytes(dir.file("nested.jp2")), expected);
}

// The file is opened for reading only, so every write to it must fail and be reported.
TEST(Jp2OutputBox, FailedWritesAreReported) {
  kvtest::TempDir dir;
  kvtest::WriteFileBytes(dir.file("ro"), {});
  FILE* f = nullptr;
  ASSERT_EQ(KV_OpenFile(kvtest::Wide(dir.file("ro")).c_str(), KV_FILE_READ, 0, 0, &f), KV_OK);
  jp2_local_output_box box;
  int32_t code = 0;
  // A write-through box already fails at open, with KV_ERR_JP2_BOX_WRITE, and is left closed.
  EXPECT_EQ(ErrorOf([&] { box.open(f, j2_xml_box, true); }, &code), "Failed to write to the file.");
  EXPECT_EQ(code, KV_ERR_JP2_BOX_WRITE);
  EXPECT_EQ(box.get_box_type(), 0u);
  // Buffered contents that cannot be written make close() false.
  box.open(f, j2_xml_box);
  // Buffered contents go to memory only, so this write succeeds; the file is touched only at
  // close.
  EXPECT_TRUE(box.write(uint32_t(1)));
  EXPECT_FALSE(box.close());
  KV_CloseFile(f);

  // A buffered box never grows past 2^31 - 1 bytes.
  CKvByteArray array;
  box.open(&array, j2_xml_box);
  // buffered_bytes is set by hand to reach the limit without allocating 2 GiB; one byte more must
  // be refused and set write_failed.
  box.buffered_bytes = INT32_MAX;
  const uint8_t one = 1;
  EXPECT_FALSE(box.write(&one, 1));
  EXPECT_TRUE(box.write_failed);
  // Resetting buffered_bytes leaves write_failed set, so close still returns false.
  box.buffered_bytes = 0;
  EXPECT_FALSE(box.close());
}

// Nothing is written; seeking the FILE to 2^32 + 100 moves the end of the box, and the header
// written at close must carry that length.
TEST(Jp2OutputBox, LengthsPastFourGigabytes) {
  kvtest::TempDir dir;
  const std::wstring path = kvtest::Wide(dir.file("sparse"));
  FILE* f = nullptr;
  ASSERT_EQ(KV_OpenFile(path.c_str(), KV_FILE_CREATE_ALWAYS | KV_FILE_READ, 0, 0, &f), KV_OK);
  const int64_t beyond = (int64_t(1) << 32) + 100;
  // A 'jp2c' box with the 64-bit header gets its true length.
  jp2_local_output_box box;
  box.open(f, j2_codestream_box);
  box.expected_size = uint64_t(beyond);
  box.set_rubber_length();
  ASSERT_EQ(KV_SeekFile(f, beyond, KV_SEEK_BEGIN), KV_OK);
  EXPECT_TRUE(box.close());
  uint8_t header[16];
  ASSERT_EQ(KV_SeekFile(f, 0, KV_SEEK_BEGIN), KV_OK);
  // The 16-byte extended header is read back from offset 0.
  ASSERT_EQ(KV_ReadFile(f, header, 16, nullptr), KV_OK);
  EXPECT_EQ(Bytes(header, header + 16), kvtest::XlBox("jp2c", uint64_t(beyond), {}));
  // Any other write-through box cannot carry such a length: an error, not a wrapped field.
  ASSERT_EQ(KV_SeekFile(f, 0, KV_SEEK_BEGIN), KV_OK);
  // This xml box starts again at offset 0 with an 8-byte header, whose 32-bit length field cannot
  // hold 2^32 + 100.
  box.open(f, j2_xml_box, true);
  ASSERT_EQ(KV_SeekFile(f, beyond, KV_SEEK_BEGIN), KV_OK);
  int32_t code = 0;
  ErrorOf([&] { box.close(); }, &code);
  EXPECT_EQ(code, KV_ERR_JP2_BOX_WRITE);
  // The failed close still leaves the box closed.
  EXPECT_EQ(box.get_box_type(), 0u);
  KV_CloseFile(f);
}

// jp2_input_box on a jp2_family_src opens only when a full 8-byte header is present: the 3-byte
// file fails, while a header with the too-small length 3 opens but gives type 0.
TEST(Jp2FamilyProbe, RecognisesTheFirstBox) {
  kvtest::TempDir dir;
  kvtest::WriteFileBytes(dir.file("jp2"), kvtest::MinimalJp2({{1, 2}}));
  kvtest::WriteFileBytes(dir.file("short"), {0, 0, 0});
  kvtest::WriteFileBytes(dir.file("tiny length"), Cat({Be32(3), Be32(j2_signature_box)}));
  struct Case {
    const char* name;
    bool opens;
    uint32_t type;
  } cases[] = {{"jp2", true, j2_signature_box}, {"short", false, 0}, {"tiny length", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    jp2_family_src src;
    src.open(kvtest::Wide(dir.file(c.name)).c_str());
    ASSERT_TRUE(src.exists());
    jp2_input_box box;
    EXPECT_EQ(box.open(&src, jp2_locator()), c.opens);
    EXPECT_EQ(box.get_box_type(), c.type);
  }
  jp2_family_src missing;
  missing.open(kvtest::Wide(dir.file("missing")).c_str());
  // exists() is false for a path that was never written.
  EXPECT_FALSE(missing.exists());
}

}  // namespace
