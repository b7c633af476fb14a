// The shared library makes every process-wide object of its own while it
// loads: none is left to a first call, where a child forked while another
// thread makes it would wait for ever for the making. Each function-local
// static has a guard in the library's symbol table; all of them are checked
// as they stand when this program's own start-up runs, after the library's
// and before main. Objects of one thread (their guards are thread-local
// symbols) are not concerned.

#include <cxxabi.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Guard {
  std::string name;
  bool made;
};

struct LoadedLibrary {
  std::string path;
  ElfW(Addr) base = 0;
};

LoadedLibrary FindSdkLibrary() {
  LoadedLibrary found;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        const char* name = info->dlpi_name;
        if (name == nullptr || std::strstr(name, "libkvfilesdk.so") == nullptr) return 0;
        auto* library = static_cast<LoadedLibrary*>(data);
        library->path = name;
        library->base = info->dlpi_addr;
        return 1;
      },
      &found);
  return found;
}

std::string Demangled(const char* name) {
  int status = 0;
  char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string result = status == 0 && text != nullptr ? text : name;
  std::free(text);
  return result;
}

// The guards of the library's function-local statics, each with whether its
// object is made (the guard's first byte set).
std::vector<Guard> SdkLibraryGuards() {
  std::vector<Guard> guards;
  const LoadedLibrary library = FindSdkLibrary();
  std::ifstream in(library.path, std::ios::binary);
  const std::vector<char> file{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
  if (file.size() < sizeof(ElfW(Ehdr))) return guards;
  ElfW(Ehdr) header;
  std::memcpy(&header, file.data(), sizeof header);
  const uint64_t sectionsEnd = header.e_shoff + uint64_t(header.e_shnum) * sizeof(ElfW(Shdr));
  if (header.e_shentsize != sizeof(ElfW(Shdr)) || sectionsEnd > file.size()) return guards;
  std::vector<ElfW(Shdr)> sections(header.e_shnum);
  std::memcpy(sections.data(), file.data() + header.e_shoff, sections.size() * sizeof(ElfW(Shdr)));
  for (const ElfW(Shdr) & symbols : sections) {
    if (symbols.sh_type != SHT_SYMTAB || symbols.sh_link >= sections.size()) continue;
    const ElfW(Shdr)& names = sections[symbols.sh_link];
    if (symbols.sh_offset + symbols.sh_size > file.size() ||
        names.sh_offset + names.sh_size > file.size())
      continue;
    for (uint64_t at = 0; at + sizeof(ElfW(Sym)) <= symbols.sh_size; at += sizeof(ElfW(Sym))) {
      ElfW(Sym) symbol;
      std::memcpy(&symbol, file.data() + symbols.sh_offset + at, sizeof symbol);
      if (symbol.st_name >= names.sh_size || symbol.st_shndx == SHN_UNDEF ||
          ELF64_ST_TYPE(symbol.st_info) != STT_OBJECT)
        continue;
      const char* name = file.data() + names.sh_offset + symbol.st_name;
      if (std::strncmp(name, "_ZGV", 4) != 0) continue;
      const auto* guard = reinterpret_cast<const volatile uint8_t*>(library.base + symbol.st_value);
      guards.push_back({Demangled(name), *guard != 0});
    }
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
