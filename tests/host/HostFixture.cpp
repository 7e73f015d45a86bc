#include "HostFixture.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace host
{
juce::File builtBundle()
{
    auto file = juce::File (PLIMVARE_VST3_MODULE_FILE);

    while (file.exists() && ! file.hasFileExtension (".vst3"))
        file = file.getParentDirectory();

    return file;
}

namespace
{
juce::VST3PluginFormat& format()
{
    static juce::VST3PluginFormat instance;
    return instance;
}
} // namespace

juce::PluginDescription describeBundle()
{
    juce::OwnedArray<juce::PluginDescription> found;
    format().findAllTypesForFile (found, builtBundle().getFullPathName());

    if (found.size() != 1)
        throw std::runtime_error ("expected one plug-in in " + builtBundle().getFullPathName().toStdString()
                                  + ", found " + std::to_string (found.size()));

    return *found[0];
}

std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = format().createInstanceFromDescription (describeBundle(), sampleRate, blockSize, error);

    if (instance == nullptr)
        throw std::runtime_error ("could not create an instance: " + error.toStdString());

    instance->enableAllBuses();
    instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

bool activateWithLayout (juce::AudioPluginInstance& instance, const juce::AudioChannelSet& set,
                         double sampleRate, int blockSize)
{
    instance.releaseResources();

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    const bool accepted = instance.setBusesLayout (layout);

    instance.prepareToPlay (sampleRate, blockSize);
    return accepted;
}

juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& instance, int index)
{
    auto& parameters = instance.getParameters();

    if (! juce::isPositiveAndBelow (index, parameters.size()))
        throw std::out_of_range ("no parameter " + std::to_string (index));

    return *parameters[index];
}

void setFromText (juce::AudioPluginInstance& instance, int index, const juce::String& text)
{
    auto& p = parameter (instance, index);
    p.setValueNotifyingHost (p.getValueForText (text));
}

void process (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    const juce::ScopedLock lock (instance.getCallbackLock());

    if (instance.isSuspended())
        buffer.clear();
    else
        instance.processBlock (buffer, midi);
}

juce::MemoryBlock saveState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}

juce::MemoryBlock componentStream (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock stream;

    if (auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = head->getChildByName ("IComponent"))
            stream.fromBase64Encoding (component->getAllSubText());

    return stream;
}

std::unique_ptr<juce::XmlElement> pluginXml (const juce::MemoryBlock& hostState)
{
    // Magic "VC2!", the text's length as a little-endian 32-bit word, the text.
    const auto stream = componentStream (hostState);
    const auto* bytes = static_cast<const char*> (stream.getData());

    if (stream.getSize() < 9 || std::memcmp (bytes, "VC2!", 4) != 0)
        return nullptr;

    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length == 0 || length > stream.getSize() - 8)
        return nullptr;

    return juce::parseXML (juce::String::fromUTF8 (bytes + 8, (int) length));
}

std::optional<double> savedGainDb (const juce::MemoryBlock& hostState)
{
    if (auto xml = pluginXml (hostState); xml != nullptr && xml->hasAttribute ("gainDb"))
        return xml->getDoubleAttribute ("gainDb");

    return std::nullopt;
}

std::optional<double> savedValue (const juce::MemoryBlock& hostState, const juce::String& id)
{
    if (auto xml = pluginXml (hostState))
        for (auto* child : xml->getChildIterator())
            if (child->getStringAttribute ("id") == id && child->hasAttribute ("value"))
                return child->getDoubleAttribute ("value");

    return std::nullopt;
}

double levelDb (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    double sum = 0.0;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = start; i < start + numSamples; ++i)
            sum += juce::square ((double) buffer.getSample (channel, i));

    return 10.0 * std::log10 (sum / (numSamples * buffer.getNumChannels()) + 1e-12);
}
} // namespace host
