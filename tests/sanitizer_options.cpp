// Sanitizer settings built into every test program (and the runner the
// tests start), so a plain `ctest` run checks the same things as CI: 32-bit
// AddressSanitizer builds leave leak detection off unless asked.
extern "C" {
__attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "detect_leaks=1:strict_string_checks=1";
}
__attribute__((visibility("default"), used)) const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
}
