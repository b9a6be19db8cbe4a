#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>

// Sanitizer runtimes bring their own malloc family; there the count stays at zero.
#if ! KAVOLINE_SANITIZED
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
}

#endif

namespace
{
    thread_local bool counting = false;
    std::atomic<std::int64_t> counted { 0 };

    inline void note() noexcept
    {
        if (counting)
            counted.fetch_add (1, std::memory_order_relaxed);
    }
}

namespace host::allocations
{
    ScopedCount::ScopedCount() { counting = true; }
    ScopedCount::~ScopedCount() { counting = false; }
    std::int64_t total() { return counted.load(); }
}

#if ! KAVOLINE_SANITIZED
extern "C"
{
    void* malloc (size_t size) { note(); return __libc_malloc (size); }
    void* calloc (size_t count, size_t size) { note(); return __libc_calloc (count, size); }
    void* realloc (void* p, size_t size) { note(); return __libc_realloc (p, size); }
    void* memalign (size_t alignment, size_t size) { note(); return __libc_memalign (alignment, size); }
    void* aligned_alloc (size_t alignment, size_t size) { note(); return __libc_memalign (alignment, size); }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        note();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : 12; // ENOMEM
    }
}
#endif
