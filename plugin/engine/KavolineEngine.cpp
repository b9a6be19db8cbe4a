/*
 * Runs one block through the step-gated band splitter. The settings are first compared with the
 * last ones so that coefficients and patterns are rebuilt only on change; then the input level and
 * the block's position decide whether the steps run, and the clock and gate targets are set for
 * sample 0. The sample loop ramps the gates, weights the bands and blends in the dry signal,
 * working on register copies of the filter and gate states that are written back at the end.
 * prepare has to come before process, which otherwise returns an empty report.
 */
#include "KavolineEngine.h"

#include <cmath>
#include <tuple>

void KavolineEngine::prepare (double sampleRate, int maximumBlockSize, const KavolineEngineSettings& settings)
{
    juce::ignoreUnused (maximumBlockSize); // nothing is sized per block
    currentSampleRate = sampleRate;

    // The splitter needs the new sample rate before the cutoffs, which are limited against it.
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
    // Coefficients, patterns and gate gains are left as they are; only the mix ramp, the filter
    // states and the free-running position start over.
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
    // Both branches give 2 to 32, which keeps the modulo below valid and the step index inside the
    // level array.
    return bandSteps < 2 ? globalSteps : juce::jmin (bandSteps, maxSteps);
}

float KavolineEngine::getTargetGainForBand (const KavolineEngineSettings& settings, int band, int step) const
{
    jassert (band >= 0 && band < numBands);
    const auto& params = settings.bands[(size_t) band];

    // Unity gain: a disabled band still goes through the splitter but is not gated.
    if (! params.enable)
        return 1.0f;

    const auto numSteps = effectiveStepCount (settings, band);
    // The remainder of a negative number is negative in C++, hence the second modulo: offset -3 at
    // step 1 of 16 gives -2, then 14.
    const auto phased = ((params.phaseOffset + step) % numSteps + numSteps) % numSteps;

    auto level = 0.0f;

    if (params.eucOn)
    {
        // At least 1, so a Euclidean step count of 0 cannot lead to a modulo by zero. The pattern
        // restarts with the step cycle: with 16 steps and a length of 5, step 15 reads cell 0 and
        // so does the following step 0.
        const auto length = juce::jlimit (1, maxSteps, KavolineEuclideanPatterns::patternLength (params));
        level = euclidean.euclideanPatterns[(size_t) band][(size_t) (phased % length)] ? 1.0f : 0.0f;
    }
    else
    {
        level = params.stepLevels[(size_t) phased];
    }

    // Depth sets how far the gate may close: level 0 at depth 0.75 leaves a gain of 0.25, and
    // depth 0 gives 1 at any level.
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
        // Needs at least one sample; process has already turned empty blocks away.
        return std::sqrt (sum / buffer.getNumSamples());
    };

    // The louder channel decides, so a signal on one side only is not halved by a silent partner.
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
    // Silence while the host plays is measured too: it replaces what the last pass left.
    scope.startBlock (position, position.found, rates, stepCounts, settings.swing);

    // When stopped, the current steps and the gate targets keep their last values.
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
    using Lanes = KavolineBandSplitter::Lanes;

    // The four gates in the splitter's lanes for the length of the sample loop: the sub/mid
    // register holds bands (0, 2, 0, 2), the low/high register bands (1, 3, 1, 3). Each band's
    // ramp runs in two lanes, one per channel, with the same numbers.
    struct GateLanes
    {
        Lanes current[2], target[2], attack[2], release[2], smoothed[2];
        Lanes coefficient;

        explicit GateLanes (const KavolineGates& gates) : coefficient (Lanes::expand (gates.smoothingCoefficient))
        {
            std::array<float, 4> values {};
            const auto load = [&] (Lanes* pair, auto field)
            {
                for (size_t b = 0; b < values.size(); ++b)
                    values[b] = field (b);
                // This order has to match the gain layout splitAndSum expects, with each band's
                // gain in the same lane as its audio.
                pair[0] = KavolineBandSplitter::lanes (values[0], values[2], values[0], values[2]);
                pair[1] = KavolineBandSplitter::lanes (values[1], values[3], values[1], values[3]);
            };

            load (current, [&] (size_t b) { return gates.bandGates[b].currentGain; });
            load (target, [&] (size_t b) { return gates.bandGates[b].targetGain; });
            load (attack, [&] (size_t b) { return gates.bandGates[b].attackIncrement; });
            load (release, [&] (size_t b) { return gates.bandGates[b].releaseDecrement; });
            load (smoothed, [&] (size_t b) { return gates.smoothedGains[b]; });
        }

        void setTargets (const KavolineGates& gates) noexcept
        {
            // Only targets are reloaded; the ramps in progress live in these registers and would
            // be lost if the gains were read again.
            const auto& g = gates.bandGates;
            target[0] = KavolineBandSplitter::lanes (g[0].targetGain, g[2].targetGain, g[0].targetGain, g[2].targetGain);
            target[1] = KavolineBandSplitter::lanes (g[1].targetGain, g[3].targetGain, g[1].targetGain, g[3].targetGain);
        }

        // Rise by at most the attack increment, fall by at most the release decrement, stop at the
        // target (the same values as the three-way comparison); then the one-pole smoother.
        void ramp() noexcept
        {
            for (int pair = 0; pair < 2; ++pair)
            {
                // Rising from 0.2 to 1 with attack 0.05: the max gives 1, the min 0.25. Falling
                // from 1 to 0 with release 0.1: the max gives 0.9, and the min keeps it.
                current[pair] = Lanes::min (Lanes::max (target[pair], current[pair] - release[pair]), current[pair] + attack[pair]);
                smoothed[pair] += (current[pair] - smoothed[pair]) * coefficient;
            }
        }

        void store (KavolineGates& gates) const noexcept
        {
            for (size_t b = 0; b < 4; ++b)
            {
                // Band 3 is pair 1, lane 1. Reading the left channel's lanes is enough, as the
                // right ones hold the same numbers.
                const auto pair = b % 2, lane = b / 2;
                gates.bandGates[b].currentGain = current[pair].get (lane);
                gates.smoothedGains[b] = smoothed[pair].get (lane);
            }
        }
    };
}

template <bool gatherLevels>
void KavolineEngine::processSamples (juce::AudioBuffer<float>& buffer, const KavolineEngineSettings& settings)
{
    // Only the first two channels are split, gated and mixed; further ones stay as they are.
    const auto numChannels = buffer.getNumChannels();
    auto* left = numChannels > 0 ? buffer.getWritePointer (0) : nullptr;
    auto* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    // Filters and gates live in registers for the loop; the splitter's copy is written back after it.
    GateLanes lanes (gates);
    auto tree = splitter.tree;
    // Kept from before the loop so that a mono block can restore the right channel's states.
    const auto before = tree;

    // Levels for the editor: the bands are kept over a chunk of samples, their peaks stored at
    // its end. Without them the whole block is one chunk.
    const auto numSamples = buffer.getNumSamples();
    const auto chunkLength = gatherLevels ? KavolineBandScope::chunkLength : numSamples;
    if constexpr (gatherLevels)
        scope.startGains (lanes.smoothed[0], lanes.smoothed[1]);

    for (int chunkStart = 0; chunkStart < numSamples; chunkStart += chunkLength)
    {
        const auto chunkEnd = juce::jmin (numSamples, chunkStart + chunkLength);

        for (int i = chunkStart; i < chunkEnd; ++i)
        {
            // Checked before the ramp, so a new step's target already applies to the sample it
            // falls on.
            if (i >= clock.nextEvent())
            {
                const auto changed = clock.advance (i);

                for (int band = 0; band < numBands; ++band)
                {
                    // One bit per band: bands whose step did not change keep their target.
                    if ((changed & (1 << band)) == 0)
                        continue;

                    const auto b = (size_t) band;
                    currentStep[b] = clock.step (band);
                    gates.bandGates[b].targetGain = getTargetGainForBand (settings, band, currentStep[b]);
                }

                lanes.setTargets (gates);
            }

            lanes.ramp();

            // Without channels the clock and the gates still advance; only the audio work is
            // skipped.
            if (left == nullptr)
                continue;

            // The dry samples are read before the output overwrites them in place. A missing right
            // channel is fed as silence.
            const auto dryLeft = left[i], dryRight = right != nullptr ? right[i] : 0.0f;
            auto wetLeft = dryLeft, wetRight = dryRight;

            if constexpr (gatherLevels)
            {
                Lanes subMid, lowHigh;
                tree.splitAndSum (wetLeft, wetRight, lanes.smoothed[0], lanes.smoothed[1], subMid, lowHigh);
                scope.keep (i - chunkStart, subMid, lowHigh);
            }
            else
            {
                tree.splitAndSum (wetLeft, wetRight, lanes.smoothed[0], lanes.smoothed[1]);
            }

            // Fetched once per sample, because each call advances the mix ramps; both channels
            // share the result.
            const auto [wetGain, dryGain] = dryWetMixer.nextGains();
            left[i] = wetLeft * wetGain + dryLeft * dryGain;
            if (right != nullptr)
                right[i] = wetRight * wetGain + dryRight * dryGain;
        }

        if constexpr (gatherLevels)
            if (left != nullptr)
                scope.storeChunk (chunkStart, chunkEnd, lanes.smoothed[0], lanes.smoothed[1]);
    }

    if constexpr (gatherLevels)
        scope.finishBlock();

    lanes.store (gates);
    // Has to come before the right channel is restored, since that edits the splitter's own tree.
    splitter.tree = tree;

    // A mono block runs silence through the right channel's lanes; their states stay as they were.
    if (left != nullptr && right == nullptr)
        splitter.keepRightChannel (before);
}

//==============================================================================
KavolineEngine::BlockReport KavolineEngine::process (juce::AudioBuffer<float>& buffer, const KavolineEngineSettings& settings,
                                                     const Position& hostPosition)
{
    // Decaying filter and gate values would otherwise reach denormal range, where arithmetic can
    // become very slow.
    juce::ScopedNoDenormals noDenormals;
    const auto numSamples = buffer.getNumSamples();

    if (numSamples <= 0 || ! prepared)
        return {};

    const auto& c = settings.crossovers;
    // Both checks run on every block, as they also store the values they compare against.
    const auto crossoversMoved = splitter.noteCrossoverChanges (c[0], c[1], c[2]);
    const auto euclideanChanged = euclidean.noteChanges (settings);

    gates.followTimes (settings.attackMs, settings.releaseMs);

    if (crossoversMoved)
        splitter.assignCrossoverCutoffs (c[0], c[1], c[2]);

    // Done before startSteps, which reads the patterns for the block's first targets.
    if (euclideanChanged)
        euclidean.updateEuclideanPatterns (settings);

    BlockReport report;
    report.processed = true;
    // An RMS of 0.001 is -60 dB relative to full scale. Measured here because processing
    // overwrites the input.
    report.hasSignal = measureInputLevel (buffer) >= 0.001;

    const auto position = KavolineStepClock::findBlockPosition (hostPosition, report.hasSignal, freeRunPosition, currentSampleRate);
    report.running = position.found && report.hasSignal;
    startSteps (settings, position, report.running, numSamples);

    dryWetMixer.setWetMixProportion (settings.mix);
    // Chosen once per block, so the loop without level gathering carries no test for it per
    // sample.
    if (scope.gathering())
        processSamples<true> (buffer, settings);
    else
        processSamples<false> (buffer, settings);

    // The end of this block, handed to findBlockPosition on the next one; when no position was
    // found, the old value stays.
    if (position.found)
        freeRunPosition = position.at (numSamples);

    report.currentStep = currentStep;
    return report;
}
