#include "support/comma_locale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/test_paths.h"

namespace kvtest {

namespace {

constexpr const char* kLocale = "de_DE.UTF-8";

bool HasCommaDecimal() { return std::strcmp(std::localeconv()->decimal_point, ",") == 0; }

// Compiles the locale once per process into a folder kept until the process
// ends, and points the C library there.
bool CompileLocale() {
  static TempDir dir;
  static const bool built = [] {
    const std::string command = "localedef -c -i de_DE -f UTF-8 '" + dir.file(kLocale) + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 && setenv("LOCPATH", dir.path().c_str(), 1) == 0;
  }();
  return built;
}

}  // namespace

CommaDecimalLocale::CommaDecimalLocale() {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  std::strncpy(m_previous, previous ? previous : "C", sizeof m_previous - 1);
  if (!std::setlocale(LC_NUMERIC, kLocale) && CompileLocale()) std::setlocale(LC_NUMERIC, kLocale);
  m_active = HasCommaDecimal();
}

CommaDecimalLocale::~CommaDecimalLocale() { std::setlocale(LC_NUMERIC, m_previous); }

}  // namespace kvtest
