/*
 * Sets up and tears down the processor and answers the host's fixed questions about names,
 * programs, MIDI and buses. The constructor builds the parameter tree first, then caches what it
 * needs from it and attaches the reset listener, which the destructor detaches.
 */
#include "processor/PlimvareProcessor.h"

#include "editor/PlimvareEditor.h"

PlimvareProcessor::PlimvareProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, juce::Identifier ("Plimvare"), createParameterLayout())
{
    using namespace plimvare;

    // Every identifier in ParamIds::all must also be in createParameterLayout: an unknown one
    // gives a null parameter, which is dereferenced below. The cached pointers stay valid as long
    // as apvts lives.
    for (size_t i = 0; i < (size_t) numRiderParameters; ++i)
    {
        const auto* parameter = apvts.getParameter (ParamIds::all[i]);
        parameterValues[i] = apvts.getRawParameterValue (ParamIds::all[i]);
        // getDefaultValue is normalised, so it is converted to plain units: for "min", 0.6 over
        // -60 to 0 dB becomes -24 dB.
        parameterDefaults[i] = parameter->convertFrom0to1 (parameter->getDefaultValue());
    }

    apvts.addParameterListener (ParamIds::reset, &resetWatcher);
}

PlimvareProcessor::~PlimvareProcessor()
{
    // resetWatcher is declared after apvts and so destroyed before it; left registered, it would
    // leave apvts with a dangling listener.
    apvts.removeParameterListener (plimvare::ParamIds::reset, &resetWatcher);
}

const juce::String PlimvareProcessor::getName() const { return "Plimvare"; }

double PlimvareProcessor::getTailLengthSeconds() const { return 0.0; }
bool PlimvareProcessor::acceptsMidi() const { return false; }
bool PlimvareProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* PlimvareProcessor::createEditor() { return new PlimvareEditor (*this); }
bool PlimvareProcessor::hasEditor() const { return true; }

int PlimvareProcessor::getNumPrograms() { return 1; }
int PlimvareProcessor::getCurrentProgram() { return 0; }
void PlimvareProcessor::setCurrentProgram (int) {}
const juce::String PlimvareProcessor::getProgramName (int) { return {}; }
void PlimvareProcessor::changeProgramName (int, const juce::String&) {}

bool PlimvareProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                    : layouts.inputBuses.getReference (0);
    const auto output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                      : layouts.outputBuses.getReference (0);

    // Mono to stereo and stereo to mono are refused here. Two absent buses compare equal as
    // disabled, but then match neither stereo nor mono and are refused too.
    if (input != output)
        return false;

    if (output == juce::AudioChannelSet::stereo())
        return true;

    return output == juce::AudioChannelSet::mono();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PlimvareProcessor();
}
