/*
 * Checks the editor's look-and-feel by its results: colour lookups, fonts and the pixels of
 * rendered rotary knobs. Colours are compared with fixed ARGB values or with a plain
 * LookAndFeel_V4. For the knob, KnobRenderer draws into an in-memory image, KnobGeometry works out
 * separately where the centre, disc and arc must fall, and pixelIs compares single pixels at those
 * points. The geometry repeats the drawing's margins and radii, so a change to the knob's layout
 * has to be made here too.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/helpers/EditorRig.h"

namespace
{
using Lnf = PlimvareEditor::LookAndFeel;
using plimvare::test::hex;

// idValue is the number the symbolic id must have, so the table also notices a colour id that has
// been renumbered.
struct ColourSetting
{
    const char* name;
    int id;
    int idValue;
    juce::uint32 argb;
};

const ColourSetting colourSettings[] = {
    { "TextButton::buttonColourId",          juce::TextButton::buttonColourId,          0x1000100, 0xff252932 },
    { "TextButton::buttonOnColourId",        juce::TextButton::buttonOnColourId,        0x1000101, 0xffd48437 },
    { "TextButton::textColourOffId",         juce::TextButton::textColourOffId,         0x1000102, 0xff8a93a3 },
    { "TextButton::textColourOnId",          juce::TextButton::textColourOnId,          0x1000103, 0xff14161b },
    { "ComboBox::outlineColourId",           juce::ComboBox::outlineColourId,           0x1000c00, 0xff3a404c },
    { "Slider::textBoxTextColourId",         juce::Slider::textBoxTextColourId,         0x1001400, 0xffe6e9ef },
    { "Slider::textBoxOutlineColourId",      juce::Slider::textBoxOutlineColourId,      0x1001700, 0x00000000 },
    { "Label::textColourId",                 juce::Label::textColourId,                 0x1000281, 0xff8a93a3 },
    { "TooltipWindow::backgroundColourId",   juce::TooltipWindow::backgroundColourId,   0x1001b00, 0xff252932 },
    { "TooltipWindow::textColourId",         juce::TooltipWindow::textColourId,         0x1001c00, 0xffe6e9ef },
};
} // namespace

TEST (EditorLookAndFeel, SetsTheTenColours)
{
    Lnf lnf;

    for (const auto& c : colourSettings)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.id, c.idValue);
        EXPECT_TRUE (lnf.isColourSpecified (c.id));
        EXPECT_EQ (hex (lnf.findColour (c.id)), hex (juce::Colour (c.argb)));
    }
}

TEST (EditorLookAndFeel, OtherColoursKeepTheV4Defaults)
{
    Lnf lnf;
    // The expected values come from a live V4 instance instead of literals, so they follow the
    // JUCE in use.
    juce::LookAndFeel_V4 v4;

    const std::pair<const char*, int> others[] = {
        { "Slider::textBoxBackgroundColourId",    juce::Slider::textBoxBackgroundColourId },
        { "Slider::textBoxHighlightColourId",     juce::Slider::textBoxHighlightColourId },
        { "Slider::rotarySliderFillColourId",     juce::Slider::rotarySliderFillColourId },
        { "Slider::rotarySliderOutlineColourId",  juce::Slider::rotarySliderOutlineColourId },
        { "Label::backgroundColourId",            juce::Label::backgroundColourId },
        { "Label::outlineColourId",               juce::Label::outlineColourId },
        { "TooltipWindow::outlineColourId",       juce::TooltipWindow::outlineColourId },
        { "TextEditor::focusedOutlineColourId",   juce::TextEditor::focusedOutlineColourId },
        { "TextEditor::textColourId",             juce::TextEditor::textColourId },
        { "ComboBox::backgroundColourId",         juce::ComboBox::backgroundColourId },
        { "ResizableWindow::backgroundColourId",  juce::ResizableWindow::backgroundColourId },
    };

    for (const auto& [name, id] : others)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (hex (lnf.findColour (id)), hex (v4.findColour (id)));
    }
}

// JUCE scales by 1 / (1 + amount), so darker (0.2f) multiplies red, green and blue by about 0.833.
// The second result is the same value the table above expects for TextButton::buttonOnColourId.
TEST (EditorLookAndFeel, DerivedColoursAreWhatJuceGives)
{
    EXPECT_EQ (hex (plimvare::inputColour.brighter (0.4f)), "ff989eaa");
    EXPECT_EQ (hex (plimvare::boostColour.darker (0.2f)), "ffd48437");
}

TEST (EditorLookAndFeel, TextButtonFontIsElevenBoldForAnyButton)
{
    Lnf lnf;
    juce::TextButton button ("RESET GAIN");
    const juce::Font expected (11.0f, juce::Font::bold);

    // A font scaled from the button height would differ between these three; this one has to stay
    // at 11.
    for (int buttonHeight : { 0, 22, 100 })
    {
        SCOPED_TRACE ("button height " + std::to_string (buttonHeight));
        const auto font = lnf.getTextButtonFont (button, buttonHeight);
        EXPECT_EQ (font, expected);
        EXPECT_FLOAT_EQ (font.getHeight(), 11.0f);
        EXPECT_TRUE (font.isBold());
        EXPECT_FALSE (font.isItalic());
        EXPECT_FALSE (font.isUnderlined());
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    }
}

TEST (EditorLookAndFeel, MakeFontGivesDefaultTypefaceHeightAndStyle)
{
    // style is the JUCE flag the bool must turn into; 10.5 shows that a fractional height is kept.
    const struct { float height; bool bold; int style; } cases[] = {
        { 10.5f, true, juce::Font::bold },
        { 12.0f, false, juce::Font::plain },
        { 22.0f, true, juce::Font::bold },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.height) + (c.bold ? " bold" : " plain"));
        const auto font = plimvare::makeFont (c.height, c.bold);
        EXPECT_EQ (font, juce::Font (c.height, c.style));
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        EXPECT_FLOAT_EQ (font.getHorizontalScale(), 1.0f);
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.0f);
    }
}

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

/** Renders one knob into a transparent image with the editor's look-and-feel. */
struct KnobRenderer
{
    Lnf lnf;
    juce::Slider slider;
    float startAngle = 0.0f, endAngle = 0.0f;

    KnobRenderer()
    {
        slider.setLookAndFeel (&lnf);
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        // These are the slider's own defaults, which in JUCE run from 1.2 pi to 2.8 pi, clockwise
        // from twelve o'clock: a travel of 1.6 pi with the gap centred at the bottom.
        startAngle = slider.getRotaryParameters().startAngleRadians;
        endAngle = slider.getRotaryParameters().endAngleRadians;
    }

    // The slider merely points at lnf, and JUCE expects no component to refer to a look-and-feel
    // that is being destroyed.
    ~KnobRenderer() { slider.setLookAndFeel (nullptr); }

    juce::Image render (int x, int y, int width, int height, float pos, int imageW = 200, int imageH = 200)
    {
        juce::Image image (juce::Image::ARGB, imageW, imageH, true, juce::SoftwareImageType());
        {
            // The inner scope ends the Graphics object before the image is handed back, so that
            // its drawing is complete.
            juce::Graphics g (image);
            lnf.drawRotarySlider (g, x, y, width, height, pos, startAngle, endAngle, slider);
        }
        return image;
    }
};

/** Where the geometry puts the knob drawn in (x, y, width, height). */
struct KnobGeometry
{
    float cx, cy, radius, arcRadius;

    KnobGeometry (int x, int y, int width, int height)
    {
        // A margin of 6 comes off each side. For (10, 20, 140, 100) that leaves 128 by 88, so the
        // centre is (80, 70), the radius 44 and the arc radius 41. Sizes below 12 are clamped to
        // 0, but arcRadius can still be negative.
        const float w = std::max ((float) width - 12.0f, 0.0f);
        const float h = std::max ((float) height - 12.0f, 0.0f);
        cx = (float) x + 6.0f + w / 2.0f;
        cy = (float) y + 6.0f + h / 2.0f;
        radius = std::min (w, h) / 2.0f;
        arcRadius = radius - 3.0f;
    }

    /** The pixel under the point at this angle (0 at twelve o'clock, clockwise) and distance from the centre. */
    juce::Point<int> pixel (float angle, float distance) const
    {
        // Image y grows downwards, hence the minus before the cosine. With centre (51, 42) and
        // distance 33, angle 0 gives (51, 9) and a quarter turn gives (84, 42). floor also picks
        // the containing pixel for negative coordinates.
        return { (int) std::floor (cx + distance * std::sin (angle)),
                 (int) std::floor (cy - distance * std::cos (angle)) };
    }
};

::testing::AssertionResult pixelIs (const juce::Image& image, juce::Point<int> p, juce::Colour expected, const char* what)
{
    const auto actual = image.getPixelAt (p.x, p.y);
    const auto near = [] (int a, int b) { return std::abs (a - b) <= 3; };

    // A transparent pixel has no meaningful colour, so when alpha 0 is expected the colour
    // channels are not compared.
    if (near (actual.getAlpha(), expected.getAlpha())
        && (expected.getAlpha() == 0
            || (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen())
                && near (actual.getBlue(), expected.getBlue()))))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << what << " at (" << p.x << ", " << p.y << "): expected "
                                         << hex (expected) << ", got " << hex (actual);
}

// Compares without tolerance. The loops run over the size of a, so both images must have the same
// size.
bool imagesEqual (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// Red exceeds green by 223, which the test of very small knobs uses to recognise the value arc.
const juce::Colour fillColour { 0xffff2020 };
const juce::Colour nothing { 0x00000000 };
} // namespace

TEST (EditorLookAndFeel, RotaryKnobLayersSitWhereTheGeometryPutsThem)
{
    const struct { const char* name; int x, y, width, height; float pos; } cases[] = {
        { "square at origin, position 0",         0,  0, 102, 102, 0.0f },
        { "editor knob area, position 0.5",       0,  0, 102,  84, 0.5f },
        { "offset, wider than high, position 1", 10, 20, 140, 100, 1.0f },
        { "offset, higher than wide, 0.25",       5,  3,  80, 130, 0.25f },
        { "position beyond the end is not clamped", 0, 0, 102, 102, 1.1f },
    };

    KnobRenderer r;
    // Set on the slider itself, so the value arc must prefer the slider's colour to the
    // look-and-feel's default.
    r.slider.setColour (juce::Slider::rotarySliderFillColourId, fillColour);
    const float travel = r.endAngle - r.startAngle;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = r.render (c.x, c.y, c.width, c.height, c.pos);
        const KnobGeometry k (c.x, c.y, c.width, c.height);
        const float toAngle = r.startAngle + c.pos * travel;

        // Along the arc: the value arc up to the position, the track after it, nothing past the end.
        for (float f : { 0.05f, 0.2f, 0.3f, 0.45f, 0.55f, 0.7f, 0.8f, 0.95f, 1.05f })
        {
            SCOPED_TRACE ("arc fraction " + std::to_string (f));
            const auto p = k.pixel (r.startAngle + f * travel, k.arcRadius);

            // Fractions within 0.03 of the position are skipped, because pixels at the boundary
            // may mix both colours. With pos 0.25, f 0.2 must be fill and 0.3 track; with pos 1.1,
            // f 1.05 is past the track's end but still fill.
            if (f < c.pos - 0.03f)
            {
                EXPECT_TRUE (pixelIs (image, p, fillColour, "value arc"));
            }
            else if (f > c.pos + 0.03f && f < 1.0f)
            {
                EXPECT_TRUE (pixelIs (image, p, plimvare::outlineColour, "track"));
            }
            else if (f > c.pos + 0.03f)
            {
                EXPECT_TRUE (pixelIs (image, p, nothing, "beyond the track"));
            }
        }

        // The gap between the arc's two ends.
        const float gapAngle = r.endAngle + (2.0f * pi - travel) / 2.0f;
        // gapAngle comes to 2.8 pi + 0.2 pi = 3 pi, straight down. Position 1.1 is left out, as
        // its arc runs on into the gap as far as 2.96 pi.
        if (c.pos <= 1.0f)
        {
            EXPECT_TRUE (pixelIs (image, k.pixel (gapAngle, k.arcRadius), nothing, "gap of the arc"));
        }

        // Half the radius lies inside the disc, so the pointer must be drawn on top of it, and the
        // opposite point shows that the pointer extends to one side only.
        EXPECT_TRUE (pixelIs (image, k.pixel (toAngle, 0.5f * k.radius), plimvare::textColour, "pointer"));
        EXPECT_TRUE (pixelIs (image, k.pixel (toAngle + pi, 0.5f * k.radius), plimvare::raisedColour, "disc opposite the pointer"));
        EXPECT_TRUE (pixelIs (image, k.pixel (0.0f, 0.0f), plimvare::raisedColour, "disc centre"));

        // Between the disc (0.7 R) and the inner edge of the arc stroke (A - 2) nothing is drawn.
        const float between = (0.7f * k.radius + k.arcRadius - 2.0f) / 2.0f;
        // At 102 by 84 the radius is 36 and the arc radius 33: the disc ends at 25.2, the stroke
        // begins at 31 and the probe sits at 28.1.
        for (float a : { 0.0f, pi / 2.0f, pi, 1.5f * pi })
            EXPECT_TRUE (pixelIs (image, k.pixel (a, between), nothing, "between disc and arc"));

        for (float a : { 0.0f, pi / 2.0f, 1.5f * pi })
            EXPECT_TRUE (pixelIs (image, k.pixel (a, k.arcRadius + 4.0f), nothing, "outside the arc"));
    }
}

// With no colour set on the slider, the lookup must fall through to the attached look-and-feel.
// Position 1 fills the arc, so its midpoint belongs to the value arc.
TEST (EditorLookAndFeel, RotaryKnobWithoutOwnFillUsesTheLookAndFeelColour)
{
    KnobRenderer r;
    const auto image = r.render (0, 0, 102, 102, 1.0f);
    const KnobGeometry k (0, 0, 102, 102);

    EXPECT_TRUE (pixelIs (image, k.pixel (r.startAngle + 0.5f * (r.endAngle - r.startAngle), k.arcRadius),
                          r.lnf.findColour (juce::Slider::rotarySliderFillColourId), "value arc"));
}

TEST (EditorLookAndFeel, RotaryKnobTooSmallDrawsNothing)
{
    // Each size has a side of 12 or less, so the margins leave a radius of 0, the negative width
    // included.
    const std::pair<int, int> sizes[] = { { 12, 12 }, { 12, 200 }, { 200, 12 }, { 5, 5 }, { 0, 0 }, { -4, 30 } };

    KnobRenderer r;
    r.slider.setColour (juce::Slider::rotarySliderFillColourId, fillColour);
    const auto blank = juce::Image (juce::Image::ARGB, 220, 220, true, juce::SoftwareImageType());

    for (const auto& [width, height] : sizes)
    {
        SCOPED_TRACE (std::to_string (width) + " x " + std::to_string (height));
        for (float pos : { 0.0f, 0.5f, 1.0f })
            EXPECT_TRUE (imagesEqual (r.render (4, 4, width, height, pos, 220, 220), blank));
    }
}

// The radii run from 0.5 to 3, so the arc radius is at most 0 and no arc may appear. 18 by 18 is
// the limit case: (18 - 12) / 2 = 3, and 3 - 3 = 0.
TEST (EditorLookAndFeel, RotaryKnobBelowArcSizeDrawsDiscAndPointerOnly)
{
    const std::pair<int, int> sizes[] = { { 13, 13 }, { 15, 15 }, { 17, 40 }, { 40, 18 }, { 18, 18 } };

    KnobRenderer r;
    r.slider.setColour (juce::Slider::rotarySliderFillColourId, fillColour);

    for (const auto& [width, height] : sizes)
    {
        SCOPED_TRACE (std::to_string (width) + " x " + std::to_string (height));
        // At 18 by 18 the disc reaches 2.1 and the pointer's corner hypot (2, 2.04), about 2.86,
        // so here the pointer sets the limit.
        const KnobGeometry k (10, 10, width, height);
        // Everything drawn lies within the disc or the pointer's far corners, plus antialiasing.
        const float reach = std::max (0.7f * k.radius, std::hypot (2.0f, 0.68f * k.radius)) + 1.5f;

        for (float pos : { 0.0f, 1.0f })
        {
            const auto image = r.render (10, 10, width, height, pos, 80, 80);
            int drawn = 0;

            for (int y = 0; y < image.getHeight(); ++y)
            {
                for (int x = 0; x < image.getWidth(); ++x)
                {
                    const auto px = image.getPixelAt (x, y);
                    if (px.getAlpha() == 0)
                        continue;

                    ++drawn;
                    EXPECT_LE (std::hypot ((float) x + 0.5f - k.cx, (float) y + 0.5f - k.cy), reach)
                        << "pixel (" << x << ", " << y << ")";
                    // The fill colour would give 255 - 32 = 223 here, far over the limit.
                    EXPECT_LE ((int) px.getRed() - (int) px.getGreen(), 10)
                        << "value arc colour at (" << x << ", " << y << ")";
                }
            }

            // A blank image would pass the loops above without a single check.
            EXPECT_GT (drawn, 0) << "position " << pos;
        }
    }
}

// The match has to be exact, so any dimming of a disabled knob would fail.
TEST (EditorLookAndFeel, DisabledKnobLooksLikeEnabledOne)
{
    KnobRenderer r;
    r.slider.setColour (juce::Slider::rotarySliderFillColourId, plimvare::targetColour);

    for (float pos : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE ("position " + std::to_string (pos));
        r.slider.setEnabled (true);
        const auto enabled = r.render (0, 0, 102, 84, pos);
        r.slider.setEnabled (false);
        const auto disabled = r.render (0, 0, 102, 84, pos);
        EXPECT_TRUE (imagesEqual (enabled, disabled));
    }
}
