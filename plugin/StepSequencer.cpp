#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>

namespace
{
    // Quarter notes per step for each rate item. The triplet entries are the decimal constants
    // the sequencer has always used, not 1/3 and 1/6: stored sessions sound the same.
    constexpr double ppqPerStep[] { 4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 0.333333, 0.166666, 1.5, 0.75 };
    constexpr int numRates = (int) std::size (ppqPerStep);
    constexpr int fallbackRate = 4; // "1/16"

    // Host positions beyond this are nonsense; refusing them keeps every step index in 64 bits.
    constexpr double maxPosition = 1.0e12;

    int validRate (int rateIndex) { return rateIndex >= 0 && rateIndex < numRates ? rateIndex : fallbackRate; }

    // Whole step lengths since position 0; odd steps start later by half a step times the swing.
    // Non-decreasing in ppq, which is what lets the sample loop search for the next change.
    int64_t rawStepIndex (double ppq, double stepLength, float swing) noexcept
    {
        auto swingOffset = 0.0;

        if (swing > 0.01f)
        {
            const auto slot = (int64_t) (ppq / stepLength);
            if (slot > 0 && slot % 2 == 1)
                swingOffset = stepLength * (double) swing * 0.5;
        }

        return (int64_t) ((ppq - swingOffset) / stepLength);
    }

    // Remainder with the sign of the dividend: positions before 0 all land on step 0.
    int wrapStep (int64_t raw, int numSteps) noexcept
    {
        const auto step = raw % numSteps;
        return step > 0 ? (int) step : 0;
    }
}

// Where the sequencer is in the current block, and what each band is doing.
struct KavolineAudioProcessor::BlockClock
{
    bool found = false;
    double ppq0 = 0.0, pps = 0.0;
};

struct KavolineAudioProcessor::BandTracks
{
    BlockClock clock;
    bool running = false;
    float swing = 0.0f;
    int length = 0; // samples in the block
    std::array<int, numBands> rate {}, steps {}, lastStep {}, nextCheck {};
    int nextEvent = 0; // the first sample at which any band's step may change

    double positionAt (int sample) const noexcept { return clock.ppq0 + (double) sample * clock.pps; }
};

//==============================================================================
int KavolineAudioProcessor::calculateCurrentStep (double ppq, int rateIndex, int numSteps, float swing)
{
    if (numSteps < 1 || ! (std::abs (ppq) < maxPosition))
        return 0;

    return wrapStep (rawStepIndex (ppq, ppqPerStep[validRate (rateIndex)], swing), numSteps);
}

float KavolineAudioProcessor::getTargetGainForBand (int band, int step) const
{
    jassert (band >= 0 && band < numBands);
    const auto& params = bandParams[(size_t) band];

    if (! (params.enable->load() > 0.5f))
        return 1.0f;

    const auto globalSteps = juce::jlimit (2, maxSteps, (int) stepsParam->load());
    const auto numSteps = effectiveStepCount (band, globalSteps);
    const auto phased = (((int) params.phaseOffset->load() + step) % numSteps + numSteps) % numSteps;

    auto level = 0.0f;

    if (params.eucOn->load() > 0.5f)
    {
        const auto bandSteps = (int) params.steps->load();
        const auto length = juce::jlimit (1, maxSteps, bandSteps >= 2 ? bandSteps : (int) params.eucSteps->load());
        level = euclideanPatterns[(size_t) band][(size_t) (phased % length)] ? 1.0f : 0.0f;
    }
    else
    {
        level = params.stepLevels[(size_t) phased]->load();
    }

    const auto depth = params.depth->load();
    return level * depth + (1.0f - depth);
}

int KavolineAudioProcessor::effectiveRateIndex (int band, int globalRate) const
{
    const auto bandRate = (int) bandParams[(size_t) band].rate->load();
    return validRate (bandRate == 0 ? globalRate : bandRate - 1);
}

int KavolineAudioProcessor::effectiveStepCount (int band, int globalSteps) const
{
    const auto bandSteps = (int) bandParams[(size_t) band].steps->load();
    return bandSteps < 2 ? globalSteps : juce::jmin (bandSteps, maxSteps);
}

//==============================================================================
void KavolineAudioProcessor::assignCrossoverCutoffs (float c1, float c2, float c3)
{
    // Sorting network: minimum, median and maximum whatever the order, ties included.
    const auto a = juce::jmin (c2, c1), b = juce::jmax (c1, c2);
    const auto m = juce::jmin (c3, b), high = juce::jmax (b, c3);
    const auto low = juce::jmin (m, a), mid = juce::jmax (a, m);

    // The filter needs its cutoff below Nyquist; the parameter range reaches 20 kHz.
    const auto limit = [this] (float hz) { return juce::jmin (hz, (float) (currentSampleRate * 0.499)); };
    midSplitFilter.setCutoffFrequency (limit (mid));
    lowSplitFilter.setCutoffFrequency (limit (low));
    highSplitFilter.setCutoffFrequency (limit (high));
}

void KavolineAudioProcessor::computeGateTiming (float attackMs, float releaseMs)
{
    const auto a = juce::jmax (attackMs, 2.0f);
    const auto r = juce::jmax (releaseMs, 2.0f);
    const auto sr = (float) currentSampleRate;

    for (auto& gate : bandGates)
    {
        gate.attackIncrement = 1.0f / juce::jmax (a * 0.001f * sr, 1.0f);
        gate.releaseDecrement = 1.0f / juce::jmax (r * 0.001f * sr, 1.0f);
    }

    lastAttackMs = a;
    lastReleaseMs = r;
}

bool KavolineAudioProcessor::noteCrossoverChanges (float c1, float c2, float c3)
{
    // Moves of 0.1 Hz or less are ignored, so slow automation does not recompute coefficients every block.
    auto changed = false;
    const float values[] { c1, c2, c3 };

    for (size_t i = 0; i < lastCrossovers.size(); ++i)
    {
        if (std::abs (values[i] - lastCrossovers[i]) > 0.1f)
        {
            lastCrossovers[i] = values[i];
            changed = true;
        }
    }

    return changed;
}

bool KavolineAudioProcessor::noteEuclideanChanges()
{
    auto changed = false;

    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        const auto& params = bandParams[band];
        const std::array<int, 3> settings { (int) params.eucSteps->load(), (int) params.eucPulses->load(),
                                            (int) params.eucOffset->load() };
        const auto bandSteps = (int) params.steps->load();

        if (settings != lastEuclideanSettings[band])
        {
            lastEuclideanSettings[band] = settings;
            changed = true;
        }

        if (bandSteps != lastBandSteps[band])
        {
            lastBandSteps[band] = bandSteps;
            changed = true;
        }
    }

    return changed;
}

double KavolineAudioProcessor::measureInputLevel (const juce::AudioBuffer<float>& buffer) const
{
    if (buffer.getNumChannels() == 0 || buffer.hasBeenCleared())
        return 0.0;

    const auto rms = [&buffer] (int channel)
    {
        const auto* samples = buffer.getReadPointer (channel);
        auto sum = 0.0;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += (double) samples[i] * (double) samples[i];
        return std::sqrt (sum / buffer.getNumSamples());
    };

    return buffer.getNumChannels() >= 2 ? juce::jmax (rms (0), rms (1)) : rms (0);
}

KavolineAudioProcessor::BlockClock KavolineAudioProcessor::findBlockClock (bool signal) const
{
    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            const auto ppq = position->getPpqPosition();

            if (ppq.hasValue() && position->getIsPlaying() && std::abs (*ppq) < maxPosition)
            {
                auto bpm = position->getBpm().orFallback (120.0);
                if (! (bpm > 0.0 && std::isfinite (bpm)))
                    bpm = 120.0;

                return { true, *ppq, bpm / (currentSampleRate * 60.0) };
            }
        }
    }

    // The own clock: always 120 BPM, continuing from where the last positioned block ended.
    if (signal)
        return { true, freeRunPosition >= 0.0 ? freeRunPosition : 0.0, 120.0 / (currentSampleRate * 60.0) };

    return {};
}

//==============================================================================
void KavolineAudioProcessor::startBandTracks (BandTracks& tracks, int globalRate, int globalSteps, float swing)
{
    tracks.swing = swing;

    for (int band = 0; band < numBands; ++band)
    {
        const auto b = (size_t) band;
        tracks.rate[b] = effectiveRateIndex (band, globalRate);
        tracks.steps[b] = effectiveStepCount (band, globalSteps);

        if (! tracks.running)
            continue;

        // Targets are re-read at every block start: level, depth or mode edits reach a sounding step.
        const auto step = calculateCurrentStep (tracks.clock.ppq0, tracks.rate[b], tracks.steps[b], swing);
        currentStep[b] = step;
        bandGates[b].targetGain = getTargetGainForBand (band, step);
        tracks.lastStep[b] = step;
        tracks.nextCheck[b] = scanStepsEverySample ? 0 : nextStepChange (tracks, band, 0);
    }

    tracks.nextEvent = *std::min_element (tracks.nextCheck.begin(), tracks.nextCheck.end());
}

// The first sample after `from` whose raw step index differs from that at `from`, or the block
// length if none does. The index never decreases along the block, so a binary search over the
// same arithmetic as the per-sample scan finds exactly the sample the scan would have found.
int KavolineAudioProcessor::nextStepChange (const BandTracks& tracks, int band, int from)
{
    const auto stepLength = ppqPerStep[tracks.rate[(size_t) band]];
    const auto rawAt = [&] (int sample) { return rawStepIndex (tracks.positionAt (sample), stepLength, tracks.swing); };

    const auto raw = rawAt (from);
    auto lo = from, hi = tracks.length - 1;

    if (hi <= lo || rawAt (hi) == raw)
        return tracks.length;

    while (hi - lo > 1)
    {
        const auto mid = lo + (hi - lo) / 2;
        (rawAt (mid) == raw ? lo : hi) = mid;
    }

    return hi;
}

void KavolineAudioProcessor::advanceBandTracks (BandTracks& tracks, int sample)
{
    for (int band = 0; band < numBands; ++band)
    {
        const auto b = (size_t) band;
        if (! scanStepsEverySample && sample < tracks.nextCheck[b])
            continue;

        const auto step = calculateCurrentStep (tracks.positionAt (sample), tracks.rate[b], tracks.steps[b], tracks.swing);

        if (step != tracks.lastStep[b])
        {
            currentStep[b] = step;
            bandGates[b].targetGain = getTargetGainForBand (band, step);
            tracks.lastStep[b] = step;
        }

        if (! scanStepsEverySample)
            tracks.nextCheck[b] = nextStepChange (tracks, band, sample);
    }

    tracks.nextEvent = scanStepsEverySample ? sample + 1 : *std::min_element (tracks.nextCheck.begin(), tracks.nextCheck.end());
}

float KavolineAudioProcessor::splitAndSum (int channel, float x, const std::array<float, numBands>& gains) noexcept
{
    // A tree, not a chain: each half passes only through its own second split.
    float lower, upper, sub, low, mid, high;
    midSplitFilter.processSample (channel, x, lower, upper);
    lowSplitFilter.processSample (channel, lower, sub, low);
    highSplitFilter.processSample (channel, upper, mid, high);
    return ((sub * gains[0] + low * gains[1]) + mid * gains[2]) + high * gains[3];
}

namespace
{
    // The four gates side by side for the length of the sample loop, so that the per-sample
    // ramp and smoother compile to a few vector operations instead of four branchy updates.
    struct GateLanes
    {
        using Lane = std::array<float, KavolineAudioProcessor::numBands>;
        Lane current, target, attack, release, smoothed;

        GateLanes (const std::array<KavolineAudioProcessor::BandGate, KavolineAudioProcessor::numBands>& gates, const Lane& smoothedIn)
            : smoothed (smoothedIn)
        {
            for (size_t b = 0; b < current.size(); ++b)
                std::tie (current[b], target[b], attack[b], release[b])
                    = std::make_tuple (gates[b].currentGain, gates[b].targetGain, gates[b].attackIncrement, gates[b].releaseDecrement);
        }

        // Rise by at most the attack increment, fall by at most the release decrement, stop at the
        // target; then the one-pole smoother.
        void ramp (float coefficient) noexcept
        {
            for (size_t b = 0; b < current.size(); ++b)
            {
                const auto rising = juce::jmin (target[b], current[b] + attack[b]);
                const auto falling = juce::jmax (target[b], current[b] - release[b]);
                current[b] = target[b] > current[b] ? rising : (current[b] > target[b] ? falling : current[b]);
                smoothed[b] += (current[b] - smoothed[b]) * coefficient;
            }
        }
    };
}

void KavolineAudioProcessor::processSamples (juce::AudioBuffer<float>& buffer, int start, int end, BandTracks& tracks)
{
    // Only the first two channels are split and gated; further ones stay as they are.
    auto* left = buffer.getNumChannels() > 0 ? buffer.getWritePointer (0) : nullptr;
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
    GateLanes lanes (bandGates, smoothedGains);

    for (int i = start; i < end; ++i)
    {
        if (tracks.running && i >= tracks.nextEvent)
        {
            advanceBandTracks (tracks, i);
            for (size_t b = 0; b < lanes.target.size(); ++b)
                lanes.target[b] = bandGates[b].targetGain;
        }

        lanes.ramp (smoothingCoefficient);

        if (left != nullptr)
            left[i] = splitAndSum (0, left[i], lanes.smoothed);
        if (right != nullptr)
            right[i] = splitAndSum (1, right[i], lanes.smoothed);
    }

    for (size_t b = 0; b < lanes.current.size(); ++b)
        bandGates[b].currentGain = lanes.current[b];
    smoothedGains = lanes.smoothed;
}

//==============================================================================
void KavolineAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const auto numSamples = buffer.getNumSamples();

    if (numSamples <= 0 || preparedBlockSize <= 0)
        return;

    const auto mix = mixParam->load();
    const auto globalSteps = juce::jmax (2, juce::jmin ((int) stepsParam->load(), maxSteps));
    const auto globalRate = (int) rateParam->load();
    const auto swing = swingParam->load();
    const auto attackMs = attackParam->load(), releaseMs = releaseParam->load();
    const auto c1 = crossover1Param->load(), c2 = crossover2Param->load(), c3 = crossover3Param->load();

    const auto crossoversMoved = noteCrossoverChanges (c1, c2, c3);
    const auto euclideanChanged = noteEuclideanChanges();

    if (std::abs (juce::jmax (attackMs, 2.0f) - lastAttackMs) > 0.01f
        || std::abs (juce::jmax (releaseMs, 2.0f) - lastReleaseMs) > 0.01f)
        computeGateTiming (attackMs, releaseMs);

    if (crossoversMoved)
        assignCrossoverCutoffs (c1, c2, c3);

    if (euclideanChanged)
        updateEuclideanPatterns();

    const auto signal = measureInputLevel (buffer) >= 0.001;
    hasSignal = signal;

    BandTracks tracks;
    tracks.clock = findBlockClock (signal);
    tracks.running = tracks.clock.found && signal;
    tracks.length = numSamples;
    startBandTracks (tracks, globalRate, globalSteps, swing);

    // The mixer was sized for the prepared block: a longer block goes through it in pieces,
    // which gives the same output as one call would.
    const auto mixerChannels = (size_t) juce::jmin (buffer.getNumChannels(), 2);
    const juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), mixerChannels, (size_t) numSamples);

    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const auto end = juce::jmin (numSamples, start + preparedBlockSize);
        const auto chunk = block.getSubBlock ((size_t) start, (size_t) (end - start));

        if (mixerChannels > 0)
            dryWetMixer.pushDrySamples (chunk);

        processSamples (buffer, start, end, tracks);

        if (mixerChannels > 0)
        {
            dryWetMixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, mix));
            dryWetMixer.mixWetSamples (chunk);
        }
    }

    if (tracks.clock.found)
        freeRunPosition = tracks.clock.ppq0 + (double) numSamples * tracks.clock.pps;
}
