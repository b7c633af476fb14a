#pragma once

#include <locale.h>

namespace kvtest {

// Makes a locale whose decimal separator is a comma (de_DE.UTF-8) the
// calling thread's locale, compiling it with localedef into a private folder
// when the system has none. Restores the thread's previous locale when the
// object goes. active() is false when no such locale could be had.
class CommaDecimalLocale {
 public:
  CommaDecimalLocale();
  ~CommaDecimalLocale();
  CommaDecimalLocale(const CommaDecimalLocale&) = delete;
  CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

  bool active() const { return m_active; }

 private:
  locale_t m_locale = locale_t(0);
  locale_t m_previous = locale_t(0);
  bool m_active = false;
};

}  // namespace kvtest
