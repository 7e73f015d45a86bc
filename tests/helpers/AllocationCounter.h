#pragma once

#include <cstdint>
#include <vector>

namespace plimvare::test
{
/** Counts heap allocations made on the calling thread while a scope is open.

    A program that links this file replaces every form of the global operator
    new, and where no sanitizer owns the heap also malloc, calloc, realloc and
    the aligned allocators, so allocations made inside a loaded module are seen
    too (its calls resolve to the executable's definitions).
*/
class AllocationScope
{
public:
    AllocationScope() noexcept;
    ~AllocationScope() noexcept;

    AllocationScope (const AllocationScope&) = delete;
    AllocationScope& operator= (const AllocationScope&) = delete;
};

/** Allocations counted inside AllocationScopes on every thread since the start. */
std::uint64_t countedAllocations() noexcept;

/** Where the counted allocations were made: the address in the code that called the
    allocator, how often, and the call stack of the first of them (innermost first). */
struct AllocationSite
{
    const void* caller;
    std::uint64_t count;
    std::vector<const void*> stack;
};

std::vector<AllocationSite> allocationSites();

/** Whether malloc itself is counted, not just operator new. */
bool countsMalloc() noexcept;
} // namespace plimvare::test
