/*
 * The tests here act as a host for a built VST3 plug-in: they create instances, set parameters by
 * text, push audio through in blocks of varying length and read the results back. Sound is judged
 * from the processed buffers, while the engine's gain, which no parameter shows, is read from the
 * saved state. Several tests run a second instance as a reference and compare the two outputs,
 * which works only when both get the same audio cut into the same blocks. Audio is processed in
 * place, so a test that needs the input afterwards copies it first. Signals and block lengths come
 * from fixed seeds, and the final test adds a second thread that processes audio while editors
 * open and close.
 */
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "HostFixture.h"

namespace juce
{
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to live in juce, the namespace
// of Colour. With it, a failed pixel comparison prints the colour as text.
inline void PrintTo (const Colour& colour, std::ostream* os) { *os << colour.toString(); }
} // namespace juce

namespace
{
using namespace host;

// Compares sample by sample with exact equality, so a NaN on either side fails. A fatal assertion
// returns from this function only; a caller that must stop as well wraps the call in
// ASSERT_NO_FATAL_FAILURE.
void expectIdenticalOutputs (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels());
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (channel, i), b.getSample (channel, i)) << channel << ", " << i;
}

// Allows a difference relative to the larger of the two samples: at a magnitude of 0.5 they may
// differ by 5e-7. Two zeros pass, but zero against any non-zero sample fails, so silence has to
// match exactly.
void expectCloseOutputs (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels());
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const float x = a.getSample (channel, i), y = b.getSample (channel, i);
            ASSERT_LE (std::abs (x - y), 1e-6f * std::max (std::abs (x), std::abs (y))) << channel << ", " << i;
        }
}

/** The same audio through two instances, each cut into the same host blocks: their two outputs. */
std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> processBoth (juce::AudioPluginInstance& a, juce::AudioPluginInstance& b,
                                                                          const juce::AudioBuffer<float>& audio, int maxBlock,
                                                                          juce::int64 seed)
{
    // Each instance works on its own copy, because processing overwrites the buffer it is given.
    auto fromA = audio, fromB = audio;
    // Two block sources with the same seed give the same sequence of lengths. One shared source
    // would advance through both runs and cut the second differently.
    HostBlocks blocksA (maxBlock, seed), blocksB (maxBlock, seed);
    processInBlocks (a, fromA, blocksA);
    processInBlocks (b, fromB, blocksB);
    // Without the moves the pair would be built from copies of both buffers.
    return { std::move (fromA), std::move (fromB) };
}

TEST (HostIdentity, ScanFindsOneEffectWithTheBuildsNames)
{
    const auto description = describeBundle();

    EXPECT_EQ (description.name, "Plimvare");
    EXPECT_EQ (description.manufacturerName, "Quenderal");
    EXPECT_EQ (description.version, "0.1.0");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    // A VST3 category may list several parts in one string, so this searches for the part instead
    // of comparing the whole.
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST (HostIdentity, ReportsNoLatencyNoTailNoMidiAndOnlySinglePrecision)
{
    auto instance = createInstance (44100.0, 512);

    EXPECT_EQ (instance->getName(), "Plimvare");
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_FALSE (instance->supportsDoublePrecisionProcessing());
    EXPECT_TRUE (instance->hasEditor());
}

// The expected behaviour of one parameter. Rows carry no index of their own: a row's position in
// the table is the parameter's index, so the table must keep the plug-in's order.
struct ParameterRow
{
    const char* name;
    const char* label;
    // A negative value, as in the two skewed rows, means that the default is checked through its
    // text alone.
    float defaultValue;          // normalised
    const char* defaultText;
    std::vector<std::pair<float, const char*>> texts;   // normalised value, text
    // The typed text is turned into a value and back into text, so a pair also shows clamping:
    // "-80" comes back as "-60.0 dB". For the window, "1.5 s" counts as 1.5 ms and ends at the
    // lowest value, "100 ms".
    std::vector<std::pair<const char*, const char*>> typed; // typed text, text shown after
};

// Normalised defaults follow from the ranges: linear ones directly, the two
// skewed ones from their centres (3 s and 500 ms at 0.5).
const std::vector<ParameterRow> parameterRows {
    { "Min level",     "dB", 36.0f / 60.0f, "-24.0 dB",
      { { 0.0f, "-60.0 dB" }, { 1.0f, "0.0 dB" }, { 0.5f, "-30.0 dB" } },
      { { "-20 dB", "-20.0 dB" }, { "-80", "-60.0 dB" } } },
    { "Max level",     "dB", 46.0f / 60.0f, "-14.0 dB",
      { { 0.0f, "-60.0 dB" }, { 1.0f, "0.0 dB" } },
      { { "-6.5", "-6.5 dB" } } },
    { "Speed",         "s",  -1.0f,         "3.0 s",
      { { 0.0f, "0.2 s" }, { 0.5f, "3.0 s" }, { 1.0f, "30 s" } },
      { { "12.7", "12.7 s" } } },
    { "Range",         "dB", 11.0f / 29.0f, "\xc2\xb1" "12.0 dB",
      { { 0.0f, "\xc2\xb1" "1.0 dB" }, { 1.0f, "\xc2\xb1" "30.0 dB" } },
      { { "12.5", "\xc2\xb1" "12.5 dB" } } },
    { "Hold below",    "dB", 40.0f / 70.0f, "-50.0 dB",
      { { 0.0f, "-90.0 dB" }, { 1.0f, "-20.0 dB" } },
      { { "-62.5", "-62.5 dB" } } },
    { "Detect window", "ms", -1.0f,         "400 ms",
      { { 0.0f, "100 ms" }, { 0.5f, "500 ms" }, { 1.0f, "3.00 s" } },
      { { "1500", "1.50 s" }, { "999", "999 ms" }, { "1.5 s", "100 ms" } } },
    { "Reset gain",    "",   0.0f,          "Off",
      { { 0.0f, "Off" }, { 1.0f, "On" } },
      {} },
};

TEST (HostParameters, ListsTheSevenThenJuceBypassWithNamesLabelsDefaultsAndTexts)
{
    auto instance = createInstance();
    auto& parameters = instance->getParameters();
    // The size has to be right before the loop looks parameters up by index, hence a fatal check.
    ASSERT_EQ (parameters.size(), (int) parameterCount);

    for (size_t index = 0; index < parameterRows.size(); ++index)
    {
        const auto& row = parameterRows[index];
        auto& p = parameter (*instance, (int) index);
        // Adds the row's name to every failure reported in this pass of the loop, since the checks
        // themselves don't say which parameter they concern.
        SCOPED_TRACE (row.name);

        EXPECT_EQ (p.getName (100), juce::String::fromUTF8 (row.name));
        EXPECT_EQ (p.getLabel(), row.label);
        EXPECT_TRUE (p.isAutomatable());

        if (row.defaultValue >= 0.0f)
        {
            // For example, Min level spans -60 to 0 dB, so its default of -24 dB lies at 36 / 60 =
            // 0.6.
            EXPECT_NEAR (p.getDefaultValue(), row.defaultValue, 1e-6f);
        }

        // The plus-minus sign is two UTF-8 bytes, so the text needs fromUTF8. In the table its
        // literal ends before the digits, because a hex escape would otherwise swallow them:
        // "\xb1" followed directly by "12" would read as one number.
        EXPECT_EQ (p.getText (p.getDefaultValue(), 100), juce::String::fromUTF8 (row.defaultText));
        EXPECT_EQ (p.getCurrentValueAsText(), juce::String::fromUTF8 (row.defaultText));

        for (const auto& [value, text] : row.texts)
            EXPECT_EQ (p.getText (value, 100), juce::String::fromUTF8 (text)) << "at " << value;

        for (const auto& [typed, text] : row.typed)
            EXPECT_EQ (p.getText (p.getValueForText (typed), 100), juce::String::fromUTF8 (text)) << "typed " << typed;
    }

    auto& bypass = parameter (*instance, bypassIndex);
    // Compares addresses: the host must name the very object found at bypassIndex, not merely one
    // that looks like it.
    EXPECT_EQ (instance->getBypassParameter(), &bypass);
    EXPECT_EQ (bypass.getName (100), "Bypass");
    EXPECT_EQ (bypass.getDefaultValue(), 0.0f);
}

TEST (HostParameters, HostEditReachesThePlugInAndItsSavedState)
{
    auto instance = createInstance();
    setFromText (*instance, windowIndex, "1234");
    setFromText (*instance, minIndex, "-31.5");

    // The display rounds 1234 ms to "1.23 s", while the state checked below must still hold the
    // full 1234.
    EXPECT_EQ (parameter (*instance, windowIndex).getCurrentValueAsText(), "1.23 s");

    const auto state = saveState (*instance);
    EXPECT_EQ (savedValue (state, "window"), 1234.0);
    EXPECT_EQ (savedValue (state, "min"), -31.5);
    // No audio has been processed yet, so the gain is still at its starting point of 0 dB.
    EXPECT_EQ (savedGainDb (state), 0.0);
}

struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet input, output;
    bool accepted;
};

// A VST3 host may switch buses off whatever the plug-in accepts (JUCE's client
// allows it), so only speaker arrangements are negotiated here.
TEST (HostLayouts, AcceptsMonoAndStereoAndRefusesTheRest)
{
    using Set = juce::AudioChannelSet;
    const LayoutCase cases[] {
        { "mono",                Set::mono(),             Set::mono(),             true },
        { "stereo",              Set::stereo(),           Set::stereo(),           true },
        { "mono to stereo",      Set::mono(),             Set::stereo(),           false },
        { "stereo to mono",      Set::stereo(),           Set::mono(),             false },
        { "LCR",                 Set::createLCR(),        Set::createLCR(),        false },
        { "quadraphonic",        Set::quadraphonic(),     Set::quadraphonic(),     false },
        { "5.1",                 Set::create5point1(),    Set::create5point1(),    false },
        { "7.1",                 Set::create7point1(),    Set::create7point1(),    false },
    };

    auto instance = createInstance();
    // VST3 negotiates speaker arrangements only while a plug-in is inactive, so the instance is
    // released before it is asked.
    instance->releaseResources();

    for (const auto& c : cases)
    {
        // Each layout has exactly one input and one output bus, which makes the channel sets the
        // only thing that varies.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted) << c.name;
    }

    // A refused layout leaves the instance as it was.
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
}

TEST (HostLayouts, MonoInstanceProcessesOneChannel)
{
    auto instance = createInstance();
    ASSERT_TRUE (activateWithLayout (*instance, juce::AudioChannelSet::mono(), 44100.0, 256));
    EXPECT_EQ (instance->getTotalNumInputChannels(), 1);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 1);

    // Before its detector has seen enough signal the gain holds at 0 dB: the audio passes as it came.
    juce::AudioBuffer<float> buffer (1, 256);
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, 0.25f * std::sin (0.1f * (float) i));

    // Taken before processing, which replaces the contents of the first buffer.
    juce::AudioBuffer<float> input (buffer);
    process (*instance, buffer);

    expectIdenticalOutputs (buffer, input);
}

struct RideCase
{
    double sampleRate;
    int numChannels;
};

// Has no state of its own; it only gives TEST_P the rate and channel count of each case.
class HostRide : public testing::TestWithParam<RideCase> {};

// Level changes, a loud stretch against a small range, gaps of digital silence
// and of noise below "Hold below", and a long steady end.
const std::vector<Segment> rideSegments {
    { 4.0,  -20.0 },   // 0: near the target
    { 2.0, -300.0 },   // 1: silence
    { 12.0,  -8.0 },   // 2: loud, range 4
    { 2.0,  -60.0 },   // 3: below hold, range 2
    { 6.0,  -40.0 },   // 4: quiet, range 20
    { 1.0, -300.0 },   // 5: silence
    { 15.0, -28.0 },   // 6: the end, range 12
};
// Runs parallel to rideSegments, one range in dB for each segment, and must keep the same length
// and order. The entries are text because they are typed into the parameter and also parsed as the
// limit to check against.
const char* const rideRanges[] { "12", "12", "4", "2", "20", "20", "12" };

TEST_P (HostRide, LevelEndsInsideTheTargetWindowAndGainStaysWithinEachBlocksRange)
{
    const double sampleRate = GetParam().sampleRate;
    const int numChannels = GetParam().numChannels;
    auto instance = createInstance();
    ASSERT_TRUE (activateWithLayout (*instance, juce::AudioChannelSet::canonicalChannelSet (numChannels),
                                     sampleRate, 4096));

    auto audio = makeSignal (numChannels, sampleRate, rideSegments, 7);
    const auto starts = segmentStarts (sampleRate, rideSegments);
    HostBlocks blocks (4096, 11);

    size_t segment = 0;
    double blockRange = 12.0;
    // Indexed by the sample at which a block ends, so it needs one place more than there are
    // samples: the last block ends at getNumSamples(). NaN marks positions where no block ended.
    std::vector<double> gainAt (audio.getNumSamples() + 1, std::numeric_limits<double>::quiet_NaN());
    int blockCount = 0;

    processInBlocks (*instance, audio, blocks,
        [&] (int start, int)
        {
            // A new range takes effect with the first block that starts at or after the segment's
            // start; a block that straddles the boundary still runs under the old one. The loop,
            // unlike a single test, also copes with a block that passes more than one boundary.
            while (segment + 1 < rideSegments.size() && start >= starts[segment + 1])
                ++segment;

            // Set before the block is processed, so the check after it compares the gain with the
            // limit that block was given.
            setFromText (*instance, rangeIndex, rideRanges[segment]);
            blockRange = juce::String (rideRanges[segment]).getDoubleValue();
        },
        [&] (int start, int length)
        {
            ++blockCount;
            const auto gain = savedGainDb (saveState (*instance));
            ASSERT_TRUE (gain.has_value());
            ASSERT_LE (std::abs (*gain), blockRange) << "block at " << start;
            gainAt[(size_t) (start + length)] = *gain;
        });

    // Shows that the checks in the callback really ran. The 42 s at 44100 Hz make 1,852,200
    // samples, or at least 453 blocks of up to 4096, so the bound leaves ample room.
    EXPECT_GT (blockCount, 100);

    // The gain after the last block that ends at or before a sample.
    auto gainBy = [&] (double seconds)
    {
        // Walks back from the requested time to the nearest block end. If no block has ended by
        // then, the result is 0 dB, the gain an instance starts with.
        for (auto i = (size_t) juce::roundToInt (seconds * sampleRate); i > 0; --i)
            if (! std::isnan (gainAt[i]))
                return gainAt[i];

        return 0.0;
    };

    // Loud input (-8 dB against a window's middle of -19 dB) drives the gain to the -4 dB limit.
    EXPECT_NEAR (gainBy (18.0), -4.0, 0.2);

    // Once the hold detector has fallen below -50 dB the gain freezes, in silence and in low noise;
    // a range lowered while it holds still limits it.
    EXPECT_EQ (gainBy (5.0), gainBy (6.0));
    // Segment 3 begins at 18 s and lowers the range to 2 dB, which cuts the gain of about -4 dB to
    // exactly -2 dB. Nothing moves it afterwards, so exact equality holds here and at 20 s.
    EXPECT_EQ (gainBy (18.6), -2.0);
    EXPECT_EQ (gainBy (20.0), -2.0);
    // Both times lie in or at the end of the silent segment from 26 to 27 s, the first of them
    // half a second in, after the detector has fallen.
    EXPECT_EQ (gainBy (26.5), gainBy (27.0));

    // Quiet input (-40 dB) pulls it up towards the +20 dB limit.
    EXPECT_GT (gainBy (26.0), 12.0);

    // One second of samples, taken from the end of the audio, which by now holds the output.
    const int tail = juce::roundToInt (sampleRate);
    const auto endLevel = levelDb (audio, audio.getNumSamples() - tail, tail);
    // The last segment comes in at -28 dB. Reaching the window's middle of -19 dB takes +9 dB,
    // within the range of 12, so the level can settle between the default Min and Max levels.
    EXPECT_GE (endLevel, -24.0);
    EXPECT_LE (endLevel, -14.0);
}

INSTANTIATE_TEST_SUITE_P (RatesAndLayouts, HostRide,
                          testing::Values (RideCase { 44100.0, 2 }, RideCase { 96000.0, 2 }, RideCase { 44100.0, 1 }),
                          [] (const auto& info)
                          {
                              // Yields names such as 44100Stereo and 44100Mono, which must be
                              // unique. The cast matters: a double would print as 44100.000000,
                              // and GoogleTest allows no dot in a test name.
                              return std::to_string ((int) info.param.sampleRate)
                                     + (info.param.numChannels == 1 ? "Mono" : "Stereo");
                          });

TEST (HostBypass, PassesInputUnchangedAndLeavesTheEngineWhereItWas)
{
    constexpr double rate = 48000.0;
    auto bypassed = createInstance (rate, 1024);
    auto reference = createInstance (rate, 1024);

    // Both take the same lead-in.
    processBoth (*bypassed, *reference, makeSignal (2, rate, { { 3.0, -32.0 } }, 1), 1024, 2);

    const auto gainBefore = savedGainDb (saveState (*bypassed));
    ASSERT_TRUE (gainBefore.has_value());
    // The lead-in at -32 dB lies below the default window and so pulls the gain up. A gain still
    // at 0 dB would let the bypass checks pass without proving anything.
    EXPECT_GT (*gainBefore, 1.0) << "the lead-in should have moved the gain";

    // Loud audio with the host's bypass on comes back as it went in.
    parameter (*bypassed, bypassIndex).setValueNotifyingHost (1.0f);
    const auto loud = makeSignal (2, rate, { { 2.0, -6.0 } }, 3);
    auto loudOut = loud;
    HostBlocks loudBlocks (1024, 4);
    processInBlocks (*bypassed, loudOut, loudBlocks);

    // Stops the test at the first differing sample; a plain call would report it and carry on.
    ASSERT_NO_FATAL_FAILURE (expectIdenticalOutputs (loudOut, loud));

    // Both sides are optionals, so a state without a gain fails here too, as gainBefore is known
    // to hold one.
    EXPECT_EQ (savedGainDb (saveState (*bypassed)), gainBefore);

    // With bypass off again it carries on exactly as an instance that never saw the loud audio.
    parameter (*bypassed, bypassIndex).setValueNotifyingHost (0.0f);
    // The reference skipped the loud stretch. Had bypass let that audio move the gain or the
    // detectors, the two outputs would now differ.
    const auto [fromBypassed, fromReference] = processBoth (*bypassed, *reference, makeSignal (2, rate, { { 3.0, -32.0 } }, 5), 1024, 6);
    expectIdenticalOutputs (fromBypassed, fromReference);
}

TEST (HostState, SavedThroughTheHostAndLoadedIntoAnotherInstanceGivesTheSameOutput)
{
    constexpr double rate = 44100.0;
    auto original = createInstance (rate, 2048);

    // Every value differs from its default, so a parameter lost on the way would show up in the
    // restored instance.
    const std::pair<int, const char*> settings[] {
        { minIndex, "-30" }, { maxIndex, "-21.5" }, { speedIndex, "1.5" },
        { rangeIndex, "9" }, { holdIndex, "-62" }, { windowIndex, "250" },
    };

    for (const auto& [index, text] : settings)
        setFromText (*original, index, text);

    auto lead = makeSignal (2, rate, { { 4.0, -42.0 }, { 1.0, -300.0 }, { 2.0, -36.0 } }, 21);
    HostBlocks leadBlocks (2048, 22);
    processInBlocks (*original, lead, leadBlocks);

    const auto state = saveState (*original);
    const auto gain = savedGainDb (state);
    ASSERT_TRUE (gain.has_value());
    // The last stretch at -36 dB sits under a window from -30 to -21.5 dB. Its middle, -25.75 dB,
    // would take +10.25 dB, more than the range of 9, so the gain climbs towards that limit
    // without passing it.
    EXPECT_GT (*gain, 5.0);
    EXPECT_LE (*gain, 9.0);

    // JUCE's client follows the plug-in's block with its own trailer.
    const auto stream = componentStream (state);
    // Makes sure the stream is long enough for the two comparisons below, which read 4 bytes at
    // its start and 15 at its end.
    ASSERT_GT (stream.getSize(), 24u);
    EXPECT_EQ (std::memcmp (stream.getData(), "VC2!", 4), 0);
    // The 15 bytes are the letters of the marker without the terminating zero.
    EXPECT_EQ (std::memcmp (static_cast<const char*> (stream.getData()) + stream.getSize() - 15, "JUCEPrivateData", 15), 0);

    auto restored = createInstance (rate, 2048);
    restored->setStateInformation (state.getData(), (int) state.getSize());

    // Stops before resetIndex, so just the six parameters set above are compared.
    for (int index = 0; index < resetIndex; ++index)
        EXPECT_EQ (parameter (*restored, index).getCurrentValueAsText(),
                   parameter (*original, index).getCurrentValueAsText()) << index;

    EXPECT_EQ (savedGainDb (saveState (*restored)), gain);

    // Original has been running while restored is fresh. Taking both through the same release and
    // prepare leaves the loaded state as what has to make them agree.
    for (auto* instance : { original.get(), restored.get() })
    {
        instance->releaseResources();
        instance->prepareToPlay (rate, 2048);
    }

    // Quiet, silent and loud stretches make the gain rise, hold and fall, so that a setting or
    // gain restored wrongly has a chance to be heard.
    const auto next = makeSignal (2, rate, { { 3.0, -38.0 }, { 0.5, -300.0 }, { 3.0, -18.0 } }, 23);
    const auto [fromOriginal, fromRestored] = processBoth (*original, *restored, next, 2048, 24);
    expectCloseOutputs (fromOriginal, fromRestored);
}

TEST (HostInstances, TwoInstancesAreIndependent)
{
    constexpr double rate = 48000.0;
    auto busy = createInstance (rate, 512);
    auto quiet = createInstance (rate, 512);
    auto alone = createInstance (rate, 512);

    setFromText (*busy, rangeIndex, "25");
    setFromText (*busy, speedIndex, "0.4");
    setFromText (*busy, minIndex, "-10");

    auto busyAudio = makeSignal (2, rate, { { 3.0, -50.0 }, { 3.0, -3.0 } }, 31);
    auto quietAudio = makeSignal (2, rate, { { 3.0, -33.0 }, { 3.0, -27.0 } }, 32);
    auto aloneAudio = quietAudio;

    // Quiet and alone share seed 34 and therefore get identical blocks; busy has its own seed and
    // is cut differently.
    HostBlocks busyBlocks (512, 33), quietBlocks (512, 34), aloneBlocks (512, 34);
    int busyStart = 0;

    // The busy instance processes a block (and now and then a reset) between every two of the quiet one's.
    processInBlocks (*quiet, quietAudio, quietBlocks, [&] (int, int)
    {
        // The block lengths differ, so the busy audio can run out first. From then on the quiet
        // instance goes on alone.
        if (busyStart >= busyAudio.getNumSamples())
            return;

        const int length = busyBlocks.next (busyAudio.getNumSamples() - busyStart);
        // Refers to a slice of busyAudio without copying it, so the output lands in place and
        // busyStart marks how far it has come.
        juce::AudioBuffer<float> block (busyAudio.getArrayOfWritePointers(), 2, busyStart, length);
        // Reset is on during every odd second of the busy audio: at sample 50000 the division
        // gives 1, so it is on, and at 100000 it gives 2, so it is off.
        parameter (*busy, resetIndex).setValueNotifyingHost ((busyStart / 48000) % 2 == 1 ? 1.0f : 0.0f);
        process (*busy, block);
        busyStart += length;
    });

    processInBlocks (*alone, aloneAudio, aloneBlocks);

    ASSERT_NO_FATAL_FAILURE (expectIdenticalOutputs (quietAudio, aloneAudio));

    // Confirms that the busy instance really went its own way; had both ended on one gain, the
    // equality above would say little about independence.
    EXPECT_NE (savedGainDb (saveState (*busy)), savedGainDb (saveState (*quiet)));
}

TEST (HostEditor, OpensAtItsFixedSizeAndClosesRepeatedlyWhileAudioRuns)
{
    auto instance = createInstance (48000.0, 512);
    std::atomic<bool> running { true };

    std::thread audio ([&]
    {
        auto signal = makeSignal (2, 48000.0, { { 1.0, -30.0 } }, 41);
        juce::AudioBuffer<float> block (2, 512);

        // Wraps at 48000 - 512 = 47488, so start stays below that and a full block of 512 samples
        // always fits in the one-second signal.
        for (int start = 0; running; start = (start + 512) % (signal.getNumSamples() - 512))
        {
            // Refilled from the signal each time, since processing overwrites the block.
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, signal, channel, start, 512);

            process (*instance, block);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    for (int round = 0; round < 6; ++round)
    {
        // The caller owns the editor that createEditorIfNeeded returns; the processor only keeps
        // track of it as the active one.
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (instance->getActiveEditor(), editor.get());

        // The editor has no peer, and so no native window to read pixels from, until it is on the
        // desktop.
        editor->addToDesktop (0);
        editor->setVisible (true);

        // The host's own window is black; once the plug-in's view is attached and
        // painted, the host's window shows the plug-in's background and panels.
        const juce::Colour background { 0xff14161b }, panel { 0xff1c1f26 };
        auto* window = editor->getPeer()->getNativeHandle();

        // Attaching and painting happen through messages, so the loop dispatches them in steps of
        // 50 ms, for about 2 s at most, and stops as soon as the panel colour shows.
        for (int attempt = 0; attempt < 40 && shownPixel (window, 30, 65) != panel; ++attempt)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        EXPECT_EQ (editor->getWidth(), 770);
        EXPECT_EQ (editor->getHeight(), 450);
        EXPECT_EQ (shownPixel (window, 10, 45), background) << "round " << round;
        EXPECT_EQ (shownPixel (window, 30, 65), panel) << "round " << round;

        // Deleting the editor is what makes the processor forget it, so this has to come before
        // the check below.
        editor.reset();
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
        // Lets messages left over from the closed window run before the next round opens another.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    // Ends the thread's loop after its current block. The join then waits for it, because the
    // thread uses instance and running by reference.
    running = false;
    audio.join();
}
} // namespace
