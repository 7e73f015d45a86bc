/*
 * Shows that processing audio does no heap allocation, by counting allocations around each process
 * call. allocationsDuring takes the counter's difference across one callable. The first test
 * proves that the counter notices allocations, since a total of zero would mean nothing otherwise;
 * the second drives a Rider through priming, riding, reset, NaN input, silence and an empty block
 * and adds up the counts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "engine/RiderFixture.h"
#include "helpers/AllocationCounter.h"

namespace
{
/** Counts the allocations of one call made on this thread. */
template <typename Fn>
int allocationsDuring (Fn&& fn)
{
    const auto before = plimvare::test::countedAllocations();

    {
        // The scope closes before the counter is read again, so it covers just fn.
        const plimvare::test::AllocationScope scope;
        fn();
    }

    return (int) (plimvare::test::countedAllocations() - before);
}
} // namespace

using namespace ridertest;
namespace ids = plimvare::ParamIds;

TEST (Allocation, CountingSeesAnAllocation)
{
    // The volatile pointers keep the compiler from dropping an allocation it can see is unused.
    EXPECT_GE (allocationsDuring ([] { int* volatile p = new int (1); delete p; }), 1);

    // An over-aligned type goes through a different operator new, which must be counted too.
    struct alignas (64) Aligned { char bytes[64]; };
    EXPECT_GE (allocationsDuring ([] { Aligned* volatile p = new Aligned; delete p; }), 1);

    if (plimvare::test::countsMalloc())
    {
        EXPECT_GE (allocationsDuring ([] { void* volatile p = std::malloc (16); std::free (p); }), 1);
    }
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
        // These 16384 samples outlast the 1440 × ln(6250), about 12586, that the hold detector can
        // need to fall from 0.0625 to 1e-5.
        for (int i = 0; i < 4; ++i)
            block (0.0f, 4096); // falls silent and holds
        block (0.0f, 0);

        EXPECT_EQ (total, 0);
        EXPECT_TRUE (rider.processor.isHolding.load());
    }
}
