/*
 * Finds a loaded shared library through the dynamic loader's list of loaded objects. It then
 * parses that library's file, using the section headers to list every defined symbol from the full
 * symbol table. It also offers a demangling helper. DefinedSymbols gives offsets from the library
 * base that FindLoadedLibrary reports.
 */
#include "support/elf_symbols.h"

#include <cxxabi.h>
#include <elf.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace kvtest {

LoadedLibrary FindLoadedLibrary(const char* name) {
  struct Search {
    const char* name;
    LoadedLibrary found;
  } search{name, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* s = static_cast<Search*>(data);
        if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, s->name) == nullptr)
          return 0;
        s->found = {info->dlpi_name, info->dlpi_addr};
        // Returning nonzero stops the iteration, so the first library whose path contains the name
        // wins.
        return 1;
      },
      &search);
  return search.found;
}

std::vector<ElfSymbol> DefinedSymbols(const std::string& path) {
  std::vector<ElfSymbol> found;
  // Read at once: a library built with the sanitizers is tens of megabytes.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<char> file(in ? size_t(in.tellg()) : 0);
  // A file that failed to open gets size zero and its stream stays failed, so the read fails and
  // nothing is returned.
  if (!in.seekg(0).read(file.data(), std::streamsize(file.size()))) return found;
  if (file.size() < sizeof(ElfW(Ehdr))) return found;
  ElfW(Ehdr) header;
  std::memcpy(&header, file.data(), sizeof header);
  const uint64_t sectionsEnd = header.e_shoff + uint64_t(header.e_shnum) * sizeof(ElfW(Shdr));
  // Both checks keep the copy of the section table below inside the file buffer.
  if (header.e_shentsize != sizeof(ElfW(Shdr)) || sectionsEnd > file.size()) return found;
  std::vector<ElfW(Shdr)> sections(header.e_shnum);
  std::memcpy(sections.data(), file.data() + header.e_shoff, sections.size() * sizeof(ElfW(Shdr)));
  for (const ElfW(Shdr) & symbols : sections) {
    // Only SHT_SYMTAB is read, not the dynamic table; sh_link names its string table and must be a
    // valid section index.
    if (symbols.sh_type != SHT_SYMTAB || symbols.sh_link >= sections.size()) continue;
    const ElfW(Shdr)& names = sections[symbols.sh_link];
    if (symbols.sh_offset + symbols.sh_size > file.size() ||
        names.sh_offset + names.sh_size > file.size())
      continue;
    for (uint64_t at = 0; at + sizeof(ElfW(Sym)) <= symbols.sh_size; at += sizeof(ElfW(Sym))) {
      ElfW(Sym) symbol;
      std::memcpy(&symbol, file.data() + symbols.sh_offset + at, sizeof symbol);
      // Undefined symbols are skipped, and so is any name offset lying past the string table.
      if (symbol.st_name >= names.sh_size || symbol.st_shndx == SHN_UNDEF) continue;
      const char* name = file.data() + names.sh_offset + symbol.st_name;
      // strnlen bounds the name by the rest of the string table in case its terminator is missing.
      found.push_back({std::string(name, strnlen(name, names.sh_size - symbol.st_name)),
                       symbol.st_value, symbol.st_size, unsigned(ELF64_ST_TYPE(symbol.st_info))});
    }
  }
  return found;
}

std::string Demangled(const std::string& name) {
  int status = 0;
  char* text = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  std::string result = status == 0 && text != nullptr ? text : name;
  std::free(text);
  return result;
}

}  // namespace kvtest
