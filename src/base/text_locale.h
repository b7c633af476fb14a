#pragma once

#include <locale.h>

// A fixed locale for the C library's character and formatting routines, so
// that neither case mapping nor printf-style output depends on the process
// locale: "C.UTF-8" (numbers with '.', multibyte text as UTF-8), or plain "C"
// where the system has no UTF-8 locale.
namespace kv::detail {

locale_t TextLocale();

// Makes TextLocale() the calling thread's locale for the lifetime of the guard.
class ScopedTextLocale {
 public:
  ScopedTextLocale() : m_previous(uselocale(TextLocale())) {}
  ~ScopedTextLocale() { uselocale(m_previous); }
  ScopedTextLocale(const ScopedTextLocale&) = delete;
  ScopedTextLocale& operator=(const ScopedTextLocale&) = delete;

 private:
  locale_t m_previous;
};

}  // namespace kv::detail
