/*
 * Connects the host to the audio engine. Parameter pointers are looked up once in the constructor;
 * each block then reads them into a plain settings struct, hands that to the engine with the play
 * head position, and publishes the engine's report for the editor to poll. The report crosses to
 * the editor through hasSignal and currentStep alone. cacheParameterPointers must run before
 * readSettings, which dereferences every cached pointer.
 */
#include "PluginProcessor.h"
#include "PluginEditor.h"

KavolineAudioProcessor::KavolineAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "Parameters", createParameterLayout()),
      presetManager (apvts, "Kavoline")
{
    // prepareToPlay and processBlock both read through these pointers, so they are filled before
    // the host can call either.
    cacheParameterPointers();
    installFactoryPresets();
}

KavolineAudioProcessor::~KavolineAudioProcessor() = default;

void KavolineAudioProcessor::cacheParameterPointers()
{
    auto raw = [this] (const juce::String& id)
    {
        // The returned pointer refers to an atomic float that apvts owns, so it stays valid as
        // long as apvts does. Looking ids up here spares the audio thread the string building and
        // searching. An unknown id gives null and trips the assertion in debug builds.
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
        // The ids are spelled out by hand and must match the layout: band 0 gives "band0_enable",
        // and its step 3 gives "step_b0_s3".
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
KavolineEngineSettings KavolineAudioProcessor::readSettings() const noexcept
{
    // Ints and choices truncate toward zero; bools are on above 0.5.
    const auto on = [] (const std::atomic<float>* value) { return value->load() > 0.5f; };
    const auto whole = [] (const std::atomic<float>* value) { return (int) value->load(); };

    // Each parameter is loaded once per call, so the engine works through a whole block with one
    // set of values even if a control moves meanwhile.
    KavolineEngineSettings settings;
    settings.mix = mixParam->load();
    settings.steps = whole (stepsParam);
    settings.rate = whole (rateParam);
    settings.swing = swingParam->load();
    settings.attackMs = attackParam->load();
    settings.releaseMs = releaseParam->load();
    settings.crossovers = { crossover1Param->load(), crossover2Param->load(), crossover3Param->load() };

    for (size_t band = 0; band < (size_t) numBands; ++band)
    {
        const auto& params = bandParams[band];
        auto& out = settings.bands[band];
        out.enable = on (params.enable);
        out.depth = params.depth->load();
        out.rate = whole (params.rate);
        out.eucOn = on (params.eucOn);
        out.eucSteps = whole (params.eucSteps);
        out.eucPulses = whole (params.eucPulses);
        out.eucOffset = whole (params.eucOffset);
        out.phaseOffset = whole (params.phaseOffset);
        out.steps = whole (params.steps);

        for (size_t step = 0; step < (size_t) maxSteps; ++step)
            out.stepLevels[step] = params.stepLevels[step]->load();
    }

    return settings;
}

void KavolineAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The current settings go in along with the sample rate, so the engine is prepared with the
    // values in force rather than with defaults.
    engine.prepare (sampleRate, maximumExpectedSamplesPerBlock, readSettings());
    setLatencySamples (0);
}

void KavolineAudioProcessor::releaseResources()
{
    engine.reset();
}

void KavolineAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // An empty block returns before the engine runs, which leaves the published signal and step
    // values as they were.
    if (buffer.getNumSamples() <= 0)
        return;

    auto* head = getPlayHead();
    // A host may supply no play head; the engine then receives a default-constructed position.
    const auto report = engine.process (buffer, readSettings(), head != nullptr ? head->getPosition() : KavolineEngine::Position());

    // If the engine did not process the block, its report is ignored and the editor goes on
    // showing the previous state.
    if (! report.processed)
        return;

    hasSignal = report.hasSignal;

    // While the engine is not running the steps are left alone, so the playhead rests on the last
    // step played.
    if (report.running)
        for (size_t band = 0; band < (size_t) numBands; ++band)
            currentStep[band] = report.currentStep[band];
}

bool KavolineAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The mixer and filters hold state for two channels: refuse anything wider.
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    // Counts channels only, so mono and stereo pass in any combination, as does a disabled bus
    // with 0 channels; 6 channels are refused.
    const auto narrow = [] (const juce::AudioChannelSet& set) { return set.size() <= 2; };
    return narrow (in) && narrow (out);
}

//==============================================================================
double KavolineAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool KavolineAudioProcessor::acceptsMidi() const { return false; }
bool KavolineAudioProcessor::producesMidi() const { return false; }
bool KavolineAudioProcessor::isMidiEffect() const { return false; }

// The host takes ownership of the returned editor and deletes it.
juce::AudioProcessorEditor* KavolineAudioProcessor::createEditor() { return new KavolineAudioProcessorEditor (*this); }
bool KavolineAudioProcessor::hasEditor() const { return true; }

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // JUCE's plug-in wrapper calls this once per instance and owns the result.
    return new KavolineAudioProcessor();
}
