/*
 * Defines the plug-in's parameters and how their values read as text. createParameterLayout is
 * called while the processor's constructor sets up apvts, and its addFloat helper ties each
 * float's range and default to one of the text functions. Those take plain values, not normalised
 * ones.
 */
#include "processor/PlimvareProcessor.h"

#include <cmath>

namespace plimvare
{
juce::String dbToText (float value, int)
{
    return juce::String ((double) value, 1) + " dB";
}

juce::String speedToText (float value, int)
{
    // The test sees the unrounded value, so 9.96 still takes this branch and gives "10.0 s".
    if (value < 10.0f)
        return juce::String ((double) value, 1) + " s";

    return juce::String ((double) value, 0) + " s";
}

juce::String rangeToText (float value, int)
{
    // The bytes go through CharPointer_UTF8 because juce::String expects a bare char literal to be
    // ASCII.
    return juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")) + juce::String ((double) value, 1) + " dB";
}

juce::String windowToText (float value, int)
{
    // The value is in milliseconds: 1500 gives "1.50 s", 400 gives "400 ms".
    if (value >= 1000.0f)
        return juce::String ((double) (value / 1000.0f), 2) + " s";

    return juce::String (juce::roundToInt (value)) + " ms";
}
} // namespace plimvare

juce::AudioProcessorValueTreeState::ParameterLayout PlimvareProcessor::createParameterLayout()
{
    using namespace plimvare;
    using Range = juce::NormalisableRange<float>;
    using Attributes = juce::AudioParameterFloatAttributes;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // fromText copies defaultValue because the parameter keeps that function after addFloat has
    // returned.
    auto addFloat = [&layout] (const char* id, const char* name, Range range, float defaultValue,
                               const char* label, juce::String (*toText) (float, int))
    {
        // Typed text is read as JUCE reads it, except that NaN, which its limiting lets through, gives the default.
        auto fromText = [defaultValue] (const juce::String& text)
        {
            const auto value = text.getFloatValue();
            return std::isnan (value) ? defaultValue : value;
        };

        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, parameterVersionHint }, name, range, defaultValue,
            Attributes().withLabel (label).withStringFromValueFunction (toText).withValueFromStringFunction (fromText)));
    };

    auto skewedForCentre = [] (float start, float end, float interval, float centre)
    {
        Range range (start, end, interval);
        // The centre lands at normalised 0.5, so half of the speed control's travel covers 0.2 to
        // 3 s and the other half 3 to 30 s. It must lie strictly between start and end.
        range.setSkewForCentre (centre);
        return range;
    };

    addFloat (ParamIds::min,    "Min level",     Range (-60.0f, 0.0f, 0.1f),                   -24.0f, "dB", dbToText);
    addFloat (ParamIds::max,    "Max level",     Range (-60.0f, 0.0f, 0.1f),                   -14.0f, "dB", dbToText);
    addFloat (ParamIds::speed,  "Speed",         skewedForCentre (0.2f, 30.0f, 0.01f, 3.0f),    3.0f,  "s",  speedToText);
    addFloat (ParamIds::range,  "Range",         Range (1.0f, 30.0f, 0.5f),                     12.0f, "dB", rangeToText);
    addFloat (ParamIds::hold,   "Hold below",    Range (-90.0f, -20.0f, 0.5f),                 -50.0f, "dB", dbToText);
    addFloat (ParamIds::window, "Detect window", skewedForCentre (100.0f, 3000.0f, 1.0f, 500.0f), 400.0f, "ms", windowToText);

    // A switch has no range or unit, so it bypasses addFloat.
    layout.add (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { ParamIds::reset, parameterVersionHint }, "Reset gain", false));

    return layout;
}
