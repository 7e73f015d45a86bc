/*
 * Tests the gain-riding engine from outside: a Rider feeds blocks to the processor, and the tests
 * read back its atomics and the processed audio. The engine works in steps of 32 samples. Until
 * enough gate-open samples are gathered it holds and reports -100 dB; after that a step moves
 * rideGainDb towards the window's middle minus the measured level, limited to the range, or
 * freezes it when the signal falls below the hold threshold. Several tests store rideGainDb to
 * choose a starting point, which has to happen after priming, as the last priming step already
 * moves the gain.
 */
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "engine/RiderFixture.h"
#include "helpers/AudioThread.h"
#include "helpers/Signals.h"

using namespace ridertest;
namespace ids = plimvare::ParamIds;

namespace
{
// With the default parameters: target window -24..-14 dB, middle -19 dB, range 12 dB, speed 3 s.
constexpr double defaultMidDb = -19.0;

/** The gain (in dB) that puts levelDb + gain exactly on edgeDb, or on the next double above it. */
double gainGiving (double levelDb, double edgeDb, bool justAbove)
{
    double gain = edgeDb - levelDb;

    // The subtraction above rounds, so the sum may miss the edge by a little. This loop climbs
    // until the sum is no longer below the edge, and the next comes down until it is no longer
    // above. The 100 and -100 just give nextafter a direction.
    while (levelDb + gain < edgeDb)
        gain = std::nextafter (gain, 100.0);

    while (levelDb + gain > edgeDb)
        gain = std::nextafter (gain, -100.0);

    // Loops because one step of the gain can be rounded away in the sum.
    while (justAbove && ! (levelDb + gain > edgeDb))
        gain = std::nextafter (gain, 100.0);

    return gain;
}

juce::AudioBuffer<float> noise (int channels, int samples, float amplitude, juce::int64 seed)
{
    // A fixed seed gives the same samples on every run, from -amplitude up to just below
    // amplitude.
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (channel, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}
} // namespace

TEST (Priming, NeedsTheWindowsWorthOfGateOpenSamplesAndItsLastStepAlreadyRides)
{
    struct Case
    {
        double rate;
        float windowMs;
        bool raw; // below the parameter's range, so only the 0.1 s floor counts
        // Counts 32-sample steps up to and including the one that completes priming.
        int steps;
    };

    const Case cases[] = {
        { 48000.0, 400.0f, false, 600 },  // 19200 samples
        { 48000.0, 100.0f, false, 150 },  // 4800
        { 48000.0, 50.0f, true, 150 },    // the 0.1 s floor: still 4800
        { 44100.0, 1000.0f, false, 1379 }, // 44100 samples: 1378 steps fall 4 samples short
        { 96000.0, 400.0f, false, 1200 }, // 38400
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.windowMs << " ms");
        Rider rider (2, c.rate);

        if (c.raw)
            rider.setRaw (ids::window, c.windowMs);
        else
            rider.set (ids::window, c.windowMs);

        // Before priming every step holds at 0 dB: the audio passes bit for bit.
        for (int step = 1; step < c.steps; ++step)
        {
            // Sample 31 is the end of the step, where a gain ramp would have moved furthest from 0
            // dB.
            auto out = rider.feed (0.125f, 1);
            ASSERT_EQ (out.getSample (1, 31), 0.125f) << step;
            ASSERT_EQ (rider.processor.inputLevelDb.load(), -100.0f) << step;
            ASSERT_TRUE (rider.processor.isHolding.load()) << step;
            ASSERT_EQ (rider.gain(), 0.0) << step;
        }

        rider.feed (0.125f, 1);

        // -18.06 dB lies inside the window: the slow coefficient, towards -19 dB.
        const double level = levelOf (0.125f);
        EXPECT_EQ (rider.processor.inputLevelDb.load(), (float) level);
        // The gain starts at 0, so the first move is the whole distance, -19 + 18.06 = -0.94 dB,
        // times one step's coefficient. 12 s is four times the default speed.
        EXPECT_DOUBLE_EQ (rider.gain(), (defaultMidDb - level) * stepCoeff (12.0, c.rate));
        EXPECT_FALSE (rider.processor.isHolding.load());
    }
}

TEST (Priming, MonoAndStereoMeanSquares)
{
    Rider mono (1);
    ASSERT_EQ (mono.prime (0.25f), 600);
    EXPECT_EQ (mono.processor.inputLevelDb.load(), (float) levelOf (0.25f));

    // (0.25² + 0²) × 0.5 = 0.03125.
    Rider stereo (2);
    juce::AudioBuffer<float> buffer (2, 32);

    for (int step = 0; step < 600; ++step)
    {
        // process works in place, so both channels are written afresh before each step. The silent
        // right channel halves the mean square, which puts the level near -15.05 dB instead of
        // -12.04.
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.25f, 32);
        buffer.clear (1, 0, 32);
        stereo.process (buffer);
    }

    EXPECT_EQ (stereo.processor.inputLevelDb.load(), (float) (10.0 * std::log10 (0.03125 + 1e-12)));
}

TEST (Priming, WindowChangeDuringPrimingChangesTheSpanStillToGather)
{
    Rider rider;
    rider.feed (0.125f, 299); // 9568 samples gathered towards 19200
    EXPECT_EQ (rider.processor.inputLevelDb.load(), -100.0f);

    // Samples already gathered must count: 9568 + 32 = 9600 meets the shorter window exactly. If
    // the change restarted the count, the level would still read -100.
    rider.set (ids::window, 200.0f); // now 9600 are enough
    rider.feed (0.125f, 1);
    EXPECT_EQ (rider.processor.inputLevelDb.load(), (float) levelOf (0.125f));
}

TEST (Riding, ChoosesTheCoefficientByWhereTheOutputLies)
{
    const double rate = 48000.0;
    // The time constants are speed, four times speed and a quarter of speed, with speed at its
    // default of 3 s.
    const double normal = stepCoeff (3.0, rate), slow = stepCoeff (12.0, rate), fast = stepCoeff (0.75, rate);

    // From 0 dB, primed on a constant value: the priming step's move.
    struct FromZero
    {
        float value;
        double coeff;
        const char* where;
    };

    const FromZero fromZero[] = {
        { 0.0625f, normal, "-24.08 dB: below the window, rides up" },
        { 0.125f, slow, "-18.06 dB: inside" },
        { 0.25f, normal, "-12.04 dB: above, rides down" },
        { 0.5f, fast, "-6.02 dB: more than 6 dB above the top; the target is limited to -12" },
    };

    for (const auto& c : fromZero)
    {
        SCOPED_TRACE (c.where);
        Rider rider;
        ASSERT_EQ (rider.prime (c.value), 600);
        // For 0.5 the unlimited target would be -19 + 6.02 = -12.98, which the range cuts to -12.
        EXPECT_DOUBLE_EQ (rider.gain(), juce::jlimit (-12.0, 12.0, defaultMidDb - levelOf (c.value)) * c.coeff);
    }

    // On the edges: the output is put exactly on an edge (or one double above it) by the gain it starts from.
    struct Edge
    {
        float min, max;
        double edge;
        bool justAbove;
        double coeff;
        const char* where;
    };

    // Both edges belong to the window, and the fast coefficient begins beyond 6 dB above the top,
    // not at it. The pairs on and just above an edge catch a strict comparison swapped for an
    // inclusive one.
    const Edge edges[] = {
        { -24.0f, -14.0f, -14.0, false, slow, "on the top" },
        { -24.0f, -14.0f, -14.0, true, normal, "just above the top" },
        { -24.0f, -14.0f, -24.0, false, slow, "on the bottom" },
        { -24.0f, -14.0f, -8.0, false, normal, "exactly 6 dB above the top" },
        { -24.0f, -14.0f, -8.0, true, fast, "just beyond 6 dB above the top" },
        { -14.0f, -24.0f, -14.0, false, slow, "min above max: swapped" },
        { -14.0f, -24.0f, -14.0, true, normal, "min above max: just above the top" },
        { -18.0f, -18.0f, -18.0, false, slow, "min equal to max: exactly on it" },
        { -18.0f, -18.0f, -18.0, true, normal, "min equal to max: just above it" },
    };

    const double level = levelOf (0.125f);

    for (const auto& c : edges)
    {
        SCOPED_TRACE (c.where);
        Rider rider;
        rider.set (ids::min, c.min);
        rider.set (ids::max, c.max);
        ASSERT_EQ (rider.prime (0.125f), 600);

        // The start is about 4.06 dB for the edge at -14, 10.06 for -8 and -5.94 for -24. All lie
        // within the 12 dB range, so the limit does not disturb them.
        const double start = gainGiving (level, c.edge, c.justAbove);
        rider.processor.rideGainDb.store (start);
        rider.feed (0.125f, 1);

        // The middle is the same in either order, so swapped limits need no special case here.
        const double mid = (double) (c.min + c.max) * 0.5;
        EXPECT_DOUBLE_EQ (rider.gain(), (juce::jlimit (-12.0, 12.0, mid - level) - start) * c.coeff + start);
    }
}

TEST (Riding, CoversTheDistanceOfOneTimeConstantInSpeedSeconds)
{
    struct Case
    {
        float speed;
        double rate;
        float min, max;
        double tauFactor; // time constant in units of "speed"
        const char* where;
    };

    // A constant -18.06 dB, range 30: the target stays within range, and the output stays on one side.
    const Case cases[] = {
        { 1.0f, 48000.0, 0.0f, 0.0f, 1.0, "below the window" },
        { 3.0f, 96000.0, 0.0f, 0.0f, 1.0, "below the window at 96 kHz" },
        { 0.64f, 44100.0, 0.0f, 0.0f, 1.0, "below the window at 44.1 kHz" },
        { 1.0f, 48000.0, -30.0f, 0.0f, 4.0, "inside the window" },
        { 1.0f, 48000.0, -40.0f, -40.0f, 0.25, "more than 6 dB above the top" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        Rider rider (2, c.rate);
        rider.set (ids::speed, c.speed);
        rider.set (ids::range, 30.0f);
        rider.set (ids::min, c.min);
        rider.set (ids::max, c.max);

        // Read back instead of taken from the case, so that any rounding by the parameter enters
        // the expected value as well.
        const double speed = rider.processor.apvts.getRawParameterValue (ids::speed)->load();
        const double tauSeconds = speed * c.tauFactor;
        const int steps = juce::roundToInt (tauSeconds * c.rate / 32.0);

        ASSERT_GT (rider.prime (0.125f), 0); // the priming step is the first riding step
        // In the last case the gain ends near -13.87 dB and the output near -31.93, still more
        // than 6 dB above -40, so the fast coefficient applies throughout.
        rider.feed (0.125f, steps - 1);

        const double target = (double) (c.min + c.max) * 0.5 - levelOf (0.125f);
        // A one-pole step repeated n times leaves exp (-n × 32 / (tau × rate)) of the distance, so
        // many small moves can be checked in closed form. One time constant covers about 63.2 %.
        const double expected = target * (1.0 - std::exp (-steps * 32.0 / (tauSeconds * c.rate)));
        EXPECT_NEAR (rider.gain(), expected, 1e-9);
        EXPECT_NEAR (rider.gain() / target, 1.0 - std::exp (-1.0), 1e-3);
    }
}

TEST (Riding, GainStaysWithinRange)
{
    // Riding down hard: the target is limited to -12 and the gain never passes it.
    {
        Rider rider;
        rider.set (ids::speed, 0.2f);
        rider.prime (0.5f);
        // 20000 steps are 13.3 s. The output settles near -18 dB, inside the window, where the
        // time constant is 0.8 s, so the gain comes very close to -12 without reaching it.
        rider.feed (0.5f, 20000);
        EXPECT_GT (rider.gain(), -12.0);
        EXPECT_LT (rider.gain(), -11.99);
    }

    struct Case
    {
        double startDb;
        float range;
        // Unprimed cases hold, which shows that the limit applies without riding too.
        bool primed;
        double limitDb;
        const char* where;
    };

    const Case cases[] = {
        { -6.0, 3.0f, true, -3.0, "range lowered below the gain while riding" },
        { 40.0, 12.0f, false, 12.0, "a restored gain outside the range, holding" },
        { -250.0, 12.0f, false, -12.0, "a gain below -200 dB ramps from silence" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        Rider rider;

        if (c.primed)
            rider.prime (0.25f);

        rider.set (ids::range, c.range);
        rider.processor.rideGainDb.store (c.startDb);
        auto out = rider.feed (0.25f, 1);

        EXPECT_EQ (rider.gain(), c.limitDb);

        // The ramp goes from the old gain's factor to the limit's.
        const float startFactor = c.startDb > -200.0 ? factorOf (c.startDb) : 0.0f;
        const float endFactor = factorOf (c.limitDb);
        // The first sample has already moved one thirty-second of the way, so sample 31 lands on
        // the end factor.
        EXPECT_EQ (out.getSample (0, 0), 0.25f * (startFactor + (endFactor - startFactor) / 32.0f));
        EXPECT_NEAR (out.getSample (1, 31), 0.25f * endFactor, 1e-5f * 0.25f * endFactor);
    }
}

TEST (Riding, RangeLoweredWhileHolding)
{
    Rider rider;
    rider.prime (0.1f);
    // 400 steps are more than the 311 that the hold test below needs at this level.
    rider.feed (0.0f, 400);
    ASSERT_TRUE (rider.processor.isHolding.load());

    rider.processor.rideGainDb.store (10.0);
    rider.set (ids::range, 5.0f);
    // Holding freezes the gain but does not exempt it from the range, so a single step cuts 10 dB
    // to 5.
    rider.feed (0.0f, 1);
    EXPECT_EQ (rider.gain(), 5.0);
}

TEST (Hold, FreezesAboutAFifthOfASecondAfterASignal30dBAboveHoldFallsSilent)
{
    // 0.01 mean square (-20 dB) against "Hold below" at -50 dB: the hold detector falls
    // under 1e-5 after 1440 × ln(1000) = 9947.2 samples, inside the 311th step of silence.
    Rider rider;
    rider.prime (0.1f);
    rider.feed (0.1f, 100);

    int silentSteps = 0;

    // The cap ends the loop if holding is never reported, and the count then fails the check.
    while (! rider.processor.isHolding.load() && silentSteps < 1000)
    {
        rider.feed (0.0f, 1);
        ++silentSteps;
    }

    // 9947.2 / 32 = 310.85, so the 311th step is the first to end below the threshold.
    EXPECT_EQ (silentSteps, 311);
    EXPECT_NEAR (silentSteps * 32 / 48000.0, 0.21, 0.005);

    const double gain = rider.gain();
    const float level = rider.processor.inputLevelDb.load();
    // The level stays that of the signal; -100 would mean that priming had been lost.
    EXPECT_GT (level, -100.0f);

    rider.feed (0.0f, 2000);
    EXPECT_EQ (rider.gain(), gain);
    EXPECT_EQ (rider.processor.inputLevelDb.load(), level);
    EXPECT_TRUE (rider.processor.isHolding.load());

    // Signal back: the gate opens again and riding resumes from the frozen level, with no new priming.
    rider.feed (0.1f, 1);
    EXPECT_NE (rider.processor.inputLevelDb.load(), -100.0f);
    rider.feed (0.1f, 10);
    EXPECT_FALSE (rider.processor.isHolding.load());
    EXPECT_NE (rider.gain(), gain);
}

TEST (Hold, ALevelExactlyAtHoldBelowOpensTheGate)
{
    // Silence reads exactly 10 × log10(1e-12) = -120 dB. Gate-open steps gather towards priming,
    // so priming shows whether the gate opened.
    const double silence = 10.0 * std::log10 (1e-12);
    // -120 survives the conversion to float, so the threshold can be set exactly to the measured
    // level.
    ASSERT_EQ ((double) (float) silence, silence);

    struct Case
    {
        float hold;
        bool opens;
    };

    // nextafter towards 0 puts the second threshold one float above the silence level, which must
    // keep the gate shut.
    const Case cases[] = { { (float) silence, true }, { std::nextafter ((float) silence, 0.0f), false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hold);
        Rider rider;
        rider.setRaw (ids::hold, c.hold);
        rider.feed (0.0f, 600);
        EXPECT_EQ (rider.processor.inputLevelDb.load(), c.opens ? (float) silence : -100.0f);
    }
}

TEST (Blocks, ALastShortStepMovesTheGainAsFarAsAFullOne)
{
    Rider whole, inSteps;
    whole.prime (0.25f);
    inSteps.prime (0.25f);

    // Stopping after three steps gives the gain from which the short step's ramp starts.
    inSteps.feed (0.25f, 3);
    const double thirdStep = inSteps.gain();
    inSteps.feed (0.25f, 1);

    auto out = whole.feed (0.25f, 1, 100); // steps of 32, 32, 32 and 4
    EXPECT_EQ (whole.gain(), inSteps.gain());

    const float from = factorOf (thirdStep), to = factorOf (whole.gain());
    // The four remaining samples carry the whole ramp, so the first is a quarter of the way. A
    // ramp laid out for 32 samples would stop short of the new gain.
    EXPECT_EQ (out.getSample (0, 96), 0.25f * (from + (to - from) / 4.0f));
    EXPECT_NEAR (out.getSample (0, 99), 0.25f * to, 1e-6f);
}

TEST (Blocks, ChannelsBeyondTheInputsComeBackSilentAndAreNotMeasured)
{
    Rider rider (1);
    juce::AudioBuffer<float> buffer (3, 32);

    for (int step = 0; step < 600; ++step)
    {
        // The extra channels are filled again before each step because process clears them. Their
        // louder 0.5 would raise the level if it were measured.
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.125f, 32);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.5f, 32);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (2), 0.5f, 32);
        rider.process (buffer);

        ASSERT_EQ (buffer.getMagnitude (1, 0, 32), 0.0f);
        ASSERT_EQ (buffer.getMagnitude (2, 0, 32), 0.0f);
    }

    EXPECT_EQ (rider.processor.inputLevelDb.load(), (float) levelOf (0.125f));
    EXPECT_EQ (buffer.getSample (0, 0), 0.125f * (1.0f + (factorOf (rider.gain()) - 1.0f) / 32.0f));
}

TEST (Blocks, EmptyBlocksChangeNothingButTheClearing)
{
    Rider rider (1);
    rider.prime (0.25f);
    // A gain other than 0 makes the later reset visible. The meters read below still describe the
    // block before it.
    rider.processor.rideGainDb.store (5.0);
    const float meters[] = { rider.processor.inputLevelDb.load(), rider.processor.outputLevelDb.load(),
                             rider.processor.currentGainDb.load() };

    // A raw "reset" (no listener call) and a pulse: neither may be used up by an empty block.
    rider.setRaw (ids::reset, 1.0f);

    juce::AudioBuffer<float> noSamples (2, 0), noChannels (0, 32);
    rider.process (noSamples);
    rider.process (noChannels);

    EXPECT_EQ (rider.gain(), 5.0);
    EXPECT_EQ (rider.processor.inputLevelDb.load(), meters[0]);
    EXPECT_EQ (rider.processor.outputLevelDb.load(), meters[1]);
    EXPECT_EQ (rider.processor.currentGainDb.load(), meters[2]);

    // The rising edge is still there for the next real block.
    auto out = rider.feed (0.25f, 1);
    // The ramp starts at a factor of 1, that is 0 dB; with the edge used up it would start from 5
    // dB.
    EXPECT_EQ (out.getSample (0, 0), 0.25f * (1.0f + (factorOf (rider.gain()) - 1.0f) / 32.0f));
}

TEST (Blocks, AStepThatHoldsAtZeroDbLeavesTheAudioBitIdentical)
{
    Rider rider;
    // 512 samples are 16 steps, far short of priming, so the gain stays at 0 dB.
    const auto in = noise (2, 512, 0.5f, 7);
    auto out = in;
    rider.process (out);
    EXPECT_TRUE (rider.processor.isHolding.load());
    EXPECT_TRUE (plimvare::test::samplesIdentical (in, out));
}

TEST (Blocks, BeforeAnyPrepareEveryStepHoldsAtTheCurrentGain)
{
    Rider rider (2, 48000.0, false);
    rider.processor.rideGainDb.store (6.0);
    // 1000 steps would be enough to prime a prepared processor, so the -100 below shows that
    // nothing is gathered before then.
    auto out = rider.feed (0.25f, 1000);

    EXPECT_EQ (rider.processor.inputLevelDb.load(), -100.0f);
    EXPECT_TRUE (rider.processor.isHolding.load());
    EXPECT_EQ (rider.gain(), 6.0);
    EXPECT_EQ (out.getSample (0, 17), 0.25f * factorOf (6.0));
}

TEST (Window, AChangeBetweenBlocksCarriesTheLevelOnWithTheNewCoefficient)
{
    Rider rider;
    rider.prime (0.125f);
    // Priming must not start again here, which the check for -100 in the loop would reveal.
    rider.set (ids::window, 1000.0f);

    for (int step = 0; step < 1500; ++step) // one second of a louder constant
    {
        rider.feed (0.25f, 1);
        ASSERT_NE (rider.processor.inputLevelDb.load(), -100.0f);
    }

    // One time constant of 1 s from 0.015625 towards 0.0625.
    const double expected = 0.0625 + (0.015625 - 0.0625) * std::exp (-1.0);
    // The averaging works on the mean square and not on decibels, so the conversion comes last:
    // about 0.0453, or -13.44 dB.
    EXPECT_NEAR (rider.processor.inputLevelDb.load(), 10.0 * std::log10 (expected + 1e-12), 1e-4);
}

TEST (Reset, AButtonPulseBetweenBlocksStartsTheNextBlockFrom0dB)
{
    struct Case
    {
        bool fromAnotherThread;
        bool emptyBlockBetween;
    };

    for (const auto& c : { Case { false, false }, Case { true, false }, Case { false, true } })
    {
        SCOPED_TRACE (testing::Message() << "thread " << c.fromAnotherThread << ", empty " << c.emptyBlockBetween);
        Rider rider;
        rider.prime (0.25f);
        rider.feed (0.25f, 200);
        // Without a gain to reset, starting from 0 dB would prove nothing.
        ASSERT_LT (rider.gain(), -0.1);

        // The parameter is off again before a block runs, so a block that looked at its value
        // alone would see no press. The change itself has to be remembered.
        auto pulse = [&rider]
        {
            rider.set (ids::reset, 1.0f);
            rider.set (ids::reset, 0.0f);
        };

        // join finishes the thread before the next block, so this covers a change made on another
        // thread but not one that overlaps processing.
        if (c.fromAnotherThread)
            std::thread (pulse).join();
        else
            pulse();

        if (c.emptyBlockBetween)
        {
            juce::AudioBuffer<float> empty (2, 0);
            rider.process (empty);
        }

        auto out = rider.feed (0.25f, 1);

        // The first step rides from exactly 0 dB, and the detectors were left primed.
        const double first = (defaultMidDb - levelOf (0.25f)) * stepCoeff (3.0, 48000.0);
        EXPECT_DOUBLE_EQ (rider.gain(), first);
        EXPECT_EQ (out.getSample (0, 0), 0.25f * (1.0f + (factorOf (first) - 1.0f) / 32.0f));

        // Used once: the following block rides on.
        rider.feed (0.25f, 1);
        // The second move starts from first; a press applied twice would give first again.
        EXPECT_DOUBLE_EQ (rider.gain(), (defaultMidDb - levelOf (0.25f) - first) * stepCoeff (3.0, 48000.0) + first);
    }
}

TEST (Reset, HeldOnResetsOnceAndNeedsAnOffBlockBeforeTheNext)
{
    struct Case
    {
        bool throughParameter; // or raw, as a host value without a listener call
    };

    for (const auto& c : { Case { true }, Case { false } })
    {
        SCOPED_TRACE (c.throughParameter ? "parameter" : "raw");
        Rider rider;
        auto setReset = [&] (float value)
        {
            if (c.throughParameter)
                rider.set (ids::reset, value);
            else
                rider.setRaw (ids::reset, value);
        };

        // The rider is not primed and holds, so nothing but the reset changes the stored gain.
        rider.processor.rideGainDb.store (4.0);
        setReset (1.0f);
        rider.feed (0.25f, 1);
        EXPECT_EQ (rider.gain(), 0.0);

        // Reset is still on. The gain stored now survives five more steps, so the change to on
        // counts and not the on state.
        rider.processor.rideGainDb.store (3.0);
        rider.feed (0.25f, 5);
        EXPECT_EQ (rider.gain(), 3.0);

        setReset (0.0f);
        rider.feed (0.25f, 1);
        EXPECT_EQ (rider.gain(), 3.0);

        setReset (1.0f);
        rider.feed (0.25f, 1);
        EXPECT_EQ (rider.gain(), 0.0);
    }
}

TEST (Lifecycle, PrepareToPlayRestartsPrimingButKeepsTheGain)
{
    Rider rider;
    rider.prime (0.25f);
    rider.feed (0.25f, 50);
    const double gain = rider.gain();

    rider.processor.prepareToPlay (48000.0, 512);
    rider.feed (0.25f, 1);
    EXPECT_EQ (rider.processor.inputLevelDb.load(), -100.0f);
    EXPECT_TRUE (rider.processor.isHolding.load());
    EXPECT_EQ (rider.gain(), gain);
    // One step was fed since prepareToPlay, so 599 more complete the 600; the samples from before
    // no longer count.
    EXPECT_EQ (rider.prime (0.25f), 599);
}

TEST (Lifecycle, AnUnusableSampleRateKeepsThePreviousOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();

    // NaN is in the list because comparisons with it are false, and infinity because it passes a
    // test for being above zero.
    for (const double bad : { 0.0, -48000.0, nan, inf, -inf })
    {
        SCOPED_TRACE (bad);

        // Before any usable rate: 48000 Hz.
        {
            Rider rider (2, bad);
            EXPECT_EQ (rider.prime (0.125f), 600);
            EXPECT_DOUBLE_EQ (rider.gain(), (defaultMidDb - levelOf (0.125f)) * stepCoeff (12.0, 48000.0));
        }

        // After 96 kHz: still 96 kHz, and the detectors start again.
        {
            Rider rider (2, 96000.0);
            rider.prime (0.125f);
            rider.processor.prepareToPlay (bad, 512);
            // prepareToPlay keeps the gain, so it is set to 0 for the formula below to hold.
            rider.processor.rideGainDb.store (0.0);
            // 1200 steps are 38400 samples, 400 ms at 96 kHz; a fall back to 48 kHz would need
            // 600.
            EXPECT_EQ (rider.prime (0.125f), 1200);
            EXPECT_DOUBLE_EQ (rider.gain(), (defaultMidDb - levelOf (0.125f)) * stepCoeff (12.0, 96000.0));
        }
    }
}

TEST (NonFinite, ABurstCountsAsSilenceAndTheRiderRidesOn)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        float value;
        int channels;
        bool passesAsNonFinite;
        const char* what;
    };

    // 1e20 is finite, but its square, 1e40, exceeds the largest float, about 3.4e38.
    const Case cases[] = {
        { nan, 2, true, "NaN on the left" },
        { inf, 2, true, "+inf on the left" },
        { -inf, 2, true, "-inf on the left" },
        { 1e20f, 2, false, "a value whose square overflows" },
        { nan, 1, true, "NaN, mono" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The two riders differ in nothing but the burst, so equal gains and levels show that it
        // was measured as plain silence.
        Rider hit (c.channels), reference (c.channels);
        hit.prime (0.25f);
        reference.prime (0.25f);
        hit.feed (0.25f, 20);
        reference.feed (0.25f, 20);

        // Samples 10 to 20 of one block: the bad value on channel 0, versus silence on every channel.
        juce::AudioBuffer<float> a (c.channels, 64), b (c.channels, 64);

        for (int channel = 0; channel < c.channels; ++channel)
        {
            juce::FloatVectorOperations::fill (a.getWritePointer (channel), 0.25f, 64);
            juce::FloatVectorOperations::fill (b.getWritePointer (channel), 0.25f, 64);

            for (int i = 10; i <= 20; ++i)
            {
                a.setSample (channel, i, channel == 0 ? c.value : 0.0f);
                b.setSample (channel, i, 0.0f);
            }
        }

        hit.process (a);
        reference.process (b);

        // The audio is passed on as it is: a NaN or infinity comes out again, and just the
        // measurement replaces it.
        EXPECT_EQ (std::isfinite (a.getSample (0, 15)), ! c.passesAsNonFinite);
        EXPECT_EQ (a.getSample (0, 30), b.getSample (0, 30));
        EXPECT_EQ (hit.gain(), reference.gain());

        const double afterBurst = hit.gain();
        // A NaN left in a detector would persist, so 300 more steps show that none did, while the
        // gain keeps falling towards -19 + 12.04 = -6.96 dB.
        hit.feed (0.25f, 300);
        reference.feed (0.25f, 300);
        EXPECT_EQ (hit.gain(), reference.gain());
        EXPECT_EQ (hit.processor.inputLevelDb.load(), reference.processor.inputLevelDb.load());
        EXPECT_FALSE (hit.processor.isHolding.load());
        EXPECT_LT (hit.gain(), afterBurst);
    }
}

TEST (NonFinite, ANaNParameterValueReadsAsItsDefaultForTheBlock)
{
    Rider reference;
    // 0.5 is loud enough to bring in the range limit and the fast coefficient, so more of the
    // parameters shape the result.
    reference.prime (0.5f);
    auto expected = reference.feed (0.5f, 50);

    for (const char* id : ids::all)
    {
        SCOPED_TRACE (id);
        Rider rider;
        rider.setRaw (id, std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ (rider.prime (0.5f), 600);
        auto out = rider.feed (0.5f, 50);

        EXPECT_EQ (rider.gain(), reference.gain());
        EXPECT_EQ (rider.processor.outputLevelDb.load(), reference.processor.outputLevelDb.load());
        EXPECT_TRUE (plimvare::test::samplesIdentical (out, expected));
    }
}

TEST (Meters, PublishLevelGainAndHoldingOfTheBlock)
{
    Rider rider;
    rider.feed (0.25f, 10);
    // The rider is unprimed and holds, so 2.5 stays as stored and the output meter is the -100
    // placeholder plus that gain.
    rider.processor.rideGainDb.store (2.5);
    rider.feed (0.25f, 1);
    EXPECT_EQ (rider.processor.inputLevelDb.load(), -100.0f);
    EXPECT_EQ (rider.processor.outputLevelDb.load(), (float) (-100.0 + 2.5));
    EXPECT_EQ (rider.processor.currentGainDb.load(), 2.5f);
    EXPECT_TRUE (rider.processor.isHolding.load());

    rider.prime (0.25f);
    rider.feed (0.25f, 30);
    const double level = levelOf (0.25f);
    EXPECT_EQ (rider.processor.inputLevelDb.load(), (float) level);
    EXPECT_EQ (rider.processor.outputLevelDb.load(), (float) (level + rider.gain()));
    EXPECT_EQ (rider.processor.currentGainDb.load(), (float) rider.gain());
    EXPECT_FALSE (rider.processor.isHolding.load());

    // One holding step inside a riding block is enough to report holding.
    juce::AudioBuffer<float> mixed (2, 16384);
    mixed.clear();
    // 64 samples are two loud steps. The 16320 silent ones after them outlast the roughly 12586
    // that the hold detector needs, all within one block.
    juce::FloatVectorOperations::fill (mixed.getWritePointer (0), 0.25f, 64);
    juce::FloatVectorOperations::fill (mixed.getWritePointer (1), 0.25f, 64);
    rider.process (mixed);
    EXPECT_TRUE (rider.processor.isHolding.load());
}

TEST (Concurrency, AGainStoredDuringAStepIsNotOverwritten)
{
    // Unprimed, every step holds: left alone, the engine only ever writes back the gain it read.
    Rider rider;
    plimvare::test::AudioThread audio (rider.processor, 4096);
    int lost = 0;

    for (int trial = 1; trial <= 2000; ++trial)
    {
        // Runs from -4.75 to 4.75 in steps of 0.5: exact in binary, inside the default range and
        // different from the trial before, so an old value cannot pass for the new one.
        const double stored = (trial % 20) * 0.5 - 5.0 + 0.25;
        rider.processor.rideGainDb.store (stored);
        // Two blocks give a step that was under way during the store time to finish and write back
        // the older gain, if it were going to.
        ASSERT_TRUE (audio.waitForTwoBlocks()) << "the audio thread stalled";

        // An engine that read the gain, worked on it and stored it unconditionally would now and
        // then put the previous value back.
        if (rider.gain() != stored)
            ++lost;
    }

    EXPECT_EQ (lost, 0);
}
