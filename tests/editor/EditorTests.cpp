/*
 * Drives the plug-in editor the way a user and a host would, and checks its component tree,
 * colours, texts, focus, gestures, repaints and teardown. The fixture inherits the processor, the
 * editor and the access object from EditorRig, and most tests walk access.sliders() in step with
 * the expected rows in sliderCases. Input is fed straight into component methods, and the effects
 * are read back from the parameters, from the text boxes or from the gesture log that HostListener
 * keeps. The lifecycle test builds its own processor, because it has to open and delete editors
 * itself.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/helpers/EditorRig.h"

namespace juce
{
// JUCE's own message-loop step (its plug-in clients declare it the same way); the
// tests use it to deliver the messages a button click posts.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using plimvare::ParamIds::reset;
using plimvare::test::EditorRig;
using plimvare::test::hex;

// Passing true makes each step return instead of waiting when the queue is empty, so the loop ends
// once everything is delivered, including messages that were posted by handlers along the way.
void dispatchPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// A JUCE slider keeps its value box as a child Label and offers no accessor for it, so the box is
// found by type. The result is nullptr for a slider without a text box. JUCE may rebuild the box,
// for instance when the look-and-feel changes, so look it up when needed rather than keeping the
// pointer.
juce::Label* textBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

// Builds an event to hand directly to a component's mouse methods, bypassing the desktop's own
// mouse handling. Both positions are relative to the component, and the left button counts as held
// in every event made here.
juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position, juce::Point<float> downPosition,
                               int clicks, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    // The five zeros are pressure, orientation, rotation and the two tilts. The component is
    // passed twice, as the receiver of the event and as its originator, and one time stamp serves
    // for both the event and the press.
    return { juce::Desktop::getInstance().getMainMouseSource(), position,
             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, downPosition, now, clicks, dragged };
}

struct SliderCase
{
    const char* parameterId;
    juce::Colour fill;
    // True when a change of this knob must repaint the whole editor, false when the repaint must
    // stay within the knob's own bounds.
    bool repaintsEditor;
    // Holds UTF-8, so it has to be read with String::fromUTF8; the plus-minus sign takes two
    // bytes.
    const char* defaultText;
    const char* tooltip;
};

// The rows must stay in the order of access.sliders(), since the tests use one index for both. The
// range text is split after \xb1 because a hex escape takes in every hex digit that follows:
// written in one piece, it would be read as \xb112 and not as the sign followed by "12.0".
const SliderCase sliderCases[] = {
    { "min", juce::Colour (0xff39c6f4), true, "-24.0 dB",
      "Lowest output level (RMS) you want. Below this, Plimvare turns the gain up" },
    { "max", juce::Colour (0xff39c6f4), true, "-14.0 dB",
      "Highest output level (RMS) you want. Above this, Plimvare turns the gain down. It aims for halfway between Min and Max" },
    { "speed", juce::Colour (0xff5ee08a), false, "3.0 s",
      "How long it takes to correct the level. Short = reacts quickly, long = gentle, slow riding" },
    { "range", juce::Colour (0xffff9f43), true, "\xc2\xb1" "12.0 dB",
      "The most it will ever boost or cut" },
    { "hold", juce::Colour (0xffb98cff), true, "-50.0 dB",
      "Below this input level (silence, breakdowns) the gain freezes instead of turning up the noise" },
    { "window", juce::Colour (0xff989eaa), false, "400 ms",
      "How long the level is averaged over. Keep at 300 ms or more for sub bass" },
};

/** A host's view of the processor: every gesture and change it is told of. */
struct HostListener final : juce::AudioProcessorListener
{
    // Entries are in order of arrival, with the processor's parameter index: "begin 3", "change 3
    // 0.70", "end 3".
    std::vector<std::string> events;

    // The value is the normalised one, from 0 to 1. Rounding it to two decimals lets tests compare
    // whole strings, so 0.699 is logged as 0.70.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.push_back ("change " + std::to_string (index) + " " + juce::String (value, 2).toStdString());
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ("begin " + std::to_string (index));
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ("end " + std::to_string (index));
    }

    // Pure virtual in the base class, so it has to be defined although nothing is recorded here.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

// GoogleTest builds a new fixture object for each test, so parameter values set in one test do not
// reach the next.
class EditorTest : public ::testing::Test, protected EditorRig
{
protected:
    // The ID must exist in the processor's parameter tree: getParameter returns nullptr for an
    // unknown one, and the result is dereferenced at once.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.apvts.getParameter (id); }
};
} // namespace

TEST_F (EditorTest, WindowIsFixedAt770By450)
{
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 770, 450));
    EXPECT_FALSE (editor.isResizable());
    EXPECT_EQ (processor.getActiveEditor(), &editor);
}

TEST_F (EditorTest, ChildrenAreTheKnobsLabelsButtonAndTooltipWindow)
{
    // The tooltip window is added first but, being always on top, stays above the rest.
    std::vector<juce::Component*> expected;
    for (auto* slider : access.sliders())
        expected.push_back (slider);
    for (auto* label : access.labels())
        expected.push_back (label);
    expected.push_back (&access.resetButton());
    expected.push_back (&access.tooltipWindow());

    // JUCE keeps children in stacking order, back to front, so this comparison checks the order
    // and also fails on an extra or missing child.
    const auto& children = editor.getChildren();
    EXPECT_EQ (std::vector<juce::Component*> (children.begin(), children.end()), expected);

    for (auto* child : children)
        EXPECT_EQ (child->isVisible(), child != &access.tooltipWindow());

    EXPECT_EQ (&editor.getLookAndFeel(), access.lookAndFeel());
    EXPECT_NE (dynamic_cast<PlimvareEditor::LookAndFeel*> (access.lookAndFeel()), nullptr);
}

TEST_F (EditorTest, KnobsHaveTheirStyleTextBoxColourAndTooltip)
{
    // An untouched slider serves as the reference for the rotary angles, drag sensitivity and
    // velocity mode, so the test requires JUCE's defaults without spelling out their values.
    const juce::Slider plain;
    const auto sliders = access.sliders();

    for (size_t i = 0; i < sliders.size(); ++i)
    {
        const auto& c = sliderCases[i];
        SCOPED_TRACE (c.parameterId);
        auto& slider = *sliders[i];

        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (slider.isTextBoxEditable());
        EXPECT_EQ (slider.getTextBoxWidth(), 90);
        EXPECT_EQ (slider.getTextBoxHeight(), 20);
        EXPECT_EQ (slider.getRotaryParameters().startAngleRadians, plain.getRotaryParameters().startAngleRadians);
        EXPECT_EQ (slider.getRotaryParameters().endAngleRadians, plain.getRotaryParameters().endAngleRadians);
        EXPECT_EQ (slider.getRotaryParameters().stopAtEnd, plain.getRotaryParameters().stopAtEnd);
        EXPECT_EQ (slider.getMouseDragSensitivity(), plain.getMouseDragSensitivity());
        EXPECT_EQ (slider.getVelocityBasedMode(), plain.getVelocityBasedMode());

        // The fill is set on each knob itself, unlike the label and button colours, which are
        // expected to come from the look-and-feel.
        EXPECT_TRUE (slider.isColourSpecified (juce::Slider::rotarySliderFillColourId));
        EXPECT_EQ (hex (slider.findColour (juce::Slider::rotarySliderFillColourId)), hex (c.fill));
        EXPECT_EQ (slider.getTooltip(), juce::String (c.tooltip));

        auto* textBox = textBoxOf (slider);
        // Stops the test here, because the lines below dereference the box.
        ASSERT_NE (textBox, nullptr);
        EXPECT_EQ (hex (textBox->findColour (juce::Label::textColourId)), "ffe6e9ef");
        EXPECT_EQ (hex (textBox->findColour (juce::TextEditor::textColourId)), "ffe6e9ef");
        EXPECT_EQ (hex (textBox->findColour (juce::Label::outlineColourId)), "00000000");
        // The knob has a tip but its value box must not: neither the box itself nor the tooltip
        // window may supply text for it.
        EXPECT_TRUE (textBox->getTooltip().isEmpty());
        EXPECT_TRUE (access.tooltipWindow().getTipFor (*textBox).isEmpty());
        EXPECT_EQ (textBox->getText(), juce::String::fromUTF8 (c.defaultText));
    }
}

TEST_F (EditorTest, LabelsHaveTheirTextFontAndColour)
{
    const char* texts[] = { "MIN", "MAX", "SPEED", "RANGE", "HOLD BELOW", "WINDOW" };
    const auto labels = access.labels();

    for (size_t i = 0; i < labels.size(); ++i)
    {
        SCOPED_TRACE (texts[i]);
        auto& label = *labels[i];

        EXPECT_EQ (label.getText(), juce::String (texts[i]));
        EXPECT_TRUE (label.getName().isEmpty());
        EXPECT_EQ (label.getFont(), juce::Font (10.5f, juce::Font::bold));
        EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::centred));
        // The colour must not be set on the label, so the value found on the next line has to be
        // inherited through the look-and-feel.
        EXPECT_FALSE (label.isColourSpecified (juce::Label::textColourId));
        EXPECT_EQ (hex (label.findColour (juce::Label::textColourId)), "ff8a93a3");
        EXPECT_FALSE (label.isEditable());
        EXPECT_EQ (label.getAttachedComponent(), nullptr);
        EXPECT_TRUE (label.getTooltip().isEmpty());
    }
}

TEST_F (EditorTest, ResetButtonHasItsTextColoursAndTooltip)
{
    auto& button = access.resetButton();

    EXPECT_EQ (button.getName(), "RESET GAIN");
    EXPECT_EQ (button.getButtonText(), "RESET GAIN");
    EXPECT_EQ (button.getTooltip(), "Snap the gain back to 0 dB and let it settle again");
    EXPECT_FALSE (button.getClickingTogglesState());

    // The outline is listed under a ComboBox ID because JUCE's stock button drawing takes the
    // border colour from there; TextButton has no outline ID of its own.
    const std::pair<int, const char*> colours[] = {
        { juce::TextButton::buttonColourId, "ff252932" },
        { juce::TextButton::buttonOnColourId, "ffd48437" },
        { juce::TextButton::textColourOffId, "ff8a93a3" },
        { juce::TextButton::textColourOnId, "ff14161b" },
        { juce::ComboBox::outlineColourId, "ff3a404c" },
    };

    for (const auto& [id, argb] : colours)
    {
        SCOPED_TRACE (argb);
        EXPECT_FALSE (button.isColourSpecified (id));
        EXPECT_EQ (hex (button.findColour (id)), argb);
    }

    // A TextButton stores no font, so the look-and-feel is asked for the one it would use at the
    // button's current height.
    EXPECT_EQ (button.getLookAndFeel().getTextButtonFont (button, button.getHeight()), juce::Font (11.0f, juce::Font::bold));
}

TEST_F (EditorTest, TooltipWindowShowsInsideTheEditor)
{
    auto& tips = access.tooltipWindow();

    // With the editor as its parent the window is an ordinary child component, which is why it
    // must not be on the desktop.
    EXPECT_EQ (tips.getParentComponent(), &editor);
    EXPECT_FALSE (tips.isVisible());
    EXPECT_FALSE (tips.isOnDesktop());
    EXPECT_EQ (&tips.getLookAndFeel(), access.lookAndFeel());
    EXPECT_FALSE (tips.isColourSpecified (juce::TooltipWindow::backgroundColourId));
    EXPECT_EQ (hex (tips.findColour (juce::TooltipWindow::backgroundColourId)), "ff252932");
    EXPECT_EQ (hex (tips.findColour (juce::TooltipWindow::textColourId)), "ffe6e9ef");
}

TEST_F (EditorTest, NoComponentTakesTheKeyboardFocus)
{
    int visited = 0;
    // The lambda calls itself through the captured variable, which needs a named type: with auto
    // it could not be used inside its own initialiser.
    std::function<void (juce::Component&)> check = [&] (juce::Component& component)
    {
        ++visited;
        EXPECT_FALSE (component.getWantsKeyboardFocus()) << component.getName();
        EXPECT_FALSE (component.getMouseClickGrabsKeyboardFocus()) << component.getName();

        for (auto* child : component.getChildren())
            check (*child);
    };

    check (editor);
    // The editor, the tooltip window, six knobs with their text boxes, six labels, the button.
    EXPECT_GE (visited, 1 + 1 + 12 + 6 + 1);
}

TEST_F (EditorTest, KnobsAreAttachedToTheirParameters)
{
    const auto sliders = access.sliders();

    for (size_t i = 0; i < sliders.size(); ++i)
    {
        const auto& c = sliderCases[i];
        SCOPED_TRACE (c.parameterId);
        auto& slider = *sliders[i];
        auto& param = parameter (c.parameterId);
        const auto& range = param.getNormalisableRange();

        EXPECT_EQ (slider.getMinimum(), (double) range.start);
        EXPECT_EQ (slider.getMaximum(), (double) range.end);
        EXPECT_EQ (slider.getInterval(), (double) range.interval);
        EXPECT_FLOAT_EQ ((float) slider.getSkewFactor(), range.skew);
        EXPECT_FLOAT_EQ ((float) slider.getValue(), param.convertFrom0to1 (param.getDefaultValue()));

        // The slider moves the parameter.
        slider.setValue (slider.proportionOfLengthToValue (0.75), juce::sendNotificationSync);
        // The slider may snap 0.75 of its travel to the nearest interval step, so the parameter is
        // compared with the slider's resulting value and not with 0.75.
        EXPECT_NEAR (param.getValue(), param.convertTo0to1 ((float) slider.getValue()), 1e-6);

        // The host moves the slider, and the box shows the parameter's own text.
        param.setValueNotifyingHost (0.25f);
        // On the message thread the attachment updates the slider within the call above, so no
        // messages need to be dispatched first.
        EXPECT_FLOAT_EQ ((float) slider.getValue(), param.convertFrom0to1 (0.25f));
        EXPECT_EQ (textBoxOf (slider)->getText(), param.getCurrentValueAsText());
    }
}

TEST_F (EditorTest, DoubleClickReturnsAKnobToItsDefault)
{
    HostListener host;
    processor.addListener (&host);
    const auto sliders = access.sliders();

    for (size_t i = 0; i < sliders.size(); ++i)
    {
        const auto& c = sliderCases[i];
        SCOPED_TRACE (c.parameterId);
        auto& slider = *sliders[i];
        auto& param = parameter (c.parameterId);

        param.setValueNotifyingHost (0.9f);
        // Setting the parameter above is reported to the listener too, so the log is emptied to
        // leave only what the double click causes.
        host.events.clear();

        slider.mouseDoubleClick (mouseEventAt (slider, {}, {}, 2, false));

        EXPECT_FLOAT_EQ (param.getValue(), param.getDefaultValue());
        EXPECT_EQ (textBoxOf (slider)->getText(), juce::String::fromUTF8 (c.defaultText));
        // Guards front() and back(), which are undefined on an empty vector.
        ASSERT_FALSE (host.events.empty());
        EXPECT_EQ (host.events.front(), "begin " + std::to_string (param.getParameterIndex()));
        EXPECT_EQ (host.events.back(), "end " + std::to_string (param.getParameterIndex()));
    }

    processor.removeListener (&host);
}

TEST_F (EditorTest, DraggingAKnobChangesItsParameterInOneGesture)
{
    HostListener host;
    processor.addListener (&host);
    // Index 3 is the range knob, as in sliderCases, and its parameter index is expected to be 3 as
    // well.
    auto& slider = *access.sliders()[3];
    auto& param = parameter (plimvare::ParamIds::range);
    slider.setBounds (0, 0, 102, 116);
    const float before = param.getValue();

    const juce::Point<float> start (50.0f, 50.0f), end (50.0f, 0.0f);
    // The press opens the gesture and the release closes it, so leaving out either event would
    // lose "begin" or "end" from the log.
    slider.mouseDown (mouseEventAt (slider, start, start, 1, false));
    slider.mouseDrag (mouseEventAt (slider, end, start, 1, true));
    slider.mouseUp (mouseEventAt (slider, end, start, 1, true));

    // Dragging up 50 of the 250 pixels of full travel.
    EXPECT_NEAR (param.getValue(), before + 0.2f, 0.02f);
    // At least begin, one change and end; the number of changes in between is left open.
    ASSERT_GE (host.events.size(), 3u);
    EXPECT_EQ (host.events.front(), "begin 3");
    EXPECT_EQ (host.events.back(), "end 3");
    processor.removeListener (&host);
}

TEST_F (EditorTest, TypedValuesAreReadInTheParametersUnits)
{
    // The rows cover rounding and limits as well as plain values: -3.26 becomes -3.3, and -95
    // stops at -90. The window knob works in milliseconds, so 1500 is shown as "1.50 s", yet a
    // typed "1.5 s" is not converted and ends at 100 ms.
    const struct { size_t slider; const char* typed; float value; const char* shown; } cases[] = {
        { 0, "-20 dB", -20.0f, "-20.0 dB" },
        { 1, "-3.26", -3.3f, "-3.3 dB" },
        { 2, "12.7", 12.7f, "12.7 s" },
        { 3, "7.5", 7.5f, "\xc2\xb1" "7.5 dB" },
        { 4, "-95", -90.0f, "-90.0 dB" },
        { 5, "1500", 1500.0f, "1.50 s" },
        { 5, "1.5 s", 100.0f, "100 ms" },
    };

    const auto sliders = access.sliders();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        auto& slider = *sliders[c.slider];
        auto& param = parameter (sliderCases[c.slider].parameterId);
        auto* textBox = textBoxOf (slider);

        // The notification is what makes the slider read the new text, as it does after a user's
        // edit; without it only the label would change.
        textBox->setText (c.typed, juce::sendNotificationSync);

        EXPECT_NEAR (param.convertFrom0to1 (param.getValue()), c.value, 1e-3);
        EXPECT_EQ (textBox->getText(), juce::String::fromUTF8 (c.shown));
    }
}

TEST_F (EditorTest, FourKnobsRepaintTheWholeEditorTheOtherTwoOnlyThemselves)
{
    auto& recorder = recordRepaints();
    const auto sliders = access.sliders();

    for (size_t i = 0; i < sliders.size(); ++i)
    {
        const auto& c = sliderCases[i];
        auto& slider = *sliders[i];
        auto& param = parameter (c.parameterId);
        // Knobs are 100 wide and 110 apart (20 to 120, 130 to 230 and so on), so a repaint that
        // spills onto a neighbour falls outside the knob's bounds. Moving a knob causes repaints
        // of its own, which the recorder's clear() below discards.
        slider.setBounds (20 + 110 * (int) i, 300, 100, 120);

        // The targets 0.3, 0.6 and 0.9 differ, so the second and third changes each move the knob
        // again; a value equal to the current one would trigger no repaint.
        const std::pair<const char*, std::function<void()>> changes[] = {
            { "by the mouse", [&] { slider.setValue (slider.proportionOfLengthToValue (0.3), juce::sendNotificationSync); } },
            { "by typing", [&] { textBoxOf (slider)->setText (param.getText (0.6f, 0), juce::sendNotificationSync); } },
            { "by the host", [&] { param.setValueNotifyingHost (0.9f); } },
        };

        for (const auto& [how, change] : changes)
        {
            SCOPED_TRACE (std::string (c.parameterId) + " " + how);
            recorder.clear();
            change();

            EXPECT_EQ (recorder.wholeAreaCount > 0, c.repaintsEditor);
            if (! c.repaintsEditor)
            {
                const auto region = recorder.region();
                // Rules out a knob that did not repaint at all, which the bounds check alone is
                // not meant to catch.
                EXPECT_FALSE (region.isEmpty());
                EXPECT_TRUE (slider.getBounds().contains (region.getBounds())) << region.getBounds().toString();
            }
        }
    }
}

TEST_F (EditorTest, ResetButtonPulsesResetInOneGesture)
{
    processor.prepareToPlay (48000.0, 512);
    // Starts the ride at 6 dB, away from the 0 dB expected after the reset.
    processor.rideGainDb.store (6.0);

    HostListener host;
    processor.addListener (&host);
    access.resetButton().triggerClick();
    // triggerClick only posts the click, so the button's handler runs here and not in the call
    // above.
    dispatchPendingMessages();
    // Detached before the audio block, so the log holds just what the click caused, and because
    // the processor outlives this local listener.
    processor.removeListener (&host);

    const auto index = std::to_string (parameter (reset).getParameterIndex());
    const std::vector<std::string> expected { "begin " + index, "change " + index + " 1.00",
                                              "change " + index + " 0.00", "end " + index };
    // The parameter goes to 1 and back to 0 inside one gesture. It already reads 0 when the block
    // below runs, so the reset must not depend on the value the parameter has at that moment.
    EXPECT_EQ (host.events, expected);
    EXPECT_EQ (parameter (reset).getValue(), 0.0f);

    // A block below the hold threshold keeps the gain where the reset put it.
    juce::AudioBuffer<float> buffer (2, 512);
    // A constant 0.0001 is 20 * log10 (0.0001) = -80 dB, well under the default hold level of -50
    // dB.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, 0.0001f);

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    EXPECT_EQ (processor.currentGainDb.load(), 0.0f);
    // A gain of 0 dB is a factor of 1, so the samples must come out as they went in; the first
    // sample of one channel and the last of the other are checked.
    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 0.0001f);
    EXPECT_FLOAT_EQ (buffer.getSample (1, 511), 0.0001f);
}

TEST (EditorLifecycle, OpeningAndClosingManyTimesLeavesNothingBehind)
{
    PlimvareProcessor processor;
    // This value and the ride gain below are set explicitly, so an editor that wrote to the
    // processor while opening or closing would show up in the comparison at the end.
    processor.apvts.getParameter (plimvare::ParamIds::min)->setValueNotifyingHost (0.3f);
    processor.rideGainDb.store (-4.5);
    const auto stateBefore = processor.apvts.copyState().toXmlString();

    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        auto* editor = dynamic_cast<PlimvareEditor*> (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        PlimvareEditorTestAccess access { *editor };

        // A SafePointer turns null when its component is deleted, which allows a check after the
        // editor is gone without touching freed memory.
        std::vector<juce::Component::SafePointer<juce::Component>> children;
        for (auto* child : editor->getChildren())
            children.emplace_back (child);

        // Each child, as it goes, must already be off the editor's look-and-feel.
        struct DeletionWatcher final : juce::ComponentListener
        {
            juce::LookAndFeel* editorLookAndFeel = nullptr;
            int deleted = 0, stillOnEditorLookAndFeel = 0;

            void componentBeingDeleted (juce::Component& component) override
            {
                ++deleted;
                // getLookAndFeel searches the component and then its parents, so a child still
                // attached to the editor would find the editor's object here, unless the editor
                // has already let go of it.
                if (&component.getLookAndFeel() == editorLookAndFeel)
                    ++stillOnEditorLookAndFeel;
            }
        } watcher;
        watcher.editorLookAndFeel = access.lookAndFeel();

        for (auto* child : editor->getChildren())
            child->addComponentListener (&watcher);

        // The processor has to drop its pointer first: JUCE's editor destructor asserts that it is
        // no longer the active editor.
        processor.editorBeingDeleted (editor);
        delete editor;

        EXPECT_EQ (processor.getActiveEditor(), nullptr);
        // Compares with the count taken before deletion; the vector keeps its size although its
        // pointers are null by now.
        EXPECT_EQ (watcher.deleted, (int) children.size());
        EXPECT_EQ (watcher.stillOnEditorLookAndFeel, 0);
        for (const auto& child : children)
            EXPECT_EQ (child.getComponent(), nullptr);
    }

    EXPECT_EQ (processor.apvts.copyState().toXmlString(), stateBefore);
    EXPECT_EQ (processor.rideGainDb.load(), -4.5);
    // No audio block ran in this test, so the level and gain readings must still be at -100 and 0.
    EXPECT_EQ (processor.inputLevelDb.load(), -100.0f);
    EXPECT_EQ (processor.currentGainDb.load(), 0.0f);
}

TEST_F (EditorTest, PaintsItsWholeWindow)
{
    // Rendering the snapshot runs the paint code of the editor and its visible children. At scale
    // 1 one image pixel stands for one unit of the component, hence 770 by 450.
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getWidth(), 770);
    EXPECT_EQ (image.getHeight(), 450);
}
