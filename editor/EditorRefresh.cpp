#include "editor/PlimvareEditor.h"

void PlimvareEditor::timerCallback()
{
    // The audio thread stores holding last, so it is read first; the four values
    // may still come from two successive blocks, which a meter can live with.
    shownHolding = processorRef.isHolding.load();
    const auto gainDb = processorRef.currentGainDb.load();
    const auto outputDb = processorRef.outputLevelDb.load();
    const auto inputDb = processorRef.inputLevelDb.load();

    pushHistory (inputDb, outputDb, gainDb);

    // Everything drawn from the history lies in these two areas; the rest of the
    // window only changes with the controls.
    repaint (meterPanelBounds().expanded (4.0f).toNearestInt());
    repaint (gainPanelBounds().expanded (4.0f).toNearestInt());
}

void PlimvareEditor::pushHistory (float inputDb, float outputDb, float gainDb)
{
    inputHistory[(size_t) historyWritePos] = inputDb;
    outputHistory[(size_t) historyWritePos] = outputDb;

    shownInputDb = inputDb;
    shownOutputDb = outputDb;
    shownGainDb = gainDb;

    historyWritePos = (historyWritePos + 1) % historyLength;
    historyCount = juce::jmin (historyCount + 1, historyLength);
}

juce::Rectangle<float> PlimvareEditor::meterPanelBounds() const
{
    return { 20.0f, 50.0f, 590.0f, 210.0f };
}

juce::Rectangle<float> PlimvareEditor::gainPanelBounds() const
{
    return { 634.0f, 50.0f, 120.0f, 210.0f };
}

void PlimvareEditor::resized()
{
    // Fixed places, whatever the size: two knobs per section, sections 250 apart.
    const auto labels = allLabels();
    const auto sliders = allSliders();

    for (size_t i = 0; i < sliders.size(); ++i)
    {
        const auto a = (int) (250 * (i / 2) + 116 * (i % 2));
        labels[i]->setBounds (a + 20, 312, 110, 14);
        sliders[i]->setBounds (a + 24, 326, 102, 104);
    }

    resetButton.setBounds (644, 228, 100, 22);
}
