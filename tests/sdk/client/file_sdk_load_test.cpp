// The shared library makes every process-wide object of its own while it
// loads: none is left to a first call, where a child forked while another
// thread makes it would wait for ever for the making. Each function-local
// static has a guard in the library's symbol table; all of them are checked
// as they stand when this program's own start-up runs, after the library's
// and before main. Objects of one thread (their guards are thread-local
// symbols) are not concerned.

#include <elf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/elf_symbols.h"

namespace {

struct Guard {
  std::string name;
  bool made;
};

kvtest::LoadedLibrary FindSdkLibrary() {
  return kvtest::FindLoadedLibrary("libkvfilesdk.so");
}

// The guards of the library's function-local statics, each with whether its
// object is made (the guard's first byte set).
std::vector<Guard> SdkLibraryGuards() {
  std::vector<Guard> guards;
  const kvtest::LoadedLibrary library = FindSdkLibrary();
  for (const kvtest::ElfSymbol& symbol : kvtest::DefinedSymbols(library.path)) {
    if (symbol.type != STT_OBJECT || symbol.name.compare(0, 4, "_ZGV") != 0) continue;
    const auto* guard = reinterpret_cast<const volatile uint8_t*>(library.base + symbol.offset);
    guards.push_back({kvtest::Demangled(symbol.name), *guard != 0});
  }
  return guards;
}

// Read by this program's start-up: the library's own has run by then.
const std::vector<Guard> g_guardsAtStart = SdkLibraryGuards();

TEST(FileSdkLoad, EveryProcessWideObjectIsMadeBeforeMain) {
  ASSERT_FALSE(FindSdkLibrary().path.empty()) << "libkvfilesdk.so is not loaded";
  // The library has function-local statics (the handle table among them):
  // none found means the symbol table was not read.
  ASSERT_FALSE(g_guardsAtStart.empty()) << "no guard found in libkvfilesdk.so's symbol table";
  for (const Guard& guard : g_guardsAtStart) EXPECT_TRUE(guard.made) << guard.name;
}

}  // namespace
