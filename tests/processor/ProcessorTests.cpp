/*
 * Checks the processor from the outside, as a host would use it: which bus layouts it takes, what
 * it answers to the standard queries, and what a fresh or freshly prepared instance shows and
 * plays. The tests build their own processors, so none depends on another or on order. Layouts go
 * through makeLayout, which feeds both the pure query isBusesLayoutSupported and the call
 * setBusesLayout that applies one. Where audio is run, the order is layout, then prepareToPlay,
 * then processBlock, and the results are read from the buffer or from the atomic meter values.
 */
#include <gtest/gtest.h>

#include <memory>

#include "helpers/Signals.h"
#include "processor/PlimvareProcessor.h"

namespace
{
using Set = juce::AudioChannelSet;

// Buses keep the order of the lists, so the first entry is the main bus. An empty list gives a
// layout with no bus at all, which is a different case from one bus holding Set::disabled().
juce::AudioProcessor::BusesLayout makeLayout (std::initializer_list<Set> inputs, std::initializer_list<Set> outputs)
{
    juce::AudioProcessor::BusesLayout layout;

    for (const auto& set : inputs)
        layout.inputBuses.add (set);

    for (const auto& set : outputs)
        layout.outputBuses.add (set);

    return layout;
}

struct LayoutCase
{
    // Printed when the expectation fails, since the loop gives every row the same source line.
    const char* name;
    juce::AudioProcessor::BusesLayout layout;
    bool accepted;
};
} // namespace

TEST (Processor, AcceptsOnlyMatchingMonoOrStereoMainBuses)
{
    // The discrete rows have one and two channels like mono and stereo but are refused, so a check
    // of the channel count alone would not pass. The rows with a second bus are accepted because
    // only the first bus on each side decides.
    const LayoutCase cases[] = {
        { "mono to mono",                       makeLayout ({ Set::mono() }, { Set::mono() }), true },
        { "stereo to stereo",                   makeLayout ({ Set::stereo() }, { Set::stereo() }), true },
        { "second input bus is not looked at",  makeLayout ({ Set::stereo(), Set::mono() }, { Set::stereo() }), true },
        { "second output bus is not looked at", makeLayout ({ Set::mono() }, { Set::mono(), Set::create5point1() }), true },
        { "mono to stereo",                     makeLayout ({ Set::mono() }, { Set::stereo() }), false },
        { "stereo to mono",                     makeLayout ({ Set::stereo() }, { Set::mono() }), false },
        { "disabled to disabled",               makeLayout ({ Set::disabled() }, { Set::disabled() }), false },
        { "disabled to stereo",                 makeLayout ({ Set::disabled() }, { Set::stereo() }), false },
        { "stereo to disabled",                 makeLayout ({ Set::stereo() }, { Set::disabled() }), false },
        { "no input bus, stereo out",           makeLayout ({}, { Set::stereo() }), false },
        { "stereo in, no output bus",           makeLayout ({ Set::stereo() }, {}), false },
        { "no buses at all",                    makeLayout ({}, {}), false },
        { "two discrete channels",              makeLayout ({ Set::discreteChannels (2) }, { Set::discreteChannels (2) }), false },
        { "one discrete channel",               makeLayout ({ Set::discreteChannels (1) }, { Set::discreteChannels (1) }), false },
        { "LCR",                                makeLayout ({ Set::createLCR() }, { Set::createLCR() }), false },
        { "quadraphonic",                       makeLayout ({ Set::quadraphonic() }, { Set::quadraphonic() }), false },
        { "5.1",                                makeLayout ({ Set::create5point1() }, { Set::create5point1() }), false },
        { "7.1",                                makeLayout ({ Set::create7point1() }, { Set::create7point1() }), false },
    };

    // One instance serves every row, because the query does not apply the layout it is asked
    // about.
    PlimvareProcessor processor;

    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (c.layout), c.accepted) << c.name;
}

TEST (Processor, HasOneFixedStereoInputAndOutputBus)
{
    PlimvareProcessor processor;

    for (const bool isInput : { true, false })
    {
        SCOPED_TRACE (isInput ? "input" : "output");
        // Fatal on purpose: with no bus, getBus (isInput, 0) would return null and the lines below
        // would dereference it.
        ASSERT_EQ (processor.getBusCount (isInput), 1);

        const auto* bus = processor.getBus (isInput, 0);
        EXPECT_EQ (bus->getName(), isInput ? "Input" : "Output");
        EXPECT_EQ (bus->getDefaultLayout(), Set::stereo());
        EXPECT_EQ (bus->getCurrentLayout(), Set::stereo());
        EXPECT_TRUE (bus->isEnabledByDefault());
        EXPECT_TRUE (bus->isEnabled());

        // The queries and the attempts are checked separately, and the count is read again
        // afterwards to show that a refused call left the buses as they were.
        EXPECT_FALSE (processor.canAddBus (isInput));
        EXPECT_FALSE (processor.canRemoveBus (isInput));
        EXPECT_FALSE (processor.addBus (isInput));
        EXPECT_FALSE (processor.removeBus (isInput));
        EXPECT_EQ (processor.getBusCount (isInput), 1);
    }

    // Fixed refers to the number of buses, not their width: the stereo default can still become
    // mono on both sides, which takes the channel count from 2 to 1.
    EXPECT_TRUE (processor.setBusesLayout (makeLayout ({ Set::mono() }, { Set::mono() })));
    EXPECT_EQ (processor.getTotalNumInputChannels(), 1);
    // A refused layout must leave the previous one in force, so the output still has 1 channel and
    // not the 2 that were asked for.
    EXPECT_FALSE (processor.setBusesLayout (makeLayout ({ Set::mono() }, { Set::stereo() })));
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 1);
}

TEST (Processor, AnswersTheHostsQuestions)
{
    PlimvareProcessor processor;

    EXPECT_EQ (processor.getName(), "Plimvare");
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
}

TEST (Processor, HasOneUnnamedProgramThatCannotChange)
{
    PlimvareProcessor processor;

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // 3 lies beyond the single program 0, and the call must be ignored rather than stored.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    processor.changeProgramName (0, "Verse");

    // Index 0 shows that the rename to "Verse" had no effect. The others lie outside the single
    // program and must give an empty name too.
    for (const int index : { 0, 1, 5, -1 })
        EXPECT_EQ (processor.getProgramName (index), juce::String()) << "index " << index;
}

TEST (Processor, FreshInstanceShowsTheRestingMeterValues)
{
    // Goes through the factory function that plug-in wrappers call. The unique_ptr owns the
    // instance, and the cast pointer below only borrows it.
    const std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
    auto* processor = dynamic_cast<PlimvareProcessor*> (created.get());
    ASSERT_NE (processor, nullptr);

    EXPECT_EQ (processor->inputLevelDb.load(), -100.0f);
    EXPECT_EQ (processor->outputLevelDb.load(), -100.0f);
    EXPECT_EQ (processor->currentGainDb.load(), 0.0f);
    EXPECT_FALSE (processor->isHolding.load());
}

TEST (Processor, InstancesAreIndependent)
{
    PlimvareProcessor first, second;

    EXPECT_NE (&first.apvts, &second.apvts);
    EXPECT_NE (first.apvts.getParameter ("min"), second.apvts.getParameter ("min"));

    // setValueNotifyingHost takes a normalised value, so 0.0f means the low end of the range,
    // which reads back as -60. The second instance must keep its default of -24.
    first.apvts.getParameter ("min")->setValueNotifyingHost (0.0f);
    first.inputLevelDb = -20.0f;

    EXPECT_EQ (first.apvts.getRawParameterValue ("min")->load(), -60.0f);
    EXPECT_EQ (second.apvts.getRawParameterValue ("min")->load(), -24.0f);
    EXPECT_EQ (second.inputLevelDb.load(), -100.0f);
}

// A fresh processor holds its gain at 0 dB until the level detector has gathered
// enough signal, so its first short block must come out bit for bit as it went in.
TEST (Processor, FirstShortBlockPassesThroughUnchanged)
{
    struct Case
    {
        const char* name;
        Set layout;
        int numSamples;
        // Level of the test sine as RMS. A sine's peak is about 3 dB higher, so -6 dB RMS peaks
        // near 0.71, still under full scale.
        double rmsDb;
    };

    const Case cases[] = {
        { "mono, loud",            Set::mono(),   480, -6.0 },
        { "stereo, loud",          Set::stereo(), 480, -6.0 },
        { "stereo, odd length",    Set::stereo(), 77,  -30.0 },
        { "stereo, below hold",    Set::stereo(), 512, -80.0 },
        { "mono, one sample",      Set::mono(),   1,   -20.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Built anew for each row, because the detector remembers the signal it has already seen.
        PlimvareProcessor processor;
        // The layout has to be set before prepareToPlay, so that preparation sees the channel
        // count the block will have.
        ASSERT_TRUE (processor.setBusesLayout (makeLayout ({ c.layout }, { c.layout })));
        processor.prepareToPlay (48000.0, 512);

        const auto input = plimvare::test::makeSine (c.layout.size(), c.numSamples, 997.0, 48000.0,
                                                     plimvare::test::sineAmplitudeForRmsDb (c.rmsDb));
        // processBlock overwrites its buffer, so the untouched input is kept for the comparison.
        auto buffer = input;
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        EXPECT_TRUE (plimvare::test::samplesIdentical (buffer, input));
    }
}

TEST (Processor, EmptyBlockLeavesTheMeterValuesAlone)
{
    PlimvareProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    // Two channels but no samples, which a host may send. The meters must keep the values of a
    // fresh instance instead of showing a level computed from nothing.
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (empty, midi);

    EXPECT_EQ (processor.inputLevelDb.load(), -100.0f);
    EXPECT_EQ (processor.outputLevelDb.load(), -100.0f);
    EXPECT_EQ (processor.currentGainDb.load(), 0.0f);
    EXPECT_FALSE (processor.isHolding.load());
}
