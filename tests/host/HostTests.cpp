#include <gtest/gtest.h>

#include "HostFixture.h"

namespace
{
using namespace host;

TEST (HostIdentity, ScanFindsOneEffectWithTheBuildsNames)
{
    const auto description = describeBundle();

    EXPECT_EQ (description.name, "Plimvare");
    EXPECT_EQ (description.manufacturerName, "Quenderal");
    EXPECT_EQ (description.version, "0.1.0");
    EXPECT_EQ (description.pluginFormatName, "VST3");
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

struct ParameterRow
{
    const char* name;
    const char* label;
    float defaultValue;          // normalised
    const char* defaultText;
    std::vector<std::pair<float, const char*>> texts;   // normalised value, text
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
    ASSERT_EQ (parameters.size(), (int) parameterCount);

    for (size_t index = 0; index < parameterRows.size(); ++index)
    {
        const auto& row = parameterRows[index];
        auto& p = parameter (*instance, (int) index);
        SCOPED_TRACE (row.name);

        EXPECT_EQ (p.getName (100), juce::String::fromUTF8 (row.name));
        EXPECT_EQ (p.getLabel(), row.label);
        EXPECT_TRUE (p.isAutomatable());

        if (row.defaultValue >= 0.0f)
            EXPECT_NEAR (p.getDefaultValue(), row.defaultValue, 1e-6f);

        EXPECT_EQ (p.getText (p.getDefaultValue(), 100), juce::String::fromUTF8 (row.defaultText));
        EXPECT_EQ (p.getCurrentValueAsText(), juce::String::fromUTF8 (row.defaultText));

        for (const auto& [value, text] : row.texts)
            EXPECT_EQ (p.getText (value, 100), juce::String::fromUTF8 (text)) << "at " << value;

        for (const auto& [typed, text] : row.typed)
            EXPECT_EQ (p.getText (p.getValueForText (typed), 100), juce::String::fromUTF8 (text)) << "typed " << typed;
    }

    auto& bypass = parameter (*instance, bypassIndex);
    EXPECT_EQ (instance->getBypassParameter(), &bypass);
    EXPECT_EQ (bypass.getName (100), "Bypass");
    EXPECT_EQ (bypass.getDefaultValue(), 0.0f);
}

TEST (HostParameters, HostEditReachesThePlugInAndItsSavedState)
{
    auto instance = createInstance();
    setFromText (*instance, windowIndex, "1234");
    setFromText (*instance, minIndex, "-31.5");

    EXPECT_EQ (parameter (*instance, windowIndex).getCurrentValueAsText(), "1.23 s");

    const auto state = saveState (*instance);
    EXPECT_EQ (savedValue (state, "window"), 1234.0);
    EXPECT_EQ (savedValue (state, "min"), -31.5);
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
    instance->releaseResources();

    for (const auto& c : cases)
    {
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

    juce::AudioBuffer<float> input (buffer);
    process (*instance, buffer);

    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i)) << i;
}
} // namespace
