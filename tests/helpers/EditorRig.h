#pragma once

// Shared by the test programs and the window renderer, so it brings in no test framework.

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/PlimvareEditor.h"

/** The editor's friend: the one way in to its private parts, for every test program. */
struct PlimvareEditorTestAccess
{
    PlimvareEditor& editor;

    void tick() { editor.timerCallback(); }

    int writePos() const { return editor.historyWritePos; }
    int count() const { return editor.historyCount; }
    float input (int index) const { return editor.inputHistory[(size_t) index]; }
    float output (int index) const { return editor.outputHistory[(size_t) index]; }
    float shownInput() const { return editor.shownInputDb; }
    float shownOutput() const { return editor.shownOutputDb; }
    float shownGain() const { return editor.shownGainDb; }
    bool shownHolding() const { return editor.shownHolding; }

    std::array<juce::Slider*, 6> sliders() const { return editor.allSliders(); }
    std::array<juce::Label*, 6> labels() const { return editor.allLabels(); }

    juce::Slider& minSlider() const { return editor.minSlider; }
    juce::Slider& maxSlider() const { return editor.maxSlider; }
    juce::Slider& rangeSlider() const { return editor.rangeSlider; }
    juce::TextButton& resetButton() const { return editor.resetButton; }
    juce::TooltipWindow& tooltipWindow() const { return editor.tooltipWindow; }
    juce::LookAndFeel* lookAndFeel() const { return editor.editorLookAndFeel.get(); }

    std::vector<std::pair<std::string, juce::Component*>> placedComponents() const
    {
        return { { "minLabel", &editor.minLabel },       { "minSlider", &editor.minSlider },
                 { "maxLabel", &editor.maxLabel },       { "maxSlider", &editor.maxSlider },
                 { "speedLabel", &editor.speedLabel },   { "speedSlider", &editor.speedSlider },
                 { "rangeLabel", &editor.rangeLabel },   { "rangeSlider", &editor.rangeSlider },
                 { "holdLabel", &editor.holdLabel },     { "holdSlider", &editor.holdSlider },
                 { "windowLabel", &editor.windowLabel }, { "windowSlider", &editor.windowSlider },
                 { "resetButton", &editor.resetButton } };
    }
};

namespace plimvare::test
{
/** A colour as eight hex digits, ARGB, so that a failed comparison reads as a colour. */
inline std::string hex (juce::Colour c)
{
    return juce::String::toHexString ((int) c.getARGB()).paddedLeft ('0', 8).toStdString();
}

/** Stands in for a component's cached image and records what it is asked to repaint. */
struct RepaintRecorder final : juce::CachedComponentImage
{
    int wholeAreaCount = 0;
    std::vector<juce::Rectangle<int>> areas;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++wholeAreaCount; return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.push_back (area); return true; }
    void releaseResources() override {}

    void clear()
    {
        wholeAreaCount = 0;
        areas.clear();
    }

    juce::RectangleList<int> region() const
    {
        juce::RectangleList<int> list;
        for (const auto& area : areas)
            list.add (area);
        return list;
    }
};

/** A real processor with its editor, as a host holds them while the view is open. */
struct EditorRig
{
    PlimvareProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> holder { processor.createEditorIfNeeded() };
    PlimvareEditor& editor = dynamic_cast<PlimvareEditor&> (*holder);
    PlimvareEditorTestAccess access { editor };

    EditorRig() = default;
    // As a host's wrapper does when the view closes.
    ~EditorRig() { processor.editorBeingDeleted (holder.get()); }

    void setMeters (float inputDb, float outputDb, float gainDb, bool holding)
    {
        processor.inputLevelDb = inputDb;
        processor.outputLevelDb = outputDb;
        processor.currentGainDb = gainDb;
        processor.isHolding = holding;
    }

    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            access.tick();
    }

    void setWindow (double minDb, double maxDb)
    {
        access.minSlider().setValue (minDb, juce::sendNotificationSync);
        access.maxSlider().setValue (maxDb, juce::sendNotificationSync);
    }

    /** Shows the editor with a recorder in place of its cached image; the editor owns the recorder. */
    RepaintRecorder& recordRepaints()
    {
        auto* recorder = new RepaintRecorder();
        editor.setCachedComponentImage (recorder);
        editor.setVisible (true);
        return *recorder;
    }

    void setRange (double range) { access.rangeSlider().setValue (range, juce::sendNotificationSync); }

    /** What paint alone draws, without the child components on top. */
    juce::Image paintOnly()
    {
        juce::Image image (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        editor.paint (g);
        return image;
    }
};
} // namespace plimvare::test
