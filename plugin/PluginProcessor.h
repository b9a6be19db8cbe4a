#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "BrelamonPresetManager.h"

#include <array>
#include <atomic>

/** Kavoline: splits stereo audio into four bands and gates each band with its own
    tempo-synced step sequencer.

    Threads: the audio thread runs processBlock only. Everything else runs on the message
    thread. The two threads share nothing but the parameters' atomic raw values and the
    published currentStep and hasSignal.
*/
class KavolineAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numBands = 4;
    static constexpr int maxSteps = 32;
    static constexpr int numFactoryPresets = 12;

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
    static int calculateCurrentStep (double ppq, int rateIndex, int numSteps, float swing);

    /** The gain a band aims for on a given step, from its parameters and its Euclidean pattern. */
    float getTargetGainForBand (int band, int step) const;

    /** Spreads `pulses` over `steps` cells as evenly as possible, rotated left by `offset`. */
    static std::array<bool, maxSteps> generateEuclidean (int steps, int pulses, int offset);

    /** Recomputes all four bands' Euclidean patterns from their parameters. */
    void updateEuclideanPatterns();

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

    struct BandGate
    {
        float currentGain = 1.0f;
        float targetGain = 1.0f;
        float attackIncrement = 0.0f;
        float releaseDecrement = 0.0f;
    };

    juce::AudioProcessorValueTreeState apvts;
    BrelamonPresetManager presetManager;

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

    juce::dsp::LinkwitzRileyFilter<float> midSplitFilter, lowSplitFilter, highSplitFilter;
    juce::dsp::DryWetMixer<float> dryWetMixer { 10 };

    std::array<BandGate, numBands> bandGates {};
    std::array<float, numBands> smoothedGains { 1.0f, 1.0f, 1.0f, 1.0f };
    float smoothingCoefficient = 0.0f;

    std::array<std::array<bool, maxSteps>, numBands> euclideanPatterns {};
    double freeRunPosition = -1.0;

    std::array<std::atomic<int>, numBands> currentStep {};
    std::atomic<bool> hasSignal { false };
    bool tooltipsEnabled = false;

    std::array<float, 3> lastCrossovers { 0.0f, 0.0f, 0.0f };
    std::array<std::array<int, 3>, numBands> lastEuclideanSettings {};
    std::array<int, numBands> lastBandSteps {};
    float lastAttackMs = -1.0f, lastReleaseMs = -1.0f;
    double currentSampleRate = 44100.0;
    int currentProgram = 0;

private:
    void cacheParameterPointers();
    void installFactoryPresets();

    // Engine helpers, all on the audio thread (or in prepareToPlay).
    void assignCrossoverCutoffs (float c1, float c2, float c3);
    void computeGateTiming (float attackMs, float releaseMs);
    int effectiveRateIndex (int band, int globalRate) const;
    int effectiveStepCount (int band, int globalSteps) const;

    // Block stages of processBlock (StepSequencer.cpp).
    struct BlockClock;
    struct BandTracks;
    bool noteCrossoverChanges (float c1, float c2, float c3);
    bool noteEuclideanChanges();
    double measureInputLevel (const juce::AudioBuffer<float>& buffer) const;
    BlockClock findBlockClock (bool signal) const;
    void startBandTracks (BandTracks& tracks, int globalRate, int globalSteps, float swing);
    void processSamples (juce::AudioBuffer<float>& buffer, int start, int end, BandTracks& tracks);
    void advanceBandTracks (BandTracks& tracks, int sample);
    static int nextStepChange (const BandTracks& tracks, int band, int from);
    float splitAndSum (int channel, float x, const std::array<float, numBands>& gains) noexcept;

    int preparedBlockSize = 0;          // the mixer holds at most this many samples per call
    bool scanStepsEverySample = false;  // the plain per-sample step scan, kept as the reference for tests
    friend struct KavolineEngineTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KavolineAudioProcessor)
};
