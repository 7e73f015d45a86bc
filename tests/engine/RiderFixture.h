#pragma once

#include <cmath>

#include "helpers/Parameters.h"
#include "processor/PlimvareProcessor.h"

namespace ridertest
{
/** A processor with a chosen channel count, driven block by block as a host would. */
struct Rider
{
    explicit Rider (int channels = 2, double rate = 48000.0, bool prepare = true)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor.setBusesLayout (layout);

        if (prepare)
            processor.prepareToPlay (rate, 512);
    }

    void set (const char* id, float value) { plimvare::test::setPlainValue (processor, id, value); }

    /** Writes the value the engine reads directly, bypassing JUCE's limiting and its listeners. */
    void setRaw (const char* id, float value) { processor.apvts.getRawParameterValue (id)->store (value); }

    void process (juce::AudioBuffer<float>& buffer) { processor.processBlock (buffer, midi); }

    /** Feeds blocks of a constant value on every channel and returns the last block. */
    juce::AudioBuffer<float> feed (float value, int blocks, int blockSize = 32)
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), blockSize);

        for (int block = 0; block < blocks; ++block)
        {
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), value, blockSize);

            process (buffer);
        }

        return buffer;
    }

    /** Feeds 32-sample blocks of a constant value until the level detector is primed; returns the block count. */
    int prime (float value)
    {
        for (int blocks = 1; blocks <= 100000; ++blocks)
        {
            feed (value, 1);

            if (processor.inputLevelDb.load() != -100.0f)
                return blocks;
        }

        return -1;
    }

    double gain() const { return processor.rideGainDb.load(); }

    PlimvareProcessor processor;
    juce::MidiBuffer midi;
};

/** The level the window detector settles on for a constant value: its mean square is exact in float. */
inline double levelOf (float value) { return 10.0 * std::log10 ((double) (value * value) + 1e-12); }

/** The step coefficient of a lag with time constant tau seconds. */
inline double stepCoeff (double tauSeconds, double rate) { return 1.0 - std::exp (-32.0 / (tauSeconds * rate)); }

inline float factorOf (double gainDb) { return std::pow (10.0f, (float) gainDb * 0.05f); }
} // namespace ridertest
