/*
 * Replaces the C allocation functions with versions that note the call and pass it on to the C
 * library's own entry points. A ScopedCount raises a flag for its thread, and note counts only
 * where that flag is up. The total is shared by all threads and is not reset, so a caller compares
 * it before and after.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <execinfo.h>
#include <unistd.h>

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

    // KAVOLINE_TRACE_ALLOCATIONS=N prints the call stacks of the first N counted allocations.
    std::atomic<int> stacksToPrint { -1 };

    void printStack() noexcept
    {
        // A fixed array and direct writes to the descriptor keep this off the heap as far as
        // possible; backtrace_symbols would allocate its result.
        void* frames[48];
        const auto depth = backtrace (frames, 48);
        static const char separator[] = "--- allocation on the audio thread:\n";
        [[maybe_unused]] auto written = write (STDERR_FILENO, separator, sizeof (separator) - 1);
        backtrace_symbols_fd (frames, depth, STDERR_FILENO);
    }

    inline void note() noexcept
    {
        if (! counting)
            return;

        counted.fetch_add (1, std::memory_order_relaxed);
        if (stacksToPrint.load (std::memory_order_relaxed) > 0 && stacksToPrint.fetch_sub (1) > 0)
        {
            counting = false; // backtrace itself may allocate
            printStack();
            counting = true;
        }
    }
}

namespace host::allocations
{
    ScopedCount::ScopedCount()
    {
        // Below zero means the variable has not been read yet. When it is unset this becomes 0, so
        // later scopes skip the lookup and note prints nothing.
        if (stacksToPrint.load() < 0)
        {
            const auto* n = std::getenv ("KAVOLINE_TRACE_ALLOCATIONS");
            void* warmUp[1];
            backtrace (warmUp, 1); // loads the unwinder before anything is counted
            stacksToPrint = n != nullptr ? std::atoi (n) : 0;
        }
        counting = true;
    }
    // A flag, not a depth: the first scope to end on a thread stops its counting, so scopes must
    // not be nested.
    ScopedCount::~ScopedCount() { counting = false; }
    std::int64_t total() { return counted.load(); }
}

#if ! KAVOLINE_SANITIZED
// No free is needed here: the memory comes from the C library's heap, whose free accepts it.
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
