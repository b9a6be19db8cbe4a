#include "KavolineEngine.h"

#include <cmath>
#include <tuple>

void KavolineEngine::prepare (double sampleRate, int maximumBlockSize, const KavolineEngineSettings& settings)
{
    juce::ignoreUnused (maximumBlockSize); // nothing is sized per block
    currentSampleRate = sampleRate;

    splitter.prepare (sampleRate);
    splitter.assignCrossoverCutoffs (settings.crossovers[0], settings.crossovers[1], settings.crossovers[2]);
    dryWetMixer.prepare (sampleRate, settings.mix);
    gates.prepare (sampleRate, settings.attackMs, settings.releaseMs);
    euclidean.updateEuclideanPatterns (settings);

    freeRunPosition = -1.0;
    prepared = true;
}

void KavolineEngine::reset()
{
    dryWetMixer.reset();
    splitter.reset();
    freeRunPosition = -1.0;
}

//==============================================================================
int KavolineEngine::effectiveRateIndex (const KavolineEngineSettings& settings, int band)
{
    const auto bandRate = settings.bands[(size_t) band].rate;
    return bandRate == 0 ? settings.rate : bandRate - 1; // the clock treats anything outside 0..9 as "1/16"
}

int KavolineEngine::effectiveStepCount (const KavolineEngineSettings& settings, int band)
{
    const auto globalSteps = juce::jlimit (2, maxSteps, settings.steps);
    const auto bandSteps = settings.bands[(size_t) band].steps;
    return bandSteps < 2 ? globalSteps : juce::jmin (bandSteps, maxSteps);
}

float KavolineEngine::getTargetGainForBand (const KavolineEngineSettings& settings, int band, int step) const
{
    jassert (band >= 0 && band < numBands);
    const auto& params = settings.bands[(size_t) band];

    if (! params.enable)
        return 1.0f;

    const auto numSteps = effectiveStepCount (settings, band);
    const auto phased = ((params.phaseOffset + step) % numSteps + numSteps) % numSteps;

    auto level = 0.0f;

    if (params.eucOn)
    {
        const auto length = juce::jlimit (1, maxSteps, KavolineEuclideanPatterns::patternLength (params));
        level = euclidean.euclideanPatterns[(size_t) band][(size_t) (phased % length)] ? 1.0f : 0.0f;
    }
    else
    {
        level = params.stepLevels[(size_t) phased];
    }

    return level * params.depth + (1.0f - params.depth);
}

//==============================================================================
double KavolineEngine::measureInputLevel (const juce::AudioBuffer<float>& buffer)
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

void KavolineEngine::startSteps (const KavolineEngineSettings& settings, const KavolineStepClock::BlockPosition& position,
                                 bool running, int length)
{
    std::array<int, numBands> rates {}, stepCounts {};
    for (int band = 0; band < numBands; ++band)
        std::tie (rates[(size_t) band], stepCounts[(size_t) band])
            = std::make_tuple (effectiveRateIndex (settings, band), effectiveStepCount (settings, band));

    clock.start (position, running, length, rates, stepCounts, settings.swing);

    if (! running)
        return;

    // Targets are re-read at every block start: level, depth or mode edits reach a sounding step.
    for (int band = 0; band < numBands; ++band)
    {
        const auto b = (size_t) band;
        currentStep[b] = clock.step (band);
        gates.bandGates[b].targetGain = getTargetGainForBand (settings, band, currentStep[b]);
    }
}

namespace
{
    // The four gates side by side for the length of the sample loop, so that the per-sample
    // ramp and smoother compile to a few vector operations instead of four branchy updates.
    struct GateLanes
    {
        using Lane = std::array<float, KavolineGates::numBands>;
        Lane current, target, attack, release, smoothed;

        explicit GateLanes (const KavolineGates& gates) : smoothed (gates.smoothedGains)
        {
            for (size_t b = 0; b < current.size(); ++b)
            {
                const auto& gate = gates.bandGates[b];
                std::tie (current[b], target[b], attack[b], release[b])
                    = std::make_tuple (gate.currentGain, gate.targetGain, gate.attackIncrement, gate.releaseDecrement);
            }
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

void KavolineEngine::processSamples (juce::AudioBuffer<float>& buffer, const KavolineEngineSettings& settings)
{
    // Only the first two channels are split, gated and mixed; further ones stay as they are.
    auto* left = buffer.getNumChannels() > 0 ? buffer.getWritePointer (0) : nullptr;
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
    GateLanes lanes (gates);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        if (i >= clock.nextEvent())
        {
            const auto changed = clock.advance (i);

            for (int band = 0; band < numBands; ++band)
            {
                if ((changed & (1 << band)) == 0)
                    continue;

                const auto b = (size_t) band;
                currentStep[b] = clock.step (band);
                lanes.target[b] = gates.bandGates[b].targetGain = getTargetGainForBand (settings, band, currentStep[b]);
            }
        }

        lanes.ramp (gates.smoothingCoefficient);

        if (left == nullptr)
            continue;

        const auto [wetGain, dryGain] = dryWetMixer.nextGains();
        left[i] = splitter.splitAndSum (0, left[i], lanes.smoothed) * wetGain + left[i] * dryGain;
        if (right != nullptr)
            right[i] = splitter.splitAndSum (1, right[i], lanes.smoothed) * wetGain + right[i] * dryGain;
    }

    for (size_t b = 0; b < lanes.current.size(); ++b)
        gates.bandGates[b].currentGain = lanes.current[b];
    gates.smoothedGains = lanes.smoothed;
}

//==============================================================================
KavolineEngine::BlockReport KavolineEngine::process (juce::AudioBuffer<float>& buffer, const KavolineEngineSettings& settings,
                                                     const Position& hostPosition)
{
    juce::ScopedNoDenormals noDenormals;
    const auto numSamples = buffer.getNumSamples();

    if (numSamples <= 0 || ! prepared)
        return {};

    const auto& c = settings.crossovers;
    const auto crossoversMoved = splitter.noteCrossoverChanges (c[0], c[1], c[2]);
    const auto euclideanChanged = euclidean.noteChanges (settings);

    gates.followTimes (settings.attackMs, settings.releaseMs);

    if (crossoversMoved)
        splitter.assignCrossoverCutoffs (c[0], c[1], c[2]);

    if (euclideanChanged)
        euclidean.updateEuclideanPatterns (settings);

    BlockReport report;
    report.processed = true;
    report.hasSignal = measureInputLevel (buffer) >= 0.001;

    const auto position = KavolineStepClock::findBlockPosition (hostPosition, report.hasSignal, freeRunPosition, currentSampleRate);
    report.running = position.found && report.hasSignal;
    startSteps (settings, position, report.running, numSamples);

    dryWetMixer.setWetMixProportion (settings.mix);
    processSamples (buffer, settings);

    if (position.found)
        freeRunPosition = position.at (numSamples);

    report.currentStep = currentStep;
    return report;
}
