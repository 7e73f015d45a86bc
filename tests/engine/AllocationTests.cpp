#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

#include "engine/RiderFixture.h"

namespace
{
thread_local bool counting = false;
std::atomic<int> allocations { 0 };

void* allocate (std::size_t size)
{
    if (counting)
        allocations.fetch_add (1);

    if (void* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

/** Counts the allocations of one call made on this thread. */
template <typename Fn>
int allocationsDuring (Fn&& fn)
{
    allocations.store (0);
    counting = true;
    fn();
    counting = false;
    return allocations.load();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return std::malloc (size == 0 ? 1 : size); }
void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }

using namespace ridertest;
namespace ids = plimvare::ParamIds;

TEST (Allocation, CountingSeesAnAllocation)
{
    EXPECT_GE (allocationsDuring ([] { delete new int (1); }), 1);
}

TEST (Allocation, ProcessBlockAllocatesNothingInAnyState)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        Rider rider (channels);
        juce::AudioBuffer<float> buffer (channels + 1, 4096); // one channel beyond the inputs
        int total = 0;

        auto block = [&] (float value, int samples)
        {
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), value, samples);

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), samples);
            total += allocationsDuring ([&] { rider.process (view); });
        };

        for (int i = 0; i < 10; ++i)
            block (0.25f, 4096); // priming, then riding

        rider.set (ids::reset, 1.0f);
        rider.set (ids::reset, 0.0f);
        block (0.25f, 100);
        rider.set (ids::window, 1200.0f);
        block (0.25f, 512);
        block (std::numeric_limits<float>::quiet_NaN(), 64);
        rider.setRaw (ids::speed, std::numeric_limits<float>::quiet_NaN());
        block (0.25f, 512);
        for (int i = 0; i < 4; ++i)
            block (0.0f, 4096); // falls silent and holds
        block (0.0f, 0);

        EXPECT_EQ (total, 0);
        EXPECT_TRUE (rider.processor.isHolding.load());
    }
}
