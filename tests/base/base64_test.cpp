#include "base/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Encode(const std::string& bytes) {
  Base64Coder coder;
  EXPECT_TRUE(coder.EncodeBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  uint32_t length = 0;
  const char* text = coder.GetEncodedText(&length);
  return std::string(text, length);
}

// Decoded bytes, or "<refused>" when the text has no sound reading.
std::string Decode(const std::string& text) {
  Base64Coder coder;
  const bool ok = coder.DecodeText(text.data(), text.size());
  uint32_t length = 0;
  const uint8_t* data = coder.GetDecodedData(&length);
  if (!ok) return length == 0 ? "<refused>" : "<refused with bytes>";
  return std::string(reinterpret_cast<const char*>(data), length);
}

TEST(Base64, Encodes) {
  EXPECT_EQ(Encode("Man"), "TWFu");
  EXPECT_EQ(Encode("Ma"), "TWE=");
  EXPECT_EQ(Encode("M"), "TQ==");
  EXPECT_EQ(Encode(""), "");
  EXPECT_EQ(Encode(std::string("\xFF\xFE\x00", 3)), "//4A");
  Base64Coder coder;
  const uint8_t one = 'M';
  coder.EncodeBytes(&one, 1);
  const char* text = coder.GetEncodedText(nullptr);
  EXPECT_EQ(text[4], 0);
  EXPECT_EQ(text[4095], 0);
}

TEST(Base64, Decodes) {
  struct Case {
    std::string text, bytes;
  };
  const Case cases[] = {
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TQ==", "M"},
      {"T W\nF\ru", "Man"},
      {"TWE", "Ma"},
      {"TQ", "M"},
      {"TWFuT", "Man"},  // a single leftover character adds nothing
      {"TQ=", "M"},
      {"", ""},
      // Padding that ends each group: concatenated encodings decode whole.
      {"TQ==TQ==", "MM"},
      {"TWE=TWFu", "MaMan"},
      // Padding with no sound reading is refused, never turned into bytes.
      {"T===", "<refused>"},
      {"====", "<refused>"},
      {"TQ=A", "<refused>"},
      {"T=Q=", "<refused>"},
      {"TWFu=", "<refused>"},
      {"TWFuT=", "<refused>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.text), c.bytes) << c.text;
}

TEST(Base64, RoundTripsEveryByteValueAndLength) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(char(i));
  for (size_t n = 0; n <= bytes.size(); n += 37) {
    const std::string part = bytes.substr(0, n);
    EXPECT_EQ(Decode(Encode(part)), part) << n;
  }
}

TEST(Base64, WideTextAndReuse) {
  Base64Coder coder;
  const wchar_t wide[] = {0x54, 0x51, 0x3D, 0x3D, 0};
  EXPECT_TRUE(coder.DecodeText(wide));
  uint32_t length = 0;
  const uint8_t* data = coder.GetDecodedData(&length);
  ASSERT_EQ(length, 1u);
  EXPECT_EQ(data[0], 'M');
  // Decoding the coder's own text, then encoding its own bytes.
  const uint8_t man[] = {'M', 'a', 'n'};
  coder.EncodeBytes(man, 3);
  EXPECT_TRUE(coder.DecodeText(coder.GetEncodedText(nullptr), 4));
  data = coder.GetDecodedData(&length);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), "Man");
  EXPECT_TRUE(coder.EncodeBytes(data, length));
  EXPECT_STREQ(coder.GetEncodedText(nullptr), "TWFu");
}

// A size whose text would not fit a 32-bit length is refused before any byte
// is read, instead of wrapping around in 32-bit arithmetic.
TEST(Base64, HugeSizesAreRefused) {
  Base64Coder coder;
  const uint8_t small[4] = {1, 2, 3, 4};
  for (size_t size : {size_t{3} << 30, size_t{5} << 30, SIZE_MAX}) {
    EXPECT_FALSE(coder.EncodeBytes(small, size)) << size;
    uint32_t length = 7;
    coder.GetEncodedText(&length);
    EXPECT_EQ(length, 0u);
  }
}

}  // namespace
