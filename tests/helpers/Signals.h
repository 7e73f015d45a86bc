#pragma once

#include <cmath>
#include <cstring>

#include <juce_audio_basics/juce_audio_basics.h>

namespace plimvare::test
{
/** A buffer holding a sine of the given peak amplitude on every channel, each channel a little later in phase. */
inline juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double frequencyHz,
                                          double sampleRate, float amplitude)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i,
                              amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequencyHz * i / sampleRate
                                                            + 0.5 * channel));

    return buffer;
}

/** The peak amplitude whose sine has the given RMS level in dB. */
inline float sineAmplitudeForRmsDb (double rmsDb)
{
    return (float) (std::sqrt (2.0) * std::pow (10.0, rmsDb / 20.0));
}

/** True when the two buffers have the same shape and bit-identical samples. */
inline bool samplesIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel),
                         sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
} // namespace plimvare::test
