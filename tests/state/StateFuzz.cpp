// libFuzzer target for setStateInformation. After any input the processor either is unchanged or holds
// what the block says, a save and load round-trips, and processing gives finite audio.

#include <pthread.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "processor/StateText.h"
#include "state/StateFixtures.h"

using statetest::loadBlock;
using statetest::saveState;
using statetest::valueOf;

namespace
{
// Aborting is what makes libFuzzer record the input as a crash. As the function does not return,
// callers can use a pointer straight after checking it for null.
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "state fuzz: %s\n", what);
    std::abort();
}

// Gives null both when the state reader finds no text in the block and when the text is not
// well-formed XML.
std::unique_ptr<juce::XmlElement> parseBlock (const juce::MemoryBlock& block)
{
    const auto text = plimvare::readStateText (block.getData(), (int) block.getSize());
    return text.has_value() ? juce::parseXML (*text) : nullptr;
}

// JUCE's parser on a thread with a small stack: a text that the nesting probe passes but on which the
// parser recurses far deeper than the probe says overflows it, and the fuzzer reports the overflow.
constexpr size_t oracleStackBytes = 1024 * 1024;

// The parsed result is thrown away; what counts is that the thread comes back. Malformed text is
// fine here, as the parser then simply returns null.
void parseOnSmallStack (const juce::String& text)
{
    // Lives on the caller's stack, which holds only because pthread_join below waits for the
    // thread before this function returns.
    struct Job
    {
        const juce::String* text;
        static void* run (void* job)
        {
            juce::parseXML (*static_cast<Job*> (job)->text);
            return nullptr;
        }
    } job { &text };

    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstacksize (&attributes, oracleStackBytes);
    pthread_t thread;

    if (pthread_create (&thread, &attributes, &Job::run, &job) != 0)
        fail ("cannot start the parser thread");

    pthread_join (thread, nullptr);
    pthread_attr_destroy (&attributes);
}

void expectFiniteAudio (PlimvareProcessor& processor, int blocks)
{
    // Built once per process and reused for each input: 16384 samples, or 64 blocks of 256, with
    // the right channel the inverse of the left.
    static const auto signal = []
    {
        juce::AudioBuffer<float> sine (2, 256 * 64);

        for (int i = 0; i < sine.getNumSamples(); ++i)
        {
            const auto sample = 0.3f * std::sin ((float) i * 0.05f);
            sine.setSample (0, i, sample);
            sine.setSample (1, i, -sample);
        }

        return sine;
    }();

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int b = 0; b < blocks; ++b)
    {
        // The buffer is refilled each time because processBlock works in place. The offset wraps
        // after 64 blocks: block 63 starts at 16128 and ends exactly at 16384, and block 64 starts
        // at 0 again.
        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom (channel, 0, signal, channel, (b % 64) * 256, 256);

        processor.processBlock (buffer, midi);

        // NaN and infinity survive a sum.
        float sum = 0.0f;

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);

            // A finite sample times zero adds zero, while NaN or infinity times zero is NaN. Large
            // finite samples therefore cannot overflow the sum and raise a false alarm.
            for (int i = 0; i < 256; ++i)
                sum += samples[i] * 0.0f;
        }

        // NaN compares unequal to everything, so this is true for it; a sum of negative zero still
        // counts as zero.
        if (sum != 0.0f)
            fail ("processing gave audio that is not finite");
    }
}

// Meant for a processor whose state the block has changed. It parses the text independently and
// compares what was loaded with what the text says.
void expectLoadedState (PlimvareProcessor& processor, const juce::String& text)
{
    const auto xml = juce::parseXML (text);

    if (xml == nullptr || ! xml->hasTagName ("Plimvare"))
        fail ("a block the loader should refuse changed the state");

    const auto gainDb = processor.rideGainDb.load();

    if (! std::isfinite (gainDb) || std::abs (gainDb) > 100.0)
        fail ("loaded gain not finite or beyond 100 dB");

    // JUCE reads an attribute with the base64: prefix as binary data for the property named after
    // it. With both present the plain text need not be the one in use, so the comparison is
    // skipped.
    if (xml->hasAttribute ("gainDb") && ! xml->hasAttribute ("base64:gainDb"))
    {
        const auto written = xml->getStringAttribute ("gainDb").getDoubleValue();
        // A written 250 is expected as 100, and a written NaN or infinity as 0.
        const auto expected = std::isfinite (written) ? juce::jlimit (-100.0, 100.0, written) : 0.0;

        if (gainDb != expected)
            fail ("loaded gain differs from the block's gainDb");
    }

    for (auto* id : plimvare::ParamIds::all)
    {
        const auto value = valueOf (processor, id);
        const auto& range = processor.apvts.getParameter (id)->getNormalisableRange();

        // Written as a negated test so that NaN, for which both comparisons are false, also fails.
        if (! (value >= range.start && value <= range.end))
            fail ("loaded parameter value outside its range");
    }
}

// The saved block must come from the processor's present state, since it is loaded into a second
// instance and the two are compared.
void expectRoundTrip (PlimvareProcessor& processor, const juce::MemoryBlock& saved)
{
    PlimvareProcessor reloaded;
    loadBlock (reloaded, saved);

    for (auto* id : plimvare::ParamIds::all)
        if (valueOf (processor, id) != valueOf (reloaded, id))
            fail ("a parameter did not survive save and load");

    // The gain is written to 16 significant digits.
    const auto gainDb = processor.rideGainDb.load();

    // The tolerance is relative above 1 and absolute below it: 1e-13 for a gain of 100, 1e-15 for
    // a gain of 0.5.
    if (std::abs (reloaded.rideGainDb.load() - gainDb) > 1.0e-15 * juce::jmax (1.0, std::abs (gainDb)))
        fail ("the gain did not survive save and load");

    auto first = parseBlock (saved);
    auto second = parseBlock (saveState (reloaded));

    if (first == nullptr || second == nullptr)
        fail ("a saved block does not parse");

    // The gain's text may differ in its last digit and was compared as a number above, so it is
    // taken out before the trees are compared.
    first->removeAttribute ("gainDb");
    second->removeAttribute ("gainDb");

    // With false, the order of attributes counts as well.
    if (! first->isEquivalentTo (second.get(), false))
        fail ("the tree did not survive save and load");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The message manager takes the thread that creates it as the message thread, so this runs
    // before any processor is built.
    juce::MessageManager::getInstance();

    // The small stack must hold a text at the nesting limit.
    std::string deepest;

    // Opening tags are enough, because the parser goes one level deeper at each. If the small
    // stack could not hold the limit, the run would end here and not on some later input.
    for (int i = 0; i < plimvare::maxStateNesting; ++i)
        deepest += "<a>";

    parseOnSmallStack (deepest);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // setStateInformation takes the size as an int, so a larger input would change value in the
    // cast.
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    PlimvareProcessor processor;
    // A gain that a fresh instance does not have, so a load that resets it to 0 shows up as a
    // change. It also needs all the digits that saving can write.
    processor.rideGainDb.store (-1.0 / 3.0);
    const auto before = saveState (processor);

    processor.setStateInformation (data, (int) size);
    const auto after = saveState (processor);

    const auto text = plimvare::readStateText (data, (int) size);
    const bool safe = text.has_value() && plimvare::isSafeToParse (*text);

    // Runs even when the loader went on to refuse the block, so the probe's verdict is tested on
    // every text it passes.
    if (safe)
        parseOnSmallStack (*text);

    // An unchanged state is no failure in itself, since a text the probe passes can still be
    // malformed or have another root.
    if (! (after == before))
    {
        if (! safe)
            fail ("a block the probe refuses changed the state");

        expectLoadedState (processor, *text);
    }

    // Must come before any audio is processed, because the gain could then move away from the one
    // stored in the block.
    expectRoundTrip (processor, after);

    // Before activation every step holds; a low rate then primes the detector within the run.
    expectFiniteAudio (processor, 2);
    processor.prepareToPlay (8000.0, 256);
    // 40 blocks of 256 samples are 10240 samples, or 1.28 seconds at 8000 Hz.
    expectFiniteAudio (processor, 40);
    return 0;
}
