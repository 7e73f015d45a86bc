#include "editor/PlimvareEditor.h"

#include <functional>

PlimvareEditor::PlimvareEditor (PlimvareProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p),
      editorLookAndFeel (std::make_unique<LookAndFeel>())
{
    using namespace plimvare;

    setLookAndFeel (editorLookAndFeel.get());

    const auto sliders = allSliders();
    const auto labels = allLabels();

    for (auto* slider : sliders)
    {
        slider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 90, 20);
        addAndMakeVisible (*slider);
    }

    // A colour change makes each slider rebuild its text box, which it can only
    // do with the editor's look-and-feel once it sits in the editor.
    const std::array<juce::Colour, 6> fillColours { targetColour, targetColour, outputColour,
                                                    boostColour, holdColour, inputColour.brighter (0.4f) };

    for (size_t i = 0; i < sliders.size(); ++i)
        sliders[i]->setColour (juce::Slider::rotarySliderFillColourId, fillColours[i]);

    // Set after the text boxes were last rebuilt, so that they do not copy the tips.
    minSlider.setTooltip ("Lowest output level (RMS) you want. Below this, Plimvare turns the gain up");
    maxSlider.setTooltip ("Highest output level (RMS) you want. Above this, Plimvare turns the gain down. "
                          "It aims for halfway between Min and Max");
    speedSlider.setTooltip ("How long it takes to correct the level. Short = reacts quickly, long = gentle, slow riding");
    rangeSlider.setTooltip ("The most it will ever boost or cut");
    holdSlider.setTooltip ("Below this input level (silence, breakdowns) the gain freezes instead of turning up the noise");
    windowSlider.setTooltip ("How long the level is averaged over. Keep at 300 ms or more for sub bass");

    for (auto* label : labels)
    {
        label->setFont (makeFont (10.5f, true));
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*label);
    }

    resetButton.setTooltip ("Snap the gain back to 0 dB and let it settle again");
    resetButton.onClick = [this]
    {
        // Set and cleared in one gesture: the engine acts on the rising edge.
        if (auto* reset = processorRef.apvts.getParameter (ParamIds::reset))
        {
            reset->beginChangeGesture();
            reset->setValueNotifyingHost (1.0f);
            reset->setValueNotifyingHost (0.0f);
            reset->endChangeGesture();
        }
    };
    addAndMakeVisible (resetButton);

    auto& state = processorRef.apvts;
    minAttachment    = std::make_unique<SliderAttachment> (state, ParamIds::min, minSlider);
    maxAttachment    = std::make_unique<SliderAttachment> (state, ParamIds::max, maxSlider);
    speedAttachment  = std::make_unique<SliderAttachment> (state, ParamIds::speed, speedSlider);
    rangeAttachment  = std::make_unique<SliderAttachment> (state, ParamIds::range, rangeSlider);
    holdAttachment   = std::make_unique<SliderAttachment> (state, ParamIds::hold, holdSlider);
    windowAttachment = std::make_unique<SliderAttachment> (state, ParamIds::window, windowSlider);

    // These four move the target window, the gain scale or the hold line that the
    // whole window shows; speed and window change nothing drawn outside their knobs.
    auto repaintEditor = [this] { repaint(); };
    minSlider.onValueChange = repaintEditor;
    maxSlider.onValueChange = repaintEditor;
    rangeSlider.onValueChange = repaintEditor;
    holdSlider.onValueChange = repaintEditor;

    // A plug-in window must leave the keyboard to the host.
    std::function<void (juce::Component&)> disableFocus = [&disableFocus] (juce::Component& component)
    {
        component.setWantsKeyboardFocus (false);
        component.setMouseClickGrabsKeyboardFocus (false);

        for (auto* child : component.getChildren())
            disableFocus (*child);
    };
    disableFocus (*this);

    setSize (770, 450);
    startTimer (33);
}

PlimvareEditor::~PlimvareEditor()
{
    // Taken off before the members go, so that no component outlives its look-and-feel in use.
    setLookAndFeel (nullptr);
}

std::array<juce::Slider*, 6> PlimvareEditor::allSliders()
{
    return { &minSlider, &maxSlider, &speedSlider, &rangeSlider, &holdSlider, &windowSlider };
}

std::array<juce::Label*, 6> PlimvareEditor::allLabels()
{
    return { &minLabel, &maxLabel, &speedLabel, &rangeLabel, &holdLabel, &windowLabel };
}
