/*
 * Counts heap allocations made by threads that have an AllocationScope open, and records where
 * they came from. Replacement operator new forms and, where enabled, interposed C allocator
 * functions pass their caller's address to noteAllocation, which raises a global total and files
 * the call under a fixed table of sites. A thread-local flag keeps the malloc beneath an operator
 * new from being counted twice. The table and counters are static, so that counting needs no heap
 * of its own. Memory is released through free in every operator delete.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#include <unwind.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 // Sanitizers bring their own malloc, so interposition is left out under them; the operator new
 // replacements still count.
 #define PLIMVARE_TEST_COUNTS_MALLOC 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define PLIMVARE_TEST_COUNTS_MALLOC 0
 #endif
#endif

#ifndef PLIMVARE_TEST_COUNTS_MALLOC
 #define PLIMVARE_TEST_COUNTS_MALLOC 1
#endif

namespace
{
// Plain zero-initialised thread-locals: reading them never allocates.
thread_local int scopeDepth = 0;
// Per thread, like scopeDepth, so one thread's operator new cannot hide another thread's malloc.
thread_local bool insideNew = false;
std::atomic<std::uint64_t> allocations { 0 };

// The code that called the allocator, one slot per distinct address, with the
// call stack of the first allocation made from there.
constexpr int maxFrames = 32;

struct Site
{
    // Null marks a free slot. A slot is claimed once by compare-exchange and never released, so a
    // site keeps its place for the life of the process.
    std::atomic<const void*> caller { nullptr };
    std::atomic<std::uint64_t> count { 0 };
    const void* frames[maxFrames] {};
    // Stored after the frames are written, so a reader that meets a newly claimed slot sees an
    // empty stack rather than a partial one.
    std::atomic<int> frameCount { 0 };
};

// When the table is full, calls from further addresses still raise the total but are not listed.
constexpr int maxSites = 256;
Site sites[maxSites];

struct StackCapture
{
    const void** frames;
    int count;
};

// Called by the unwinder for one frame after another, innermost first. Returning _URC_NO_REASON
// asks for the next; a full array or a zero address ends the walk.
_Unwind_Reason_Code captureFrame (_Unwind_Context* context, void* arg)
{
    auto& capture = *static_cast<StackCapture*> (arg);

    const auto ip = _Unwind_GetIP (context);

    if (capture.count >= maxFrames || ip == 0)
        return _URC_END_OF_STACK;

    capture.frames[capture.count++] = reinterpret_cast<const void*> (ip);
    return _URC_NO_REASON;
}

void noteAllocation (const void* caller) noexcept
{
    if (scopeDepth <= 0)
        return;

    allocations.fetch_add (1, std::memory_order_relaxed);

    for (auto& site : sites)
    {
        const void* expected = nullptr;

        // Matches a slot already owned by this caller, or one that another thread claimed for the
        // same caller between the load and the exchange. A failed exchange writes the owner into
        // expected, so if expected is still null below, this thread has just claimed the slot; any
        // other owner sends the search on to the next.
        if (site.caller.load() == caller || (! site.caller.compare_exchange_strong (expected, caller) && expected == caller))
        {
            site.count.fetch_add (1, std::memory_order_relaxed);
            return;
        }

        if (expected == nullptr)
        {
            // A new site: the unwinder walks the stack without allocating; the scope is
            // closed meanwhile in case anything it calls does.
            --scopeDepth;
            StackCapture capture { site.frames, 0 };
            _Unwind_Backtrace (captureFrame, &capture);
            site.frameCount.store (capture.count);
            ++scopeDepth;

            site.count.fetch_add (1, std::memory_order_relaxed);
            return;
        }
    }
}

/** Marks an operator new in progress, so that the malloc it calls is not counted again. */
struct NewInProgress
{
    // Clearing the flag in the destructor covers the bad_alloc exit as well as the normal return.
    NewInProgress() noexcept  { insideNew = true; }
    ~NewInProgress() noexcept { insideNew = false; }
};

/** Counts one operator new and allocates, asking the new-handler for memory until it succeeds or gives up. */
template <typename Allocate>
void* newOrThrow (const void* caller, Allocate&& allocate)
{
    // Noted once, before the loop, so retries after a new-handler do not raise the count.
    noteAllocation (caller);
    const NewInProgress inProgress;

    for (;;)
    {
        if (auto* p = allocate())
            return p;

        // Fetched afresh on each failure, because a handler may install another one or remove
        // itself; with none installed the request fails.
        if (auto handler = std::get_new_handler())
            handler();
        else
            throw std::bad_alloc();
    }
}

void* allocateOrThrow (std::size_t size, const void* caller)
{
    // malloc may return null for zero bytes, which the loop would take for failure, so one byte is
    // requested instead.
    return newOrThrow (caller, [size] { return std::malloc (size == 0 ? 1 : size); });
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment, const void* caller)
{
    const auto align = static_cast<std::size_t> (alignment);
    // Rounds up to a multiple of the alignment, as aligned_alloc traditionally requires: 100 bytes
    // aligned to 64 become 128. Zero stays zero here and is raised to one full alignment unit
    // below.
    const auto rounded = (size + align - 1) / align * align;
    return newOrThrow (caller, [align, rounded] { return std::aligned_alloc (align, rounded == 0 ? align : rounded); });
}
} // namespace

namespace plimvare::test
{
// Scopes nest by depth, and counting stops when the outermost closes. The depth is per thread, so
// a scope must end on the thread that opened it.
AllocationScope::AllocationScope() noexcept  { ++scopeDepth; }
AllocationScope::~AllocationScope() noexcept { --scopeDepth; }

// The total is never set back to zero; the count for a stretch of code is the difference between
// two readings.
std::uint64_t countedAllocations() noexcept { return allocations.load(); }

// Building the result allocates, so a call made inside an open scope adds to the figures it is
// reporting.
std::vector<AllocationSite> allocationSites()
{
    std::vector<AllocationSite> result;

    for (const auto& site : sites)
        if (const auto* caller = site.caller.load())
            result.push_back ({ caller, site.count.load(),
                                std::vector<const void*> (site.frames, site.frames + site.frameCount.load()) });

    return result;
}

// Tells a test whether direct calls to the C allocator are part of the count or only those through
// operator new.
bool countsMalloc() noexcept { return PLIMVARE_TEST_COUNTS_MALLOC != 0; }
} // namespace plimvare::test

// The return address is taken in the operator itself; taken in a shared helper, it could point
// back here and merge unrelated callers into one site.
void* operator new (std::size_t size) { return allocateOrThrow (size, __builtin_return_address (0)); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size, __builtin_return_address (0)); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a, __builtin_return_address (0)); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAlignedOrThrow (size, a, __builtin_return_address (0)); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // Going through the throwing path keeps the new-handler behaviour; the exception has to be
    // turned into null here, because escaping a noexcept function would terminate the program.
    try { return allocateOrThrow (size, __builtin_return_address (0)); } catch (...) { return nullptr; }
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocateOrThrow (size, __builtin_return_address (0)); } catch (...) { return nullptr; }
}

void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAlignedOrThrow (size, a, __builtin_return_address (0)); } catch (...) { return nullptr; }
}

void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return allocateAlignedOrThrow (size, a, __builtin_return_address (0)); } catch (...) { return nullptr; }
}

#ifndef __cpp_sized_deallocation
// <new> leaves the sized forms out when the compiler does not call them; code built with them may.
void operator delete (void* p, std::size_t) noexcept;
void operator delete[] (void* p, std::size_t) noexcept;
void operator delete (void* p, std::size_t, std::align_val_t) noexcept;
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept;
#endif

// One free suits every form, since the operators above obtain plain and aligned blocks alike from
// the C allocator. Size and alignment are therefore ignored.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }

#if PLIMVARE_TEST_COUNTS_MALLOC
// glibc lets a program interpose malloc; forwarding to its own entry points
// keeps one heap, so memory may be freed by either side.
namespace
{
/** A call into the C allocator, counted unless it serves an operator new counted already. */
void noteMallocCall (const void* caller) noexcept
{
    if (! insideNew)
        noteAllocation (caller);
}
} // namespace

extern "C"
{
// The wrappers must forward to these names, as calling malloc from within malloc would recurse.
void* __libc_malloc (std::size_t) noexcept;
void* __libc_calloc (std::size_t, std::size_t) noexcept;
void* __libc_realloc (void*, std::size_t) noexcept;
void* __libc_memalign (std::size_t, std::size_t) noexcept;

void* malloc (std::size_t size) noexcept
{
    noteMallocCall (__builtin_return_address (0));
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    noteMallocCall (__builtin_return_address (0));
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size) noexcept
{
    // Each call counts as one allocation, whether or not the block grows or moves.
    noteMallocCall (__builtin_return_address (0));
    return __libc_realloc (p, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    noteMallocCall (__builtin_return_address (0));
    // The block comes from glibc's own heap, so the ordinary free accepts it. Calls from the
    // aligned operator new arrive with insideNew set and are not counted again.
    return __libc_memalign (alignment, size);
}

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    noteMallocCall (__builtin_return_address (0));
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    // Noted before the arguments are checked, so a rejected request counts too.
    noteMallocCall (__builtin_return_address (0));

    // The alignment must be a multiple of the pointer size and have a single bit set. With 8-byte
    // pointers, 4 fails the first test, while 24 passes it but fails the second, as 24 & 23 is 16.
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    auto* p = __libc_memalign (alignment, size);

    if (p == nullptr)
        return ENOMEM;

    *result = p;
    // Success and failure are reported through the return value, and result is written only on
    // success.
    return 0;
}
}
#endif
