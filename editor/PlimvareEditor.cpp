#include "editor/PlimvareEditor.h"

PlimvareEditor::PlimvareEditor (PlimvareProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p),
      editorLookAndFeel (std::make_unique<LookAndFeel>())
{
    setLookAndFeel (editorLookAndFeel.get());
    setSize (770, 450);
    startTimer (33);
}

PlimvareEditor::~PlimvareEditor()
{
    setLookAndFeel (nullptr);
}
