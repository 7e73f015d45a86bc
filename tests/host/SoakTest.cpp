#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>

#include <dlfcn.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "HostFixture.h"
#include "helpers/AllocationCounter.h"

/*  An hour of audio through the built module, far faster than real time: every
    block automates parameters at random and now and then pulses the reset,
    while the message thread saves and loads the state at random moments and
    the host re-activates the instance at other rates, layouts and block sizes.
    The output must stay finite, every sample's gain within the range in force,
    and nothing may allocate on the audio thread inside the host's process call. */
namespace
{
using namespace host;
using namespace plimvare::test;

constexpr double soakSeconds = 3600.0;
constexpr double activationSeconds = 300.0;

// Bounds are checked in dB against float ramps; this is far below any audible error.
constexpr double toleranceDb = 1e-3;

/** A DAW in playback: its automation is the only source of parameter values. */
class PlayingHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (samples.load (std::memory_order_relaxed));
        return info;
    }

    std::atomic<juce::int64> samples { 0 };
};

constexpr double widestRangeDb = 30.0;

/** Counts the message thread's loads: odd while one is under way. */
struct LoadSignal
{
    std::atomic<std::uint64_t> generation { 0 };
};

struct Activation
{
    double sampleRate;
    int numChannels;
    int maxBlock;
};

struct AudioReport
{
    double seconds = 0.0;
    std::uint64_t blocks = 0;
    std::uint64_t resets = 0;
    std::uint64_t blocksNearLoads = 0;
    std::uint64_t nonFinite = 0;
    std::uint64_t outOfRange = 0;
    std::uint64_t silenceBroken = 0;
    double worstExcessDb = 0.0;
};

/** Random input: noise or a sine at a level that jumps every few seconds, or digital silence. */
class SceneSignal
{
public:
    SceneSignal (double rate, juce::int64 seed) : sampleRate (rate), random (seed) { nextScene(); }

    void fill (juce::AudioBuffer<float>& buffer, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            if (--samplesLeft <= 0)
                nextScene();

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            {
                float x = 0.0f;

                if (kind == 1)
                    x = amplitude * (2.0f * random.nextFloat() - 1.0f);
                else if (kind == 2)
                    x = amplitude * (float) std::sin (phase + channel);

                buffer.setSample (channel, i, x);
            }

            phase += phaseStep;
        }
    }

private:
    void nextScene()
    {
        samplesLeft = juce::roundToInt ((0.2 + 6.0 * random.nextDouble()) * sampleRate);
        const int pick = random.nextInt (20);
        kind = pick < 3 ? 0 : (pick < 16 ? 1 : 2);

        // From far below the hold threshold to above full scale.
        const double levelDb = -100.0 + 112.0 * random.nextDouble();
        amplitude = (float) std::pow (10.0, levelDb / 20.0) * (kind == 1 ? 1.7320508f : 1.4142135f);
        phaseStep = juce::MathConstants<double>::twoPi * (40.0 + 4000.0 * random.nextDouble()) / sampleRate;
    }

    double sampleRate;
    juce::Random random;
    int samplesLeft = 0;
    int kind = 0;
    float amplitude = 0.0f;
    double phase = 0.0, phaseStep = 0.0;
};

/** The audio thread's side: blocks, automation and the checks. */
class AudioSide
{
public:
    AudioSide (juce::AudioPluginInstance& p, PlayingHead& h, LoadSignal& l) : instance (p), head (h), load (l) {}

    void run (const Activation& activation, juce::int64 seed, AudioReport& report)
    {
        juce::AudioBuffer<float> input (activation.numChannels, activation.maxBlock);
        juce::AudioBuffer<float> output (activation.numChannels, activation.maxBlock);
        SceneSignal signal (activation.sampleRate, seed);
        juce::Random random (seed * 31 + 7);
        HostBlocks blocks (activation.maxBlock, seed + 1);

        const auto total = (juce::int64) (activationSeconds * activation.sampleRate);
        juce::int64 done = 0;

        while (done < total)
        {
            // Now and then a host calls with no samples at all, to pass parameter changes.
            const int length = random.nextInt (200) == 0 ? 0 : blocks.next ((int) juce::jmin<juce::int64> (total - done, activation.maxBlock));

            automate (random, report);
            signal.fill (input, length);

            for (int channel = 0; channel < activation.numChannels; ++channel)
                output.copyFrom (channel, 0, input, channel, 0, length);

            const auto generationBefore = load.generation.load();
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), activation.numChannels, 0, length);

            {
                const AllocationScope scope;
                process (instance, block);
            }

            const auto generationAfter = load.generation.load();

            // A load reaches the blocks it overlaps and the first step after it.
            if (generationBefore != lastGeneration || generationAfter != generationBefore || (generationBefore & 1) != 0)
                blocksTouchedByLoad = 2;

            lastGeneration = generationAfter;
            const bool nearLoad = blocksTouchedByLoad > 0;
            blocksTouchedByLoad = juce::jmax (0, blocksTouchedByLoad - 1);

            double bound = rangeDb;
            double firstStepBound = juce::jmax (previousEndBound, rangeDb);

            // While the host loads a state it refreshes its own copies of the parameter
            // values from the plug-in, and can hand the next block a range that its
            // automation had already replaced: near a load only the widest range holds.
            if (nearLoad)
            {
                ++report.blocksNearLoads;
                bound = firstStepBound = widestRangeDb;
            }

            // A block without samples runs no step: the gain stays under the earlier bound.
            if (length > 0)
            {
                check (input, output, length, firstStepBound, bound, report);
                previousEndBound = bound;
            }
            done += length;
            head.samples += length;
            ++report.blocks;
        }

        report.seconds += (double) done / activation.sampleRate;
    }

private:
    void automate (juce::Random& random, AudioReport& report)
    {
        // Min, max, speed, hold and window move at random; the range is sent every
        // block so that the host always knows what the engine reads.
        for (int index : { (int) minIndex, (int) maxIndex, (int) speedIndex, (int) holdIndex, (int) windowIndex })
            if (random.nextInt (4) == 0)
                parameter (instance, index).setValue (random.nextFloat());

        if (random.nextInt (8) == 0)
            rangeStep = random.nextInt (59);

        // Exact steps of the range's 0.5 dB interval, 1 to 30 dB.
        parameter (instance, rangeIndex).setValue ((float) rangeStep / 58.0f);
        rangeDb = 1.0 + 0.5 * rangeStep;

        if (random.nextInt (300) == 0)
        {
            resetOn = ! resetOn;
            report.resets += resetOn ? 1 : 0;
            parameter (instance, resetIndex).setValue (resetOn ? 1.0f : 0.0f);
        }
    }

    /** The first step ramps from where the last block ended; every later step, and the
        gain the block ends on, lies within the bound, unless a load handed over another gain. */
    static void check (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int length,
                       double firstStepBound, double bound, AudioReport& report)
    {
        const double firstLowest = std::pow (10.0, -(firstStepBound + toleranceDb) / 20.0);
        const double firstHighest = std::pow (10.0, (firstStepBound + toleranceDb) / 20.0);
        const double laterLowest = std::pow (10.0, -(bound + toleranceDb) / 20.0);
        const double laterHighest = std::pow (10.0, (bound + toleranceDb) / 20.0);

        for (int channel = 0; channel < input.getNumChannels(); ++channel)
        {
            const auto* in = input.getReadPointer (channel);
            const auto* out = output.getReadPointer (channel);

            for (int i = 0; i < length; ++i)
            {
                if (! std::isfinite (out[i]))
                {
                    ++report.nonFinite;
                    continue;
                }

                if (in[i] == 0.0f)
                {
                    report.silenceBroken += out[i] != 0.0f ? 1 : 0;
                    continue;
                }

                const double ratio = std::abs ((double) out[i] / (double) in[i]);
                const bool firstStep = i < 32;
                const double sampleBound = firstStep ? firstStepBound : bound;

                if (ratio < (firstStep ? firstLowest : laterLowest) || ratio > (firstStep ? firstHighest : laterHighest))
                {
                    ++report.outOfRange;
                    report.worstExcessDb = juce::jmax (report.worstExcessDb, std::abs (20.0 * std::log10 (ratio)) - sampleBound);
                }
            }

            // The block's last sample carries the gain the block ended on.
            if (in[length - 1] != 0.0f && std::isfinite (out[length - 1]))
            {
                const double endGainDb = 20.0 * std::log10 (std::abs ((double) out[length - 1] / (double) in[length - 1]));

                if (std::abs (endGainDb) > bound + toleranceDb)
                {
                    ++report.outOfRange;
                    report.worstExcessDb = juce::jmax (report.worstExcessDb, std::abs (endGainDb) - bound);
                }
            }
        }
    }

    juce::AudioPluginInstance& instance;
    PlayingHead& head;
    LoadSignal& load;

    int rangeStep = 22;   // 12 dB, the default
    double rangeDb = 12.0;
    double previousEndBound = 12.0;
    bool resetOn = false;
    std::uint64_t lastGeneration = 0;
    int blocksTouchedByLoad = 0;
};

/** The file and function a code address lies in, from the file's symbol table (nm). */
struct CodeLocation
{
    juce::String file, function;
};

CodeLocation locate (const void* address)
{
    Dl_info info {};

    if (dladdr (address, &info) == 0 || info.dli_fname == nullptr)
        return { "?", "?" };

    const auto file = juce::File (info.dli_fname).getFileName();
    static std::map<juce::String, juce::StringArray> symbolTables;
    auto& lines = symbolTables[info.dli_fname];

    // The full symbol table where there is one, else the dynamic one (stripped libraries).
    for (const char* table : { "--defined-only", "--dynamic" })
    {
        if (! lines.isEmpty())
            break;

        juce::ChildProcess nm;

        if (nm.start (juce::StringArray { "nm", "-C", "-S", "--defined-only", table, info.dli_fname },
                      juce::ChildProcess::wantStdOut))
            lines.addLines (nm.readAllProcessOutput());

        lines.removeEmptyStrings();
    }

    const auto offset = (juce::uint64) ((const char*) address - (const char*) info.dli_fbase);

    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, " ", "");

        if (fields.size() < 4)
            continue;

        const auto start = (juce::uint64) fields[0].getHexValue64();
        const auto size = (juce::uint64) fields[1].getHexValue64();

        if (offset >= start && offset < start + size)
            return { file, line.substring (fields[0].length() + fields[1].length() + fields[2].length() + 3) };
    }

    return { file, "+0x" + juce::String::toHexString ((juce::int64) offset) };
}

/*  What the scope around the host's process call sees that is not the plug-in's
    processing: the test host's own code, the dynamic loader giving a new thread
    its copy of a module's thread-locals, and JUCE 7.0.5's VST3 client, which
    copies its channel mapping (a std::vector) on every block before it calls
    processBlock. An allocation with the processor on its stack always counts,
    and so does one from anywhere else. */
bool isOutsideTheProcessing (const AllocationSite& site)
{
    static const auto hostFile = locate ((const void*) &locate).file;
    bool inJuceClient = false;

    for (size_t i = 0; i < site.stack.size(); ++i)
    {
        const auto address = reinterpret_cast<std::uintptr_t> (site.stack[i]);

        if (address == 0)
            continue;

        // Return addresses point after the call; step back into it.
        const auto frame = locate (reinterpret_cast<const void*> (i == 0 ? address : address - 1));

        if (frame.function.startsWith ("PlimvareProcessor::"))
            return false;

        if (frame.file == "Plimvare.so" && frame.function.contains ("juce::JuceVST3Component::"))
            inJuceClient = true;
    }

    const auto caller = locate (site.caller);
    return inJuceClient || caller.file == hostFile || caller.file.startsWith ("ld-linux");
}

TEST (HostSoak, AnHourOfAutomatedAudioStaysFiniteWithinRangeAndNeverAllocates)
{
    const auto started = std::chrono::steady_clock::now();

    auto instance = createInstance (48000.0, 4096);
    PlayingHead head;
    instance->setPlayHead (&head);

    LoadSignal load;
    AudioSide audioSide (*instance, head, load);
    AudioReport report;
    juce::Random random (2024);

    std::vector<juce::MemoryBlock> saved;
    int saves = 0, loads = 0;

    const Activation activations[] {
        { 44100.0, 2, 512 }, { 48000.0, 1, 4096 }, { 96000.0, 2, 1024 }, { 88200.0, 2, 64 },
        { 44100.0, 1, 2048 }, { 48000.0, 2, 256 }, { 96000.0, 1, 4096 }, { 192000.0, 2, 4096 },
    };

    for (int round = 0; report.seconds < soakSeconds; ++round)
    {
        const auto& activation = activations[(size_t) round % std::size (activations)];
        ASSERT_TRUE (activateWithLayout (*instance, juce::AudioChannelSet::canonicalChannelSet (activation.numChannels),
                                         activation.sampleRate, activation.maxBlock));

        std::atomic<bool> audioDone { false };
        std::thread audio ([&]
        {
            audioSide.run (activation, 100 + round, report);
            audioDone = true;
        });

        // The message thread: the host's timers and messages, and saving and
        // loading the state whenever the user (or an autosave) does.
        while (! audioDone)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1 + random.nextInt (15));

            if (saved.empty() || random.nextInt (3) != 0)
            {
                auto state = saveState (*instance);
                const auto gainDb = savedGainDb (state).value_or (std::numeric_limits<double>::quiet_NaN());
                EXPECT_TRUE (std::isfinite (gainDb));
                EXPECT_LE (std::abs (gainDb), widestRangeDb);
                ++saves;

                if (saved.size() < 16)
                    saved.push_back (std::move (state));
                else
                    saved[(size_t) random.nextInt ((int) saved.size())] = std::move (state);
            }
            else
            {
                const auto& state = saved[(size_t) random.nextInt ((int) saved.size())];
                ++load.generation;
                instance->setStateInformation (state.getData(), (int) state.getSize());
                ++load.generation;
                ++loads;
            }
        }

        audio.join();
    }

    std::uint64_t allocations = 0, clientAllocations = 0;

    for (const auto& site : allocationSites())
    {
        if (isOutsideTheProcessing (site))
        {
            clientAllocations += site.count;
            continue;
        }

        allocations += site.count;
        juce::String stack;

        for (const auto* frame : site.stack)
        {
            const auto location = locate (frame);
            stack << "\n    " << location.function << " in " << location.file;
        }

        ADD_FAILURE() << site.count << " allocations from " << stack;
    }

    const auto wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    std::cout << "soak: " << report.seconds << " s of audio in " << report.blocks << " blocks, "
              << report.resets << " resets, " << saves << " saves, " << loads << " loads ("
              << report.blocksNearLoads << " blocks near a load), " << wallSeconds << " s wall time, "
              << (countsMalloc() ? "malloc and new" : "new") << " counted, " << allocations << " allocations in the processing, "
              << clientAllocations << " in the host, the loader and JUCE's client around it" << std::endl;

    EXPECT_GE (report.seconds, soakSeconds);
    EXPECT_GT (loads, 50);
    EXPECT_GT (report.resets, 20u);
    EXPECT_EQ (report.nonFinite, 0u);
    EXPECT_EQ (report.silenceBroken, 0u);
    EXPECT_EQ (report.outOfRange, 0u) << "worst excess " << report.worstExcessDb << " dB";
    EXPECT_EQ (allocations, 0u);

    // JUCE's client copies its mapping once per call; anything beyond that and a few
    // first-touch allocations would be allocations hiding behind the same code.
    EXPECT_LE (clientAllocations, report.blocks + 64);

    instance->setPlayHead (nullptr);
}
} // namespace
