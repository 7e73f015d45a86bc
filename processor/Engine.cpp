#include "processor/PlimvareProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The riding arithmetic is fixed step by step and sample by sample; this file only arranges
// it so that independent work overlaps. The hold detector's recursion is one long serial
// chain per sample, so everything else is fitted around it: steps are handled in chunks,
// the window detector runs alongside the hold detector (kept only where the gate turns out
// open), the per-step decisions are made for a whole chunk at once, and a chunk's gain ramp
// is applied while the next chunk is being measured.

namespace
{
using Processor = PlimvareProcessor;

constexpr int stepSamples = Processor::rideStepSamples;
constexpr int chunkSteps = 4;

/** The channel-averaged square of one sample. One that cannot be measured (NaN, or an
    infinity, also from an overflowing square) counts as silence: a NaN would stay in a
    detector for good, and an infinity would turn into NaN there. */
template <int fixedChannels>
float meanSquareAt (const float* const* channels, int numChannels, int index, float channelScale)
{
    const int channelCount = fixedChannels > 0 ? fixedChannels : numChannels;

    // Starting the sum from 0.0f would change nothing: a square is never -0.
    float sumOfSquares = channels[0][index] * channels[0][index];

    for (int channel = 1; channel < channelCount; ++channel)
        sumOfSquares += channels[channel][index] * channels[channel][index];

    const float meanSquare = sumOfSquares * channelScale;
    return meanSquare <= std::numeric_limits<float>::max() ? meanSquare : 0.0f;
}

/** What the measuring pass leaves for each step of a chunk, and what the deciding pass
    leaves for its ramp. */
struct Chunk
{
    int start = 0;    // first sample of the chunk in the block
    int numSteps = 0;
    int length[chunkSteps] {};
    double gateLevel[chunkSteps] {};   // hold detector after the step
    double powerSum[chunkSteps] {};    // sum of the step's mean squares
    double windowLevel[chunkSteps] {}; // window detector after the step, had every step so far been open
    float startFactor[chunkSteps] {};
    float factorStep[chunkSteps] {};
};

/** Scales one step by its ramp: each sample gets one more addition of the factor's step. */
void rampStep (float* const* channels, int numChannels, int start, int length, float startFactor, float factorStep)
{
    float factors[stepSamples];
    float rampFactor = startFactor;

    for (int i = 0; i < length; ++i)
    {
        rampFactor = rampFactor + factorStep;
        factors[i] = rampFactor;
    }

    for (int channel = 0; channel < numChannels; ++channel)
    {
        float* samples = channels[channel] + start;

        for (int i = 0; i < length; ++i)
            samples[i] *= factors[i];
    }
}

/** Scales a whole chunk by its steps' ramps, the steps' additions made side by side. */
void rampChunk (float* const* channels, int numChannels, const Chunk& chunk)
{
    float factors[chunkSteps][stepSamples];
    float rampFactors[chunkSteps];

    for (int step = 0; step < chunkSteps; ++step)
        rampFactors[step] = chunk.startFactor[step];

    const int fullSteps = chunk.numSteps - (chunk.length[chunk.numSteps - 1] < stepSamples ? 1 : 0);

    for (int i = 0; i < stepSamples; ++i)
    {
        for (int step = 0; step < chunkSteps; ++step)
        {
            rampFactors[step] = rampFactors[step] + chunk.factorStep[step];
            factors[step][i] = rampFactors[step];
        }
    }

    for (int channel = 0; channel < numChannels; ++channel)
    {
        float* samples = channels[channel] + chunk.start;

        for (int step = 0; step < fullSteps; ++step)
            for (int i = 0; i < stepSamples; ++i)
                samples[step * stepSamples + i] *= factors[step][i];
    }

    for (int step = fullSteps; step < chunk.numSteps; ++step)
        rampStep (channels, numChannels, chunk.start + step * stepSamples, chunk.length[step],
                  chunk.startFactor[step], chunk.factorStep[step]);
}

/** Measures a chunk: the hold detector, the step sums and, if asked, the window detector.
    If a previous chunk is given (always a full one), its ramp is applied on the way, step
    for step alongside this chunk's full steps; whatever of it is left is ramped after. */
template <int fixedChannels, bool withWindow, bool withRamp>
void measureChunk (float* const* channels, int numChannels, float channelScale, Chunk& chunk, double& gateLevel,
                   double gateCoeff, double windowLevel, double windowCoeff, const Chunk* previous)
{
    const int channelCount = fixedChannels > 0 ? fixedChannels : numChannels;
    int rampedSteps = 0;

    for (int step = 0; step < chunk.numSteps; ++step)
    {
        const int start = chunk.start + step * stepSamples;
        const int length = chunk.length[step];
        const bool rampAlongside = withRamp && length == stepSamples;
        double powerSum = 0.0;

        float rampFactor = 0.0f, factorStep = 0.0f;
        int rampStart = 0;

        if (rampAlongside)
        {
            rampFactor = previous->startFactor[step];
            factorStep = previous->factorStep[step];
            rampStart = previous->start + step * stepSamples;
            ++rampedSteps;
        }

        for (int i = 0; i < length; ++i)
        {
            const float meanSquare = meanSquareAt<fixedChannels> (channels, numChannels, start + i, channelScale);
            gateLevel = gateLevel + ((double) meanSquare - gateLevel) * gateCoeff;
            powerSum = powerSum + (double) meanSquare;

            if constexpr (withWindow)
                windowLevel = windowLevel + ((double) meanSquare - windowLevel) * windowCoeff;

            if (rampAlongside)
            {
                rampFactor = rampFactor + factorStep;

                for (int channel = 0; channel < channelCount; ++channel)
                    channels[channel][rampStart + i] *= rampFactor;
            }
        }

        chunk.gateLevel[step] = gateLevel;
        chunk.powerSum[step] = powerSum;
        chunk.windowLevel[step] = windowLevel;
    }

    if constexpr (withRamp)
        for (int step = rampedSteps; step < previous->numSteps; ++step)
            rampStep (channels, channelCount, previous->start + step * stepSamples, previous->length[step],
                      previous->startFactor[step], previous->factorStep[step]);
}

template <int fixedChannels>
void measureChunkFor (bool withWindow, float* const* channels, int numChannels, float channelScale, Chunk& chunk,
                      double& gateLevel, double gateCoeff, double windowLevel, double windowCoeff,
                      const Chunk* previous)
{
    if (withWindow && previous != nullptr)
        measureChunk<fixedChannels, true, true> (channels, numChannels, channelScale, chunk, gateLevel, gateCoeff,
                                                 windowLevel, windowCoeff, previous);
    else if (withWindow)
        measureChunk<fixedChannels, true, false> (channels, numChannels, channelScale, chunk, gateLevel, gateCoeff,
                                                  windowLevel, windowCoeff, previous);
    else if (previous != nullptr)
        measureChunk<fixedChannels, false, true> (channels, numChannels, channelScale, chunk, gateLevel, gateCoeff,
                                                  windowLevel, windowCoeff, previous);
    else
        measureChunk<fixedChannels, false, false> (channels, numChannels, channelScale, chunk, gateLevel, gateCoeff,
                                                   windowLevel, windowCoeff, previous);
}

/** The window detector over one step, for a step whose start the measuring pass did not foresee. */
template <int fixedChannels>
double windowOverStep (const float* const* channels, int numChannels, float channelScale, int start, int length,
                       double windowLevel, double windowCoeff)
{
    for (int i = 0; i < length; ++i)
    {
        const float meanSquare = meanSquareAt<fixedChannels> (channels, numChannels, start + i, channelScale);
        windowLevel = windowLevel + ((double) meanSquare - windowLevel) * windowCoeff;
    }

    return windowLevel;
}

/** The values that hold for one whole block. */
struct BlockValues
{
    float lowDb, highDb;
    double midDb, rangeDb, holdDb, windowSeconds;
    double normalCoeff, slowCoeff, fastCoeff;
    double holdPower; // the mean square at "Hold below", to settle clear cases without a logarithm
};

/** Whether 10 log10 (gateLevel + powerFloor) >= holdDb. Only a level within a hair of the
    threshold needs the logarithm itself; elsewhere the answer is the same for certain. */
bool gateOpenAt (double gateLevel, const BlockValues& block)
{
    const double power = gateLevel + Processor::powerFloor;

    if (power > block.holdPower * (1.0 + 1.0e-9))
        return true;

    if (power < block.holdPower * (1.0 - 1.0e-9))
        return false;

    return 10.0 * std::log10 (power) >= block.holdDb;
}

/** The factor of a gain, remembering the last one: a step's start is its predecessor's end. */
struct FactorCache
{
    float factorOf (float gainDb)
    {
        if (gainDb != lastGainDb)
        {
            lastGainDb = gainDb;
            lastFactor = gainDb > Processor::gainFloorDb ? std::pow (10.0f, gainDb * 0.05f) : 0.0f;
        }

        return lastFactor;
    }

    float lastGainDb = std::numeric_limits<float>::quiet_NaN();
    float lastFactor = 0.0f;
};

/** Rides the block's steps; returns the measured level in dB and sets holding. */
template <int fixedChannels>
double rideSteps (Processor& p, const BlockValues& block, float* const* channels, int numChannels, int numSamples,
                  bool& holding)
{
    const float channelScale = 1.0f / (float) numChannels;
    const double primeSpan = std::max (block.windowSeconds, Processor::minPrimeSeconds) * p.sampleRate;

    double levelDb = Processor::silenceDb;
    double levelWindow = -1.0; // the window level levelDb was last worked out from
    FactorCache factors;

    Chunk chunks[2];
    Chunk* previous = nullptr;

    for (int chunkStart = 0, index = 0; chunkStart < numSamples; chunkStart += chunkSteps * stepSamples, index ^= 1)
    {
        Chunk& chunk = chunks[index];
        chunk.start = chunkStart;
        chunk.numSteps = 0;

        for (int start = chunkStart; start < numSamples && chunk.numSteps < chunkSteps; start += stepSamples)
            chunk.length[chunk.numSteps++] = std::min (stepSamples, numSamples - start);

        // Measure, and ramp the previous chunk meanwhile. The window detector is followed
        // ahead only once primed; in this chunk its values hold as long as every step was open.
        const bool foresee = p.primed;
        measureChunkFor<fixedChannels> (foresee, channels, numChannels, channelScale, chunk, p.gateLevel, p.gateCoeff,
                                        p.windowLevel, p.windowCoeff, previous);

        bool foreseen = foresee;
        bool stepPrimed[chunkSteps], stepOpen[chunkSteps];
        double stepLevelDb[chunkSteps];

        // Hold decision and window detector, step by step.
        for (int step = 0; step < chunk.numSteps; ++step)
        {
            const bool gateOpen = gateOpenAt (chunk.gateLevel[step], block);

            if (gateOpen && ! p.primed)
            {
                p.primeSum = p.primeSum + chunk.powerSum[step];
                p.primeCount = p.primeCount + (double) chunk.length[step];

                if (p.primeCount >= primeSpan)
                {
                    p.windowLevel = p.primeSum / p.primeCount;
                    p.primed = true;
                }
            }
            else if (gateOpen)
            {
                p.windowLevel = foreseen ? chunk.windowLevel[step]
                                         : windowOverStep<fixedChannels> (channels, numChannels, channelScale,
                                                                          chunk.start + step * stepSamples,
                                                                          chunk.length[step], p.windowLevel,
                                                                          p.windowCoeff);
            }
            else
            {
                foreseen = false;
            }

            stepPrimed[step] = p.primed;
            stepOpen[step] = gateOpen;

            if (p.primed && p.windowLevel != levelWindow)
            {
                levelWindow = p.windowLevel;
                levelDb = 10.0 * std::log10 (p.windowLevel + Processor::powerFloor);
            }

            stepLevelDb[step] = levelDb;
        }

        // Gain, step by step: loaded at the start of each step, stored at its end.
        for (int step = 0; step < chunk.numSteps; ++step)
        {
            const double startGainDb = p.rideGainDb.load();
            double newGainDb = startGainDb;

            if (stepPrimed[step] && stepOpen[step])
            {
                const double stepLevel = stepLevelDb[step];
                double targetDb = block.midDb - stepLevel;

                if (targetDb < -block.rangeDb)
                    targetDb = -block.rangeDb;
                else if (targetDb > block.rangeDb)
                    targetDb = block.rangeDb;

                const double outputDb = stepLevel + startGainDb;
                double coeff = block.slowCoeff;

                if (outputDb > (double) block.highDb + Processor::overshootDb)
                    coeff = block.fastCoeff;
                else if (outputDb > (double) block.highDb)
                    coeff = block.normalCoeff;
                else if (outputDb < (double) block.lowDb)
                    coeff = block.normalCoeff;

                newGainDb = (targetDb - startGainDb) * coeff + startGainDb;
            }
            else
            {
                holding = true;
            }

            if (newGainDb < -block.rangeDb)
                newGainDb = -block.rangeDb;
            else if (newGainDb > block.rangeDb)
                newGainDb = block.rangeDb;

            // A gain that another thread stored while this step ran (a loaded project) wins.
            double expectedGainDb = startGainDb;
            p.rideGainDb.compare_exchange_strong (expectedGainDb, newGainDb);

            const float startFactor = factors.factorOf ((float) startGainDb);
            const float endFactor = factors.factorOf ((float) newGainDb);
            chunk.startFactor[step] = startFactor;
            chunk.factorStep[step] = (endFactor - startFactor) / (float) chunk.length[step];
        }

        previous = &chunk;
    }

    if (previous != nullptr)
        rampChunk (channels, numChannels, *previous);

    return levelDb;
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

    // In the order of ParamIds::all. A NaN (JUCE's limiting lets it through)
    // reads as the parameter's default for this block.
    float values[numRiderParameters];

    for (size_t i = 0; i < (size_t) numRiderParameters; ++i)
    {
        const float value = parameterValues[i]->load();
        values[i] = std::isnan (value) ? parameterDefaults[i] : value;
    }

    const float minValue = values[0], maxValue = values[1], speedValue = values[2], rangeValue = values[3],
                holdValue = values[4], windowValue = values[5], resetValue = values[6];

    BlockValues block;
    block.lowDb = minValue;
    block.highDb = maxValue;

    if (minValue > maxValue)
        std::swap (block.lowDb, block.highDb);

    block.midDb = (double) (block.highDb + block.lowDb) * 0.5;
    const double speedSeconds = (double) speedValue;
    block.rangeDb = (double) rangeValue;
    block.holdDb = (double) holdValue;
    block.windowSeconds = (double) windowValue * 0.001;

    // A pulse of the button between two blocks counts as a rising edge; the two together reset once.
    const bool resetOn = resetValue > 0.5f;
    const bool turnedOnMeanwhile = resetWatcher.turnedOn.load() && resetWatcher.turnedOn.exchange (false);

    if ((resetOn && ! resetWasOn) || turnedOnMeanwhile)
        rideGainDb.store (0.0);

    resetWasOn = resetOn;

    if (block.windowSeconds != cachedWindowSeconds)
    {
        cachedWindowSeconds = block.windowSeconds;
        windowCoeff = 1.0 - std::exp (-1.0 / (block.windowSeconds * sampleRate));
    }

    auto& cache = blockCoefficients;

    if (speedSeconds != cache.speedSeconds || sampleRate != cache.sampleRate)
    {
        cache.speedSeconds = speedSeconds;
        cache.sampleRate = sampleRate;
        cache.normal = 1.0 - std::exp (-(double) rideStepSamples / (speedSeconds * sampleRate));
        cache.slow = 1.0 - std::exp (-(double) rideStepSamples / (speedSeconds * 4.0 * sampleRate));
        cache.fast = 1.0 - std::exp (-(double) rideStepSamples / (speedSeconds * 0.25 * sampleRate));
    }

    if (block.holdDb != cache.holdDb)
    {
        cache.holdDb = block.holdDb;
        cache.holdPower = std::pow (10.0, block.holdDb / 10.0);
    }

    block.normalCoeff = cache.normal;
    block.slowCoeff = cache.slow;
    block.fastCoeff = cache.fast;
    block.holdPower = cache.holdPower;

    float* const* channels = buffer.getArrayOfWritePointers();
    bool holding = false;
    double levelDb;

    if (numChannels == 1)
        levelDb = rideSteps<1> (*this, block, channels, numChannels, numSamples, holding);
    else if (numChannels == 2)
        levelDb = rideSteps<2> (*this, block, channels, numChannels, numSamples, holding);
    else
        levelDb = rideSteps<0> (*this, block, channels, numChannels, numSamples, holding);

    const double finalGainDb = rideGainDb.load();
    inputLevelDb.store ((float) levelDb);
    outputLevelDb.store ((float) (levelDb + finalGainDb));
    currentGainDb.store ((float) finalGainDb);
    isHolding.store (holding);
}
