#pragma once

// The viewer's process entry, in its order: the character locale, the
// image-file library, the preview generators, the encoding self-test line,
// then the application loop with its delegate.

#include <cstdio>

class ProcessEntry {
 public:
  // Sets the character-type locale to "en_US.UTF-8", or to "C.UTF-8" where
  // the machine has no such locale (the library does not depend on it);
  // answers the name set, or null when neither could be.
  static const char* SetCharacterLocale();
  // The system's preview generators would be reset here; this platform
  // keeps no preview cache that the viewer's files feed, so nothing runs.
  static void ResetPreviewGenerators() {}
  // Prints the line "<%s-%S-%S>" filled with U+6C34 as UTF-8 text, as
  // a constant wide string and as a wide string built from its code unit.
  static void PrintEncodingSelfTest(std::FILE* out);
  // The whole entry: prepares the process and runs the application loop
  // on the files named by the arguments; the loop's result.
  static int Run(int argc, char** argv);
};
