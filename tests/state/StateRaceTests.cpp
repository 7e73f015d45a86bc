#include <gtest/gtest.h>

#include "helpers/AudioThread.h"
#include "state/StateFixtures.h"

using namespace statetest;

namespace
{
double gainIn (const juce::MemoryBlock& block)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml->getDoubleAttribute ("gainDb");
}
} // namespace

TEST (StateRace, SaveAndLoadWhileProcessing)
{
    PlimvareProcessor processor;
    processor.prepareToPlay (48000.0, 128);

    // Silence keeps the rider holding, so the gain the engine carries is exactly the last one loaded.
    plimvare::test::AudioThread audio (processor, 128);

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
