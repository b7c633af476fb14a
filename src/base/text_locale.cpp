#include "base/text_locale.h"

#include <initializer_list>

namespace kv::detail {

locale_t TextLocale() {
  static const locale_t locale = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      if (locale_t l = newlocale(LC_ALL_MASK, name, locale_t(0))) return l;
    }
    return newlocale(LC_ALL_MASK, "C", locale_t(0));
  }();
  return locale;
}

namespace {

// Made while the library loads, as base/fork_locks.h asks.
[[maybe_unused]] const bool kTextLocaleMade = (TextLocale(), true);

}  // namespace

}  // namespace kv::detail
