#include "editor/PlimvareEditor.h"

void PlimvareEditor::paint (juce::Graphics& g)
{
    g.fillAll (plimvare::backgroundColour);
}
