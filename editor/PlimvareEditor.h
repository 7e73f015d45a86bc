/*
 * Declares the editor window, which shows the processor's state and edits its parameters. A timer
 * tick reads the processor's published levels, appends them to two rings and repaints the panels
 * that paint draws from them. Knob movements reach the parameters through the attachments.
 */
#pragma once

#include <array>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/FontRecipe.h"
#include "editor/Palette.h"
#include "processor/PlimvareProcessor.h"

/** The plug-in window: meter panel, gain bar, six knobs and the reset button. */
class PlimvareEditor : public juce::AudioProcessorEditor,
                       private juce::Timer
{
public:
    explicit PlimvareEditor (PlimvareProcessor&);
    ~PlimvareEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Draws the knobs in the palette and gives text buttons one fixed font. */
    class LookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        LookAndFeel();

        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                               float sliderPosProportional, float rotaryStartAngle,
                               float rotaryEndAngle, juce::Slider&) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
    };

    /* At one tick every 33 ms this is about 12 seconds. */
    static constexpr int historyLength = 360;

    /** Appends one tick to the level history and sets the shown values. */
    void pushHistory (float inputDb, float outputDb, float gainDb);

    /* Shared by paint and the timer's partial repaint, so the refreshed area follows the drawn
       one. */
    juce::Rectangle<float> meterPanelBounds() const;
    juce::Rectangle<float> gainPanelBounds() const;

private:
    void timerCallback() override;

    /** The six knobs and their labels, left to right. */
    std::array<juce::Slider*, 6> allSliders();
    /* Must keep the order of allSliders: resized pairs labels and sliders by index. */
    std::array<juce::Label*, 6> allLabels();

    PlimvareProcessor& processorRef;
    /* Declared before the controls and so destroyed after them. */
    std::unique_ptr<LookAndFeel> editorLookAndFeel;

    juce::Slider minSlider, maxSlider, speedSlider, rangeSlider, holdSlider, windowSlider;
    juce::Label minLabel { {}, "MIN" }, maxLabel { {}, "MAX" }, speedLabel { {}, "SPEED" },
                rangeLabel { {}, "RANGE" }, holdLabel { {}, "HOLD BELOW" }, windowLabel { {}, "WINDOW" };
    juce::TextButton resetButton { "RESET GAIN" };
    juce::TooltipWindow tooltipWindow { this, 600 };

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    /* Declared after the sliders they are bound to, so they are destroyed first, while those
       sliders still exist. */
    std::unique_ptr<SliderAttachment> minAttachment, maxAttachment, speedAttachment,
                                      rangeAttachment, holdAttachment, windowAttachment;

    std::array<float, historyLength> inputHistory {};
    std::array<float, historyLength> outputHistory {};
    /* The slot written next, in both rings, always from 0 to historyLength - 1. */
    int historyWritePos = 0;
    /* Grows to historyLength and stays there. */
    int historyCount = 0;
    float shownGainDb = 0.0f;
    /* Shown as dashes until a real level arrives. */
    float shownInputDb = -100.0f;
    float shownOutputDb = -100.0f;
    bool shownHolding = false;

    friend struct PlimvareEditorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlimvareEditor)
};
