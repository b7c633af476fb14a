#pragma once

#include <locale.h>

#include <string>

namespace kvtest {

// Switches the calling thread to a locale whose decimal separator is a comma
// (de_DE.UTF-8 when installed, else one built with localedef into a temporary
// folder) for the object's lifetime, so that tests can show that number text
// never follows the locale. active() is false when no such locale could be
// had; tests then skip.
class CommaDecimalLocale {
 public:
  CommaDecimalLocale();
  ~CommaDecimalLocale();
  CommaDecimalLocale(const CommaDecimalLocale&) = delete;
  CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

  bool active() const { return m_previous != nullptr; }

 private:
  locale_t m_previous = nullptr;
};

}  // namespace kvtest
