// Tells ThreadSanitizer of a hand-over between threads that it cannot see: one made through the queue
// and lock of an uninstrumented library (Qt's posted calls). Both calls compile to nothing in other builds.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define DORVANE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DORVANE_THREAD_SANITIZER 1
#endif
#endif

#if defined(DORVANE_THREAD_SANITIZER)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace dorvane::async {

// What this thread did so far happens before what another thread does after `receiveHandOver(key)`.
inline void releaseHandOver([[maybe_unused]] const void* key)
{
#if defined(DORVANE_THREAD_SANITIZER)
    __tsan_release(const_cast<void*>(key));
#endif
}

inline void receiveHandOver([[maybe_unused]] const void* key)
{
#if defined(DORVANE_THREAD_SANITIZER)
    __tsan_acquire(const_cast<void*>(key));
#endif
}

} // namespace dorvane::async
