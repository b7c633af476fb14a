#pragma once

// The version text of an ND2 file's signature chunk ("Ver3.0" in new files)
// and the reader and writer it calls for.
namespace kv::detail {

enum class KvNd2Version {
  Invalid,  // not "Ver" and at least one more character, or version 1
  V2,
  V3,  // every other number, none included
};

// The number is the leading decimal integer after "Ver" as strtol reads it
// (leading blanks and a sign allowed, 0 when no digit follows), read here
// without regard to the process locale.
KvNd2Version ClassifyNd2Version(const char* text);

}  // namespace kv::detail
