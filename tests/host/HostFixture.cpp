/*
 * Loads the built plug-in bundle through JUCE's VST3 hosting, drives its audio processing and
 * reads back its saved state. An instance is made by scanning the bundle, creating the one plug-in
 * found there and activating it; audio then passes through it in place, one block at a time. Saved
 * state is unpacked in layers, from the host's XML to the component stream to the plug-in's own
 * XML, and a failure in any layer comes out as an empty result. One X11 connection is shared by
 * the window set-up and the pixel reads.
 */
#include "HostFixture.h"

#include <cmath>
#include <dlfcn.h>
#include <cstring>
#include <stdexcept>

namespace host
{
juce::File builtBundle()
{
    auto file = juce::File (PLIMVARE_VST3_MODULE_FILE);

    // The module file lies inside the bundle directory, so this climbs to the nearest ancestor
    // ending in .vst3. A path that does not exist ends the loop at once and is returned as it is.
    while (file.exists() && ! file.hasFileExtension (".vst3"))
        file = file.getParentDirectory();

    return file;
}

namespace
{
/** Our own connection to the X server, through the library JUCE loads too. */
struct X11Connection
{
    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using GetImage = void* (*) (void*, unsigned long, int, int, unsigned int, unsigned int, unsigned long, int);
    using GetPixel = unsigned long (*) (void*, int, int);
    using DestroyImage = int (*) (void*);

    X11Connection()
    {
        // The library handle is not closed, so the function pointers taken from it stay valid.
        if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        {
            auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
            internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
            getImage = reinterpret_cast<GetImage> (dlsym (x11, "XGetImage"));
            getPixel = reinterpret_cast<GetPixel> (dlsym (x11, "XGetPixel"));
            destroyImage = reinterpret_cast<DestroyImage> (dlsym (x11, "XDestroyImage"));

            // The display is opened only when every symbol was found, so callers need to test
            // nothing but display before using the pointers.
            if (openDisplay != nullptr && internAtom != nullptr && getImage != nullptr
                && getPixel != nullptr && destroyImage != nullptr)
                display = openDisplay (nullptr);
        }
    }

    static X11Connection& get()
    {
        // Connects on the first call and then stays open for the rest of the program.
        static X11Connection connection;
        return connection;
    }

    void* display = nullptr;
    InternAtom internAtom = nullptr;
    GetImage getImage = nullptr;
    GetPixel getPixel = nullptr;
    DestroyImage destroyImage = nullptr;
};

/*  JUCE looks up the window-manager atoms without creating them and then uses
    them on every new window; on a bare X server (Xvfb, no window manager) they
    do not exist yet and the first top-level window fails with BadAtom. A
    desktop's window manager would have made them: make them here, on a
    connection kept open so that the server keeps them. */
void announceWindowManagerAtoms()
{
    auto& x = X11Connection::get();

    if (x.display == nullptr)
        return;

    // The last argument, only_if_exists, is 0, so the server creates an atom it does not know yet.
    for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                        "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE",
                        "_NET_WM_STATE_HIDDEN" })
        x.internAtom (x.display, name, 0);
}

juce::VST3PluginFormat& format()
{
    // The lambda makes the atoms before the format exists, and so before any plug-in loaded
    // through it can open a window. As a static initialiser it runs once.
    static juce::VST3PluginFormat instance = []
    {
        announceWindowManagerAtoms();
        return juce::VST3PluginFormat();
    }();

    return instance;
}
} // namespace

std::optional<juce::Colour> shownPixel (void* nativeWindow, int x, int y)
{
    auto& x11 = X11Connection::get();

    if (x11.display == nullptr || nativeWindow == nullptr)
        return std::nullopt;

    // AllPlanes, ZPixmap: the pixel as the screen shows it, child windows included.
    auto* image = x11.getImage (x11.display, (unsigned long) (juce::pointer_sized_uint) nativeWindow, x, y, 1, 1, ~0ul, 2);

    if (image == nullptr)
        return std::nullopt;

    // The pixel must be read before the image is destroyed. Its low 24 bits are kept and made
    // opaque: 0x336699 becomes 0xff336699.
    const auto pixel = x11.getPixel (image, 0, 0);
    x11.destroyImage (image);
    return juce::Colour (0xff000000u | (juce::uint32) (pixel & 0xffffffu));
}

juce::PluginDescription describeBundle()
{
    juce::OwnedArray<juce::PluginDescription> found;
    format().findAllTypesForFile (found, builtBundle().getFullPathName());

    // Throws on none as well as on several, so that no test runs against an arbitrary choice.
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

    // Done before prepareToPlay, because a VST3 component's buses are to be arranged while it is
    // inactive.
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

    // Runs even when the layout was refused, so the instance is active again either way and only
    // the returned flag tells the difference.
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
    // getValueForText gives a normalised value, which is what setValueNotifyingHost takes.
    p.setValueNotifyingHost (p.getValueForText (text));
}

void process (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    // Held for the whole block, so that suspending the processor from another thread cannot fall
    // between the test and processBlock.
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

    // The host state is XML in JUCE's binary wrapping, with the stream as base64 text in its
    // IComponent child. If either is missing, the returned block is empty.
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

    // Nine bytes are the magic, the length and at least one byte of text. Testing the size first
    // keeps memcmp off an empty stream.
    if (stream.getSize() < 9 || std::memcmp (bytes, "VC2!", 4) != 0)
        return nullptr;

    const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);

    // The size is at least 9 here, so the subtraction cannot wrap. In a stream of 108 bytes a
    // length of up to 100 is accepted; bytes after the text, such as JUCE's trailer, are ignored.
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
    // Looks at direct children only, and the first with both the identifier and a value wins.
    if (auto xml = pluginXml (hostState))
        for (auto* child : xml->getChildIterator())
            if (child->getStringAttribute ("id") == id && child->hasAttribute ("value"))
                return child->getDoubleAttribute ("value");

    return std::nullopt;
}

juce::AudioBuffer<float> makeSignal (int numChannels, double sampleRate, const std::vector<Segment>& segments,
                                     juce::int64 seed)
{
    // There must be at least one segment, since back() is called on both vectors. At 48000 Hz,
    // segments of 1 s and 0.5 s start at 0 and 48000 and give a total of 72000.
    const auto starts = segmentStarts (sampleRate, segments);
    const int total = starts.back() + juce::roundToInt (segments.back().seconds * sampleRate);

    juce::AudioBuffer<float> signal (numChannels, total);
    signal.clear();
    juce::Random random (seed);

    for (size_t s = 0; s < segments.size(); ++s)
    {
        // The samples are already zero from clear(), and a silent segment draws nothing from the
        // generator.
        if (segments[s].levelDb <= -200.0)
            continue;

        // Uniform noise in [-a, a] has the mean square a^2 / 3.
        const auto amplitude = (float) (std::pow (10.0, segments[s].levelDb / 20.0) * std::sqrt (3.0));
        // Ending at the next segment's start, not at this one's own rounded length, leaves no gap
        // or overlap.
        const int end = s + 1 < segments.size() ? starts[s + 1] : total;

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = starts[s]; i < end; ++i)
                signal.setSample (channel, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    }

    return signal;
}

std::vector<int> segmentStarts (double sampleRate, const std::vector<Segment>& segments)
{
    std::vector<int> starts;
    double seconds = 0.0;

    for (const auto& segment : segments)
    {
        // Rounds the running time instead of adding rounded lengths, so errors do not pile up. At
        // 44100 Hz, segments of 0.1001 s start at 0, 4414 and 8829; adding rounded lengths would
        // give 8828.
        starts.push_back (juce::roundToInt (seconds * sampleRate));
        seconds += segment.seconds;
    }

    return starts;
}

HostBlocks::HostBlocks (int maxBlockIn, juce::int64 seed) : maxBlock (maxBlockIn), random (seed) {}

int HostBlocks::next (int samplesLeft)
{
    static constexpr int sizes[] { 1, 7, 31, 32, 33, 64, 100, 128, 256, 441, 480, 512, 1000, 1024, 2048, 4096 };
    int size = 0;

    // Draws again until the size fits: a maxBlock of 64 leaves 1, 7, 31, 32, 33 and 64. maxBlock
    // must be at least 1, the smallest entry, or the loop would not end.
    do
        size = sizes[random.nextInt ((int) std::size (sizes))];
    while (size > maxBlock);

    // The last block is cut to what remains, so its length need not be in the table.
    return juce::jmin (size, samplesLeft);
}

void processInBlocks (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& audio, HostBlocks& blocks,
                      const std::function<void (int, int)>& before, const std::function<void (int, int)>& after)
{
    for (int start = 0; start < audio.getNumSamples();)
    {
        const int length = blocks.next (audio.getNumSamples() - start);

        if (before)
            before (start, length);

        // This buffer refers to the caller's samples without copying them, so the processing lands
        // in audio itself.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
        process (instance, block);

        if (after)
            after (start, length);

        start += length;
    }
}

double levelDb (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    double sum = 0.0;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = start; i < start + numSamples; ++i)
            sum += juce::square ((double) buffer.getSample (channel, i));

    // The mean is taken over all channels, so a stereo stretch with one silent channel reads about
    // 3 dB below the other. The added 1e-12 keeps the logarithm finite and makes digital silence
    // read -120 dB. numSamples must be above zero.
    return 10.0 * std::log10 (sum / (numSamples * buffer.getNumChannels()) + 1e-12);
}
} // namespace host
