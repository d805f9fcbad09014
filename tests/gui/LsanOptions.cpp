// The widget tests read the LeakSanitizer suppressions of tests/lsan.supp
// (leaks inside system libraries, each with its reason) however they are
// started. Unused in builds without the sanitizer.
extern "C" const char* __lsan_default_options() { return "suppressions=" QXL_SOURCE_ROOT "/tests/lsan.supp"; }
