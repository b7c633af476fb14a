#pragma once

namespace kvtest {

// Switches LC_NUMERIC to a locale whose decimal separator is a comma
// (de_DE.UTF-8), compiling it with localedef into a private folder when the
// system has none. Restores the previous LC_NUMERIC when the object goes.
// active() is false when no such locale could be had.
class CommaDecimalLocale {
 public:
  CommaDecimalLocale();
  ~CommaDecimalLocale();
  CommaDecimalLocale(const CommaDecimalLocale&) = delete;
  CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

  bool active() const { return m_active; }

 private:
  char m_previous[256] = {};
  bool m_active = false;
};

}  // namespace kvtest
