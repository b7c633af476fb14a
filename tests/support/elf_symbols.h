#pragma once

// The symbols of a loaded shared library, read from its file's symbol table
// (which names the library's own, hidden functions and objects too).

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

struct LoadedLibrary {
  std::string path;
  uintptr_t base = 0;  // where its addresses start in this process
};

// The loaded library whose path holds name; an empty path when none is.
LoadedLibrary FindLoadedLibrary(const char* name);

struct ElfSymbol {
  std::string name;  // as the file holds it (mangled)
  uint64_t offset;   // from the library's base
  uint64_t size;
  unsigned type;  // STT_FUNC, STT_OBJECT, ...
};

// The symbols the file at path defines; none when it cannot be read.
std::vector<ElfSymbol> DefinedSymbols(const std::string& path);

// The readable form of a mangled name (the name itself when it is none).
std::string Demangled(const std::string& name);

}  // namespace kvtest
