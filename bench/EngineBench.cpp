// processBlock per sample, against two floors: a plain in-place gain multiply, and the bare
// serial first-order recursion in double that the engine's per-sample hold detector runs.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <juce_events/juce_events.h>

#include "processor/PlimvareProcessor.h"

namespace
{
// The first three values time the processor in one state each; the last two time bare loops that
// serve as floors.
enum class Kind
{
    priming,
    riding,
    holding,
    gainMultiply,
    recursion
};

// The text becomes the first part of the case name. The return after the switch is reached only by
// a value outside the enum.
const char* nameOf (Kind kind)
{
    switch (kind)
    {
        case Kind::priming: return "priming";
        case Kind::riding: return "riding";
        case Kind::holding: return "holding";
        case Kind::gainMultiply: return "baseline-gain-multiply";
        case Kind::recursion: return "baseline-recursion";
    }

    return "";
}

// One benchmark's parameters. printSummary also builds one afresh to find the matching floor by
// name.
struct Case
{
    Kind kind;
    int channels;
    double rate;
    int blockSize;
};

// Keyed by caseName, so that the reporter can turn the name of a finished run back into its
// parameters. The static is built on the first call.
std::map<std::string, Case>& registeredCases()
{
    static std::map<std::string, Case> cases;
    return cases;
}

// The map sorts by name; this list keeps the order of registration for the summary table.
std::vector<std::string>& registrationOrder()
{
    static std::vector<std::string> names;
    return names;
}

/** Noise at about -20 dB RMS: well above the default "Hold below", inside no particular window. */
void fillNoise (juce::AudioBuffer<float>& buffer, float amplitude)
{
    // The fixed seed makes each call write the same noise, so cases stay comparable. Amplitude
    // 0.17 gives an RMS of 0.17 / sqrt (3), about 0.098 or -20.2 dB.
    juce::Random random (42);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
}

void addCounters (benchmark::State& state, const Case& c)
{
    // Counts sample frames, not channel samples: a stereo frame counts once, so its time covers
    // both channels.
    const double samples = (double) state.iterations() * c.blockSize;
    // The rate flag divides by the elapsed seconds and the invert flag flips the result. One
    // million samples in 0.002 s give 0.001 / 0.002 = 0.5, inverted to 2 ns per sample.
    state.counters["ns_per_sample"] = benchmark::Counter (samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Seconds of audio per second of running time.
    state.counters["x_realtime"] = benchmark::Counter (samples / c.rate, benchmark::Counter::kIsRate);
}

// Builds a fresh processor, brings it into the wanted state and only then enters the timed loop,
// so none of the setup is measured.
void runEngine (benchmark::State& state, Case c)
{
    PlimvareProcessor processor;
    const auto set = c.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    // The layout is set first because processBlock handles no more channels than the processor's
    // input buses have.
    processor.prepareToPlay (c.rate, c.blockSize);

    // Priming that never completes: a detect window far beyond what the parameter allows.
    if (c.kind == Kind::priming)
        processor.apvts.getRawParameterValue (plimvare::ParamIds::window)->store (1.0e9f);

    juce::AudioBuffer<float> buffer (c.channels, c.blockSize);
    juce::MidiBuffer midi;
    fillNoise (buffer, 0.17f);

    // One second of signal primes the detector; holding then needs the signal gone.
    for (int done = 0; done < (int) c.rate; done += c.blockSize)
    {
        // Whole blocks only, so the span is rounded up: 48000 samples in blocks of 4096 take 12
        // calls, or 49152 samples.
        processor.processBlock (buffer, midi);
        // processBlock scales the buffer in place. Without a refill the detector would be fed its
        // own output.
        fillNoise (buffer, 0.17f);
    }

    if (c.kind == Kind::holding)
    {
        // No refill is needed here, since scaling zeros leaves zeros. The second of silence lets
        // the hold detector decay before timing starts.
        buffer.clear();

        for (int done = 0; done < (int) c.rate; done += c.blockSize)
            processor.processBlock (buffer, midi);
    }

    // The block is processed in place again and again: riding on its own output converges to
    // the window's middle and stays there, holding scales silence, priming multiplies by 1.
    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        // Makes the compiler treat the written samples as observed, so that it can't drop the
        // stores.
        benchmark::ClobberMemory();
    }

    addCounters (state, c);
}

void runGainMultiply (benchmark::State& state, Case c)
{
    juce::AudioBuffer<float> buffer (c.channels, c.blockSize);
    fillNoise (buffer, 0.17f);
    float factor = 2.0f;

    for (auto _ : state)
    {
        for (int channel = 0; channel < c.channels; ++channel)
        {
            float* samples = buffer.getWritePointer (channel);

            for (int i = 0; i < c.blockSize; ++i)
                samples[i] *= factor;
        }

        factor = 1.0f / factor; // 2, 0.5, 2, ...: exact, so the buffer never drifts
        benchmark::ClobberMemory();
    }

    addCounters (state, c);
}

// Reads channel 0 alone, whatever the channel count, because the engine runs a single hold
// recursion on the channel average. The stereo floor therefore does the same work as the mono one.
void runRecursion (benchmark::State& state, Case c)
{
    juce::AudioBuffer<float> buffer (c.channels, c.blockSize);
    fillNoise (buffer, 0.17f);
    // A time constant of 30 ms: at 48 kHz that is 1440 samples, giving a coefficient of about
    // 0.00069.
    const double coeff = 1.0 - std::exp (-1.0 / (c.rate * 0.03));
    double level = 0.0;

    for (auto _ : state)
    {
        const float* samples = buffer.getReadPointer (0);

        for (int i = 0; i < c.blockSize; ++i)
            level += ((double) samples[i] - level) * coeff;

        // Nothing else reads level, so without this the loop could be optimised away.
        benchmark::DoNotOptimize (level);
    }

    addCounters (state, c);
}

// Serves as benchmark name and as map key, for example "riding/stereo/48000/512". The rate is cut
// to an integer, so two rates must differ in their whole part to get separate names.
std::string caseName (const Case& c)
{
    return std::string (nameOf (c.kind)) + "/" + (c.channels == 1 ? "mono" : "stereo") + "/"
           + std::to_string ((int) c.rate) + "/" + std::to_string (c.blockSize);
}

void registerCase (const Case& c)
{
    const auto name = caseName (c);
    registeredCases()[name] = c;
    registrationOrder().push_back (name);

    auto* fn = c.kind == Kind::gainMultiply ? runGainMultiply : (c.kind == Kind::recursion ? runRecursion : runEngine);
    benchmark::RegisterBenchmark (name.c_str(), fn, c);
}

/** The usual console output, then a summary with each engine case's ratio to the recursion floor. */
class SummaryReporter final : public benchmark::ConsoleReporter
{
public:
    // May be called several times for one case when repetitions are requested, so results gather
    // across calls.
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
        {
            const auto found = registeredCases().find (run.run_name.function_name);

            // Aggregate rows such as mean or median are left out; only measured runs count.
            if (run.run_type != Run::RT_Iteration || found == registeredCases().end() || run.iterations == 0)
                continue;

            // The time is per iteration, in nanoseconds by default, and one iteration is one
            // block: 1024 ns for 512 samples is 2 ns per sample.
            const double nsPerSample = run.GetAdjustedCPUTime() / found->second.blockSize;
            // A new entry starts at 0.0, which stands for "no result yet"; after that the fastest
            // repetition is kept.
            auto& best = results[run.run_name.function_name];
            best = best > 0.0 ? std::min (best, nsPerSample) : nsPerSample;
        }
    }

    void printSummary() const
    {
        std::printf ("\n%-34s %12s %12s %14s\n", "case", "ns/sample", "x realtime", "vs recursion");

        for (const auto& name : registrationOrder())
        {
            const auto result = results.find (name);

            // A case excluded by a command-line filter has no result and gets no row.
            if (result == results.end())
                continue;

            const double nsPerSample = result->second;
            const auto& c = registeredCases().at (name);
            // The floor has the same channels, rate and block size. If the recursion case did not
            // run, the ratio column shows a dash.
            const auto floor = results.find (caseName ({ Kind::recursion, c.channels, c.rate, c.blockSize }));
            const double floorNs = floor != results.end() ? floor->second : 0.0;
            // At 2 ns per sample and 48 kHz this is 1e9 / 96000, about 10417 times real time.
            const double realtime = 1.0e9 / (nsPerSample * c.rate);

            if (floorNs > 0.0)
                std::printf ("%-34s %12.3f %12.0f %13.2fx\n", name.c_str(), nsPerSample, realtime, nsPerSample / floorNs);
            else
                std::printf ("%-34s %12.3f %12.0f %14s\n", name.c_str(), nsPerSample, realtime, "-");
        }
    }

private:
    std::map<std::string, double> results;
};
} // namespace

int main (int argc, char** argv)
{
    // Lives until main returns, so JUCE's message manager exists for as long as processors are
    // created and destroyed.
    juce::ScopedJuceInitialiser_GUI juce;

    for (const int channels : { 1, 2 })
    {
        for (const int blockSize : { 32, 512, 4096 })
        {
            for (const auto kind : { Kind::priming, Kind::riding, Kind::holding, Kind::gainMultiply, Kind::recursion })
                registerCase ({ kind, channels, 48000.0, blockSize });
        }

        // The other rates run at one block size only; the recursion comes along so that riding has
        // its floor.
        for (const double rate : { 44100.0, 96000.0 })
            for (const auto kind : { Kind::riding, Kind::recursion })
                registerCase ({ kind, channels, rate, 512 });
    }

    // Takes the library's own flags out of argv, so whatever is left over is unrecognised and ends
    // the program before anything is timed.
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
