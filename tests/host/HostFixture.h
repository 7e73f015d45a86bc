#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

/*  The plug-in as a DAW sees it: the built bundle, loaded through JUCE's own
    VST3 hosting. Everything here goes through juce::AudioPluginInstance. */
namespace host
{
/** The host's parameter indexes: the plug-in's seven, then JUCE's bypass. */
enum ParameterIndex
{
    minIndex, maxIndex, speedIndex, rangeIndex, holdIndex, windowIndex, resetIndex, bypassIndex,
    parameterCount
};

/** Plimvare.vst3 as the build made it. */
juce::File builtBundle();

/** A pixel of a window as the X server shows it (24-bit true colour), child windows included. */
std::optional<juce::Colour> shownPixel (void* nativeWindow, int x, int y);

/** What the host's scan of the bundle finds. */
juce::PluginDescription describeBundle();

/** A new instance of the bundle, activated at the given rate and block size. */
std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 48000.0, int blockSize = 1024);

/** Deactivates, switches both buses to the channel set and activates again. */
bool activateWithLayout (juce::AudioPluginInstance&, const juce::AudioChannelSet&, double sampleRate, int blockSize);

juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance&, int index);

/** Sets a parameter the way a user's typing in the host does: the plug-in reads the text. */
void setFromText (juce::AudioPluginInstance&, int index, const juce::String& text);

/** Processes one block in place, as the host's audio callback does. */
void process (juce::AudioPluginInstance&, juce::AudioBuffer<float>&);

/** Saves the instance's state through the host (message thread). */
juce::MemoryBlock saveState (juce::AudioPluginInstance&);

/** The audio module's stream inside a host state: the plug-in's block and JUCE's trailer. */
juce::MemoryBlock componentStream (const juce::MemoryBlock& hostState);

/** The plug-in's XML inside a host state, or nullptr when it has none. */
std::unique_ptr<juce::XmlElement> pluginXml (const juce::MemoryBlock& hostState);

/** The "gainDb" saved in a host state. */
std::optional<double> savedGainDb (const juce::MemoryBlock& hostState);

/** A parameter's saved value in a host state, by identifier. */
std::optional<double> savedValue (const juce::MemoryBlock& hostState, const juce::String& id);

/** One stretch of a test signal: noise at an RMS level (at or below -200 dB: digital silence). */
struct Segment
{
    double seconds;
    double levelDb;
};

/** Independent white noise on every channel, segment after segment. */
juce::AudioBuffer<float> makeSignal (int numChannels, double sampleRate, const std::vector<Segment>&, juce::int64 seed);

/** First sample of each segment at this rate. */
std::vector<int> segmentStarts (double sampleRate, const std::vector<Segment>&);

/** Block lengths as hosts hand them out: odd, tiny, step-sized and large, up to maxBlock. */
class HostBlocks
{
public:
    HostBlocks (int maxBlock, juce::int64 seed);
    int next (int samplesLeft);

private:
    int maxBlock;
    juce::Random random;
};

/** Processes a whole buffer in place, block by block; the callbacks see each block's
    start and length before and after it is processed. */
void processInBlocks (juce::AudioPluginInstance&, juce::AudioBuffer<float>&, HostBlocks&,
                      const std::function<void (int, int)>& before = {},
                      const std::function<void (int, int)>& after = {});

/** Channel-averaged RMS level in dB of a stretch of a buffer. */
double levelDb (const juce::AudioBuffer<float>&, int start, int numSamples);
} // namespace host
