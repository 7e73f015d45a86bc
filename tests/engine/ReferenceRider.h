/*
 * Computes the expected output and state of the gain rider. After prepare, process works through a
 * block in steps of 32 samples: it measures the mean square, lets a fast gate decide whether there
 * is signal, updates a slower window level, moves the gain towards the middle of the target band
 * and applies it as a ramp. Detector state and gain persist between calls, so blocks must be given
 * in order. Precision and order of operations are part of the result, because comparisons are
 * exact.
 */
#pragma once

#include <algorithm>
#include <cmath>

#include <juce_audio_basics/juce_audio_basics.h>

namespace ridertest
{
/** The riding algorithm written out plainly, one step and one sample at a time, as a model
    that the processor's optimised engine must match bit for bit. */
struct ReferenceRider
{
    // The defaults double as replacements for NaN values in process, so changing one changes that
    // behaviour too.
    struct Parameters
    {
        float min = -24.0f, max = -14.0f, speed = 3.0f, range = 12.0f, hold = -50.0f, window = 400.0f, reset = 0.0f;
    };

    double sampleRate = 48000.0;
    double windowLevel = 0.0;
    double gainDb = 0.0;
    // Window length for which windowCoeff was computed; -1 matches no real window and forces a
    // recalculation.
    double cachedWindowSeconds = -1.0;
    double windowCoeff = 0.0;
    double gateLevel = 0.0;
    double gateCoeff = 0.0;
    double primeSum = 0.0;
    double primeCount = 0.0;
    // False until enough gated signal has been averaged to give windowLevel a starting value; the
    // gain does not ride before that.
    bool primed = false;
    bool resetWasOn = false;

    float inputLevelDb = -100.0f, outputLevelDb = -100.0f, currentGainDb = 0.0f;
    bool isHolding = false;

    // Restarts the detector but leaves gainDb and resetWasOn alone, so the ride gain survives a
    // new activation. A zero, negative or non-finite rate keeps the previous one.
    void prepare (double rate)
    {
        if (std::isfinite (rate) && rate > 0.0)
            sampleRate = rate;

        primeSum = gateLevel = windowLevel = primeCount = 0.0;
        primed = false;
        // A 30 ms time constant, applied per sample: about 0.00069 at 48 kHz.
        gateCoeff = 1.0 - std::exp (-1.0 / (sampleRate * 0.03));
        // windowCoeff also depends on the sample rate, so it must be recalculated even if the
        // window parameter stays the same.
        cachedWindowSeconds = -1.0;
    }

    /** resetPulse: "reset" went on and off again since the last block. */
    void process (juce::AudioBuffer<float>& buffer, int inputChannels, const Parameters& given, bool resetPulse)
    {
        juce::ScopedNoDenormals noDenormals;
        const int numChannels = std::min (inputChannels, buffer.getNumChannels());
        const int numSamples = buffer.getNumSamples();

        for (int channel = numChannels; channel < buffer.getNumChannels(); ++channel)
            buffer.clear (channel, 0, numSamples);

        if (numChannels == 0 || numSamples == 0)
            return;

        // A parameter value that is not a number counts as that parameter's default for the block.
        const Parameters defaults;
        auto valueOr = [] (float value, float fallback) { return std::isnan (value) ? fallback : value; };
        const Parameters p { valueOr (given.min, defaults.min),       valueOr (given.max, defaults.max),
                             valueOr (given.speed, defaults.speed),   valueOr (given.range, defaults.range),
                             valueOr (given.hold, defaults.hold),     valueOr (given.window, defaults.window),
                             valueOr (given.reset, defaults.reset) };

        float lowDb = p.min, highDb = p.max;

        if (p.min > p.max)
            std::swap (lowDb, highDb);

        // The sum is taken in float and only then widened; adding in double could change the last
        // bits. The defaults give -19 dB.
        const double midDb = (double) (highDb + lowDb) * 0.5;
        const double speedSeconds = p.speed, rangeDb = p.range, holdDb = p.hold;
        const double windowSeconds = (double) p.window * 0.001;

        const bool resetOn = p.reset > 0.5f;

        // Only the change from off to on resets, so holding the parameter on does not pin the gain
        // at zero. The steps below may move the gain again within this same block.
        if ((resetOn && ! resetWasOn) || resetPulse)
            gainDb = 0.0;

        resetWasOn = resetOn;

        if (windowSeconds != cachedWindowSeconds)
        {
            cachedWindowSeconds = windowSeconds;
            windowCoeff = 1.0 - std::exp (-1.0 / (windowSeconds * sampleRate));
        }

        // One coefficient covers a whole 32-sample step, and a shorter last step uses it
        // unchanged. A speed of 3 s gives time constants of 3 s, 12 s for slow and 0.75 s for
        // fast.
        const double normalCoeff = 1.0 - std::exp (-32.0 / (speedSeconds * sampleRate));
        const double slowCoeff = 1.0 - std::exp (-32.0 / (speedSeconds * 4.0 * sampleRate));
        const double fastCoeff = 1.0 - std::exp (-32.0 / (speedSeconds * 0.25 * sampleRate));

        float* const* channels = buffer.getArrayOfWritePointers();
        const float channelScale = 1.0f / (float) numChannels;
        double levelDb = -100.0;
        bool holding = false;

        for (int start = 0; start < numSamples; start += 32)
        {
            const int stepLength = std::min (32, numSamples - start);
            float stepMeanSquares[32];
            double stepPowerSum = 0.0;

            for (int i = 0; i < stepLength; ++i)
            {
                float sum = 0.0f;

                for (int channel = 0; channel < numChannels; ++channel)
                    sum = sum + channels[channel][start + i] * channels[channel][start + i];

                float meanSquare = sum * channelScale;

                // One bad value would otherwise stay in the recursive levels for good. Only the
                // measurement is replaced; the sample itself remains in the buffer.
                if (! std::isfinite (meanSquare))
                    meanSquare = 0.0f;

                stepMeanSquares[i] = meanSquare;
                gateLevel = gateLevel + ((double) meanSquare - gateLevel) * gateCoeff;
                stepPowerSum = stepPowerSum + (double) meanSquare;
            }

            // Decided once per step, after its last sample. The small offset keeps the logarithm
            // finite, so silence reads -120 dB.
            const bool gateOpen = 10.0 * std::log10 (gateLevel + 1e-12) >= holdDb;

            if (gateOpen)
            {
                if (! primed)
                {
                    primeSum = primeSum + stepPowerSum;
                    primeCount = primeCount + stepLength;

                    // A 400 ms window at 48 kHz needs 19200 samples, or 600 full steps; windows
                    // under 100 ms still wait for 100 ms. Closed-gate steps add nothing but do not
                    // discard what was gathered.
                    if (primeCount >= std::max (windowSeconds, 0.1) * sampleRate)
                    {
                        windowLevel = primeSum / primeCount;
                        primed = true;
                    }
                }
                else
                {
                    for (int i = 0; i < stepLength; ++i)
                        windowLevel = windowLevel + ((double) stepMeanSquares[i] - windowLevel) * windowCoeff;
                }
            }

            if (primed)
                levelDb = 10.0 * std::log10 (windowLevel + 1e-12);

            const double startGainDb = gainDb;
            double newGainDb;

            if (primed && gateOpen)
            {
                // With the defaults, a level of -40 dB asks for +21 dB and is limited to +12.
                double targetDb = midDb - levelDb;

                if (targetDb < -rangeDb)
                    targetDb = -rangeDb;
                else if (targetDb > rangeDb)
                    targetDb = rangeDb;

                // The speed depends on the level after the present gain. With a maximum of -14 dB,
                // an output of -7 dB is more than 6 dB over and takes the fast coefficient; inside
                // the band the gain drifts slowly.
                const double outputDb = levelDb + startGainDb;
                double coeff;

                if (outputDb > (double) highDb + 6.0)
                    coeff = fastCoeff;
                else if (outputDb > (double) highDb)
                    coeff = normalCoeff;
                else if (outputDb < (double) lowDb)
                    coeff = normalCoeff;
                else
                    coeff = slowCoeff;

                newGainDb = (targetDb - startGainDb) * coeff + startGainDb;
            }
            else
            {
                newGainDb = startGainDb;
                // One held step marks the whole block as holding, even if later steps ride.
                holding = true;
            }

            // Applies while holding too, so a reduced range or a restored gain of 40 dB takes
            // effect at once.
            if (newGainDb < -rangeDb)
                newGainDb = -rangeDb;
            else if (newGainDb > rangeDb)
                newGainDb = rangeDb;

            gainDb = newGainDb;

            const float startFactor = (float) startGainDb > -200.0f ? powf (10.0f, (float) startGainDb * 0.05f) : 0.0f;
            const float endFactor = (float) newGainDb > -200.0f ? powf (10.0f, (float) newGainDb * 0.05f) : 0.0f;
            const float factorStep = (endFactor - startFactor) / (float) stepLength;

            for (int channel = 0; channel < numChannels; ++channel)
            {
                float rampFactor = startFactor;

                for (int i = 0; i < stepLength; ++i)
                {
                    // Stepping before multiplying means the first sample has already moved and the
                    // last one lands on endFactor, apart from rounding. Restarting from
                    // startFactor gives each channel the same ramp.
                    rampFactor = rampFactor + factorStep;
                    channels[channel][start + i] *= rampFactor;
                }
            }
        }

        // The meters show the last step's level, which stays at -100 dB until the detector is
        // primed.
        inputLevelDb = (float) levelDb;
        outputLevelDb = (float) (levelDb + gainDb);
        currentGainDb = (float) gainDb;
        isHolding = holding;
    }
};
} // namespace ridertest
