#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <optional>

namespace kavoline::test
{
    /** A host's transport, for running a plug-in without a host: a tempo, a position in quarter
        notes and whether it plays, moved on by each block the caller renders (advance). Tempo,
        position and play state may be changed from any thread while the audio thread reads them;
        the rest is set up before audio starts.

        The position moves in one of two ways: in quarter notes at the tempo of each block (the
        default), or as a count of samples at a fixed tempo, the quarter notes then following from
        the count without the rounding of a running sum. Beside tempo, position and play state it
        reports only what is asked for, as hosts differ in what they report. */
    class TestPlayHead : public juce::AudioPlayHead
    {
    public:
        enum class Clock { quarterNotes, samples };

        /** A region played over and over: on reaching `end` the position goes back by end - start. */
        struct Loop { double start, end; };

        TestPlayHead() = default;
        TestPlayHead (double tempo, double position, bool isPlaying) : bpm (tempo), ppq (position), playing (isPlaying) {}

        std::atomic<double> bpm { 120.0 }, ppq { 0.0 };
        std::atomic<bool> playing { true };
        /** Samples played so far: the position of Clock::samples. */
        std::atomic<juce::int64> samples { 0 };

        Clock clock = Clock::quarterNotes;
        double sampleRate = 48000.0;
        std::optional<Loop> loop;

        std::optional<TimeSignature> timeSignature;
        bool reportsTime = false;      // time in samples and in seconds
        bool reportsBarStart = false;  // where the last 4/4 bar started (Clock::samples)
        bool reportsEveryBlock = true; // false: as some LV2 hosts, only until the first block moved it

        juce::Optional<PositionInfo> getPosition() const override
        {
            const auto count = samples.load();

            if (! reportsEveryBlock && count > 0)
                return {};

            const double tempo = bpm;
            PositionInfo info;
            info.setIsPlaying (playing);
            info.setBpm (tempo);

            if (clock == Clock::samples)
            {
                info.setPpqPosition ((double) count / sampleRate * tempo / 60.0);

                if (reportsTime)
                {
                    info.setTimeInSamples (count);
                    info.setTimeInSeconds ((double) count / sampleRate);
                }

                if (reportsBarStart)
                    info.setPpqPositionOfLastBarStart (std::floor ((double) count / sampleRate * tempo / 240.0) * 4.0);
            }
            else
            {
                const double position = ppq;
                info.setPpqPosition (position);

                if (reportsTime)
                {
                    info.setTimeInSeconds (position * 60.0 / tempo);
                    info.setTimeInSamples ((juce::int64) (position * 60.0 / tempo * sampleRate));
                }
            }

            if (timeSignature.has_value())
                info.setTimeSignature (*timeSignature);

            return info;
        }

        /** Moves the transport on by one block while it plays, as a host does between callbacks. */
        void advance (int numSamples) { advance (numSamples, sampleRate); }

        void advance (int numSamples, double rate)
        {
            if (clock == Clock::samples)
            {
                samples += numSamples;
                return;
            }

            if (! playing)
                return;

            auto position = ppq + numSamples * bpm / (60.0 * rate);

            if (loop.has_value() && position >= loop->end)
                position = loop->start + (position - loop->end);

            ppq = position;
        }
    };
}
