/*
 * Checks parsing and writing of the JP2 header boxes: image header and bit depths, resolution,
 * colour specification, palette, and channel mapping and definition. ParseBox wraps one box's
 * bytes in an array, opens it as a jp2_local_input_box and hands it to the parser under test;
 * SaveBoxes lets a record's save method write into a 'jp2h' output box and returns that
 * super-box's contents without its 8-byte header. Rejection tables go through ExpectRejected,
 * which requires both the exact message and KV_ERR_INVALID_DATA. The jp2_* wrappers are built
 * around a j2_* record and fill it as a writer would, and several tests call finalize between
 * filling a record and saving or checking it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "base/byte_array.h"
#include "base/result_codes.h"
#include "jp2/jp2_box_types.h"
#include "jp2/jp2_channels.h"
#include "jp2/jp2_colour.h"
#include "jp2/jp2_dimensions.h"
#include "jp2/jp2_local.h"
#include "jp2/jp2_palette.h"
#include "jp2/jp2_resolution.h"
#include "jp2_test_helpers.h"
#include "support/jp2_box_builder.h"

namespace {

using kvtest::Be16;
using kvtest::Be32;
using kvtest::Box;
using kvtest::Bytes;
using kvtest::Cat;
using kvtest::Jp2ErrorOf;

// Opens the one box in bytes and hands it to parse.
void ParseBox(const Bytes& bytes, const std::function<void(jp2_local_input_box&)>& parse) {
  // The array is built over the test's bytes, so the box sees exactly what the case built.
  CKvByteArray array(bytes.data(), bytes.size(), 1024);
  jp2_local_input_box box;
  box.open(&array);
  // ASSERT in a void helper only returns from ParseBox, so a box that did not open skips parse
  // while the test records a fatal failure.
  ASSERT_NE(box.get_box_type(), 0u);
  parse(box);
}

// Writes boxes into a 'jp2h' super-box and returns its contents.
Bytes SaveBoxes(const std::function<void(jp2_local_output_box&)>& save) {
  CKvByteArray array;
  jp2_local_output_box super;
  super.open(&array, j2_header_box);
  save(super);
  super.close();
  const Bytes all = kvtest::ArrayBytes(array);
  // Fewer than 8 bytes means nothing was written at all, which happens when no sub-box was saved,
  // so the tests expecting empty output get an empty vector.
  return all.size() >= 8 ? Bytes(all.begin() + 8, all.end()) : Bytes();
}

// One malformed box and the exact error its parser must throw.
struct RejectCase {
  const char* name;
  Bytes box;
  const char* message;
};

// The box is parsed inside Jp2ErrorOf, so a parser that throws nothing shows up as a message
// mismatch, and every rejection must carry KV_ERR_INVALID_DATA.
void ExpectRejected(const RejectCase& c, const std::function<void(jp2_local_input_box&)>& parse) {
  SCOPED_TRACE(c.name);
  int32_t code = 0;
  EXPECT_EQ(Jp2ErrorOf([&] { ParseBox(c.box, parse); }, &code), c.message);
  EXPECT_EQ(code, KV_ERR_INVALID_DATA);
}

// The message shared by every ihdr field found outside its range.
const char kIhdrRange[] =
    "Malformed image header box (ihdr) found in JP2 file.  The box contains fields which do not "
    "conform to their legal range.";

TEST(Jp2Dimensions, ReadsImageHeaderAndBitDepths) {
  j2_dimensions d;
  // The depth byte stores depth minus one, so 7 gives three 8-bit components.
  ParseBox(kvtest::Ihdr(5, 6, 3, 7), [&](auto& b) { d.parse_ihdr(b); });
  EXPECT_EQ(d.bit_depths, (std::vector<int32_t>{8, 8, 8}));
  j2_dimensions s;
  // 0x8F sets the sign bit over 15, giving signed 16-bit components, recorded as -16.
  ParseBox(kvtest::Ihdr(5, 6, 3, 0x8F), [&](auto& b) { s.parse_ihdr(b); });
  EXPECT_EQ(s.bit_depths, (std::vector<int32_t>{-16, -16, -16}));
  j2_dimensions v;
  // 0xFF says the depths differ, so the bpcc box supplies one byte each in the same coding: 0x08
  // gives 9 and 0x0F gives 16.
  ParseBox(kvtest::Ihdr(5, 6, 3, 0xFF), [&](auto& b) { v.parse_ihdr(b); });
  ParseBox(Box("bpcc", {0x08, 0x08, 0x0F}), [&](auto& b) { v.parse_bpcc(b); });
  EXPECT_EQ(v.bit_depths, (std::vector<int32_t>{9, 9, 16}));
  // A second bpcc after finalize, and a second ihdr, must both be refused.
  v.finalize();
  EXPECT_EQ(Jp2ErrorOf([&] {
              ParseBox(Box("bpcc", {7, 7, 7}), [&](auto& b) { v.parse_bpcc(b); });
            }),
            "Encountered an illegal bits per component (bpcc) box in a JP2 header box.  The bpcc "
            "box is legal only if the image header box does not specify bit-depth information.");
  EXPECT_EQ(
      Jp2ErrorOf([&] { ParseBox(kvtest::Ihdr(1, 1, 1, 7), [&](auto& b) { v.parse_ihdr(b); }); }),
      "JP2 file contains multiple image header (ihdr) boxes!");
}

TEST(Jp2Dimensions, RejectsBrokenHeaders) {
  // After the 16-bit component count come the depth, compression, colour-unknown and IPR bytes;
  // only compression is changed, to 1.
  const Bytes ihdr_c1 = Box("ihdr", Cat({Be32(4), Be32(4), Be16(1), Bytes{7, 1, 0, 0}}));
  // Component counts run from 1 to 16384 and depths up to 38 bits, so 0, 16385 and a depth byte of
  // 38 (39 bits) are out of range; 13 and 15 content bytes miss or exceed the fixed 14.
  const RejectCase cases[] = {
      {"compression 1", ihdr_c1, kIhdrRange},
      {"no components", kvtest::Ihdr(4, 4, 0, 7), kIhdrRange},
      {"16385 components", kvtest::Ihdr(4, 4, 16385, 7), kIhdrRange},
      {"depth 39", kvtest::Ihdr(4, 4, 1, 38), kIhdrRange},
      {"height 2^31", kvtest::Ihdr(0x80000000u, 4, 1, 7),
       "Sorry: Cannot process JP2 files whose image header box contains height and width values "
       "larger than 2^{31}-1."},
      {"cut", Box("ihdr", Bytes(13, 0)),
       "Malformed image header box (ihdr) found in JP2 file.  Not all fields were present."},
      {"too long", Box("ihdr", Cat({Be32(4), Be32(4), Be16(1), Bytes{7, 7, 0, 0, 0}})),
       "Malformed image header box (ihdr) found in JP2 file.  The box appears to be too long."},
  };
  for (const RejectCase& c : cases) {
    j2_dimensions d;
    ExpectRejected(c, [&](auto& b) { d.parse_ihdr(b); });
  }
  // Two varying-depth components need two bpcc bytes; one is too few, and the record left without
  // depths then fails finalize.
  j2_dimensions d;
  ParseBox(kvtest::Ihdr(5, 6, 2, 0xFF), [&](auto& b) { d.parse_ihdr(b); });
  ExpectRejected({"bpcc cut", Box("bpcc", {7}),
                  "Malformed bits per component (bpcc) box found in JP2 file.  The box contains "
                  "insufficient bit-depth specifiers."},
                 [&](auto& b) { d.parse_bpcc(b); });
  EXPECT_EQ(
      Jp2ErrorOf([&] { d.finalize(); }),
      "Incomplete or invalid dimensional information provided for the JP2 file image header box.");
}

TEST(Jp2Dimensions, WritesBpccOnlyForVaryingDepths) {
  j2_dimensions d;
  jp2_dimensions dims(&d);
  dims.init(kdu_coords{5, 6}, 3, true);
  dims.set_precision(0, 8, false);
  dims.set_precision(1, 8, false);
  dims.set_precision(2, 12, false);
  d.finalize();
  // The depths differ, so ihdr carries 0xFF and bpcc lists each depth minus one: 8, 8 and 12
  // become 7, 7 and 11; the colour-unknown byte is 1.
  EXPECT_EQ(SaveBoxes([&](auto& s) { d.save_boxes(s); }),
            Cat({Box("ihdr", Cat({Be32(5), Be32(6), Be16(3), Bytes{0xFF, 7, 1, 0}})),
                 Box("bpcc", {7, 7, 11})}));
  // Read back: the same record.
  j2_dimensions back;
  const Bytes saved = SaveBoxes([&](auto& s) { d.save_boxes(s); });
  CKvByteArray array(saved.data(), saved.size(), 1024);
  // One box object is opened twice on the same array and parses the two saved boxes in the order
  // they were written.
  jp2_local_input_box box;
  box.open(&array);
  back.parse_ihdr(box);
  box.open(&array);
  back.parse_bpcc(box);
  EXPECT_EQ(back.bit_depths, d.bit_depths);
  EXPECT_EQ(back.height, 5);
  EXPECT_TRUE(back.colour_space_unknown);
  // A second init of the same record is refused.
  EXPECT_EQ(Jp2ErrorOf([&] {
              dims.init(kdu_coords{1, 1}, 1);
            }),
            "JP2 dimensions may be initialized only once!");
}

// Builds a 10-byte resolution sub-box of the given type from four 16-bit fields and two signed
// exponent bytes, in argument order.
Bytes ResolutionSubBox(const char* type, uint16_t vn, uint16_t vd, uint16_t hn, uint16_t hd,
                       int8_t ve, int8_t he) {
  return Box(type, Cat({Be16(vn), Be16(vd), Be16(hn), Be16(hd), Bytes{uint8_t(ve), uint8_t(he)}}));
}

TEST(Jp2Resolution, ReadsCaptureAndDisplay) {
  j2_resolution r;
  ParseBox(Box("res ", ResolutionSubBox("resc", 3780, 1, 7560, 1, 0, 0)),
           [&](auto& b) { r.parse(b); });
  EXPECT_FLOAT_EQ(r.capture_res, 3780.0f);
  // 7560 / 3780 gives a ratio of 2; with no display sub-box the display ratio takes the same
  // value.
  EXPECT_FLOAT_EQ(r.capture_ratio, 2.0f);
  EXPECT_FLOAT_EQ(r.display_ratio, 2.0f);
  const char kIllegal[] =
      "Malformed capture or display resolution sub-box found in JP2 file.  Insufficient or illegal "
      "data fields.";
  // A zero denominator or numerator is illegal, 65535 × 10^127 exceeds a float, 9 bytes are one
  // short of 10, and a res box holding neither known sub-box is refused.
  const RejectCase cases[] = {
      {"zero denominator", Box("res ", ResolutionSubBox("resc", 3780, 0, 1, 1, 0, 0)), kIllegal},
      {"zero numerator", Box("res ", ResolutionSubBox("resd", 1, 1, 0, 1, 0, 0)), kIllegal},
      {"beyond a float", Box("res ", ResolutionSubBox("resc", 65535, 1, 65535, 1, 127, 127)),
       kIllegal},
      {"cut", Box("res ", Box("resc", Bytes(9, 1))), kIllegal},
      {"only an unknown sub-box", Box("res ", Box("xxxx", Bytes(10, 1))),
       "The JP2 resolution box must contain at least one of the capture or display resolution "
       "sub-boxes."},
  };
  for (const RejectCase& c : cases) {
    j2_resolution fresh;
    ExpectRejected(c, [&](auto& b) { fresh.parse(b); });
  }
}

TEST(Jp2Resolution, WritesWhatDiffersFromTheDefaults) {
  j2_resolution r;
  jp2_resolution res(&r);
  r.finalize();
  // A record left at its defaults writes no res box at all.
  EXPECT_TRUE(SaveBoxes([&](auto& s) { r.save_box(s); }).empty());
  j2_resolution c;
  jp2_resolution cap(&c);
  cap.init(1.0f);
  cap.set_resolution(3780.0f, false);
  c.finalize();
  const Bytes saved = SaveBoxes([&](auto& s) { c.save_box(s); });
  // 3780 is stored as 12386 / 32768 × 10^4 ≈ 3779.9 in both directions, so the read-back is
  // checked only to within 0.2.
  EXPECT_EQ(saved, Box("res ", ResolutionSubBox("resc", 12386, 32768, 12386, 32768, 4, 4)));
  j2_resolution back;
  ParseBox(saved, [&](auto& b) { back.parse(b); });
  EXPECT_NEAR(back.capture_res, 3780.0f, 0.2f);
  // Values no field can hold are refused, not converted with undefined results.
  j2_resolution bad;
  // Each temporary wrapper works on bad itself, so init and set_resolution through separate
  // wrappers fill the same record.
  jp2_resolution(&bad).init(1.0f);
  jp2_resolution(&bad).set_resolution(std::numeric_limits<float>::infinity(), false);
  // Infinity fits no numerator, denominator and exponent, so saving throws.
  EXPECT_EQ(Jp2ErrorOf([&] { SaveBoxes([&](auto& s) { bad.save_box(s); }); }),
            "Unable to save resolution information having illegal or ridiculously small or large "
            "values!");
  EXPECT_EQ(Jp2ErrorOf([&] { cap.init(2.0f); }),
            "JP2 resolution information may be initialized only once!");
}

TEST(Jp2Colour, EnumeratedSpacesAndTheFirstBoxWins) {
  j2_colour c;
  ParseBox(Box("colr", Cat({Bytes{1, 0, 0}, Be32(17)})), [&](auto& b) { c.parse(b); });
  ParseBox(Box("colr", Cat({Bytes{1, 0, 0}, Be32(16)})), [&](auto& b) { c.parse(b); });
  // The second box (16) is ignored; the space stays the first box's sLUM, with one colour.
  EXPECT_EQ(c.space, JP2_sLUM_SPACE);
  EXPECT_EQ(c.num_colours, 1);
  // sYCC is 18; 22 is read as sYCC too, as earlier writers gave it. A space
  // this library does not know describes one colour without conversion.
  for (const auto& [number, space, colours] :
       {std::tuple{18u, JP2_sYCC_SPACE, 3}, std::tuple{22u, JP2_sYCC_SPACE, 3},
        std::tuple{0u, JP2_UNKNOWN_SPACE, 1}, std::tuple{12u, JP2_UNKNOWN_SPACE, 1}}) {
    j2_colour enumerated;
    ParseBox(Box("colr", Cat({Bytes{1, 0, 0}, Be32(number)})),
             [&](auto& b) { enumerated.parse(b); });
    EXPECT_EQ(enumerated.space, space) << number;
    EXPECT_EQ(enumerated.num_colours, colours) << number;
  }
  // Method 1 needs a 4-byte space, method 3 is illegal, and an extra byte is too many; a method-2
  // box declaring 211 bytes with only 61 present ends early, while one announcing 1 GB is refused
  // as too large.
  const RejectCase cases[] = {
      {"space cut short", Box("colr", Bytes{1, 0, 0, 0}),
       "Illegal enumerated colour space found in JP2 colour specification (colr) box.  Allowed "
       "values are 16, 17 and 18, corresponding to sRGB, sLUM and sYCC, respectively."},
      {"method 3", Box("colr", Cat({Bytes{3, 0, 0}, Be32(16)})),
       "Malformed colour specification (colr) box found in JP2 file.  Insufficient or illegal "
       "fields found in box."},
      {"too large", Box("colr", Cat({Bytes{1, 0, 0}, Be32(16), Bytes{0}})),
       "Malformed colour specification (colr) box found in JP2 file.  The box appears to be too "
       "large."},
      {"profile cut short",
       Cat({Be32(8 + 3 + 200), Be32(j2_colour_box), Bytes{2, 0, 0}, Bytes(50, 0)}),
       "JP2 file terminated unexpectedly inside the colour specification (colr) box."},
      {"profile box of 1 GB",
       Cat({Be32(0x40000000), Be32(j2_colour_box), Bytes{2, 0, 0}, Bytes(50, 0)}),
       "Malformed colour specification (colr) box found in JP2 file.  The box appears to be too "
       "large."},
  };
  for (const RejectCase& rc : cases) {
    j2_colour fresh;
    ExpectRejected(rc, [&](auto& b) { fresh.parse(b); });
  }
  j2_colour none;
  // finalize on a record with no colour information throws.
  EXPECT_EQ(Jp2ErrorOf([&] { none.finalize(); }), "No JP2 file colour information available!");
  jp2_colour(&c).get_num_colours();
  // init on a record that already holds a parsed colour space is refused.
  EXPECT_EQ(Jp2ErrorOf([&] { jp2_colour(&c).init(JP2_sRGB_SPACE); }),
            "JP2 colour information may be initialized only once!");
  j2_colour rgb;
  // init with sYCC saves an enumerated box, method 1 with space 18, without any finalize first.
  jp2_colour(&rgb).init(JP2_sYCC_SPACE);
  EXPECT_EQ(SaveBoxes([&](auto& s) { rgb.save_box(s); }),
            Box("colr", Cat({Bytes{1, 0, 0}, Be32(18)})));
}

TEST(Jp2Palette, ReadsTablesAndStoresThemCentred) {
  Bytes entries;
  for (int c = 0; c < 3; ++c)
    for (int e = 0; e < 1024; ++e) entries.push_back(uint8_t(c == 0 ? e : 255 - (e & 255)));
  j2_palette p;
  ParseBox(Box("pclr", Cat({Be16(1024), Bytes{3, 7, 7, 7}, entries})),
           [&](auto& b) { p.parse(b); });
  jp2_palette palette(&p);
  EXPECT_EQ(palette.get_num_components(), 3);
  EXPECT_EQ(palette.get_num_entries(), 1024);
  EXPECT_EQ(uint32_t(palette.get_stored_lut(0)[255]), 0x7F000000u);  // 255 << 24 + 2^31, wrapped
  std::vector<int16_t> fixed(1024);
  palette.get_lut(0, fixed.data());
  // The 16-bit form of entry 255 in table 0 must come out as 4064.
  EXPECT_EQ(fixed[255], 4064);
  EXPECT_EQ(uint32_t(palette.get_stored_lut(1)[0]), 0x7F000000u);  // tables read one after another

  // Written back byte for byte.
  EXPECT_EQ(SaveBoxes([&](auto& s) { p.save_box(s); }),
            Box("pclr", Cat({Be16(1024), Bytes{3, 7, 7, 7}, entries})));
  // Deep signed entries keep their upper 32 bits.
  j2_palette deep;
  // 0x80 | 35 makes one signed 36-bit table, so its entry takes five bytes; the value 0x800000010
  // without its low 4 bits is 0x80000001, and the depth is kept as -32.
  ParseBox(Box("pclr", Cat({Be16(1), Bytes{1, 0x80 | 35, 0x08, 0, 0, 0, 0x10}})),
           [&](auto& b) { deep.parse(b); });
  EXPECT_EQ(deep.bit_depths[0], -32);
  EXPECT_EQ(uint32_t(deep.luts[0]), 0x80000001u);

  const char kFields[] =
      "Malformed palette (pclr) box found in JP2 file.  Insufficient or illegal fields "
      "encountered.";
  // Entries run from 1 to 1024 and at least one table is needed; 4 one-byte entries need 4 bytes
  // and only 3 are given.
  const RejectCase cases[] = {
      {"1025 entries", Box("pclr", Cat({Be16(1025), Bytes{1, 7}, Bytes(1025, 0)})), kFields},
      {"no entries", Box("pclr", Cat({Be16(0), Bytes{1, 7}})), kFields},
      {"no tables", Box("pclr", Cat({Be16(1), Bytes{0}})), kFields},
      {"depth 39", Box("pclr", Cat({Be16(1), Bytes{1, 38, 0, 0, 0, 0, 0}})),
       "Malformed palette (pclr) box found in JP2 file.  The box contains an illegal bit-depth "
       "specifier.  Bit depths may not exceed 38 bits per sample."},
      {"entries cut", Box("pclr", Cat({Be16(4), Bytes{1, 7, 1, 2, 3}})),
       "Malformed palette (pclr) box found in JP2 file.  The box contains insufficient palette "
       "entries."},
  };
  for (const RejectCase& c : cases) {
    j2_palette fresh;
    ExpectRejected(c, [&](auto& b) { fresh.parse(b); });
  }
}

TEST(Jp2Channels, ComponentMappingAndChannelDefinitions) {
  j2_channels two;
  // Each channel is 4 bytes: a 16-bit component, a mapping type and a palette column; the second
  // channel uses column 3.
  ParseBox(Box("cmap", Cat({Be16(0), Bytes{0, 0}, Be16(1), Bytes{1, 3}})),
           [&](auto& b) { two.process_cmap_box(b); });
  ASSERT_EQ(two.cmap.size(), 2u);
  EXPECT_EQ(two.cmap[1].lut, 3);
  const char kFour[] =
      "Malformed component mapping (cmap) box encountered in JP2 file.  The body of any such box "
      "must contain exactly four bytes for each channel and there must be at least one channel.";
  const char kTruncated[] =
      "Malformed component mapping (cmap) box encountered in JP2 file.  Invalid or truncated "
      "mapping specs.";
  // 6 bytes is no multiple of 4, mapping type 2 is illegal, and a box announcing a million
  // channels with 8 bytes present is reported as truncated.
  const RejectCase cmap_cases[] = {
      {"6 bytes", Box("cmap", Bytes(6, 0)), kFour},
      {"empty", Box("cmap", {}),
       "Malformed component mapping (cmap) box encountered in JP2 file.  The body of the box does "
       "not appear to contain any channel mappings."},
      {"mapping type 2", Box("cmap", Cat({Be16(0), Bytes{2, 0}})), kTruncated},
      {"a million channels announced",
       Cat({Be32(8 + 4000000), Be32(j2_component_mapping_box), Bytes(8, 0)}), kTruncated},
  };
  for (const RejectCase& c : cmap_cases) {
    j2_channels fresh;
    ExpectRejected(c, [&](auto& b) { fresh.process_cmap_box(b); });
  }

  j2_channels one;
  ParseBox(Box("cdef", Cat({Be16(1), Be16(1), Be16(0), Be16(0)})),
           [&](auto& b) { one.process_cdef_box(b); });
  one.finalize(3, 2, 0);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(one.slots[c].source, 1);

  j2_channels missing;
  // Without cmap or cdef, finalize with these counts must fail on a missing component.
  EXPECT_EQ(Jp2ErrorOf([&] { missing.finalize(3, 2, 0); }),
            "Attempting to describe a colour channel in terms of a non-existent image component!");
  j2_channels beyond;
  // cmap defines only channel 0, while the cdef below names channel 1.
  ParseBox(Box("cmap", Cat({Be16(0), Bytes{0, 0}})), [&](auto& b) { beyond.process_cmap_box(b); });
  ParseBox(Box("cdef", Cat({Be16(1), Be16(1), Be16(0), Be16(1)})),
           [&](auto& b) { beyond.process_cdef_box(b); });
  EXPECT_EQ(Jp2ErrorOf([&] { beyond.finalize(1, 1, 0); }),
            "The JP2 file's colour definition (cdef) box references a channel which is not defined "
            "within the colour mapping (cmap) box.");
}

TEST(Jp2Channels, WritesDefinitionsOnlyWhenNeeded) {
  j2_channels grey;
  grey.finalize(1, 1, 0);
  // A single colour from a single component needs no cdef, so nothing is saved.
  EXPECT_TRUE(SaveBoxes([&](auto& s) { grey.save_boxes(s); }).empty());
  j2_channels four;
  four.finalize(1, 4, 0);
  // One colour from four components: channel 0 is the colour with association 1, and channels 1 to
  // 3 get 65535 for both type and association.
  const Bytes expected =
      Box("cdef", Cat({Be16(4), Be16(0), Be16(0), Be16(1), Be16(1), Be16(65535), Be16(65535),
                       Be16(2), Be16(65535), Be16(65535), Be16(3), Be16(65535), Be16(65535)}));
  EXPECT_EQ(SaveBoxes([&](auto& s) { four.save_boxes(s); }), expected);

  // A palette mapping written and read back gives the same slots.
  j2_channels mapped;
  jp2_channels ch(&mapped);
  ch.init(3);
  // Each of the three colours reads component 0 through palette column c.
  for (int c = 0; c < 3; ++c) ch.set_colour_mapping(c, 0, c);
  mapped.finalize(3, 2, 3);
  const Bytes saved = SaveBoxes([&](auto& s) { mapped.save_boxes(s); });
  CKvByteArray array(saved.data(), saved.size(), 1024);
  j2_channels back;
  jp2_local_input_box box;
  box.open(&array);
  back.process_cdef_box(box);
  box.open(&array);
  back.process_cmap_box(box);
  back.finalize(3, 2, 3);
  for (int s = 0; s < 9; ++s) {
    EXPECT_EQ(back.slots[s].source, mapped.slots[s].source) << s;
    EXPECT_EQ(back.slots[s].lut, mapped.slots[s].lut) << s;
  }
  j2_channels both;
  jp2_channels b(&both);
  b.init(3);
  b.set_colour_mapping(0, 0, 0);
  // Colour 0 reads component 0 through palette column 0 while colour 1 names component 0 with no
  // column, which finalize refuses.
  b.set_colour_mapping(1, 0);
  b.set_colour_mapping(2, 1);
  EXPECT_EQ(Jp2ErrorOf([&] { both.finalize(3, 2, 1); }),
            "It is illegal to use any image component directly as well as through a colour palette "
            "mapping.");
}

}  // namespace
