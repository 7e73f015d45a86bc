/*
 * Checks the plug-in's seven parameters from the host's side and from the user's: order, ranges,
 * defaults, skew, the text shown for a value and the value read from typed text. Most tests walk a
 * table of cases, look a parameter up by id in a PlimvareProcessor of their own and convert
 * between plain units and the host's normalised 0 to 1 scale. The unit texts are also tested
 * directly as free functions, without a processor. No state passes between tests, so they can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "helpers/Parameters.h"
#include "processor/PlimvareProcessor.h"

namespace
{
// Throws on an unknown id, because a reference cannot stand for a missing parameter; googletest
// reports the exception as a failure of the running test. The reference must not outlive the
// processor.
juce::RangedAudioParameter& parameter (PlimvareProcessor& processor, const char* id)
{
    auto* p = processor.apvts.getParameter (id);

    if (p == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);

    return *p;
}

float textToPlain (juce::RangedAudioParameter& p, const juce::String& text)
{
    return p.convertFrom0to1 (p.getValueForText (text));
}
} // namespace

TEST (Parameters, HostSeesTheSevenInLayoutOrder)
{
    struct Case
    {
        const char* id;
        const char* name;
        const char* label;
        float start, end, interval, defaultValue;
        const char* defaultText;
    };

    // The row order is the expected host order, as rows are matched by index. The bytes \xc2\xb1
    // are the plus-minus sign in UTF-8; the literal is split after them because a hex escape would
    // otherwise swallow the digits that follow.
    const Case cases[] = {
        { "min",    "Min level",     "dB", -60.0f, 0.0f,    0.1f,  -24.0f, "-24.0 dB" },
        { "max",    "Max level",     "dB", -60.0f, 0.0f,    0.1f,  -14.0f, "-14.0 dB" },
        { "speed",  "Speed",         "s",   0.2f,  30.0f,   0.01f,   3.0f, "3.0 s" },
        { "range",  "Range",         "dB",  1.0f,  30.0f,   0.5f,   12.0f, "\xc2\xb1" "12.0 dB" },
        { "hold",   "Hold below",    "dB", -90.0f, -20.0f,  0.5f,  -50.0f, "-50.0 dB" },
        { "window", "Detect window", "ms", 100.0f, 3000.0f, 1.0f,  400.0f, "400 ms" },
        { "reset",  "Reset gain",    "",     0.0f,  1.0f,   1.0f,    0.0f, "Off" },
    };

    PlimvareProcessor processor;
    const auto& params = processor.getParameters();
    // Has to stop the test on a mismatch, since the code below indexes up to params[6].
    ASSERT_EQ (params.size(), 7);

    for (int index = 0; index < 7; ++index)
    {
        const auto& c = cases[index];
        SCOPED_TRACE (c.id);

        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[index]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), c.id);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getName (100), c.name);
        EXPECT_EQ (p->getLabel(), c.label);
        // Compares pointers: the host's list and the lookup by id must lead to the same object.
        EXPECT_EQ (p, processor.apvts.getParameter (c.id));

        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, c.start);
        EXPECT_EQ (range.end, c.end);
        EXPECT_EQ (range.interval, c.interval);
        EXPECT_FALSE (range.symmetricSkew);

        // getDefaultValue is normalised, so it is converted back first, while the raw value on the
        // next line is already in plain units.
        EXPECT_EQ (p->convertFrom0to1 (p->getDefaultValue()), c.defaultValue);
        EXPECT_EQ (processor.apvts.getRawParameterValue (c.id)->load(), c.defaultValue);
        EXPECT_EQ (p->getCurrentValueAsText(), juce::String (juce::CharPointer_UTF8 (c.defaultText)));

        EXPECT_TRUE (p->isAutomatable());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isOrientationInverted());
    }

    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (params[6]), nullptr);

    for (int index = 0; index < 6; ++index)
        EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (params[index]), nullptr) << index;
}

TEST (Parameters, SkewedControlsHaveTheirCentreMidway)
{
    struct Case
    {
        const char* id;
        double skew;
        float centre;
        float tolerance;
    };

    // The skew is log (0.5) / log ((centre - start) / (end - start)). For speed that is log (0.5)
    // / log (2.8 / 29.8), about 0.2931. A skew of 1 puts the centre at the plain middle, such as
    // (1 + 30) / 2 = 15.5. The tolerance is half the parameter's interval, the most that snapping
    // can move a value.
    const Case cases[] = {
        { "speed",  0.2930993, 3.0f,   0.005f },
        { "window", 0.3498974, 500.0f, 0.5f },
        { "min",    1.0,       -30.0f, 0.05f },
        { "range",  1.0,       15.5f,  0.25f },
        { "hold",   1.0,       -55.0f, 0.25f },
    };

    PlimvareProcessor processor;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& p = parameter (processor, c.id);

        EXPECT_NEAR (p.getNormalisableRange().skew, c.skew, 1e-6);
        EXPECT_NEAR (p.convertFrom0to1 (0.5f), c.centre, c.tolerance);
        EXPECT_NEAR (p.convertTo0to1 (c.centre), 0.5f, 1e-4f);
    }

    // Snapping puts the skewed middles on their exact grid values.
    EXPECT_EQ (parameter (processor, "window").convertFrom0to1 (0.5f), 500.0f);
    // Compared as text because 0.2 plus 280 steps of 0.01 need not be exactly 3.0f in single
    // precision.
    EXPECT_EQ (parameter (processor, "speed").getText (0.5f, 100), "3.0 s");
}

TEST (Parameters, ValueTextsCarryTheirUnit)
{
    using ToText = juce::String (*) (float, int);

    struct Case
    {
        const char* function;
        ToText toText;
        float value;
        const char* text;
    };

    using namespace plimvare;

    // Speed has one decimal below 10 and from there just the decimals it needs. The unrounded
    // value decides, so 9.96 gives "10.0 s" but 10 gives "10 s". As a float 9.95 lies slightly
    // under the half, hence "9.9 s". Window changes from whole milliseconds to seconds with two
    // decimals at 1000; 1.125 and 1.375 are exact halves and go to the even digits, 1.12 and 1.38.
    const Case cases[] = {
        { "db",     dbToText,     -24.0f,  "-24.0 dB" },
        { "db",     dbToText,     -59.9f,  "-59.9 dB" },
        { "db",     dbToText,       0.0f,  "0.0 dB" },
        { "db",     dbToText,     -90.0f,  "-90.0 dB" },
        { "db",     dbToText,      -0.04f, "-0.0 dB" },   // a negative value keeps its sign at zero
        { "db",     dbToText,     -23.25f, "-23.2 dB" },  // exact halves go to the even digit
        { "db",     dbToText,     -23.75f, "-23.8 dB" },

        { "speed",  speedToText,    0.2f,  "0.2 s" },
        { "speed",  speedToText,    3.0f,  "3.0 s" },
        { "speed",  speedToText,    0.25f, "0.2 s" },
        { "speed",  speedToText,    0.75f, "0.8 s" },
        { "speed",  speedToText,    9.95f, "9.9 s" },
        { "speed",  speedToText,    9.96f, "10.0 s" },
        { "speed",  speedToText,   10.0f,  "10 s" },
        { "speed",  speedToText,   10.01f, "10.01 s" },
        { "speed",  speedToText,   12.57f, "12.57 s" },
        { "speed",  speedToText,   12.7f,  "12.7 s" },
        { "speed",  speedToText,   30.0f,  "30 s" },

        { "range",  rangeToText,    1.0f,  "\xc2\xb1" "1.0 dB" },
        { "range",  rangeToText,   12.0f,  "\xc2\xb1" "12.0 dB" },
        { "range",  rangeToText,   12.5f,  "\xc2\xb1" "12.5 dB" },
        { "range",  rangeToText,   30.0f,  "\xc2\xb1" "30.0 dB" },

        { "window", windowToText, 100.0f,  "100 ms" },
        { "window", windowToText, 400.0f,  "400 ms" },
        { "window", windowToText, 999.0f,  "999 ms" },
        { "window", windowToText, 100.5f,  "100 ms" },    // roundToInt sends halves to the even integer
        { "window", windowToText, 101.5f,  "102 ms" },
        { "window", windowToText, 999.5f,  "1000 ms" },   // the switch to seconds looks at the unrounded value
        { "window", windowToText, 999.9f,  "1000 ms" },
        { "window", windowToText, std::nextafter (1000.0f, 0.0f), "1000 ms" },
        { "window", windowToText, 1000.0f, "1.00 s" },
        { "window", windowToText, 1234.0f, "1.23 s" },
        { "window", windowToText, 3000.0f, "3.00 s" },
        { "window", windowToText, 1125.0f, "1.12 s" },
        { "window", windowToText, 1375.0f, "1.38 s" },
        { "window", windowToText, 1005.0f, "1.00 s" },    // divided in single precision: 1.00499999
        { "window", windowToText, 1235.0f, "1.24 s" },    // 1.23500001
        { "window", windowToText, 2995.0f, "2.99 s" },    // 2.99499989, where double would give 3.00
    };

    for (const auto& c : cases)
    {
        const auto expected = juce::String (juce::CharPointer_UTF8 (c.text));
        EXPECT_EQ (c.toText (c.value, 1024), expected) << c.function << " " << c.value;
        // The length argument must not shorten the text: a limit of 2 still gives the whole string
        // with its unit.
        EXPECT_EQ (c.toText (c.value, 2), expected) << c.function << " " << c.value << " short";
    }

    // Counts characters, not bytes: the plus-minus sign takes two bytes in UTF-8 but counts once.
    EXPECT_EQ (rangeToText (12.0f, 0).length(), 8);
}

TEST (Parameters, HostDisplayUsesEachParametersOwnText)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };

    const Case cases[] = {
        { "min",    -59.9f,  "-59.9 dB" },
        { "max",     0.0f,   "0.0 dB" },
        { "speed",  12.7f,   "12.7 s" },
        { "speed",  10.0f,   "10 s" },
        { "range",  12.0f,   "\xc2\xb1" "12.0 dB" },
        { "hold",  -20.0f,   "-20.0 dB" },
        { "window", 1500.0f, "1.50 s" },
        { "window", 999.0f,  "999 ms" },
        { "reset",  0.0f,    "Off" },
        { "reset",  1.0f,    "On" },
    };

    PlimvareProcessor processor;

    for (const auto& c : cases)
    {
        auto& p = parameter (processor, c.id);
        const auto expected = juce::String (juce::CharPointer_UTF8 (c.text));

        // Goes through the normalised value as a host does, so the text must survive the
        // conversion there and back. As with the free functions, a limit of 3 cuts nothing off.
        for (const int maximumLength : { 1024, 3 })
            EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), maximumLength), expected)
                << c.id << " " << c.value << " length " << maximumLength;
    }

    auto& reset = parameter (processor, "reset");
    // Takes a normalised value, where 1 is on. The test starts from the default "Off", so "On"
    // shows that the text follows the current value.
    reset.setValueNotifyingHost (1.0f);
    EXPECT_EQ (reset.getCurrentValueAsText(), "On");
}

TEST (Parameters, TypedTextIsReadInTheParametersOwnUnit)
{
    struct Case
    {
        const char* id;
        const char* typed;
        float plain;
    };

    // Numbers outside the range are limited to its nearer end: 5000 gives 3000 and -100 gives -90.
    // A unit after the number is not converted, which is why window reads seconds as milliseconds.
    const Case cases[] = {
        { "window", "1500",    1500.0f },
        { "window", "1.5 s",   100.0f },   // read as 1.5 ms and limited to the start
        { "window", "250 ms",  250.0f },
        { "window", "5000",    3000.0f },
        { "min",    "-20 dB",  -20.0f },
        { "min",    "-20.04",  -20.0f },   // snapped to the 0.1 dB grid
        { "max",    "6",       0.0f },
        { "speed",  "12.7",    12.7f },
        { "range",  "7.3 dB",  7.5f },
        { "hold",   "-100",    -90.0f },
        { "reset",  "On",      1.0f },
        { "reset",  "Off",     0.0f },
    };

    PlimvareProcessor processor;

    // The tolerance leaves room for float rounding on the way through the normalised scale.
    for (const auto& c : cases)
        EXPECT_NEAR (textToPlain (parameter (processor, c.id), c.typed), c.plain, 1e-4f) << c.id << " \"" << c.typed << "\"";

    auto& window = parameter (processor, "window");
    // Window text is typed in milliseconds but shown in seconds from 1000 on, so the text
    // displayed differs from the text typed.
    EXPECT_EQ (window.getText (window.getValueForText ("1500"), 100), "1.50 s");
}

TEST (Parameters, TypedNaNGivesTheDefault)
{
    // NaN fails every ordering comparison, so limiting to the range cannot be relied on to remove
    // it; the default takes its place, with or without a sign or unit. Infinity does have an order
    // and is limited like a large number, so "inf" on hold gives its end, -20. The ordinary
    // numbers show that normal input is still read as before.
    const struct { const char* id; const char* text; float expected; } cases[] = {
        { "range",  "nan",     12.0f },
        { "min",    "NaN dB", -24.0f },
        { "window", "-nan",   400.0f },
        { "speed",  "nan s",    3.0f },
        { "window", "1500",  1500.0f },
        { "window", "1.5 s",  100.0f },
        { "min",    "-20 dB", -20.0f },
        { "hold",   "inf",    -20.0f },
    };

    PlimvareProcessor processor;

    for (const auto& c : cases)
        EXPECT_EQ (textToPlain (parameter (processor, c.id), c.text), c.expected) << c.id << " " << c.text;
}

// The two limits are independent: neither is moved to keep min below max, so code that reads them
// has to cope with either order.
TEST (Parameters, MinAboveMaxIsAccepted)
{
    PlimvareProcessor processor;
    // This call alone already crosses the pair, since max still has its default of -14.
    plimvare::test::setPlainValue (processor, "min", -10.0f);
    plimvare::test::setPlainValue (processor, "max", -30.0f);

    // Both are read after the second write, so a change to max that also moved min would be
    // noticed.
    EXPECT_NEAR (processor.apvts.getRawParameterValue ("min")->load(), -10.0f, 1e-4f);
    EXPECT_NEAR (processor.apvts.getRawParameterValue ("max")->load(), -30.0f, 1e-4f);
}
