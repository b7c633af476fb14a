#include "nd2/nd2_version.h"

#include <cstring>

namespace kv::detail {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whether the integer at text is exactly `wanted` (a small positive number).
bool NumberIs(const char* text, long wanted) {
  while (IsBlank(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > wanted) return false;  // larger, however long it goes on
  }
  return !negative && value == wanted;
}

}  // namespace

KvNd2Version ClassifyNd2Version(const char* text) {
  if (text == nullptr || std::strncmp(text, "Ver", 3) != 0 || text[3] == 0)
    return KvNd2Version::Invalid;
  if (NumberIs(text + 3, 1)) return KvNd2Version::Invalid;
  if (NumberIs(text + 3, 2)) return KvNd2Version::V2;
  return KvNd2Version::V3;
}

}  // namespace kv::detail
