// Sanitizer defaults for every test program. Out-of-memory paths are part of
// the library's contract, so a huge request must come back as null instead of
// stopping the process.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:detect_leaks=1";
}
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }
// glibc keeps the parsed LOCPATH of a locale loaded from a private folder
// (the comma-decimal test locale) for good.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }
