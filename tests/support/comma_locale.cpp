#include "support/comma_locale.h"

#include "support/test_paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace kvtest {
namespace {

bool UsesComma(locale_t locale) {
  locale_t previous = uselocale(locale);
  char text[16];
  std::snprintf(text, sizeof(text), "%.1f", 0.5);
  uselocale(previous);
  return std::strcmp(text, "0,5") == 0;
}

// Builds de_DE.UTF-8 from the system's locale sources into a private folder
// and loads it from there; the loaded data outlives the folder.
locale_t BuildGermanLocale() {
  TempDir dir;
  const std::string command =
      "localedef -i de_DE -f UTF-8 " + dir.file("de_DE.utf8") + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return nullptr;
  const char* oldPath = std::getenv("LOCPATH");
  const std::string saved = oldPath ? oldPath : "";
  setenv("LOCPATH", dir.path().c_str(), 1);
  locale_t locale = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
  if (oldPath)
    setenv("LOCPATH", saved.c_str(), 1);
  else
    unsetenv("LOCPATH");
  return locale;
}

locale_t FindCommaLocale() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"}) {
    if (locale_t locale = newlocale(LC_ALL_MASK, name, nullptr)) {
      if (UsesComma(locale)) return locale;
      freelocale(locale);
    }
  }
  locale_t built = BuildGermanLocale();
  if (built && !UsesComma(built)) {
    freelocale(built);
    built = nullptr;
  }
  return built;
}

// Loaded once and kept for the whole test program.
locale_t CommaLocale() {
  static std::once_flag once;
  static locale_t locale = nullptr;
  std::call_once(once, [] { locale = FindCommaLocale(); });
  return locale;
}

}  // namespace

CommaDecimalLocale::CommaDecimalLocale() {
  if (locale_t locale = CommaLocale()) m_previous = uselocale(locale);
}

CommaDecimalLocale::~CommaDecimalLocale() {
  if (m_previous) uselocale(m_previous);
}

}  // namespace kvtest
