#pragma once

#include <array>
#include <atomic>
#include <iterator>
#include <limits>

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/Parameters.h"

/** The gain rider: identity, buses, parameters, engine, meter values and saved state. */
class PlimvareProcessor : public juce::AudioProcessor
{
public:
    PlimvareProcessor();
    ~PlimvareProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The seven parameters, in the order the host lists them. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    juce::AudioProcessorValueTreeState apvts;

    /** Meter values: written at the end of every processed block, read by the editor. */
    std::atomic<float> inputLevelDb { -100.0f };
    std::atomic<float> outputLevelDb { -100.0f };
    std::atomic<float> currentGainDb { 0.0f };
    std::atomic<bool> isHolding { false };

    // Engine state: owned by the audio thread, apart from rideGainDb, which the
    // state calls hand over atomically.
    double sampleRate = 48000.0;
    double windowLevel = 0.0;
    std::atomic<double> rideGainDb { 0.0 };
    double cachedWindowSeconds = -1.0;
    double windowCoeff = 0.0;
    double gateLevel = 0.0;
    double gateCoeff = 0.0;
    double primeSum = 0.0;
    double primeCount = 0.0;
    bool primed = false;
    bool resetWasOn = false;

    static constexpr int rideStepSamples = 32;
    static constexpr double gateSeconds = 0.03;
    static constexpr double overshootDb = 6.0;
    static constexpr double minPrimeSeconds = 0.1;
    static constexpr double powerFloor = 1e-12;
    static constexpr double silenceDb = -100.0;
    static constexpr float gainFloorDb = -200.0f;

private:
    /** Catches a turn-on of "reset" that comes and goes between two blocks, as the
        editor's button pulse does; processBlock consumes it. Lock-free, any thread. */
    struct ResetWatcher final : juce::AudioProcessorValueTreeState::Listener
    {
        ResetWatcher() = default;
        void parameterChanged (const juce::String& parameterID, float newValue) override;

        std::atomic<float> lastValue { 0.0f };
        std::atomic<bool> turnedOn { false };

        JUCE_DECLARE_NON_COPYABLE (ResetWatcher)
    };

    ResetWatcher resetWatcher;

    /** The seven parameters' live values and defaults, in the order of ParamIds::all;
        looked up once by the constructor: a look-up by identifier costs more than a short block. */
    static constexpr int numRiderParameters = (int) std::size (plimvare::ParamIds::all);
    std::array<const std::atomic<float>*, numRiderParameters> parameterValues {};
    std::array<float, numRiderParameters> parameterDefaults {};

    /** The step coefficients and the hold threshold's mean square, worked out again only
        when what they depend on changes (the same values every block would give). */
    struct BlockCoefficients
    {
        double speedSeconds = -1.0, sampleRate = -1.0, normal = 0.0, slow = 0.0, fast = 0.0;
        double holdDb = std::numeric_limits<double>::quiet_NaN(), holdPower = 0.0;
    };

    BlockCoefficients blockCoefficients;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlimvareProcessor)
};
