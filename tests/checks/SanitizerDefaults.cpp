// Sanitizer settings of every test program, compiled in so that they hold however a test is started
// (ctest, a debugger, the binary by hand).
extern "C" {

// Globals are not registered: the suite starts a process per shard of cases, and registering the hundreds of
// thousands of globals of a test program took most of each one's start-up.
const char* __asan_default_options() { return "detect_leaks=1:strict_string_checks=1:report_globals=0"; }

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

// Leaks inside system libraries the tests do not own: fontconfig and Qt keep process-lifetime
// caches that they never free.
const char* __lsan_default_suppressions() { return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\n"; }

// ThreadSanitizer (DORVANE_TSAN) sees the synchronisation of instrumented code only:
// - Qt, glib, libstdc++ and OpenSSL hand memory between their own threads, or count references, under
//   locks and atomics inside their uninstrumented libraries: what those libraries do is not checked;
// - Asio's reference counts end with an atomic_thread_fence, which the sanitizer does not model, so
//   freeing what the last reference held looks like a race with the other threads' decrements.
const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }

const char* __tsan_default_suppressions() { return "race:boost::asio::detail::ref_count_down\n"; }
}
