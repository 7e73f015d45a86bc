#include "processor/PlimvareProcessor.h"

void PlimvareProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    state.setProperty ("gainDb", rideGainDb.load(), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void PlimvareProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType()))
        return;

    auto loaded = juce::ValueTree::fromXml (*xml);
    rideGainDb.store ((double) loaded.getProperty ("gainDb", 0.0));
    apvts.replaceState (loaded);
}
