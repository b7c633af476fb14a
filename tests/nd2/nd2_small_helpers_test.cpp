// Helpers of the ND2 readers and writers that no chunk uses yet: text to and
// from byte arrays, the calibration's lite-variant level, and the version 1
// reader shell.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/byte_array.h"
#include "base/kv_string.h"
#include "base/lite_variant_convert.h"
#include "base/lite_variant_reader.h"
#include "base/lite_variant_writer.h"
#include "base/result_codes.h"
#include "base/variant.h"
#include "metadata/image_attributes.h"
#include "nd2/nd2_calibration.h"
#include "nd2/nd2_input_file_v01.h"
#include "nd2/nd2_text_bytes.h"

namespace {

using kv::detail::NarrowToBytes;
using kv::detail::StringToUtf8Bytes;
using kv::detail::Utf8BytesToString;
using kv::detail::WriteCalibrationLite;

// Copies the array's bytes, GetSize of them, into a std::string, so byte sequences, zero bytes
// included, can be compared directly.
std::string Bytes(const CKvByteArray& a) {
  return std::string(static_cast<const char*>(a.GetData()), a.GetSize());
}

TEST(Nd2TextBytes, Utf8RoundTrip) {
  // The text holds characters that take one, two and four bytes in UTF-8, so each encoded length
  // is exercised. The expected bytes below are their UTF-8 form.
  const CKvStringW text(L"Z\u00e9ro \u00b5m \U0001F52C");
  CKvByteArray bytes(16);
  ASSERT_EQ(StringToUtf8Bytes(&bytes, &text), KV_OK);
  EXPECT_EQ(Bytes(bytes), "Z\xc3\xa9ro \xc2\xb5m \xf0\x9f\x94\xac");
  // Starts as "old" so the check shows that decoding replaces the string rather than appending to
  // it.
  CKvStringW back(L"old");
  ASSERT_EQ(Utf8BytesToString(&back, &bytes), KV_OK);
  EXPECT_EQ(std::wstring(back.GetString()), std::wstring(text.GetString()));

  // A shorter text replaces the bytes from the start.
  const CKvStringW shorter(L"ab");
  // "ab" follows a longer text. The expected size of 2 shows the array takes the new length, with
  // no tail of the old bytes left after it.
  ASSERT_EQ(StringToUtf8Bytes(&bytes, &shorter), KV_OK);
  EXPECT_EQ(Bytes(bytes), "ab");
  // 0xff is not valid UTF-8. NarrowToBytes copies the narrow characters as they are, with no
  // conversion, as the check expects.
  const CKvStringA narrow("x\xff y");
  ASSERT_EQ(NarrowToBytes(&bytes, &narrow), KV_OK);
  EXPECT_EQ(Bytes(bytes), "x\xff y");
  const CKvStringW empty;
  // An empty text gives a zero-size array, and zero bytes decode to an empty string without error.
  ASSERT_EQ(StringToUtf8Bytes(&bytes, &empty), KV_OK);
  EXPECT_EQ(bytes.GetSize(), 0u);
  ASSERT_EQ(Utf8BytesToString(&back, &bytes), KV_OK);
  EXPECT_TRUE(back.IsEmpty());
}

TEST(Nd2TextBytes, DamagedTextIsReported) {
  // Bytes that are not UTF-8 decode to what is valid and say so.
  const char broken[] = "ok\xc3(";
  // The five bytes include the trailing NUL. 0xc3 opens a two-byte sequence but '(' is not a
  // continuation byte, so decoding breaks after "ok".
  CKvByteArray bytes(broken, 5, 16);
  CKvStringW out;
  EXPECT_EQ(Utf8BytesToString(&out, &bytes), KV_ERR_INVALID_DATA);
  // Only the valid prefix is checked; what follows it is not pinned down.
  EXPECT_EQ(std::wstring(out.GetString()).substr(0, 2), L"ok");
  // A wide character that is no Unicode scalar value is refused, the bytes
  // left as they were.
  wchar_t bad[] = {L'a', static_cast<wchar_t>(0x110000), 0};
  // 0x110000 is one past the highest Unicode code point, 0x10FFFF.
  const CKvStringW outside(bad);
  // "keep" is the earlier content that the refused conversion must leave untouched.
  CKvByteArray kept("keep", 4, 16);
  EXPECT_EQ(StringToUtf8Bytes(&kept, &outside), KV_ERR_INVALID_DATA);
  EXPECT_EQ(Bytes(kept), "keep");
  // A null output or input gives KV_ERR_ARGUMENT for all three helpers.
  EXPECT_EQ(StringToUtf8Bytes(nullptr, &outside), KV_ERR_ARGUMENT);
  EXPECT_EQ(Utf8BytesToString(&out, nullptr), KV_ERR_ARGUMENT);
  EXPECT_EQ(NarrowToBytes(&kept, nullptr), KV_ERR_ARGUMENT);
}

// Writes the calibration with the lite writer, hands its bytes to a reader with DetachToReader and
// converts that reader to a variant tree, so tests can look up by name what the lite form holds.
// The EXPECT_EQs record failures, but the tree is returned either way.
CKvVariant CalibrationLevel(const SKvCalibration& c) {
  CKvLiteVariantW writer;
  EXPECT_EQ(WriteCalibrationLite(&writer, &c), KV_OK);
  CKvLiteVariantR reader;
  writer.DetachToReader(reader);
  CKvVariant tree;
  EXPECT_EQ(KV_VariantFromLiteVariant(reader, &tree), KV_OK);
  return tree;
}

TEST(Nd2Calibration, LiteLevel) {
  SKvCalibration c;
  c.dCalibration = 0.325;
  c.dAspect = 1.5;
  c.bValid = true;
  c.sObjective = CKvStringW(L"Oil 60x/1.40");
  const CKvVariant tree = CalibrationLevel(c);
  // The writer puts the fields under one level named SKvCalibration, and the paths below are
  // relative to it.
  const CKvVariant* level = tree.SearchItemByPath(L"SKvCalibration");
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->SearchItemByPath(L"dCalibration")->GetDouble(), 0.325);
  EXPECT_EQ(level->SearchItemByPath(L"dAspect")->GetDouble(), 1.5);
  EXPECT_TRUE(level->SearchItemByPath(L"bValid")->GetBool());
  EXPECT_EQ(std::wstring(level->SearchItemByPath(L"sObjective")->GetString().GetString()),
            L"Oil 60x/1.40");
  // What a variant reads back matches the variant form.
  SKvCalibration back;
  // CalibrationFromVariant is given the level itself, not the whole tree.
  ASSERT_EQ(kv::detail::CalibrationFromVariant(*level, &back), KV_OK);
  EXPECT_EQ(back.dCalibration, 0.325);

  // An invalid calibration stores the neutral values.
  c.bValid = false;
  const CKvVariant neutral = CalibrationLevel(c);
  EXPECT_EQ(neutral.SearchItemByPath(L"SKvCalibration", L"dCalibration")->GetDouble(), 0.0);
  EXPECT_EQ(neutral.SearchItemByPath(L"SKvCalibration", L"dAspect")->GetDouble(), 1.0);
  CKvLiteVariantW writer;
  // A null calibration gives KV_ERR_ARGUMENT.
  EXPECT_EQ(WriteCalibrationLite(&writer, nullptr), KV_ERR_ARGUMENT);
}

// The shell with the operations only a real version 1 reader would have.
class ShellReader : public CKvND2InputFile_V01 {
 public:
  // Hands the container and the format to the version 1 base. The overrides below only make the
  // class complete; each returns KV_OK without touching its arguments.
  ShellReader(const CKvFileChunker& c, IKvImageFormat* f) : CKvND2InputFile_V01(c, f) {}
  int GetCustomDataVar(const wchar_t*, CKvVariant*) override { return KV_OK; }
  int GetCustomDataVarSeq(const wchar_t*, uint32_t, CKvVariant*) override { return KV_OK; }
  int GetTextInfo(SKvImageTextInfo*) override { return KV_OK; }
  int GetBinaryImage(void*) override { return KV_OK; }
  int GetScaledImage(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, void*,
                     uint32_t, int32_t, KvScaledImageProgress, void*) override {
    return KV_OK;
  }
  int GetEvents(SKvExperimentRecord*) override { return KV_OK; }
};

TEST(Nd2InputFileV01, ShellReadsNothing) {
  CKvFileChunker container;
  // The container's address is reinterpreted only to get a distinct pointer to compare with
  // GetImageFormat. It is never used as a format.
  auto* format = reinterpret_cast<IKvImageFormat*>(&container);  // only compared
  auto* reader = new ShellReader(container, format);
  // AddRef returning 1 means a new reader starts with a count of zero. The Release returning 0 at
  // the end balances it.
  EXPECT_EQ(reader->AddRef(), 1u);
  EXPECT_EQ(reader->GetImageFormat(), format);
  char buffer[16];
  SKvImageAttributes a{};
  CKvByteArray bytes;
  // The shell holds no chunks. Each read that the base answers itself reports KV_ERR_INVALID_DATA,
  // null outputs included.
  EXPECT_EQ(reader->GetImage(0, buffer), KV_ERR_INVALID_DATA);
  EXPECT_EQ(reader->GetImageAttributes(&a), KV_ERR_INVALID_DATA);
  EXPECT_EQ(reader->GetExperiment(nullptr), KV_ERR_INVALID_DATA);
  EXPECT_EQ(reader->GetPictureMetadata(0, nullptr), KV_ERR_INVALID_DATA);
  EXPECT_EQ(reader->GetCustomData(L"x", &bytes), KV_ERR_INVALID_DATA);
  EXPECT_EQ(reader->GetCustomDataSeq(L"x", 0, &bytes), KV_ERR_INVALID_DATA);
  EXPECT_EQ(reader->GetImageToBuffer(0, 0, buffer, 4, 1), KV_ERR_INVALID_DATA);
  // These two operations are not supported by the version 1 base and give KV_ERR_NOT_SUPPORTED
  // instead.
  EXPECT_EQ(reader->ReservedOperation(), KV_ERR_NOT_SUPPORTED);
  double t = 5.0;
  EXPECT_EQ(reader->GetAcqTime(&t), KV_ERR_NOT_SUPPORTED);
  EXPECT_EQ(reader->Release(), 0u);
}

}  // namespace
