#include "support/comma_locale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/test_paths.h"

// The leak checker's switches, present only in sanitized builds.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace kvtest {

namespace {

// glibc loses a small block of its own on each locale load through LOCPATH;
// it is not this project's leak.
locale_t NewLocaleIgnoringLibcLeak(const char* name) {
  if (__lsan_disable) __lsan_disable();
  locale_t l = newlocale(LC_ALL_MASK, name, locale_t(0));
  if (__lsan_enable) __lsan_enable();
  return l;
}

constexpr const char* kLocale = "de_DE.UTF-8";

// The locale from the system, else compiled once per process into a folder
// kept until the process ends.
locale_t OpenCommaLocale() {
  if (locale_t l = NewLocaleIgnoringLibcLeak(kLocale)) return l;
  static TempDir dir;
  static const bool built = [] {
    const std::string command = "localedef -c -i de_DE -f UTF-8 '" + dir.file(kLocale) + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }();
  // LOCPATH only while loading: later locale loads elsewhere stay as usual.
  if (!built || setenv("LOCPATH", dir.path().c_str(), 1) != 0) return locale_t(0);
  locale_t l = NewLocaleIgnoringLibcLeak(kLocale);
  unsetenv("LOCPATH");
  return l;
}

}  // namespace

CommaDecimalLocale::CommaDecimalLocale() : m_locale(OpenCommaLocale()) {
  if (!m_locale) return;
  m_previous = uselocale(m_locale);
  m_active = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
}

CommaDecimalLocale::~CommaDecimalLocale() {
  if (!m_locale) return;
  uselocale(m_previous);
  freelocale(m_locale);
}

}  // namespace kvtest
