#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "presets/BrelamonPresetManager.h"
#include "presets/FactoryPresets.h"
#include "editor/KavolineEditHistory.h"
#include "engine/KavolineEngine.h"

#include <array>
#include <atomic>

/** Kavoline: splits stereo audio into four bands and gates each band with its own
    tempo-synced step sequencer.

    The processor is the glue between the host and the engine: it owns the parameters, the
    preset library and one engine, reads the parameters into a settings snapshot once per block
    and publishes what the engine played for the editor.

    Threads: the audio thread runs processBlock only. Everything else runs on the message
    thread. The two threads share nothing but the parameters' atomic raw values and the
    published currentStep and hasSignal.
*/
class KavolineAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numBands = KavolineEngine::numBands;
    static constexpr int maxSteps = KavolineEngine::maxSteps;
    static constexpr int numFactoryPresets = kavoline::presets::numFactoryPresets;

    KavolineAudioProcessor();
    ~KavolineAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** Writes factory preset `index` (0..11) into the parameters; other indices do nothing. */
    void loadPreset (int index);

    /** The step (0..numSteps-1) that a position in quarter notes falls on. */
    static int calculateCurrentStep (double ppq, int rateIndex, int numSteps, float swing)
    {
        return KavolineEngine::calculateCurrentStep (ppq, rateIndex, numSteps, swing);
    }

    /** Spreads `pulses` over `steps` cells as evenly as possible, rotated left by `offset`. */
    static std::array<bool, maxSteps> generateEuclidean (int steps, int pulses, int offset)
    {
        return KavolineEngine::generateEuclidean (steps, pulses, offset);
    }

    /** The parameters as the engine reads them, now. */
    KavolineEngineSettings readSettings() const noexcept;

    //==============================================================================
    struct BandParams
    {
        std::atomic<float>* enable = nullptr;
        std::atomic<float>* depth = nullptr;
        std::atomic<float>* rate = nullptr;
        std::atomic<float>* eucOn = nullptr;
        std::atomic<float>* eucSteps = nullptr;
        std::atomic<float>* eucPulses = nullptr;
        std::atomic<float>* eucOffset = nullptr;
        std::atomic<float>* phaseOffset = nullptr;
        std::atomic<float>* steps = nullptr;
        std::array<std::atomic<float>*, maxSteps> stepLevels {};
    };

    juce::AudioProcessorValueTreeState apvts;
    BrelamonPresetManager presetManager;
    KavolineEditHistory editHistory;

    std::atomic<float>* mixParam = nullptr;
    std::atomic<float>* stepsParam = nullptr;
    std::atomic<float>* rateParam = nullptr;
    std::atomic<float>* swingParam = nullptr;
    std::atomic<float>* attackParam = nullptr;
    std::atomic<float>* releaseParam = nullptr;
    std::atomic<float>* crossover1Param = nullptr;
    std::atomic<float>* crossover2Param = nullptr;
    std::atomic<float>* crossover3Param = nullptr;

    std::array<BandParams, numBands> bandParams {};

    KavolineEngine engine;

    std::array<std::atomic<int>, numBands> currentStep {};
    std::atomic<bool> hasSignal { false };
    bool tooltipsEnabled = false;
    /** The editor's size as a factor of 850 x 550, 1 to 2 (kavoline::editor::EditorScale): kept
        with the state beside the tooltip switch, not a parameter. Atomic, as hosts may save the
        state on a thread of their own while the editor is being resized. */
    std::atomic<double> editorScale { 1.0 };
    /** The page's switch for each band's levels drawn behind its steps: kept beside the tooltip
        switch, written only when off. The editor gathers the levels only while this is on and it
        shows (see engine.scope). */
    std::atomic<bool> waveformsShown { true };
    static constexpr const char* waveformsStateAttribute = "waveformsShown";
    int currentProgram = 0;

private:
    void cacheParameterPointers();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavolineAudioProcessor)
};
