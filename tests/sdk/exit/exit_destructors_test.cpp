// The shared library registers no destructor to run at exit: every
// process-wide object of its own outlives the calls a client makes from its
// own exit-time destructors and atexit handlers, whatever the order in which
// the objects were made. Every registration of the process is noted
// (exit_registrations.h); the ones made by the library carry its
// __dso_handle, an address inside it.

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exit_registrations.h"
#include "support/elf_symbols.h"

namespace {

// The library's function whose code holds address, or its offset.
std::string FunctionAt(const std::vector<kvtest::ElfSymbol>& symbols, uintptr_t base,
                       const void* address) {
  const uintptr_t offset = reinterpret_cast<uintptr_t>(address) - base;
  for (const kvtest::ElfSymbol& symbol : symbols)
    if (symbol.type == STT_FUNC && offset >= symbol.offset && offset < symbol.offset + symbol.size)
      return kvtest::Demangled(symbol.name);
  return "the code at offset " + std::to_string(offset);
}

TEST(FileSdkExit, TheLibraryRegistersNoExitTimeDestructor) {
  void* handle = dlopen(KV_SDK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  Dl_info entry{};
  ASSERT_NE(dladdr(dlsym(handle, "FileClose"), &entry), 0);
  const kvtest::LoadedLibrary library = kvtest::FindLoadedLibrary("libkvfilesdk.so");
  ASSERT_EQ(reinterpret_cast<uintptr_t>(entry.dli_fbase), library.base);
  const std::vector<kvtest::ElfSymbol> symbols = kvtest::DefinedSymbols(library.path);
  // The program's own start-up registered destructors too: none seen means
  // the registrations were not noted.
  const std::vector<kvtest::ExitRegistration> registrations = kvtest::ExitRegistrations();
  ASSERT_FALSE(registrations.empty());
  for (const kvtest::ExitRegistration& registration : registrations) {
    Dl_info module{};
    if (dladdr(registration.dso, &module) != 0 && module.dli_fbase == entry.dli_fbase)
      ADD_FAILURE() << "destroyed at exit: "
                    << FunctionAt(symbols, library.base,
                                  reinterpret_cast<void*>(registration.destructor));
  }
}

}  // namespace
