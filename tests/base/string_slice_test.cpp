/*
 * Checks CKvStringPiece, a pointer-and-length view: equality needs the same length and the same
 * bytes, zero bytes included. The searches find, rfind and find_first_not_of return kNotFound on a
 * miss. copy copies out raw bytes, and stream output writes every byte. KV_WriteUtf16AsUtf8 writes
 * UTF-16 to a stream as UTF-8 and returns false after replacing an unpaired surrogate.
 */
#include "base/string_slice.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

constexpr size_t kNone = CKvStringPiece::kNotFound;

TEST(StringPiece, EqualityAndSearches) {
  const std::string text = "abcabcXY";
  const CKvStringPiece p(text);
  EXPECT_EQ(p, CKvStringPiece("abcabcXY"));
  EXPECT_NE(p, CKvStringPiece("abcabcX"));  // same bytes, other length
  EXPECT_NE(p, CKvStringPiece("abcabcXZ"));
  EXPECT_EQ(CKvStringPiece(), CKvStringPiece(nullptr, 0));
  // Embedded zero bytes are part of the piece.
  EXPECT_NE(CKvStringPiece("a\0b", 3), CKvStringPiece("a\0c", 3));

  // An empty pattern is found at the length (8), but not at 9. An rfind position limits where a
  // match may start: at 2 the match at 3 is skipped and 0 is found, while at 3 it is kept.
  struct {
    size_t got, want;
  } cases[] = {
      {p.find("abc"), 0},         {p.find("abc", 1), 3},       {p.find("abc", 4), kNone},
      {p.find("", 8), 8},         {p.find("", 9), kNone},      {p.find("XYZ"), kNone},
      {p.rfind("abc"), 3},        {p.rfind("abc", 2), 0},      {p.rfind("abc", 3), 3},
      {p.rfind("Y", 0), kNone},   {p.rfind(""), 8},            {p.find_first_not_of('a'), 1},
      {CKvStringPiece("aaab").find_first_not_of('a', 1), 3},
      {CKvStringPiece("aaa").find_first_not_of('a'), kNone},   {p.find_first_not_of('a', 20), kNone},
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << i;
}

TEST(StringPiece, CopyAndStreamOutput) {
  const CKvStringPiece p("Scope\0Z", 7);
  char buffer[8] = "-------";
  // copy(buffer, count, pos) copies 3 bytes from position 2, "ope", and writes no terminator, so
  // buffer[3] keeps its '-'.
  EXPECT_EQ(p.copy(buffer, 3, 2), 3u);
  EXPECT_EQ(std::string(buffer, 4), "ope-");
  EXPECT_EQ(p.copy(buffer, 100, 5), 2u);  // only what is left
  EXPECT_EQ(std::string(buffer, 2), std::string("\0Z", 2));
  // A position at the end (7) or past it copies nothing and returns 0.
  EXPECT_EQ(p.copy(buffer, 4, 7), 0u);
  EXPECT_EQ(p.copy(buffer, 4, 99), 0u);
  std::ostringstream out;
  out << p << '|';
  EXPECT_EQ(out.str(), std::string("Scope\0Z|", 8));
}

TEST(StringPiece, Utf16WrittenAsUtf8) {
  std::ostringstream out;
  const std::u16string text = u"\u00b5m \U0001F52C";
  EXPECT_TRUE(KV_WriteUtf16AsUtf8(out, text.data(), text.size()));
  EXPECT_EQ(out.str(), "\xc2\xb5m \xf0\x9f\x94\xac");
  // An unpaired surrogate becomes U+FFFD and is reported.
  std::ostringstream damaged;
  const char16_t lone[] = {u'a', 0xD800, u'b'};
  EXPECT_FALSE(KV_WriteUtf16AsUtf8(damaged, lone, 3));
  EXPECT_EQ(damaged.str(), "a\xef\xbf\xbd" "b");
  std::ostringstream none;
  // A null pointer writes nothing and still succeeds, even with a count of 5.
  EXPECT_TRUE(KV_WriteUtf16AsUtf8(none, nullptr, 5));
  EXPECT_EQ(none.str(), "");
}

}  // namespace
