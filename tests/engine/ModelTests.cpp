/*
 * Drives the real processor and the plain ReferenceRider through the same randomised session and
 * demands equal samples, gain, meters and hold flag after every block. Material writes the input,
 * and its segments run on across block boundaries. Before a block the loop may change parameters,
 * gain or sample rate; parameters are then read back from the processor and handed to the model,
 * while gain and rate are set on both sides. Fixed seeds make a failure repeatable, and three
 * counters at the end show that enough blocks were spent riding, holding and priming.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/ReferenceRider.h"
#include "engine/RiderFixture.h"
#include "helpers/Signals.h"

using namespace ridertest;
namespace ids = plimvare::ParamIds;

namespace
{
/** Random programme material: levels across the hold threshold, silence, constants, odd bursts. */
struct Material
{
    explicit Material (juce::int64 seed) : random (seed) {}

    // Segments outlive the buffer: samplesLeft, phase and the generator carry over, so a block may
    // begin in the middle of one. The initial samplesLeft of 0 forces a draw on the very first
    // sample.
    void fill (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            if (--samplesLeft <= 0)
            {
                kind = random.nextInt (5);
                // Uniform in decibels from 0 down to -80: a draw of 0.5 gives -40 dB, an amplitude
                // of 0.01.
                amplitude = std::pow (10.0f, (random.nextFloat() * -80.0f) / 20.0f);
                samplesLeft = 1 + random.nextInt (40000);
            }

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            {
                float value = 0.0f;

                switch (kind)
                {
                    case 0: value = amplitude * (2.0f * random.nextFloat() - 1.0f); break;
                    case 1: value = 0.0f; break;
                    case 2: value = amplitude; break;
                    // The phase advances once per channel, so with two channels it moves 0.1 per
                    // sample.
                    case 3: value = amplitude * std::sin ((float) (phase += 0.05) + (float) channel); break;
                    default: value = (channel == 0 ? amplitude : 0.25f * amplitude) * (2.0f * random.nextFloat() - 1.0f); break;
                }

                if (random.nextInt (20000) == 0)
                {
                    // 3.0e19 is finite but its square overflows float, and 1.0e-40 is subnormal,
                    // so the check on the squared level is exercised as well as plain NaN and
                    // infinity.
                    const float odd[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                          -std::numeric_limits<float>::infinity(), 3.0e19f, 1.0e-40f };
                    value = odd[random.nextInt (5)];
                }

                buffer.setSample (channel, i, value);
            }
        }
    }

    juce::Random random;
    int kind = 0, samplesLeft = 0;
    float amplitude = 0.0f;
    double phase = 0.0;
};

} // namespace

TEST (Model, ProcessBlockMatchesThePlainAlgorithmBitForBit)
{
    // 31, 32 and 33 straddle the model's 32-sample step, 0 takes its early return, and 1024 and
    // 4096 exceed the 512 samples announced to prepareToPlay.
    const int blockSizes[] = { 0, 1, 5, 31, 32, 33, 64, 100, 256, 511, 512, 1024, 4096 };
    // The seeds index only the first three rates; 0 and NaN come up in the re-activation case
    // below, where the model keeps its previous rate.
    const double rates[] = { 44100.0, 48000.0, 96000.0, 0.0, std::numeric_limits<double>::quiet_NaN() };

    int riding = 0, holdingPrimed = 0, unprimed = 0;

    for (int seed = 1; seed <= 16; ++seed)
    {
        SCOPED_TRACE (seed);
        juce::Random random (seed * 7919);
        const int inputs = 1 + seed % 2;
        // Every fourth seed adds a buffer channel beyond the inputs, which the model clears. Seed
        // 4 gives one input and two buffer channels.
        const int bufferChannels = inputs + (seed % 4 == 0 ? 1 : 0);

        Rider rider (inputs, rates[seed % 3]);
        ReferenceRider model;
        model.prepare (rates[seed % 3]);
        Material material (seed);

        // Remembers that reset was switched on since the last non-empty block. After an on-off
        // pulse the parameter reads 0 again, so this flag is the model's only sign of it.
        bool resetPending = false;
        float resetValue = 0.0f;

        for (int block = 0; block < 1000; ++block)
        {
            // Now and then: a parameter change, a reset, a gain restored from elsewhere, a new activation.
            switch (random.nextInt (40))
            {
                // Minimum and maximum are drawn independently, so they can arrive in the wrong
                // order and exercise the model's swap.
                case 0: rider.set (ids::min, -60.0f + 60.0f * random.nextFloat()); break;
                case 1: rider.set (ids::max, -60.0f + 60.0f * random.nextFloat()); break;
                case 2: rider.set (ids::speed, 0.2f + 5.0f * random.nextFloat()); break;
                case 3: rider.set (ids::range, 1.0f + 29.0f * random.nextFloat()); break;
                case 4: rider.set (ids::hold, -90.0f + 70.0f * random.nextFloat()); break;
                case 5: rider.set (ids::window, 100.0f + 2900.0f * random.nextFloat()); break;
                case 6:
                case 7:
                {
                    const float value = resetValue > 0.5f ? 0.0f : 1.0f;
                    rider.set (ids::reset, value);
                    resetPending = resetPending || value > 0.5f;
                    resetValue = value;

                    if (random.nextBool()) // the button's pulse: straight back off
                    {
                        rider.set (ids::reset, 0.0f);
                        resetValue = 0.0f;
                    }

                    break;
                }
                case 8:
                {
                    // 40 and -250 lie outside any range drawn above, so the next step must clamp
                    // them; -250 also makes the starting ramp factor zero.
                    const double gains[] = { 40.0, -250.0, 3.25, -7.5 };
                    const double gain = gains[random.nextInt (4)];
                    rider.processor.rideGainDb.store (gain);
                    model.gainDb = gain;
                    break;
                }
                case 9:
                    if (random.nextInt (10) == 0)
                    {
                        const double rate = rates[random.nextInt (5)];
                        rider.processor.prepareToPlay (rate, 512);
                        model.prepare (rate);
                    }
                    break;
                case 10:
                {
                    // What a host can send and JUCE's limiting lets through; it stays until the next change.
                    rider.setRaw (ids::all[random.nextInt ((int) std::size (ids::all))], std::numeric_limits<float>::quiet_NaN());
                    break;
                }
                default: break;
            }

            const int samples = blockSizes[random.nextInt ((int) std::size (blockSizes))];
            juce::AudioBuffer<float> ours (bufferChannels, samples), theirs (bufferChannels, samples);
            material.fill (ours);
            theirs.makeCopyOf (ours);

            ReferenceRider::Parameters p;
            auto& apvts = rider.processor.apvts;
            // Reading the stored values back gives the model whatever the processor holds,
            // including a raw NaN, rather than the number that was requested.
            p.min = apvts.getRawParameterValue (ids::min)->load();
            p.max = apvts.getRawParameterValue (ids::max)->load();
            p.speed = apvts.getRawParameterValue (ids::speed)->load();
            p.range = apvts.getRawParameterValue (ids::range)->load();
            p.hold = apvts.getRawParameterValue (ids::hold)->load();
            p.window = apvts.getRawParameterValue (ids::window)->load();
            p.reset = apvts.getRawParameterValue (ids::reset)->load();

            rider.process (ours);
            model.process (theirs, inputs, p, resetPending);

            // An empty block returns before the model looks at reset, so the request has to wait
            // for one with samples.
            if (samples > 0)
                resetPending = false;

            ASSERT_TRUE (plimvare::test::samplesIdentical (ours, theirs)) << "block " << block << ", " << samples << " samples";
            // State is compared exactly, without tolerance, and ASSERT stops at the first
            // difference, since later blocks would only repeat an error carried in the state.
            ASSERT_EQ (rider.gain(), model.gainDb) << "block " << block;
            ASSERT_EQ (rider.processor.inputLevelDb.load(), model.inputLevelDb) << "block " << block;
            ASSERT_EQ (rider.processor.outputLevelDb.load(), model.outputLevelDb) << "block " << block;
            ASSERT_EQ (rider.processor.currentGainDb.load(), model.currentGainDb) << "block " << block;
            ASSERT_EQ (rider.processor.isHolding.load(), model.isHolding) << "block " << block;

            // An unprimed block also reports holding, so primed is tested first to keep the two
            // counts apart. Empty blocks change no state and are left out.
            if (samples > 0)
                ++(! model.primed ? unprimed : (model.isHolding ? holdingPrimed : riding));
        }
    }

    // The material must have taken the engine through all its states.
    EXPECT_GT (riding, 2000);
    EXPECT_GT (holdingPrimed, 1000);
    EXPECT_GT (unprimed, 1000);
}
