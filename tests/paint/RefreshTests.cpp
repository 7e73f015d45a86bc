/*
 * Drives an EditorRig tick by tick and checks the 360-slot ring of past meter levels, the areas a
 * tick repaints and the bounds of the controls. Values go in through setMeters, the next tick
 * stores them, and rig.access reads back the slots, the write position and the values last shown,
 * so setMeters has to come before the tick that should see it. Each test builds its own rig, and
 * the ring test builds one per case, so no history carries over.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/helpers/EditorRig.h"

using plimvare::test::EditorRig;

namespace
{
// Tick t (from 1) publishes levels that name it, so every slot shows which tick wrote it.
float inputOfTick (int t) { return -0.25f * (float) t; }
// The offset of 3 tells output from input, so swapped channels would fail. Quarter steps are exact
// in float, which allows exact comparison: tick 361 gives -90.25 and -93.25.
float outputOfTick (int t) { return -0.25f * (float) t - 3.0f; }
float gainOfTick (int t) { return 0.01f * (float) t; }

struct RingCase
{
    int ticks;
    int writePos;
    int count;
    // Slot indices, not tick numbers; -1 stands for an empty ring and must not be used as an
    // index.
    int oldest;
    int newest;
};

// Empty, one entry, exactly full, one past full, and several laps. writePos is ticks % 360 and
// count stops at 360: 1000 ticks leave 1000 - 2 * 360 = 280, which is also the oldest slot, with
// the newest at 279.
const RingCase ringCases[] = {
    { 0, 0, 0, -1, -1 },
    { 1, 1, 1, 0, 0 },
    { 360, 0, 360, 0, 359 },
    { 361, 1, 360, 1, 0 },
    { 1000, 280, 360, 280, 279 },
};
} // namespace

TEST (MeterHistory, RingWalkAfterSoManyTicks)
{
    for (const auto& c : ringCases)
    {
        SCOPED_TRACE ("after " + std::to_string (c.ticks) + " ticks");
        EditorRig rig;

        for (int t = 1; t <= c.ticks; ++t)
        {
            rig.setMeters (inputOfTick (t), outputOfTick (t), gainOfTick (t), t % 2 == 0);
            rig.access.tick();
        }

        EXPECT_EQ (rig.access.writePos(), c.writePos);
        EXPECT_EQ (rig.access.count(), c.count);

        // Leaves before the slot checks below, because oldest and newest are -1 here.
        if (c.ticks == 0)
        {
            EXPECT_EQ (rig.access.shownInput(), -100.0f);
            EXPECT_EQ (rig.access.shownOutput(), -100.0f);
            EXPECT_EQ (rig.access.shownGain(), 0.0f);
            EXPECT_FALSE (rig.access.shownHolding());
            continue;
        }

        // Walk from the oldest slot: each holds the tick that wrote it, in order.
        const auto firstTick = c.ticks - c.count + 1;
        // After 1000 ticks the oldest surviving entry is from tick 1000 - 360 + 1 = 641, with
        // input -160.25.
        EXPECT_EQ (rig.access.input (c.oldest), inputOfTick (firstTick));
        EXPECT_EQ (rig.access.input (c.newest), inputOfTick (c.ticks));
        // Adding 359 steps back one slot without going negative: writePos 0 gives 359.
        EXPECT_EQ ((c.writePos + 359) % 360, c.newest);

        for (int k = 0; k < c.count; ++k)
        {
            // The added 360 keeps the left side of % from going negative. After 361 ticks the walk
            // starts at slot 1 and its last step, k = 359, wraps to slot 0.
            const auto slot = (c.writePos - c.count + 360 + k) % 360;
            ASSERT_EQ (rig.access.input (slot), inputOfTick (firstTick + k)) << "entry " << k;
            ASSERT_EQ (rig.access.output (slot), outputOfTick (firstTick + k)) << "entry " << k;
        }

        EXPECT_EQ (rig.access.shownInput(), inputOfTick (c.ticks));
        EXPECT_EQ (rig.access.shownOutput(), outputOfTick (c.ticks));
        EXPECT_EQ (rig.access.shownGain(), gainOfTick (c.ticks));
        EXPECT_EQ (rig.access.shownHolding(), c.ticks % 2 == 0);
    }
}

TEST (MeterHistory, StoresValuesExactlyAsRead)
{
    EditorRig rig;

    // What the processor publishes before it has primed, then a level below the plot.
    rig.ticks (1);
    // Both levels lie below the -100 that an untouched meter shows, so a clamp at that floor would
    // be caught.
    rig.setMeters (-120.0f, -108.5f, -12.5f, true);
    rig.ticks (1);
    rig.setMeters (3.0f, std::nanf (""), 40.0f, false);
    rig.ticks (1);

    EXPECT_EQ (rig.access.input (0), -100.0f);
    EXPECT_EQ (rig.access.output (0), -100.0f);
    EXPECT_EQ (rig.access.input (1), -120.0f);
    EXPECT_EQ (rig.access.output (1), -108.5f);
    EXPECT_EQ (rig.access.input (2), 3.0f);
    // NaN compares unequal even to itself, so EXPECT_EQ could not check this slot.
    EXPECT_TRUE (std::isnan (rig.access.output (2)));
    EXPECT_EQ (rig.access.shownGain(), 40.0f);
    EXPECT_FALSE (rig.access.shownHolding());
}

TEST (MeterHistory, EveryTickPushesAndInvalidatesBothPanelsOnly)
{
    EditorRig rig;
    auto& recorder = rig.recordRepaints();

    // Each area is the panel's bounds grown by 4 on every side: x 20 - 4 = 16, width 590 + 8 =
    // 598.
    const juce::Rectangle<int> meterArea { 16, 46, 598, 218 };
    const juce::Rectangle<int> gainArea { 630, 46, 128, 218 };

    EXPECT_EQ (rig.editor.meterPanelBounds(), juce::Rectangle<float> (20.0f, 50.0f, 590.0f, 210.0f));
    EXPECT_EQ (rig.editor.gainPanelBounds(), juce::Rectangle<float> (634.0f, 50.0f, 120.0f, 210.0f));

    rig.setMeters (-20.0f, -18.0f, 2.0f, false);

    // The same values three times: nothing changed, yet each tick counts and repaints.
    for (int tick = 1; tick <= 3; ++tick)
    {
        SCOPED_TRACE ("tick " + std::to_string (tick));
        // Without this the areas of earlier ticks would add up and the size check would fail from
        // the second tick on.
        recorder.clear();
        rig.access.tick();

        EXPECT_EQ (rig.access.count(), tick);
        EXPECT_EQ (recorder.wholeAreaCount, 0);
        ASSERT_EQ (recorder.areas.size(), 2u);
        EXPECT_EQ (recorder.areas[0], meterArea) << recorder.areas[0].toString();
        EXPECT_EQ (recorder.areas[1], gainArea) << recorder.areas[1].toString();
    }
}

TEST (Layout, ControlsSitAtFixedBoundsWhateverTheSize)
{
    // The order has to match placedComponents, since entries are compared by index. A slider
    // starts 4 to the right of its label and directly under it: 312 + 14 = 326.
    const std::pair<const char*, juce::Rectangle<int>> expected[] = {
        { "minLabel", { 20, 312, 110, 14 } },    { "minSlider", { 24, 326, 102, 104 } },
        { "maxLabel", { 136, 312, 110, 14 } },   { "maxSlider", { 140, 326, 102, 104 } },
        { "speedLabel", { 270, 312, 110, 14 } }, { "speedSlider", { 274, 326, 102, 104 } },
        { "rangeLabel", { 386, 312, 110, 14 } }, { "rangeSlider", { 390, 326, 102, 104 } },
        { "holdLabel", { 520, 312, 110, 14 } },  { "holdSlider", { 524, 326, 102, 104 } },
        { "windowLabel", { 636, 312, 110, 14 } }, { "windowSlider", { 640, 326, 102, 104 } },
        { "resetButton", { 644, 228, 100, 22 } },
    };

    EditorRig rig;
    // At 300 x 200 the controls lie wholly below the bottom edge, yet keep their bounds. The first
    // size comes again at the end to show that resizing leaves nothing behind.
    const std::pair<int, int> sizes[] = { { 770, 450 }, { 300, 200 }, { 1400, 900 }, { 770, 450 } };

    for (const auto& [width, height] : sizes)
    {
        SCOPED_TRACE (std::to_string (width) + " x " + std::to_string (height));
        rig.editor.setSize (width, height);
        ASSERT_EQ (rig.editor.getWidth(), width);
        ASSERT_EQ (rig.editor.getHeight(), height);

        const auto placed = rig.access.placedComponents();
        ASSERT_EQ (placed.size(), std::size (expected));

        for (size_t i = 0; i < placed.size(); ++i)
        {
            EXPECT_EQ (placed[i].first, expected[i].first);
            EXPECT_EQ (placed[i].second->getBounds(), expected[i].second)
                << placed[i].first << " at " << placed[i].second->getBounds().toString();
        }
    }
}
