#include "processor/PlimvareProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
/** One parameter's current value; a NaN (JUCE's limiting lets it through) reads as the default. */
float readParameter (const juce::AudioProcessorValueTreeState& state, const char* parameterID)
{
    const float value = state.getRawParameterValue (parameterID)->load();

    if (! std::isnan (value))
        return value;

    const auto* parameter = state.getParameter (parameterID);
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}

float gainToFactor (float gainDb, float floorDb)
{
    return gainDb > floorDb ? std::pow (10.0f, gainDb * 0.05f) : 0.0f;
}

/** The detectors' per-sample work over one step. The window detector's update is worked
    out from the same mean squares alongside the hold detector's, so that the two serial
    recursions overlap instead of running one after the other; the caller keeps it only if
    the step's gate turns out open. */
struct StepMeasure
{
    double gateLevel;
    double windowLevel;
    double powerSum;
};

template <int fixedChannels, bool withWindow>
StepMeasure measureStep (const float* const* channels, int numChannels, int start, int length, float channelScale,
                         double gateLevel, double gateCoeff, double windowLevel, double windowCoeff)
{
    const int channelCount = fixedChannels > 0 ? fixedChannels : numChannels;
    double powerSum = 0.0;

    for (int i = 0; i < length; ++i)
    {
        // Starting the sum at 0.0f would change nothing: a square is never -0.
        float sumOfSquares = channels[0][start + i] * channels[0][start + i];

        for (int channel = 1; channel < channelCount; ++channel)
            sumOfSquares += channels[channel][start + i] * channels[channel][start + i];

        float meanSquare = sumOfSquares * channelScale;

        // One NaN would stay in a lag for good, and an infinity would turn into NaN there:
        // a sample that cannot be measured counts as silence.
        if (! (meanSquare <= std::numeric_limits<float>::max()))
            meanSquare = 0.0f;

        gateLevel = gateLevel + ((double) meanSquare - gateLevel) * gateCoeff;
        powerSum = powerSum + (double) meanSquare;

        if constexpr (withWindow)
            windowLevel = windowLevel + ((double) meanSquare - windowLevel) * windowCoeff;
    }

    return { gateLevel, windowLevel, powerSum };
}

template <int fixedChannels>
StepMeasure measureStepFor (bool withWindow, const float* const* channels, int numChannels, int start, int length,
                            float channelScale, double gateLevel, double gateCoeff, double windowLevel,
                            double windowCoeff)
{
    if (withWindow)
        return measureStep<fixedChannels, true> (channels, numChannels, start, length, channelScale, gateLevel,
                                                 gateCoeff, windowLevel, windowCoeff);

    return measureStep<fixedChannels, false> (channels, numChannels, start, length, channelScale, gateLevel,
                                              gateCoeff, windowLevel, windowCoeff);
}
} // namespace

void PlimvareProcessor::prepareToPlay (double newSampleRate, int)
{
    // A rate of zero, below zero or not finite would make every coefficient 1 and the
    // priming span empty: keep the last usable one.
    if (std::isfinite (newSampleRate) && newSampleRate > 0.0)
        sampleRate = newSampleRate;

    primeSum = 0.0;
    gateLevel = 0.0;
    windowLevel = 0.0;
    primeCount = 0.0;
    primed = false;
    gateCoeff = 1.0 - std::exp (-1.0 / (sampleRate * gateSeconds));
    cachedWindowSeconds = -1.0;
}

void PlimvareProcessor::releaseResources() {}

void PlimvareProcessor::ResetWatcher::parameterChanged (const juce::String&, float newValue)
{
    const float previous = lastValue.exchange (newValue);

    if (! (previous > 0.5f) && newValue > 0.5f)
        turnedOn.store (true);
}

void PlimvareProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();

    for (int channel = numChannels; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    if (numChannels == 0 || numSamples == 0)
        return;

    using namespace plimvare;
    const float minValue = readParameter (apvts, ParamIds::min);
    const float maxValue = readParameter (apvts, ParamIds::max);
    const float speedValue = readParameter (apvts, ParamIds::speed);
    const float rangeValue = readParameter (apvts, ParamIds::range);
    const float holdValue = readParameter (apvts, ParamIds::hold);
    const float windowValue = readParameter (apvts, ParamIds::window);
    const float resetValue = readParameter (apvts, ParamIds::reset);

    float lowDb = minValue;
    float highDb = maxValue;

    if (minValue > maxValue)
        std::swap (lowDb, highDb);

    const double midDb = (double) (highDb + lowDb) * 0.5;
    const double speedSeconds = (double) speedValue;
    const double rangeDb = (double) rangeValue;
    const double holdDb = (double) holdValue;
    const double windowSeconds = (double) windowValue * 0.001;

    // A pulse of the button between two blocks counts as a rising edge; the two together reset once.
    const bool resetOn = resetValue > 0.5f;
    const bool turnedOnMeanwhile = resetWatcher.turnedOn.load() && resetWatcher.turnedOn.exchange (false);

    if ((resetOn && ! resetWasOn) || turnedOnMeanwhile)
        rideGainDb.store (0.0);

    resetWasOn = resetOn;

    if (windowSeconds != cachedWindowSeconds)
    {
        cachedWindowSeconds = windowSeconds;
        windowCoeff = 1.0 - std::exp (-1.0 / (windowSeconds * sampleRate));
    }

    const double normalCoeff = 1.0 - std::exp (-(double) rideStepSamples / (speedSeconds * sampleRate));
    const double slowCoeff = 1.0 - std::exp (-(double) rideStepSamples / (speedSeconds * 4.0 * sampleRate));
    const double fastCoeff = 1.0 - std::exp (-(double) rideStepSamples / (speedSeconds * 0.25 * sampleRate));

    float* const* channels = buffer.getArrayOfWritePointers();
    const float channelScale = 1.0f / (float) numChannels;
    double levelDb = silenceDb;
    bool holding = false;

    for (int stepStart = 0; stepStart < numSamples; stepStart += rideStepSamples)
    {
        const int stepLength = juce::jmin (rideStepSamples, numSamples - stepStart);
        const bool wasPrimed = primed;
        StepMeasure measure;

        if (numChannels == 1)
            measure = measureStepFor<1> (wasPrimed, channels, numChannels, stepStart, stepLength, channelScale,
                                         gateLevel, gateCoeff, windowLevel, windowCoeff);
        else if (numChannels == 2)
            measure = measureStepFor<2> (wasPrimed, channels, numChannels, stepStart, stepLength, channelScale,
                                         gateLevel, gateCoeff, windowLevel, windowCoeff);
        else
            measure = measureStepFor<0> (wasPrimed, channels, numChannels, stepStart, stepLength, channelScale,
                                         gateLevel, gateCoeff, windowLevel, windowCoeff);

        gateLevel = measure.gateLevel;
        const bool gateOpen = 10.0 * std::log10 (gateLevel + powerFloor) >= holdDb;

        if (gateOpen)
        {
            if (! wasPrimed)
            {
                primeSum = primeSum + measure.powerSum;
                primeCount = primeCount + (double) stepLength;

                if (primeCount >= std::max (windowSeconds, minPrimeSeconds) * sampleRate)
                {
                    windowLevel = primeSum / primeCount;
                    primed = true;
                }
            }
            else
            {
                windowLevel = measure.windowLevel;
            }
        }

        if (primed)
            levelDb = 10.0 * std::log10 (windowLevel + powerFloor);

        const double startGainDb = rideGainDb.load();
        double newGainDb = startGainDb;

        if (primed && gateOpen)
        {
            double targetDb = midDb - levelDb;

            if (targetDb < -rangeDb)
                targetDb = -rangeDb;
            else if (targetDb > rangeDb)
                targetDb = rangeDb;

            const double outputDb = levelDb + startGainDb;
            double coeff = slowCoeff;

            if (outputDb > (double) highDb + overshootDb)
                coeff = fastCoeff;
            else if (outputDb > (double) highDb)
                coeff = normalCoeff;
            else if (outputDb < (double) lowDb)
                coeff = normalCoeff;

            newGainDb = (targetDb - startGainDb) * coeff + startGainDb;
        }
        else
        {
            holding = true;
        }

        if (newGainDb < -rangeDb)
            newGainDb = -rangeDb;
        else if (newGainDb > rangeDb)
            newGainDb = rangeDb;

        // A gain that the state thread stored while this step ran wins over the step's own result.
        double expectedGainDb = startGainDb;
        rideGainDb.compare_exchange_strong (expectedGainDb, newGainDb);

        const float startFactor = gainToFactor ((float) startGainDb, gainFloorDb);
        const float endFactor = gainToFactor ((float) newGainDb, gainFloorDb);
        const float factorStep = (endFactor - startFactor) / (float) stepLength;

        // Every channel goes through the same additions, so they are made once.
        float rampFactors[rideStepSamples];
        float rampFactor = startFactor;

        for (int i = 0; i < stepLength; ++i)
        {
            rampFactor = rampFactor + factorStep;
            rampFactors[i] = rampFactor;
        }

        for (int channel = 0; channel < numChannels; ++channel)
        {
            float* samples = channels[channel] + stepStart;

            for (int i = 0; i < stepLength; ++i)
                samples[i] *= rampFactors[i];
        }
    }

    const double finalGainDb = rideGainDb.load();
    inputLevelDb.store ((float) levelDb);
    outputLevelDb.store ((float) (levelDb + finalGainDb));
    currentGainDb.store ((float) finalGainDb);
    isHolding.store (holding);
}
