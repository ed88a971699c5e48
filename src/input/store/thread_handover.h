#ifndef INPUT_STORE_THREAD_HANDOVER_H
#define INPUT_STORE_THREAD_HANDOVER_H

// The system's oneTBB is not built with ThreadSanitizer, so the order in which
// it hands a token from stage to stage and from thread to thread is invisible
// to the race check, and every block passed on would look like a race. These
// two calls state that order where the program relies on it, in the loader's
// pipeline and in the passes over the store (parallel_pass.h): whatever a
// thread did before mark_handed_over(key) is seen by a thread after its
// mark_taken_over(key). In every other build they are empty.

// g++ says so with __SANITIZE_THREAD__, clang through __has_feature.
#if defined(__SANITIZE_THREAD__)
#define INPUT_THREAD_HANDOVER_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define INPUT_THREAD_HANDOVER_CHECKED 1
#endif
#endif

#if defined(INPUT_THREAD_HANDOVER_CHECKED)
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);

inline void
mark_handed_over(const void *key)
{
    __tsan_release(const_cast<void *>(key));
}

inline void
mark_taken_over(const void *key)
{
    __tsan_acquire(const_cast<void *>(key));
}
#else
inline void
mark_handed_over(const void *)
{
}

inline void
mark_taken_over(const void *)
{
}
#endif

#endif  // INPUT_STORE_THREAD_HANDOVER_H
