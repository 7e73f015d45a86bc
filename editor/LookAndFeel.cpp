#include "editor/PlimvareEditor.h"

PlimvareEditor::LookAndFeel::LookAndFeel() = default;

juce::Font PlimvareEditor::LookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return plimvare::makeFont (11.0f, true);
}

void PlimvareEditor::LookAndFeel::drawRotarySlider (juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&)
{
}
