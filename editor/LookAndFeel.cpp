/*
 * Styles the editor's controls in the palette. The constructor sets the colours that JUCE's stock
 * drawing looks up by id, and the two overrides replace the button font and the whole knob
 * drawing. The arc colour of a knob is not set here but read from the slider, because the editor
 * gives the knobs individual colours.
 */
#include "editor/PlimvareEditor.h"

PlimvareEditor::LookAndFeel::LookAndFeel()
{
    using namespace plimvare;

    setColour (juce::TextButton::buttonColourId, raisedColour);
    setColour (juce::TextButton::buttonOnColourId, boostColour.darker (0.2f));
    setColour (juce::TextButton::textColourOffId, dimTextColour);
    setColour (juce::TextButton::textColourOnId, backgroundColour);
    // LookAndFeel_V4 outlines text buttons with the combo box outline colour.
    setColour (juce::ComboBox::outlineColourId, outlineColour);
    setColour (juce::Slider::textBoxTextColourId, textColour);
    // Zero alpha hides the frame around the value text.
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Label::textColourId, dimTextColour);
    setColour (juce::TooltipWindow::backgroundColourId, raisedColour);
    setColour (juce::TooltipWindow::textColourId, textColour);
}

// Ignores the button's height, so the text keeps its size.
juce::Font PlimvareEditor::LookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return plimvare::makeFont (11.0f, true);
}

void PlimvareEditor::LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                    float sliderPosProportional, float rotaryStartAngle,
                                                    float rotaryEndAngle, juce::Slider& slider)
{
    using namespace plimvare;

    // Leaves 6 pixels free on each side; the clamp stops a tiny knob from getting a negative size.
    const float w = juce::jmax ((float) width - 12.0f, 0.0f);
    const float h = juce::jmax ((float) height - 12.0f, 0.0f);
    const float cx = ((float) x + 6.0f) + w / 2.0f;
    const float cy = ((float) y + 6.0f) + h / 2.0f;

    const float radius = juce::jmin (w, h) / 2.0f;
    const float arcRadius = radius - 3.0f;
    const float toAngle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    const juce::PathStrokeType arcStroke (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    // Small knobs give a non-positive arc radius, for which addCentredArc adds nothing.
    const auto strokeArc = [&] (float endAngle, juce::Colour colour)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, rotaryStartAngle, endAngle, true);
        g.setColour (colour);
        g.strokePath (arc, arcStroke);
    };

    // The full track goes first, then the value arc over it.
    strokeArc (rotaryEndAngle, outlineColour);
    strokeArc (toAngle, slider.findColour (juce::Slider::rotarySliderFillColourId));

    const float discSide = 1.4f * radius;
    g.setColour (raisedColour);
    g.fillEllipse (cx - discSide / 2.0f, cy - discSide / 2.0f, discSide, discSide);

    juce::Path pointer;
    // Built around the origin pointing straight up, where JUCE's rotary angle is zero. It must be
    // turned before it is moved, or it would swing around the component's corner.
    pointer.addRoundedRectangle (-2.0f, -0.68f * radius, 4.0f, 0.36f * radius, 2.0f);
    g.setColour (textColour);
    g.fillPath (pointer, juce::AffineTransform::rotation (toAngle).translated (cx, cy));
}
