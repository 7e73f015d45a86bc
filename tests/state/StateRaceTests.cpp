#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "state/StateFixtures.h"

using namespace statetest;

namespace
{
double gainIn (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml->getDoubleAttribute ("gainDb");
}

// Silence keeps the rider holding, so the gain the engine carries is exactly the last one loaded.
struct AudioThread
{
    explicit AudioThread (PlimvareProcessor& p) : processor (p), thread ([this] { run(); }) {}

    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

    void run()
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;

        while (! stop)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            ++blocks;
        }
    }

    // Waits until the audio thread has finished two more blocks, so that a step started before the
    // caller's last store has ended and a whole step has run after it.
    bool waitForTwoBlocks() const
    {
        const auto start = blocks.load();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

        while (blocks.load() < start + 2)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            std::this_thread::yield();
        }

        return true;
    }

    PlimvareProcessor& processor;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
} // namespace

TEST (StateRace, SaveAndLoadWhileProcessing)
{
    PlimvareProcessor processor;
    processor.prepareToPlay (48000.0, 128);
    AudioThread audio (processor);

    for (int i = 0; i < 200; ++i)
    {
        // Distinct from the last gain, within the default range of 12 dB.
        const double gainDb = -11.0 + (double) (i % 23) + 0.125;
        const float minDb = -40.0f + (float) (i % 10);
        loadText (processor, "<Plimvare gainDb=\"" + std::to_string (gainDb) + "\"><PARAM id=\"min\" value=\""
                                 + std::to_string (minDb) + "\"/></Plimvare>");

        const auto savedAtOnce = saveState (processor);
        EXPECT_EQ (gainIn (savedAtOnce), gainDb) << "a save right after the load";

        ASSERT_TRUE (audio.waitForTwoBlocks()) << "the audio thread stalled";
        EXPECT_EQ (processor.rideGainDb.load(), gainDb) << "the engine lost the loaded gain, load " << i;
        EXPECT_EQ (valueOf (processor, "min"), minDb);
        EXPECT_EQ (gainIn (saveState (processor)), gainDb);
    }
}
