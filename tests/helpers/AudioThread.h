#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <juce_audio_processors/juce_audio_processors.h>

namespace plimvare::test
{
/** Runs processBlock on blocks of stereo silence on a thread of its own until destroyed. */
class AudioThread
{
public:
    AudioThread (juce::AudioProcessor& p, int blockSize) : processor (p), samples (blockSize), thread ([this] { run(); }) {}

    ~AudioThread()
    {
        stop = true;

        // A processBlock that never returns would keep the join waiting for ever: end the program instead.
        if (! waitUntil ([this] { return finished.load(); }))
        {
            std::fflush (stdout);
            std::fprintf (stderr, "the audio thread did not stop\n");
            std::abort();
        }

        thread.join();
    }

    AudioThread (const AudioThread&) = delete;
    AudioThread& operator= (const AudioThread&) = delete;

    /** Waits until the audio thread has finished two more blocks, so that a step started before the
        caller's last store has ended and a whole step has run after it. False if that took so long
        that the audio thread must have stalled. */
    bool waitForTwoBlocks() const
    {
        const auto start = blocks.load();
        return waitUntil ([&] { return blocks.load() >= start + 2; });
    }

private:
    template <typename Condition>
    static bool waitUntil (Condition&& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

        while (! condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            std::this_thread::yield();
        }

        return true;
    }

    void run()
    {
        juce::AudioBuffer<float> buffer (2, samples);
        juce::MidiBuffer midi;

        while (! stop)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            ++blocks;
        }

        finished = true;
    }

    juce::AudioProcessor& processor;
    const int samples;
    std::atomic<bool> stop { false }, finished { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
} // namespace plimvare::test
