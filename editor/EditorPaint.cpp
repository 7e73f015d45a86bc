/*
 * Draws everything in the window that is not a child component, in one pass from back to front.
 * Levels and gain come from the values and rings that pushHistory fills on each timer tick, while
 * the target band and gain scale are read straight from the sliders. Two small mappings turn
 * decibels into heights, one for the level plot and one for the gain bar. Coordinates are fixed
 * and must agree with the panel bounds and with the places that resized gives the knobs.
 */
#include "editor/PlimvareEditor.h"

#include <cmath>

// Changes no member. Painting and the timer both run on the message thread, so the histories are
// read without a lock.
void PlimvareEditor::paint (juce::Graphics& g)
{
    using namespace plimvare;
    using RectF = juce::Rectangle<float>;

    // Lies inside the meter panel: it ends at x 602 and y 246, the panel at 610 and 260. The
    // margins hold the scale figures and the MIN and MAX marks.
    const RectF meterPlotArea { 48.0f, 76.0f, 554.0f, 170.0f };
    const RectF gainBarTrack { 685.0f, 78.0f, 18.0f, 110.0f };
    const auto meterPanel = meterPanelBounds();
    const auto gainPanel = gainPanelBounds();

    // Maps -60..0 dB linearly onto the plot height and clamps outside it: 0 dB gives y 76, -12 dB
    // gives 110 and -60 dB gives 246.
    auto dbToY = [meterPlotArea] (float v)
    {
        // A level that is not a number lies on the bottom edge, as silence does: a NaN
        // coordinate would reach the renderer's integer bounds.
        const auto c = (v < -60.0f || std::isnan (v)) ? -60.0f : (v > 0.0f ? 0.0f : v);
        return (meterPlotArea.getY() + meterPlotArea.getHeight()) - meterPlotArea.getHeight() * ((c + 60.0f) / 60.0f);
    };

    // Draws one ring as a line from the oldest value to the newest, with the newest at the right
    // edge.
    auto drawHistory = [this, meterPlotArea, &dbToY, &g] (const std::array<float, historyLength>& ring,
                                                 juce::Colour colour, float thickness)
    {
        const auto count = historyCount;

        if (count < 2)
            return;

        // 360 points have 359 gaps between them, so a full ring spans the plot exactly, at about
        // 1.54 pixels per tick.
        const auto step = meterPlotArea.getWidth() / (float) (historyLength - 1);
        juce::Path trace;

        for (int i = 0; i < count; ++i)
        {
            // Adding historyLength keeps the left side of % from going negative. With a full ring
            // and write position 10, i = 0 gives slot 10, the oldest value and the next to be
            // overwritten.
            const auto slot = (historyWritePos - count + historyLength + i) % historyLength;
            // Counted back from the right edge, so a ring that is still filling grows leftwards
            // from there.
            const auto x = (meterPlotArea.getWidth() + meterPlotArea.getX()) - (float) (count - 1 - i) * step;
            const auto y = dbToY (ring[(size_t) slot]);

            if (i == 0)
                trace.startNewSubPath (x, y);
            else
                trace.lineTo (x, y);
        }

        g.setColour (colour);
        g.strokePath (trace, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                      juce::AffineTransform());
    };

    // Draws the backing panel and title of one knob group. The x values passed in are 250 apart,
    // the same spacing resized uses for the knobs.
    auto drawSection = [&g] (int x, const juce::String& title, juce::Colour titleColour)
    {
        g.setColour (panelColour);
        g.fillRoundedRectangle ((float) x, 286.0f, 238.0f, 150.0f, 6.0f);
        g.setColour (titleColour);
        g.setFont (makeFont (11.5f, true));
        g.drawText (title, RectF ((float) (x + 10), 286.0f, 218.0f, 24.0f), juce::Justification::centredLeft, true);
    };

    g.fillAll (backgroundColour);

    g.setColour (textColour);
    g.setFont (makeFont (20.0f, true));
    g.drawText ("Plimvare", RectF (20.0f, 12.0f, 200.0f, 26.0f), juce::Justification::centredLeft, true);

    g.setColour (dimTextColour);
    g.setFont (makeFont (11.0f, false));
    g.drawText ("auto volume rider", RectF (118.0f, 14.0f, 200.0f, 24.0f), juce::Justification::centredLeft, true);
    g.drawText ("Quenderal", RectF ((float) (getWidth() - 220), 12.0f, 200.0f, 26.0f), juce::Justification::centredRight, true);

    // The sliders, not the parameters: the band follows a knob while it is dragged.
    auto lo = (float) minSlider.getValue();
    auto hi = (float) maxSlider.getValue();

    // The Min knob can stand above the Max knob. processBlock swaps the two in the same way, so
    // the band shows what the engine aims for.
    if (lo > hi)
        std::swap (lo, hi);

    // The midpoint the engine steers towards: -24 and -18 give -21.
    const auto target = (lo + hi) * 0.5f;

    g.setColour (panelColour);
    g.fillRoundedRectangle (meterPanel, 6.0f);

    g.setFont (makeFont (9.5f, false));

    // Six lines, 12 dB or 34 pixels apart.
    for (int d = 0; d >= -60; d -= 12)
    {
        const auto y = dbToY ((float) d);
        g.setColour (gridColour);
        g.drawHorizontalLine (juce::roundToInt (y), meterPlotArea.getX(), meterPlotArea.getRight());
        g.setColour (dimTextColour);
        g.drawText (juce::String (d), RectF (22.0f, y - 6.0f, 30.0f, 12.0f), juce::Justification::centredRight, true);
    }

    const auto yHi = dbToY (hi);
    const auto yLo = dbToY (lo);
    const auto yTarget = dbToY (target);

    // The cast picks the overload that takes alpha as 0 to 255. 0x21 is 33, about 13 % opaque, so
    // the grid shows through the band.
    g.setColour (targetColour.withAlpha ((juce::uint8) 0x21));
    // y grows downwards, so yHi is the top edge; the swap above keeps the height from being
    // negative.
    g.fillRect (RectF (meterPlotArea.getX(), yHi, meterPlotArea.getRight() - meterPlotArea.getX(), yLo - yHi));

    g.setColour (targetColour.withAlpha ((juce::uint8) 0x99));
    g.drawHorizontalLine (juce::roundToInt (yHi), meterPlotArea.getX(), meterPlotArea.getRight());
    g.drawHorizontalLine (juce::roundToInt (yLo), meterPlotArea.getX(), meterPlotArea.getRight());

    {
        juce::Path targetLine;
        targetLine.startNewSubPath (meterPlotArea.getX(), yTarget);
        targetLine.lineTo (meterPlotArea.getRight(), yTarget);

        const float dashes[] { 5.0f, 4.0f };
        juce::Path dashed;
        // The dashed stroke comes back as the outline of the dashes, which is why it is filled and
        // not stroked.
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, targetLine, dashes, 2, juce::AffineTransform());

        g.setColour (targetColour.withAlpha ((juce::uint8) 0xe6));
        g.fillPath (dashed);
    }

    g.setFont (makeFont (9.5f, true));
    g.setColour (targetColour);
    g.drawText ("MAX", RectF (meterPlotArea.getRight() + 2.0f, yHi - 6.0f, 30.0f, 12.0f), juce::Justification::centredLeft, true);
    g.drawText ("MIN", RectF (meterPlotArea.getRight() + 2.0f, yLo - 6.0f, 30.0f, 12.0f), juce::Justification::centredLeft, true);

    // Input goes first, so the thicker output line lies on top where they cross.
    drawHistory (inputHistory, inputColour, 1.3f);
    drawHistory (outputHistory, outputColour, 2.0f);

    // -100 is what the processor publishes before its detector has primed.
    auto level = [] (float v) -> juce::String
    {
        // A NaN fails this comparison as well and is shown as dashes.
        if (v > -99.0f)
            return juce::String ((double) v, 1) + " dB";

        return "--";
    };

    g.setFont (makeFont (10.5f, true));
    g.setColour (inputColour);
    g.drawText ("IN  " + level (shownInputDb), RectF (meterPlotArea.getX() + 6.0f, 54.0f, 120.0f, 14.0f),
                juce::Justification::centredLeft, true);
    g.setColour (outputColour);
    g.drawText ("OUT  " + level (shownOutputDb), RectF (meterPlotArea.getX() + 120.0f, 54.0f, 120.0f, 14.0f),
                juce::Justification::centredLeft, true);
    g.setColour (targetColour);
    g.drawText ("TARGET  " + juce::String ((double) target, 1) + " dB RMS",
                RectF (meterPlotArea.getX() + 240.0f, 54.0f, 160.0f, 14.0f), juce::Justification::centredLeft, true);

    if (shownHolding)
    {
        g.setColour (holdColour);
        g.drawText ("HOLDING", RectF (meterPlotArea.getRight() - 90.0f, 54.0f, 86.0f, 14.0f),
                    juce::Justification::centredRight, true);
    }

    // Comes after the fill and the traces, so that nothing covers the border.
    g.setColour (outlineColour);
    g.drawRoundedRectangle (meterPanel, 6.0f, 1.0f);

    g.setColour (panelColour);
    g.fillRoundedRectangle (gainPanel, 6.0f);

    g.setColour (dimTextColour);
    g.setFont (makeFont (11.0f, true));
    g.drawText ("GAIN", RectF (634.0f, 50.0f, 120.0f, 22.0f), juce::Justification::centred, true);

    const auto range = (float) rangeSlider.getValue();

    // Maps -range..+range onto the track with zero at its middle, y 133. With a range of 12, a
    // gain of +6 gives a ratio of 0.5 and y 105.5. A zero gain over a zero range is 0 / 0, which
    // also lands in the middle.
    auto gainToY = [gainBarTrack, range] (float v)
    {
        const auto ratio = v / range;
        // A gain that is not a number draws no bar.
        const auto r = std::isnan (ratio) ? 0.0f : (ratio < -1.0f ? -1.0f : (ratio > 1.0f ? 1.0f : ratio));
        return (gainBarTrack.getY() + gainBarTrack.getHeight() * 0.5f) - gainBarTrack.getHeight() * r * 0.5f;
    };

    g.setColour (backgroundColour);
    g.fillRoundedRectangle (gainBarTrack, 3.0f);

    // A gain that is not a number fails this test and is shown as a cut.
    const auto boosting = shownGainDb >= 0.0f;
    const auto gainColour = boosting ? boostColour : holdColour;
    const auto y0 = gainToY (0.0f);
    const auto yGain = gainToY (shownGainDb);
    // A boost lies above the zero line and a cut below it, so the two ends are put in order before
    // the height is taken.
    const auto barTop = juce::jmin (yGain, y0);
    const auto barBottom = juce::jmax (yGain, y0);

    g.setColour (gainColour);
    g.fillRect (RectF (gainBarTrack.getX(), barTop, gainBarTrack.getWidth(), barBottom - barTop));

    g.setColour (textColour);
    // The zero mark sticks out 4 pixels on both sides of the track and is drawn over the bar.
    g.fillRect (RectF (681.0f, y0 - 0.5f, 26.0f, 1.0f));

    g.setColour (dimTextColour);
    g.setFont (makeFont (9.0f, false));
    const auto rangeText = juce::String ((double) range, 0);
    // Each text box is 10 high and centred on its mark: the track's top at 78, its bottom at 188
    // and the zero line.
    g.drawText ("+" + rangeText, RectF (707.0f, 73.0f, 30.0f, 10.0f), juce::Justification::centredLeft, true);
    g.drawText ("-" + rangeText, RectF (707.0f, 183.0f, 30.0f, 10.0f), juce::Justification::centredLeft, true);
    g.drawText ("0", RectF (707.0f, y0 - 5.0f, 30.0f, 10.0f), juce::Justification::centredLeft, true);

    g.setColour (gainColour);
    g.setFont (makeFont (15.0f, true));
    // Only the plus has to be added; a negative number brings its own sign.
    g.drawText ((boosting ? "+" : "") + juce::String ((double) shownGainDb, 1) + " dB", RectF (634.0f, 194.0f, 120.0f, 20.0f),
                juce::Justification::centred, true);

    // Only the panels are drawn here. The knobs and labels are child components, which JUCE paints
    // on top afterwards.
    drawSection (16, "TARGET WINDOW", targetColour);
    drawSection (266, "MOVEMENT", outputColour);
    drawSection (516, "DETECTION", holdColour);
}
