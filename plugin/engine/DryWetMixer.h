#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Blends the gated signal with the dry input, sample by sample, by the linear rule
    (dry gain 1 - mix, wet gain mix), each gain ramped over 50 ms when "mix" moves. The dry
    path is not delayed, so the dry sample is taken straight from the input. */
class KavolineDryWetMixer
{
public:
    /** Starts at `mix` with no ramp: a fresh instance at mix 0 passes its input from the first sample. */
    void prepare (double sampleRate, float mix)
    {
        dryVolume.reset (sampleRate, 0.05);
        wetVolume.reset (sampleRate, 0.05);
        dryVolume.setCurrentAndTargetValue (1.0f - mix);
        wetVolume.setCurrentAndTargetValue (mix);
    }

    /** Ends any ramp at its target. */
    void reset()
    {
        dryVolume.setCurrentAndTargetValue (dryVolume.getTargetValue());
        wetVolume.setCurrentAndTargetValue (wetVolume.getTargetValue());
    }

    /** The wet proportion from the next sample on, limited to 0..1; a change ramps. */
    void setWetMixProportion (float mix)
    {
        mix = juce::jlimit (0.0f, 1.0f, mix);
        dryVolume.setTargetValue (1.0f - mix);
        wetVolume.setTargetValue (mix);
    }

    bool isRamping() const noexcept { return wetVolume.isSmoothing() || dryVolume.isSmoothing(); }

    /** The wet and dry gains of the next sample. */
    std::pair<float, float> nextGains() noexcept { return { wetVolume.getNextValue(), dryVolume.getNextValue() }; }

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> dryVolume { 0.0f }, wetVolume { 1.0f };
};
