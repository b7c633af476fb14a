/*
 * Tests how the reader parses the text of 'xml ' boxes. Custom-data variant boxes, with and
 * without a sequence index, are accepted only when they begin with the generated comment and end
 * exactly on their closing tag; the store methods then split them into a name, an index and an
 * inner document. The report-objects box is read back as wide text, and the calibration parser
 * yields magnitudes. Each test opens a reader over a one-frame file, feeds it text directly, and
 * checks the result code and the stored records, so a refused box is seen to add nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/result_codes.h"
#include "jp2/metadata_comment.h"
#include "jp2/nd_document_parsers.h"
#include "jp2/nd_document_records.h"
#include "support/jp2_nd_file_builder.h"
#include "support/jp2_reader_fixture.h"
#include "support/test_paths.h"

namespace {

using kvtest::Bytes;

// Every accepted text must start with this generated comment; the cases "no comment" and
// "<Stage>x</Stage>" show that text without it is refused.
std::string Head() {
  return kJP2GeneratedXmlComment;
}

// Copies GetSize bytes, including any trailing zero, so the expectations below can see the
// terminator the reader adds after the inner document.
std::string DocumentOf(const CKvByteArray& document) {
  return std::string(static_cast<const char*>(document.GetData()), document.GetSize());
}

// A reader over a one-frame ND file with the given 'xml ' boxes.
void OpenReader(const kvtest::TempDir& dir, kvtest::Jp2Reader& reader,
                const std::vector<std::pair<uint32_t, std::string>>& xml = {}) {
  kvtest::NdFileSpec spec;
  // Sixteen samples of value 7 fill the single 4 x 4 one-component 8-bit code-stream; the frame
  // exists only so the reader opens.
  const Bytes samples(16, 7);
  spec.codestreams = {kvtest::EncodeCodestream(4, 4, 1, 8, samples.data())};
  spec.xml = xml;
  const std::string path = dir.file("one.nd2");
  ASSERT_EQ(kvtest::WriteNdFile(path, spec), KV_OK);
  ASSERT_EQ(reader.open_jp2(path), KV_OK);
}

TEST(Jp2InputBoxes, CustomDataVarSeqBoxesAreCutApart) {
  kvtest::TempDir dir;
  kvtest::Jp2Reader reader;
  OpenReader(dir, reader);
  const std::string variant = "<variant><a>1</a></variant>";
  // Both outputs start at 9, so the checks below show that the first store really writes 0 into
  // them.
  uint32_t entry = 9, item = 9;
  const std::string gain = Head() + "<Gain 12>" + variant + "</Gain>";
  // A new name makes entry 0, and its first index makes item 0 of that entry.
  ASSERT_EQ(reader->StoreCustomDataVarSeqBox(gain.c_str(), int32_t(gain.size()), &entry, &item),
            KV_OK);
  EXPECT_EQ(entry, 0u);
  EXPECT_EQ(item, 0u);
  const auto& seq = reader->CustomDataVarsSeq();
  ASSERT_EQ(seq.size(), 1u);
  EXPECT_EQ(seq[0].name, CKvStringW(L"Gain"));
  EXPECT_EQ(seq[0].items[0].uiSeq, 12u);
  EXPECT_EQ(seq[0].items[0].uiState, 2u);
  // Only the text between the opening and closing tags is kept, followed by one zero byte.
  EXPECT_EQ(DocumentOf(seq[0].items[0].document), variant + std::string(1, '\0'));

  // Hexadecimal and octal indices; a second box of the name joins its entry.
  const std::string hex = Head() + "<Gain 0x10>" + variant + "</Gain>";
  // "0x10" parses as 16; because "Gain" already has an entry, the item is appended to entry 0 as
  // item 1 rather than starting a new entry.
  ASSERT_EQ(reader->StoreCustomDataVarSeqBox(hex.c_str(), int32_t(hex.size()), &entry, &item),
            KV_OK);
  EXPECT_EQ(item, 1u);
  EXPECT_EQ(seq[0].items[1].uiSeq, 16u);
  const std::string octal = Head() + "<Offset 010>x</Offset>";
  // A leading zero makes "010" octal, so it parses as 8; the new name "Offset" opens entry 1.
  ASSERT_EQ(reader->StoreCustomDataVarSeqBox(octal.c_str(), int32_t(octal.size()), &entry, &item),
            KV_OK);
  EXPECT_EQ(entry, 1u);
  EXPECT_EQ(seq[1].items[0].uiSeq, 8u);

  // Any byte after the closing tag, even a blank or a line break, is refused; so is an index of
  // 0xFFFFFFFF, although that value fits in 32 bits.
  struct Case {
    const char* name;
    std::string text;
  } refused[] = {
      {"blank after the closing tag", Head() + "<Gain 1>x</Gain> "},
      {"line break after the closing tag", Head() + "<Gain 1>x</Gain>\n"},
      {"no comment", "<Gain 1>x</Gain>"},
      {"no index", Head() + "<Gain>x</Gain>"},
      {"index 0xFFFFFFFF", Head() + "<Gain 0xFFFFFFFF>x</Gain>"},
      {"negative index", Head() + "<Gain -1>x</Gain>"},
      {"index beyond 32 bits", Head() + "<Gain 99999999999>x</Gain>"},
      {"other closing tag", Head() + "<Gain 1>x</Gains>"},
      {"name over 124 bytes",
       Head() + "<" + std::string(125, 'n') + " 1>x</" + std::string(125, 'n') + ">"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(
        reader->StoreCustomDataVarSeqBox(c.text.c_str(), int32_t(c.text.size()), &entry, &item),
        KV_ERR_INVALID_DATA);
  }
  // The refused texts stored nothing: there are still two entries, and "Gain" still holds two
  // items.
  EXPECT_EQ(seq.size(), 2u);
  EXPECT_EQ(seq[0].items.size(), 2u);
  // Argument faults give KV_ERR_ARGUMENT, which is a different result from KV_ERR_INVALID_DATA:
  // here a null text, a zero length and a null entry pointer.
  EXPECT_EQ(reader->StoreCustomDataVarSeqBox(nullptr, 5, &entry, &item), KV_ERR_ARGUMENT);
  EXPECT_EQ(reader->StoreCustomDataVarSeqBox(gain.c_str(), 0, &entry, &item), KV_ERR_ARGUMENT);
  EXPECT_EQ(reader->StoreCustomDataVarSeqBox(gain.c_str(), 5, nullptr, &item), KV_ERR_ARGUMENT);
  // 124 bytes of name are fine.
  const std::string long_name(124, 'n');
  // Together with the 125-byte case above, this pins the name limit at exactly 124 bytes.
  const std::string longest = Head() + "<" + long_name + " 3>y</" + long_name + ">";
  EXPECT_EQ(
      reader->StoreCustomDataVarSeqBox(longest.c_str(), int32_t(longest.size()), &entry, &item),
      KV_OK);
}

// Without a sequence index, the name is everything between '<' and '>', spaces included, and the
// closing tag must repeat that name in full.
TEST(Jp2InputBoxes, CustomDataVarBoxesAreCutApart) {
  kvtest::TempDir dir;
  kvtest::Jp2Reader reader;
  OpenReader(dir, reader);
  uint32_t index = 9;
  const std::string text = Head() + "<Stage X>" + "<v>2</v>" + "</Stage X>";
  ASSERT_EQ(reader->StoreCustomDataVarBox(text.c_str(), int32_t(text.size()), &index), KV_OK);
  EXPECT_EQ(index, 0u);
  ASSERT_EQ(reader->CustomDataVars().size(), 1u);
  EXPECT_EQ(reader->CustomDataVars()[0].name, CKvStringW(L"Stage X"));
  // As for sequenced boxes, the document is the inner text with a zero byte appended.
  EXPECT_EQ(DocumentOf(reader->CustomDataVars()[0].document), std::string("<v>2</v>") + '\0');
  // Storing the same box again appends a second record.
  ASSERT_EQ(reader->StoreCustomDataVarBox(text.c_str(), int32_t(text.size()), &index), KV_OK);
  // Storing the same text again does not merge with or replace the earlier record; it appends a
  // new one at index 1.
  EXPECT_EQ(index, 1u);
  // The refused texts are: one without the comment, one with a blank after the closing tag, an
  // empty name, a missing closing tag, a 200-byte name, and a name containing byte 0xFF.
  const std::string refused[] = {
      "<Stage>x</Stage>",
      Head() + "<Stage>x</Stage> ",
      Head() + "<>x</>",
      Head() + "<Stage>x",
      Head() + "<" + std::string(200, 's') + ">x</" + std::string(200, 's') + ">",
      Head() + "<St\xFF>x</St\xFF>",
  };
  for (const std::string& t : refused)
    EXPECT_EQ(reader->StoreCustomDataVarBox(t.c_str(), int32_t(t.size()), &index),
              KV_ERR_INVALID_DATA)
        << t;
  // None of the refused texts added a record.
  EXPECT_EQ(reader->CustomDataVars().size(), 2u);
  // The length bounds the text even without a zero byte at its end.
  const std::string cut = Head() + "<Stage>x</Stage>";
  // With the length one byte short, the final '>' falls outside the text, so the closing tag is
  // incomplete. The reader honours the length even though the string goes on past it.
  EXPECT_EQ(reader->StoreCustomDataVarBox(cut.c_str(), int32_t(cut.size()) - 1, &index),
            KV_ERR_INVALID_DATA);
}

TEST(Jp2InputBoxes, ReportObjectsComeFromTheirBox) {
  kvtest::TempDir dir;
  kvtest::Jp2Reader reader;
  // The object text holds the two-byte UTF-8 sequence that the expectation below reads back as the
  // single wide character U+00E9.
  const std::string objects = "<ReportObjects count=\"1\"><o>\xC3\xA9</o></ReportObjects>";
  OpenReader(dir, reader,
             {{jp2_subtype_text_info, Head() + "<TextInfo />"},
              {jp2_subtype_report_objects, Head() + objects}});
  CKvStringW text;
  ASSERT_EQ(reader->GetReportObjects(text), KV_OK);
  EXPECT_EQ(text, CKvStringW(L"<ReportObjects count=\"1\"><o>\u00e9</o></ReportObjects>"));
  // A second call succeeds as well, so reading the box does not consume it.
  ASSERT_EQ(reader->GetReportObjects(text), KV_OK);

  kvtest::TempDir other;
  kvtest::Jp2Reader without;
  OpenReader(other, without, {{jp2_subtype_text_info, Head() + "<TextInfo />"}});
  // Where the box is absent, the call returns KV_ERR_NOT_PRESENT and leaves the caller's string as
  // it was.
  CKvStringW unchanged(L"keep");
  EXPECT_EQ(without->GetReportObjects(unchanged), KV_ERR_NOT_PRESENT);
  EXPECT_EQ(unchanged, CKvStringW(L"keep"));
}

// The whole-file calibration is a magnitude, and so is the aspect taken
// from it, whatever signs the document's values carry.
TEST(Jp2InputBoxes, CalibrationDocumentsGiveMagnitudes) {
  struct Case {
    const char *c11, *c22;
    double calibration, aspect;
    bool valid;
  };
  // The calibration is |c11| and the aspect is |c22| / |c11|; for example, "-0.25" and "-1.0" give
  // 0.25 and 4.0. bValid is false only when c11 is negative. A zero c11 gives aspect 1.0 and stays
  // valid.
  const Case cases[] = {{"0.5", "1.0", 0.5, 2.0, true},
                        {"-0.5", "1.0", 0.5, 2.0, false},
                        {"0.5", "-1.0", 0.5, 2.0, true},
                        {"-0.25", "-1.0", 0.25, 4.0, false},
                        {"0", "3.0", 0.0, 1.0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.c11) + " " + c.c22);
    const std::string text = std::string("<Calibration><CalibrationValues Calibration_11=\"") +
                             c.c11 + "\" Calibration_22=\"" + c.c22 + "\"/></Calibration>";
    SKvJP2CalibrationRecord record;
    ASSERT_EQ(ParseCalibrationDocument(text.data(), uint32_t(text.size()), &record), KV_OK);
    EXPECT_EQ(record.dCalibration, c.calibration);
    EXPECT_EQ(record.dAspect, c.aspect);
    EXPECT_EQ(record.bValid, c.valid);
  }
}

}  // namespace
