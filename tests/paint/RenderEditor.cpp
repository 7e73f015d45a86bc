// Plays twelve seconds of a varying tone through a real processor, lets the open
// editor take its meter values every 33 ms as its timer would, and writes the window
// with all its controls to a PNG file.

#include <cmath>
#include <iostream>

#include "tests/helpers/EditorRig.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int samplesPerTick = 1584; // 33 ms
constexpr int ticks = 380;

/** The level in dB RMS that the tone has at time t: phrases, a breakdown, a loud ending. */
double phraseLevelDb (double t)
{
    if (t < 3.5)  return -32.0;
    if (t < 5.0)  return -75.0;
    if (t < 9.0)  return -27.0;
    return -11.0;
}

void fillBlock (juce::AudioBuffer<float>& buffer, int64_t firstSample)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto t = (double) (firstSample + i) / sampleRate;
        const auto syllables = 0.55 + 0.45 * std::pow (std::sin (juce::MathConstants<double>::pi * 2.7 * t), 2.0);
        // Three partials of equal amplitude a have an RMS of a * sqrt (1.5).
        const auto amplitude = juce::Decibels::decibelsToGain (phraseLevelDb (t)) / std::sqrt (1.5) * syllables * 1.3;
        const auto w = juce::MathConstants<double>::twoPi * t;
        const auto sample = amplitude * (std::sin (w * 220.0) + std::sin (w * 330.0) + std::sin (w * 495.0));

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.setSample (channel, i, (float) sample);
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: plimvare_render_editor <output.png>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    const auto outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));

    int result = 0;
    {
        plimvare::test::EditorRig rig;
        auto& processor = rig.processor;
        processor.setRateAndBufferSizeDetails (sampleRate, samplesPerTick);
        processor.prepareToPlay (sampleRate, samplesPerTick);

        juce::AudioBuffer<float> buffer (juce::jmax (1, processor.getTotalNumInputChannels()), samplesPerTick);
        juce::MidiBuffer midi;

        for (int tick = 0; tick < ticks; ++tick)
        {
            fillBlock (buffer, (int64_t) tick * samplesPerTick);
            processor.processBlock (buffer, midi);
            rig.access.tick();
        }

        const auto image = rig.editor.createComponentSnapshot (rig.editor.getLocalBounds(), true, 1.0f);

        outputFile.deleteFile();
        juce::FileOutputStream stream (outputFile);
        juce::PNGImageFormat png;

        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        {
            std::cerr << "could not write " << outputFile.getFullPathName() << "\n";
            result = 1;
        }

        processor.releaseResources();
    }

    return result;
}
