// Sanitizer defaults of the application-layer tests: those of every test
// program, and LeakSanitizer reading the suppressions of what Qt, fontconfig
// and glib keep for the life of the process (never of this project's code).
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:detect_leaks=1";
}
extern "C" const char* __ubsan_default_options() {
  return "print_stacktrace=1";
}
extern "C" const char* __lsan_default_options() {
  return "suppressions=" KV_APP_LSAN_SUPPRESSIONS;
}
