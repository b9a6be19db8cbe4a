#include "PluginProcessor.h"
#include "PluginEditor.h"

KavolineAudioProcessor::KavolineAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "Parameters", createParameterLayout()),
      presetManager (apvts, "Kavoline")
{
    cacheParameterPointers();
    installFactoryPresets();
}

KavolineAudioProcessor::~KavolineAudioProcessor() = default;

void KavolineAudioProcessor::cacheParameterPointers()
{
    auto raw = [this] (const juce::String& id)
    {
        auto* value = apvts.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    };

    mixParam = raw ("mix");
    stepsParam = raw ("steps");
    rateParam = raw ("rate");
    swingParam = raw ("swing");
    attackParam = raw ("attack");
    releaseParam = raw ("release");
    crossover1Param = raw ("crossover_1");
    crossover2Param = raw ("crossover_2");
    crossover3Param = raw ("crossover_3");

    for (int band = 0; band < numBands; ++band)
    {
        const auto prefix = "band" + juce::String (band);
        auto& params = bandParams[(size_t) band];
        params.enable = raw (prefix + "_enable");
        params.depth = raw (prefix + "_depth");
        params.rate = raw (prefix + "_rate");
        params.eucOn = raw (prefix + "_euc_on");
        params.eucSteps = raw (prefix + "_euc_steps");
        params.eucPulses = raw (prefix + "_euc_pulses");
        params.eucOffset = raw (prefix + "_euc_offset");
        params.phaseOffset = raw (prefix + "_phase_offset");
        params.steps = raw (prefix + "_steps");

        for (int step = 0; step < maxSteps; ++step)
            params.stepLevels[(size_t) step] = raw ("step_b" + juce::String (band) + "_s" + juce::String (step));
    }
}

const juce::String KavolineAudioProcessor::getName() const { return "Kavoline"; }

//==============================================================================
void KavolineAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    currentSampleRate = sampleRate;

    // Always two channels: the engine processes at most the first two, whatever the layout.
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, maximumExpectedSamplesPerBlock), 2 };
    preparedBlockSize = (int) spec.maximumBlockSize;

    for (auto* filter : { &midSplitFilter, &lowSplitFilter, &highSplitFilter })
        filter->prepare (spec);

    assignCrossoverCutoffs (crossover1Param->load(), crossover2Param->load(), crossover3Param->load());

    dryWetMixer.prepare (spec);
    dryWetMixer.reset();

    computeGateTiming (attackParam->load(), releaseParam->load());
    for (auto& gate : bandGates)
        gate.currentGain = gate.targetGain = 1.0f;

    smoothedGains.fill (1.0f);
    smoothingCoefficient = 1.0f - std::exp (-1.0f / ((float) sampleRate * 0.0015f));

    updateEuclideanPatterns();
    freeRunPosition = -1.0;
    setLatencySamples (0);
}

void KavolineAudioProcessor::releaseResources()
{
    dryWetMixer.reset();

    for (auto* filter : { &midSplitFilter, &lowSplitFilter, &highSplitFilter })
        filter->reset();

    freeRunPosition = -1.0;
}

bool KavolineAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The mixer and filters hold state for two channels: refuse anything wider.
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto narrow = [] (const juce::AudioChannelSet& set) { return set.size() <= 2; };
    return narrow (in) && narrow (out);
}

//==============================================================================
double KavolineAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool KavolineAudioProcessor::acceptsMidi() const { return false; }
bool KavolineAudioProcessor::producesMidi() const { return false; }
bool KavolineAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* KavolineAudioProcessor::createEditor() { return new KavolineAudioProcessorEditor (*this); }
bool KavolineAudioProcessor::hasEditor() const { return true; }

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KavolineAudioProcessor();
}
