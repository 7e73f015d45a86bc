#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace plimvare
{
/** Parameter identifiers; everything that names a parameter uses these. */
namespace ParamIds
{
    inline constexpr const char* min    = "min";
    inline constexpr const char* max    = "max";
    inline constexpr const char* speed  = "speed";
    inline constexpr const char* range  = "range";
    inline constexpr const char* hold   = "hold";
    inline constexpr const char* window = "window";
    inline constexpr const char* reset  = "reset";

    /** Every parameter, in the order processBlock reads them. */
    inline constexpr const char* all[] = { min, max, speed, range, hold, window, reset };
}

inline constexpr int parameterVersionHint = 1;

/** Value texts: plain value and the caller's maximum length (ignored) to text with its unit. */
juce::String dbToText (float value, int maximumLength);
juce::String speedToText (float value, int maximumLength);
juce::String rangeToText (float value, int maximumLength);
juce::String windowToText (float value, int maximumLength);
} // namespace plimvare
