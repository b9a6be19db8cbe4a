#pragma once

#include <cstdint>

/** Counts heap allocations made on the calling thread while a ScopedCount is alive. This
    executable's malloc family interposes the C library's, so the count includes allocations
    made inside loaded plug-ins. */
namespace host::allocations
{
    class ScopedCount
    {
    public:
        ScopedCount();
        ~ScopedCount();
    };

    /** Whether this build counts at all (sanitizer builds do not). */
    constexpr bool available = ! KAVOLINE_SANITIZED;

    /** Allocations counted so far, on every thread. */
    std::int64_t total();
}
