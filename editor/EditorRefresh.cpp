#include "editor/PlimvareEditor.h"

void PlimvareEditor::timerCallback() {}

void PlimvareEditor::pushHistory (float, float, float) {}

juce::Rectangle<float> PlimvareEditor::meterPanelBounds() const { return { 20.0f, 50.0f, 590.0f, 210.0f }; }
juce::Rectangle<float> PlimvareEditor::gainPanelBounds() const { return { 634.0f, 50.0f, 120.0f, 210.0f }; }

void PlimvareEditor::resized() {}
