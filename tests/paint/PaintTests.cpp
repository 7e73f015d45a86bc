/*
 * Paints the plug-in's editor through EditorRig and checks the picture against places, colours and
 * texts worked out in advance. A test sets levels, range or target window, ticks the rig where
 * levels have to enter the trace and readouts, and then paints. Fills are compared exactly or
 * within one step, antialiased strokes by how much ink a pixel holds, and text by drawing it again
 * in a second image and comparing the region. The expected rows follow from two scales, decibels
 * in the meter plot and gain over range in the gain bar.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/helpers/EditorRig.h"

using plimvare::test::EditorRig;
using plimvare::test::hex;
using namespace plimvare;

namespace
{
// Blending the band over the panel beforehand gives the colour a band pixel must have: alpha 0x21
// is 33 of 255, about 13 per cent target colour.
const juce::Colour bandColour = panelColour.overlaidWith (targetColour.withAlpha ((juce::uint8) 0x21));
// The colour of the MIN and MAX lines, 60 per cent opaque (153 of 255). It has to be laid over
// what lies beneath before it can be compared with a pixel.
const juce::Colour lineAlpha = targetColour.withAlpha ((juce::uint8) 0x99);

int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()) });
}

::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 0)
{
    const auto actual = image.getPixelAt (x, y);

    if (channelDistance (actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << hex (actual) << ", expected "
                                         << hex (expected);
}

/** How much of ink lies over background in this pixel, or -1 if the pixel is no such mix. */
float inkCoverage (juce::Colour pixel, juce::Colour background, juce::Colour ink)
{
    const int p[] { pixel.getRed(), pixel.getGreen(), pixel.getBlue() };
    const int b[] { background.getRed(), background.getGreen(), background.getBlue() };
    const int k[] { ink.getRed(), ink.getGreen(), ink.getBlue() };

    // Projects the pixel's offset from the background onto the offset from background to ink; the
    // ratio is the share a. With background (0, 0, 0), ink (200, 100, 0) and pixel (100, 50, 0),
    // dot is 25000 and norm 50000, so a is 0.5. Ink and background must differ, or norm is 0.
    float dot = 0.0f, norm = 0.0f;

    for (int c = 0; c < 3; ++c)
    {
        dot += (float) ((p[c] - b[c]) * (k[c] - b[c]));
        norm += (float) ((k[c] - b[c]) * (k[c] - b[c]));
    }

    const auto a = dot / norm;

    // Rebuilds the mix from a and rejects the pixel if one channel is off by more than 6. In the
    // example above, a pixel (100, 50, 40) also gives 0.5, but its blue is 40 away from the mix,
    // so the result is -1. The limit leaves room for rounding.
    for (int c = 0; c < 3; ++c)
        if (std::abs ((float) b[c] + a * (float) (k[c] - b[c]) - (float) p[c]) > 6.0f)
            return -1.0f;

    return a;
}

/** Text glyphs are shaped by this JUCE's own rules, so a text is found by its colour: some
    pixel of the area must show the ink over one of the backgrounds at the given coverage. */
::testing::AssertionResult inkIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ink,
                                  std::initializer_list<juce::Colour> backgrounds, float minCoverage = 0.5f)
{
    area = area.getIntersection (image.getBounds());

    // One fitting pixel is enough. The upper limit of 1.05 allows a little rounding beyond full
    // ink but turns away colours that lie further along the same line.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            for (auto background : backgrounds)
                if (const auto a = inkCoverage (image.getPixelAt (x, y), background, ink); a >= minCoverage && a <= 1.05f)
                    return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "no " << hex (ink) << " in " << area.toString();
}

/** The pixels of area must be exactly what drawExpected paints there on an image of the same size. */
::testing::AssertionResult regionMatches (const juce::Image& actual, juce::Rectangle<int> area,
                                          const std::function<void (juce::Graphics&)>& drawExpected)
{
    // The second image is as large as the first so that drawExpected can use the editor's
    // coordinates unchanged. The Graphics object ends with its block, before the pixels are read,
    // so the drawing is finished by then.
    juce::Image expected (juce::Image::RGB, actual.getWidth(), actual.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (expected);
        drawExpected (g);
    }

    int mismatches = 0;
    juce::String first;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (actual.getPixelAt (x, y) != expected.getPixelAt (x, y) && mismatches++ == 0)
                first << "(" << x << ", " << y << ") is " << hex (actual.getPixelAt (x, y)) << ", expected "
                      << hex (expected.getPixelAt (x, y));

    if (mismatches == 0)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << mismatches << " pixels differ in " << area.toString() << ", first " << first;
}

// area is the box the text is laid out in. It may be larger than the region compared, and it
// decides the glyph positions, so it must match the editor's box even where part of it is not
// looked at.
struct Text
{
    juce::String text;
    juce::Colour colour;
    juce::Font font;
    juce::Rectangle<float> area;
    juce::Justification justification;
};

/** A plain fill with these texts on it, each drawn as one line. */
::testing::AssertionResult textsMatch (const juce::Image& actual, juce::Rectangle<int> area, juce::Colour background,
                                       std::vector<Text> texts)
{
    return regionMatches (actual, area, [&] (juce::Graphics& g)
    {
        g.fillAll (background);

        for (const auto& t : texts)
        {
            g.setColour (t.colour);
            g.setFont (t.font);
            g.drawText (t.text, t.area, t.justification, true);
        }
    });
}

const juce::Font readoutFont (10.5f, juce::Font::bold);
const juce::Rectangle<int> readoutRow { 26, 54, 578, 14 };
constexpr auto left = juce::Justification::centredLeft;

// The level brings its own unit, as in "-30.0 dB", or is "--" without one, whereas targetText adds
// " dB RMS" itself. The two blanks after the label count, because the glyphs are compared by
// position.
Text inText (const juce::String& level) { return { "IN  " + level, inputColour, readoutFont, { 54, 54, 120, 14 }, left }; }
Text outText (const juce::String& level) { return { "OUT  " + level, outputColour, readoutFont, { 168, 54, 120, 14 }, left }; }
Text targetText (const juce::String& target)
{
    return { "TARGET  " + target + " dB RMS", targetColour, readoutFont, { 288, 54, 160, 14 }, left };
}
const Text holdingText { "HOLDING", holdColour, readoutFont, { 512, 54, 86, 14 }, juce::Justification::centredRight };

::testing::AssertionResult readoutsAre (const juce::Image& image, std::vector<Text> texts)
{
    return textsMatch (image, readoutRow, panelColour, std::move (texts));
}

::testing::AssertionResult gainTextIs (const juce::Image& image, const juce::String& text, juce::Colour colour)
{
    return textsMatch (image, { 636, 194, 116, 20 }, panelColour,
                       { { text, colour, juce::Font (15.0f, juce::Font::bold), { 634, 194, 120, 20 }, juce::Justification::centred } });
}

/** The ink's share of a pixel, for strokes whose width and place set a known coverage. */
::testing::AssertionResult coverageWithin (const juce::Image& image, int x, int y, juce::Colour background, juce::Colour ink,
                                           float low, float high)
{
    const auto a = inkCoverage (image.getPixelAt (x, y), background, ink);

    if (a >= low && a <= high)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") " << hex (image.getPixelAt (x, y)) << " has "
                                         << a << " of " << hex (ink) << ", expected " << low << " to " << high;
}

// Full rows of the gain bar at the track's centre column; rows 132 and 133 carry the zero tick.
constexpr int barColumn = 694;

::testing::AssertionResult barRows (const juce::Image& image, int from, int to, juce::Colour colour)
{
    // Both ends are included. With from greater than to nothing is checked, which the case of zero
    // gain uses with rows 132 to 131.
    for (int y = from; y <= to; ++y)
        if (y != 132 && y != 133)
            if (auto r = pixelIs (image, barColumn, y, colour); ! r)
                return r;

    return ::testing::AssertionSuccess();
}
} // namespace

TEST (Painting, FreshWindowDrawsPanelsGridBandAndEmptyReadouts)
{
    EditorRig rig;
    const auto image = rig.paintOnly();

    SCOPED_TRACE ("background and panel fills");
    for (auto [x, y] : { std::pair { 5, 5 }, { 765, 5 }, { 620, 200 }, { 10, 270 }, { 260, 400 }, { 760, 400 }, { 385, 445 } })
        EXPECT_TRUE (pixelIs (image, x, y, backgroundColour));
    for (auto [x, y] : { std::pair { 35, 93 }, { 300, 254 }, { 650, 150 }, { 745, 150 }, { 100, 400 }, { 350, 400 }, { 600, 430 } })
        EXPECT_TRUE (pixelIs (image, x, y, panelColour));

    // The plot runs from 0 dB at y 76 to -60 dB at y 246, so y is 76 minus the level times 17/6:
    // -12 dB gives 110, -14 dB 115.67, -20 dB 132.67. The rows in the other tests follow from
    // this. Row 144 is left out of the loop because the MIN line at -24 dB lies on it.
    SCOPED_TRACE ("grid rows 76, 110, 144, 178, 212, 246 and their labels");
    for (int y : { 76, 110, 178, 212, 246 })
    {
        EXPECT_TRUE (pixelIs (image, 54, y, gridColour));
        EXPECT_TRUE (pixelIs (image, 601, y, gridColour));
        EXPECT_TRUE (pixelIs (image, 602, y, panelColour));
    }
    for (int y : { 77, 109, 111, 177, 179, 211, 213, 245 })
        EXPECT_TRUE (pixelIs (image, 300, y, panelColour));
    EXPECT_TRUE (pixelIs (image, 300, 247, panelColour));

    // The labels end at x 52; left of the plot (x 48) they lie on the bare panel.
    const juce::Font gridFont (9.5f, juce::Font::plain);
    for (auto [d, y] : { std::pair { 0, 76 }, { -12, 110 }, { -24, 144 }, { -36, 178 }, { -48, 212 }, { -60, 246 } })
    {
        SCOPED_TRACE ("label " + std::to_string (d));
        const juce::Rectangle<float> area { 22.0f, (float) y - 6.0f, 30.0f, 12.0f };
        // textsMatch alone would also pass if neither side drew a glyph, for instance without a
        // usable font. inkIn makes sure there is text to compare.
        EXPECT_TRUE (inkIn (image, area.toNearestInt(), dimTextColour, { panelColour, gridColour }));
        EXPECT_TRUE (textsMatch (image, { 22, y - 6, 26, 12 }, panelColour,
                                 { { juce::String (d), dimTextColour, gridFont, area, juce::Justification::centredRight } }));
    }

    SCOPED_TRACE ("default window -24 to -14: band 115.67 to 144, lines on rows 116 and 144");
    EXPECT_TRUE (pixelIs (image, 560, 114, panelColour));
    // Row 116 is inside the band, so the line mixes with the band colour. The band ends at y 144,
    // so row 144 is below it and the line mixes with the grid row there.
    EXPECT_TRUE (pixelIs (image, 560, 116, bandColour.overlaidWith (lineAlpha), 1));
    for (int y : { 117, 125, 135, 143 })
        EXPECT_TRUE (pixelIs (image, 560, y, bandColour, 1));
    EXPECT_TRUE (pixelIs (image, 560, 144, gridColour.overlaidWith (lineAlpha), 1));
    EXPECT_TRUE (pixelIs (image, 560, 145, panelColour));
    EXPECT_TRUE (pixelIs (image, 47, 125, panelColour));
    EXPECT_TRUE (pixelIs (image, 602, 125, panelColour));

    SCOPED_TRACE ("dashed target line at 129.83: 5 drawn, 4 skipped, from x 48");
    // 1 px thick about 129.83: two thirds of row 129 and a third of row 130, at alpha 0xe6.
    for (int x = 48; x + 9 <= 602; x += 9)
    {
        SCOPED_TRACE ("dash from " + std::to_string (x));
        // The stroke runs from y 129.33 to 130.33. Row 129 gets 0.67 times the alpha of 0.9, about
        // 0.60, and row 130 gets 0.33 times 0.9, about 0.30; the limits are 0.05 to either side.
        EXPECT_TRUE (coverageWithin (image, x, 129, bandColour, targetColour, 0.55f, 0.65f));
        EXPECT_TRUE (coverageWithin (image, x + 4, 129, bandColour, targetColour, 0.55f, 0.65f));
        EXPECT_TRUE (coverageWithin (image, x + 2, 130, bandColour, targetColour, 0.25f, 0.35f));
        EXPECT_TRUE (pixelIs (image, x + 5, 129, bandColour, 1));
        EXPECT_TRUE (pixelIs (image, x + 8, 129, bandColour, 1));
        EXPECT_TRUE (pixelIs (image, x + 2, 128, bandColour, 1));
        EXPECT_TRUE (pixelIs (image, x + 2, 131, bandColour, 1));
    }

    SCOPED_TRACE ("meter panel outline, 1 px on the panel's edge");
    // A 1 px line centred on the panel's edge covers half of the pixel on either side, hence about
    // 0.5 inside and outside. The panel spans x 20 to 610 and y 50 to 260.
    EXPECT_TRUE (coverageWithin (image, 300, 49, backgroundColour, outlineColour, 0.4f, 0.6f));
    EXPECT_TRUE (coverageWithin (image, 300, 50, panelColour, outlineColour, 0.4f, 0.6f));
    EXPECT_TRUE (coverageWithin (image, 19, 150, backgroundColour, outlineColour, 0.4f, 0.6f));
    EXPECT_TRUE (coverageWithin (image, 609, 150, panelColour, outlineColour, 0.4f, 0.6f));
    EXPECT_TRUE (coverageWithin (image, 300, 259, panelColour, outlineColour, 0.4f, 0.6f));
    EXPECT_TRUE (pixelIs (image, 300, 48, backgroundColour));
    EXPECT_TRUE (pixelIs (image, 300, 51, panelColour));
    EXPECT_TRUE (pixelIs (image, 640, 50, panelColour)); // the gain panel has none

    SCOPED_TRACE ("MAX and MIN tags beside the lines");
    // A tag's box reaches six pixels above and below its line, so row 116 gives 110 to 122 and row
    // 144 gives 138 to 150. x 604 to 634 crosses the panel's right edge, so both backgrounds may
    // lie behind a glyph.
    EXPECT_TRUE (inkIn (image, { 604, 110, 30, 12 }, targetColour, { panelColour, backgroundColour }));
    EXPECT_TRUE (inkIn (image, { 604, 138, 30, 12 }, targetColour, { panelColour, backgroundColour }));
    EXPECT_FALSE (inkIn (image, { 604, 124, 30, 10 }, targetColour, { panelColour, backgroundColour }));

    SCOPED_TRACE ("no trace, empty readouts, no HOLDING");
    for (int y = 147; y < 246; ++y)
    {
        if (y != 178 && y != 212)
        {
            ASSERT_TRUE (pixelIs (image, 600, y, panelColour));
        }
    }
    EXPECT_TRUE (readoutsAre (image, { inText ("--"), outText ("--"), targetText ("-19.0") }));

    SCOPED_TRACE ("gain panel: title, empty bar, zero tick, scale, +0.0 dB");
    EXPECT_TRUE (inkIn (image, { 634, 50, 120, 22 }, dimTextColour, { panelColour }));
    EXPECT_TRUE (textsMatch (image, { 641, 50, 106, 22 }, panelColour,
                             { { "GAIN", dimTextColour, juce::Font (11.0f, juce::Font::bold), { 634, 50, 120, 22 },
                                 juce::Justification::centred } }));
    // The track runs from y 78 to 188 about a centre at 133, so the bar has 55 pixels each way and
    // its length is 55 times gain over range. Column 694 is in the middle, away from the rounded
    // corners.
    EXPECT_TRUE (pixelIs (image, barColumn, 80, backgroundColour));
    EXPECT_TRUE (pixelIs (image, barColumn, 131, backgroundColour));
    EXPECT_TRUE (pixelIs (image, barColumn, 134, backgroundColour));
    EXPECT_TRUE (pixelIs (image, barColumn, 186, backgroundColour));
    EXPECT_TRUE (pixelIs (image, barColumn, 189, panelColour));
    EXPECT_TRUE (pixelIs (image, 685, 78, panelColour)); // rounded corners
    EXPECT_TRUE (coverageWithin (image, 686, 78, panelColour, backgroundColour, 0.5f, 0.9f));
    EXPECT_TRUE (pixelIs (image, 702, 187, panelColour));
    EXPECT_TRUE (pixelIs (image, 684, 150, panelColour));
    EXPECT_TRUE (pixelIs (image, 704, 150, panelColour));
    for (int x : { 683, 694, 705 })
        for (int y : { 132, 133 })
        {
            const auto under = x == 694 ? backgroundColour : panelColour;
            EXPECT_TRUE (inkIn (image, { x, y, 1, 1 }, textColour, { under }, 0.4f)) << x << ", " << y;
        }
    EXPECT_TRUE (pixelIs (image, 680, 132, panelColour));
    EXPECT_TRUE (inkIn (image, { 707, 128, 30, 10 }, dimTextColour, { panelColour }));
    EXPECT_TRUE (gainTextIs (image, "+0.0 dB", boostColour));

    SCOPED_TRACE ("header and section titles");
    EXPECT_TRUE (inkIn (image, { 20, 12, 98, 26 }, textColour, { backgroundColour }));
    EXPECT_TRUE (inkIn (image, { 118, 14, 200, 24 }, dimTextColour, { backgroundColour }));
    EXPECT_TRUE (inkIn (image, { 550, 12, 200, 26 }, dimTextColour, { backgroundColour }));
    const juce::Font tagFont (11.0f, juce::Font::plain);
    EXPECT_TRUE (textsMatch (image, { 0, 0, 770, 49 }, backgroundColour,
                             { { "Plimvare", textColour, juce::Font (20.0f, juce::Font::bold), { 20, 12, 200, 26 }, left },
                               { "auto volume rider", dimTextColour, tagFont, { 118, 14, 200, 24 }, left },
                               { "Quenderal", dimTextColour, tagFont, { 550, 12, 200, 26 }, juce::Justification::centredRight } }));

    const juce::Font titleFont (11.5f, juce::Font::bold);
    // The three section panels are 238 wide and 250 apart, from y 286 to 436. The pixel checks
    // below stand on both sides of those edges: x + 237 is the last column inside, x + 238 the
    // first outside.
    for (auto [x, title, colour] : { std::tuple { 16, "TARGET WINDOW", targetColour },
                                     { 266, "MOVEMENT", outputColour }, { 516, "DETECTION", holdColour } })
    {
        SCOPED_TRACE (title);
        EXPECT_TRUE (inkIn (image, { x + 10, 286, 218, 24 }, colour, { panelColour }));
        EXPECT_TRUE (textsMatch (image, { x + 10, 286, 218, 24 }, panelColour,
                                 { { title, colour, titleFont, juce::Rectangle<int> (x + 10, 286, 218, 24).toFloat(), left } }));
        EXPECT_TRUE (pixelIs (image, x + 1, 300, panelColour));
        EXPECT_TRUE (pixelIs (image, x + 237, 420, panelColour));
        EXPECT_TRUE (pixelIs (image, x - 1, 300, backgroundColour));
        EXPECT_TRUE (pixelIs (image, x + 238, 300, backgroundColour));
        EXPECT_TRUE (pixelIs (image, x + 100, 285, backgroundColour));
        EXPECT_TRUE (pixelIs (image, x + 100, 436, backgroundColour));
        EXPECT_TRUE (pixelIs (image, x, 286, backgroundColour)); // rounded corner
    }
}

TEST (Painting, RidingInsideTheWindowDrawsBothTracesAndTheBoost)
{
    EditorRig rig;
    rig.setMeters (-30.0f, -20.0f, 10.0f, false);
    // The full trace is 360 entries over 554 pixels, 1.543 apart, and it grows leftwards from x
    // 602. 100 entries make 99 steps, 152.8 pixels, which is where 449.2 comes from.
    rig.ticks (100);
    const auto image = rig.paintOnly();

    // Output at -20 dB: y 132.67, 2 px thick, so row 132 is solid; 100 entries start at x 449.2.
    EXPECT_TRUE (pixelIs (image, 451, 132, outputColour));
    EXPECT_TRUE (pixelIs (image, 500, 132, outputColour));
    EXPECT_TRUE (pixelIs (image, 601, 132, outputColour));
    EXPECT_TRUE (pixelIs (image, 446, 132, bandColour, 1));
    EXPECT_TRUE (pixelIs (image, 500, 128, bandColour, 1));

    // Input at -30 dB: y 161, 1.3 px thick across rows 160 and 161.
    EXPECT_TRUE (coverageWithin (image, 500, 160, panelColour, inputColour, 0.58f, 0.72f));
    EXPECT_TRUE (coverageWithin (image, 500, 161, panelColour, inputColour, 0.58f, 0.72f));
    EXPECT_FALSE (inkIn (image, { 455, 160, 146, 2 }, outputColour, { panelColour }));
    EXPECT_TRUE (pixelIs (image, 445, 160, panelColour));
    EXPECT_TRUE (pixelIs (image, 445, 161, panelColour));
    EXPECT_TRUE (pixelIs (image, 500, 158, panelColour));
    EXPECT_TRUE (pixelIs (image, 500, 163, panelColour));

    EXPECT_TRUE (readoutsAre (image,
                             { inText ("-30.0 dB"), outText ("-20.0 dB"), targetText ("-19.0") }));

    // +10 of 12 dB: bar from y 87.17 up from the centre, in the boost colour.
    EXPECT_TRUE (barRows (image, 88, 131, boostColour));
    EXPECT_TRUE (pixelIs (image, barColumn, 86, backgroundColour));
    EXPECT_TRUE (pixelIs (image, barColumn, 134, backgroundColour));
    EXPECT_TRUE (gainTextIs (image, "+10.0 dB", boostColour));
}

TEST (Painting, HoldingIndicatorShowsOnlyWhileHolding)
{
    EditorRig rig;
    rig.setMeters (-6.0f, -9.0f, -3.0f, true);
    rig.ticks (50);
    const auto holding = rig.paintOnly();

    // Output above the window at -9 dB: y 101.5, rows 101 solid.
    EXPECT_TRUE (pixelIs (holding, 580, 101, outputColour));
    EXPECT_TRUE (inkIn (holding, { 512, 54, 86, 14 }, holdColour, { panelColour }));
    EXPECT_TRUE (readoutsAre (holding,
                             { inText ("-6.0 dB"), outText ("-9.0 dB"), targetText ("-19.0"), holdingText }));

    // -3 of 12 dB: bar down from the centre to y 146.75, in the hold colour.
    EXPECT_TRUE (barRows (holding, 134, 145, holdColour));
    EXPECT_TRUE (pixelIs (holding, barColumn, 131, backgroundColour));
    EXPECT_TRUE (pixelIs (holding, barColumn, 148, backgroundColour));
    EXPECT_TRUE (gainTextIs (holding, "-3.0 dB", holdColour));

    rig.processor.isHolding = false;
    rig.ticks (1);
    const auto released = rig.paintOnly();

    EXPECT_TRUE (regionMatches (released, { 512, 54, 86, 14 }, [] (juce::Graphics& g) { g.fillAll (panelColour); }));
    EXPECT_TRUE (readoutsAre (released,
                             { inText ("-6.0 dB"), outText ("-9.0 dB"), targetText ("-19.0") }));
}

TEST (Painting, GainBarColourSideAndLength)
{
    struct Case
    {
        float gainDb;
        double range;
        juce::Colour colour;
        int firstRow, lastRow; // solid rows at the track's centre
        int rowAbove, rowBelow; // first rows outside the bar
    };

    // A top at 105.5 covers half of row 105, so 106 is the first solid row and 104 the first empty
    // one. The same 6 dB is 27.5 pixels long at range 12 and 11 at range 30. Gains beyond the
    // range stop at the track's ends, rows 78 and 187. In the last case the span is empty, and
    // rows 131 and 134 show that no bar is drawn.
    const Case cases[] = {
        { 6.0f, 12.0, boostColour, 106, 131, 104, 134 },    // top at 105.5
        { -6.0f, 12.0, holdColour, 134, 159, 131, 161 },    // bottom at 160.5
        { 6.0f, 30.0, boostColour, 123, 131, 121, 134 },    // top at 122
        { -6.0f, 1.0, holdColour, 134, 187, 131, 188 },     // beyond the range: the track's end
        { 40.0f, 12.0, boostColour, 78, 131, 77, 134 },
        { 0.0f, 12.0, boostColour, 132, 131, 131, 134 },    // height 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("gain " + std::to_string (c.gainDb) + " range " + std::to_string (c.range));
        EditorRig rig;
        rig.setRange (c.range);
        rig.setMeters (-20.0f, -20.0f, c.gainDb, false);
        rig.ticks (1);
        const auto image = rig.paintOnly();

        EXPECT_TRUE (barRows (image, c.firstRow, c.lastRow, c.colour));
        const auto outside = [] (int y) { return y < 78 || y >= 188 ? panelColour : backgroundColour; };
        EXPECT_TRUE (pixelIs (image, barColumn, c.rowAbove, outside (c.rowAbove)));
        EXPECT_TRUE (pixelIs (image, barColumn, c.rowBelow, outside (c.rowBelow)));
        // Column 684 lies just left of the track and shows a bar drawn too wide. With zero gain
        // the midpoint is row 131, just clear of the tick in rows 132 and 133.
        EXPECT_TRUE (pixelIs (image, 684, (c.firstRow + c.lastRow) / 2, panelColour));
    }
}

TEST (Painting, ReadoutsAndGainTextReadAsAUserExpects)
{
    const auto nan = std::nanf ("");

    struct Case
    {
        float inputDb, outputDb, gainDb;
        const char* in;
        const char* out;
        juce::String gain;
        juce::Colour gainColour;
    };

    // The choice between a number and "--" is made on the unrounded level: -99.0 gives "--", while
    // -98.96 is shown although it rounds to -99.0. Likewise the sign and colour of the gain follow
    // the raw value, so -0.04 reads "-0.0 dB" in the cut's colour. A level that is not a number
    // gives "--".
    const Case cases[] = {
        { -100.0f, -100.0f, 0.0f, "--", "--", "+0.0 dB", boostColour },
        { -99.0f, -98.96f, -0.04f, "--", "-99.0 dB", "-0.0 dB", holdColour },
        { -120.0f, 0.0f, 6.0f, "--", "0.0 dB", "+6.0 dB", boostColour },
        { -12.34f, 5.0f, -6.0f, "-12.3 dB", "5.0 dB", "-6.0 dB", holdColour },
        { nan, -0.04f, 40.0f, "--", "-0.0 dB", "+40.0 dB", boostColour },
        // A gain that is not a number counts as a cut and gets no plus sign.
        { -30.0f, -30.0f, nan, "-30.0 dB", "-30.0 dB", juce::String ((double) nan, 1) + " dB", holdColour },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("IN ") + c.in + ", OUT " + c.out + ", gain " + c.gain.toStdString());
        EditorRig rig;
        rig.setMeters (c.inputDb, c.outputDb, c.gainDb, false);
        rig.ticks (3);
        const auto image = rig.paintOnly();

        EXPECT_TRUE (readoutsAre (image, { inText (c.in), outText (c.out), targetText ("-19.0") }));
        EXPECT_TRUE (gainTextIs (image, c.gain, c.gainColour));
    }
}

TEST (Painting, ScaleEndsFollowTheRange)
{
    const std::tuple<double, const char*, const char*> cases[] = {
        { 12.0, "+12", "-12" }, { 12.5, "+12.5", "-12.5" }, { 1.0, "+1", "-1" }, { 30.0, "+30", "-30" },
    };

    const juce::Font scaleFont (9.0f, juce::Font::plain);

    for (const auto& [range, top, bottom] : cases)
    {
        SCOPED_TRACE (top);
        EditorRig rig;
        rig.setRange (range);
        const auto image = rig.paintOnly();

        // The labels are centred on the ends and middle of the track: 73 to 83 about 78, 183 to
        // 193 about 188, 128 to 138 about 133. The comparison for the 0 starts a column later,
        // leaving out the one nearest the zero tick.
        EXPECT_TRUE (textsMatch (image, { 707, 73, 30, 10 }, panelColour, { { top, dimTextColour, scaleFont, { 707, 73, 30, 10 }, left } }));
        EXPECT_TRUE (textsMatch (image, { 707, 183, 30, 10 }, panelColour, { { bottom, dimTextColour, scaleFont, { 707, 183, 30, 10 }, left } }));
        EXPECT_TRUE (textsMatch (image, { 708, 128, 29, 10 }, panelColour, { { "0", dimTextColour, scaleFont, { 707, 128, 30, 10 }, left } }));
    }
}

TEST (Painting, TargetWindowFromEitherOrderOfMinAndMax)
{
    struct Case
    {
        double min, max;
        const char* target;
        int upperRow, lowerRow; // rows of the MAX and MIN lines
    };

    // The target is the middle of the two knobs, so -20 and -17 give -18.5, and the lines are
    // rounded to whole rows: 132.67 becomes 133. The upper row belongs to the higher level
    // whichever knob holds it.
    const Case cases[] = {
        { -24.0, -14.0, "-19.0", 116, 144 },
        { -14.0, -24.0, "-19.0", 116, 144 },
        { -20.0, -17.0, "-18.5", 124, 133 }, // 124.17 and 132.67
        { -6.0, -30.0, "-18.0", 93, 161 },
        { 0.0, -60.0, "-30.0", 76, 246 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("min " + std::to_string (c.min) + " max " + std::to_string (c.max));
        EditorRig rig;
        rig.setWindow (c.min, c.max);
        const auto image = rig.paintOnly();

        EXPECT_TRUE (readoutsAre (image, { inText ("--"), outText ("--"), targetText (c.target) }));
        // The line's share of target colour is 0.6, above inkIn's 0.5; the band's own 0.13 is not,
        // so the band cannot pass for the line.
        EXPECT_TRUE (inkIn (image, { 560, c.upperRow, 1, 1 }, targetColour, { panelColour, gridColour, bandColour }));
        EXPECT_TRUE (inkIn (image, { 560, c.lowerRow, 1, 1 }, targetColour, { panelColour, gridColour, bandColour }));
        EXPECT_TRUE (pixelIs (image, 560, c.upperRow - 2, panelColour));
        EXPECT_TRUE (pixelIs (image, 560, c.lowerRow + 2, panelColour));

        // Swapping the two knobs changes nothing in the picture.
        EditorRig swapped;
        swapped.setWindow (c.max, c.min);
        EXPECT_TRUE (regionMatches (swapped.paintOnly(), image.getBounds(), [&] (juce::Graphics& g) { g.drawImageAt (image, 0, 0); }));
    }

    SCOPED_TRACE ("equal min and max: no band, both lines on row 161, tags together");
    EditorRig rig;
    rig.setWindow (-30.0, -30.0);
    const auto image = rig.paintOnly();
    // Two lines of 60 per cent on top of each other leave 0.4 times 0.4 of the panel, 16 per cent.
    // Column 558 falls in a gap of the dashed target line, which also lies at y 161 here: the
    // nearest dash covers 552 to 556.
    EXPECT_TRUE (pixelIs (image, 558, 161, panelColour.overlaidWith (lineAlpha).overlaidWith (lineAlpha), 1));
    EXPECT_TRUE (pixelIs (image, 558, 160, panelColour));
    EXPECT_TRUE (pixelIs (image, 558, 162, panelColour));
    EXPECT_TRUE (inkIn (image, { 604, 155, 30, 12 }, targetColour, { panelColour, backgroundColour }));
    EXPECT_FALSE (inkIn (image, { 604, 104, 30, 40 }, targetColour, { panelColour, backgroundColour }));
}

TEST (Painting, TraceLengthFollowsTheCount)
{
    SCOPED_TRACE ("one entry draws nothing");
    EditorRig fresh;
    const auto empty = fresh.paintOnly();
    fresh.setMeters (-20.0f, -20.0f, 0.0f, false);
    fresh.ticks (1);
    // The region starts at y 70, below the readouts, because those do change with the first tick.
    EXPECT_TRUE (regionMatches (fresh.paintOnly(), { 20, 70, 590, 190 }, [&] (juce::Graphics& g) { g.drawImageAt (empty, 0, 0); }));

    SCOPED_TRACE ("two entries: one segment from 602 - 554/359 to 602");
    fresh.ticks (1);
    const auto two = fresh.paintOnly();
    EXPECT_TRUE (pixelIs (two, 601, 132, outputColour));
    EXPECT_TRUE (pixelIs (two, 598, 132, bandColour, 1));

    SCOPED_TRACE ("a full ring spans the plot from 48 to 602, and stays so");
    // 360 entries just fill the ring, 361 replaces the oldest, and 1000 goes round more than
    // twice. The width stays at 359 steps in these cases.
    for (int ticks : { 360, 361, 1000 })
    {
        EditorRig rig;
        rig.setMeters (-20.0f, -20.0f, 0.0f, false);
        rig.ticks (ticks);
        const auto image = rig.paintOnly();
        EXPECT_TRUE (pixelIs (image, 48, 132, outputColour)) << ticks;
        EXPECT_TRUE (pixelIs (image, 325, 132, outputColour)) << ticks;
        EXPECT_TRUE (pixelIs (image, 601, 132, outputColour)) << ticks;
        EXPECT_TRUE (pixelIs (image, 45, 132, panelColour)) << ticks;
        EXPECT_TRUE (coverageWithin (image, 47, 132, panelColour, outputColour, 0.8f, 1.0f)) << ticks; // round cap
    }

    SCOPED_TRACE ("levels off the plot lie on its edges; the output trace covers the input");
    EditorRig rig;
    // Of the twenty entries, the newest ten at +12 dB span x 588 to 602 and the ten at -100 dB
    // before them about 573 to 587, which is why columns 595 and 578 are read. The levels are held
    // at y 76 and 246, where a 2 px stroke covers one row on either side. Column 560 lies before
    // the trace's start.
    rig.ticks (10); // -100 dB, as before the processor has primed
    rig.setMeters (12.0f, 12.0f, 0.0f, false);
    rig.ticks (10);
    const auto image = rig.paintOnly();
    EXPECT_TRUE (pixelIs (image, 595, 75, outputColour));
    EXPECT_TRUE (pixelIs (image, 595, 76, outputColour));
    EXPECT_TRUE (pixelIs (image, 578, 245, outputColour));
    EXPECT_TRUE (pixelIs (image, 578, 246, outputColour));
    EXPECT_TRUE (pixelIs (image, 578, 243, panelColour));
    EXPECT_TRUE (pixelIs (image, 560, 246, gridColour));
}

TEST (Painting, OnlyTheMakersNameMovesWithTheWidth)
{
    EditorRig rig;
    const auto reference = rig.paintOnly();

    for (int width : { 900, 640 })
    {
        SCOPED_TRACE ("width " + std::to_string (width));
        rig.editor.setSize (width, 450);
        const auto image = rig.paintOnly();
        // The name's box ends 20 pixels from the right edge, so its left is the width minus 220:
        // 550 at width 770, 680 at 900, 420 at 640.
        const juce::Rectangle<int> oldName { 550, 12, 200, 26 }, newName { width - 220, 12, 200, 26 };

        EXPECT_TRUE (inkIn (image, newName, dimTextColour, { backgroundColour }));

        // A shape cut by a narrower image edge gets its last column shaded as an edge.
        const auto comparedWidth = width < 770 ? width - 1 : 770;
        // Both name boxes are skipped, since the text stands in one in the reference and in the
        // other here. Collecting the pixels as rectangles lets a failure report the bounds of the
        // change.
        juce::RectangleList<int> differing;
        for (int y = 0; y < 450; ++y)
            for (int x = 0; x < comparedWidth; ++x)
                if (! oldName.contains (x, y) && ! newName.contains (x, y))
                    if (image.getPixelAt (x, y) != reference.getPixelAt (x, y))
                        differing.add ({ x, y, 1, 1 });

        EXPECT_TRUE (differing.isEmpty()) << differing.getBounds().toString();

        // The loop skipped the old box, so this checks that no copy of the name stayed there. It
        // applies to the wider window alone: at 640 the new box starts left of 550 and the width
        // would be negative.
        if (width > 770)
        {
            EXPECT_TRUE (regionMatches (image, { 550, 12, width - 220 - 550, 26 },
                                        [] (juce::Graphics& g) { g.fillAll (backgroundColour); }));
        }
    }
}

