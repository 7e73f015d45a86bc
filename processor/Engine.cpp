#include "processor/PlimvareProcessor.h"

void PlimvareProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
}

void PlimvareProcessor::releaseResources() {}

void PlimvareProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();

    for (int channel = numChannels; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);
}
