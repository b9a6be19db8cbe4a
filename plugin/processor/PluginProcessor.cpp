/*
 * Connects the host to the engine. The constructor builds the parameters and keeps a pointer to
 * the raw value of each one the engine needs; readSettings turns these into a plain snapshot,
 * taken once when preparing and once per block. processBlock gives the engine the audio, that
 * snapshot and the play head's position, then publishes the signal flag and the current steps from
 * the engine's report. createPluginFilter, the entry point that JUCE's wrappers call, chooses the
 * processor class by plug-in format.
 */
#include "PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "ParameterIds.h"
#include "Lv2Transport.h"

namespace
{
    /** JUCE's build tools load the plug-in at build time only to describe it (the LV2 manifest
        helper creates a processor and an editor to write the bundle's Turtle files). That is no
        start of the product: it must not install presets into the home of whoever builds. */
    bool isLoadedByBuildTool()
    {
        const auto host = juce::File (juce::PluginHostType::getHostPath()).getFileName();
        return host == "juce_lv2_helper" || host == "juce_vst3_helper";
    }
}

// Members are built in the order the class declares them, whatever the order here: presetManager
// needs apvts, and editHistory needs presetManager's name. Keep the declarations in that order.
KavolineAudioProcessor::KavolineAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "Parameters", createParameterLayout()),
      presetManager (apvts, "Kavoline"),
      editHistory (*this, presetManager.currentPresetName)
{
    cacheParameterPointers();
    // Comes last, when the parameters and the preset manager are complete.
    if (! isLoadedByBuildTool())
        presetManager.installFactoryPresets();
}

KavolineAudioProcessor::~KavolineAudioProcessor() = default;

void KavolineAudioProcessor::cacheParameterPointers()
{
    // apvts returns null for an id that is not in the layout. The assertion stops only debug
    // builds, and readSettings uses the pointers unchecked, so each id here must exist in
    // createParameterLayout. The pointers stay good as long as apvts lives.
    auto raw = [this] (const juce::String& id)
    {
        auto* value = apvts.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    };

    namespace ids = kavoline::ids;
    mixParam = raw (ids::mix);
    stepsParam = raw (ids::steps);
    rateParam = raw (ids::rate);
    swingParam = raw (ids::swing);
    attackParam = raw (ids::attack);
    releaseParam = raw (ids::release);
    crossover1Param = raw (ids::crossover1);
    crossover2Param = raw (ids::crossover2);
    crossover3Param = raw (ids::crossover3);

    for (int band = 0; band < numBands; ++band)
    {
        const auto id = [band] (const char* suffix) { return ids::bandParameter (band, suffix); };
        auto& params = bandParams[(size_t) band];
        params.enable = raw (id (ids::band::enable));
        params.depth = raw (id (ids::band::depth));
        params.rate = raw (id (ids::band::rate));
        params.eucOn = raw (id (ids::band::eucOn));
        params.eucSteps = raw (id (ids::band::eucSteps));
        params.eucPulses = raw (id (ids::band::eucPulses));
        params.eucOffset = raw (id (ids::band::eucOffset));
        params.phaseOffset = raw (id (ids::band::phaseOffset));
        params.steps = raw (id (ids::band::steps));

        // Looking up an id means building strings and searching, which is why it is done once here
        // and not in every block on the audio thread.
        for (int step = 0; step < maxSteps; ++step)
            params.stepLevels[(size_t) step] = raw (ids::step (band, step));
    }
}

const juce::String KavolineAudioProcessor::getName() const { return "Kavoline"; }

//==============================================================================
KavolineEngineSettings KavolineAudioProcessor::readSettings() const noexcept
{
    // Ints and choices truncate toward zero; bools are on above 0.5.
    const auto on = [] (const std::atomic<float>* value) { return value->load() > 0.5f; };
    const auto whole = [] (const std::atomic<float>* value) { return (int) value->load(); };

    // Each value is loaded on its own, without a lock, so parameters changed together can arrive
    // in two successive snapshots.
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
        // Band rates have their own numbering, with "Global" at 0: "1/16" is 5 here but 4 in
        // settings.rate. The index is passed on unshifted.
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
    // The engine gets the current settings along with the sample rate and block size, so it can
    // start from the parameters' present values.
    engine.prepare (sampleRate, maximumExpectedSamplesPerBlock, readSettings());
    // Tells the host that there is no delay to compensate.
    setLatencySamples (0);
}

void KavolineAudioProcessor::releaseResources()
{
    engine.reset();
}

void KavolineAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // An empty block leaves the engine and the published values untouched.
    if (buffer.getNumSamples() <= 0)
        return;

    auto* head = getPlayHead();
    // Without a play head the engine gets a default Position. In the LV2 build getPlayHead returns
    // the Lv2TransportContinuation, so this call is also what takes in a new host report.
    const auto report = engine.process (buffer, readSettings(), head != nullptr ? head->getPosition() : KavolineEngine::Position());

    // If the engine did not process the block, the editor keeps the values of the last one that it
    // did.
    if (! report.processed)
        return;

    hasSignal = report.hasSignal;

    // The steps are published only while the sequencer runs, so after a stop the last ones stay in
    // place. hasSignal is updated either way.
    if (report.running)
        for (size_t band = 0; band < (size_t) numBands; ++band)
            currentStep[band] = report.currentStep[band];
}

bool KavolineAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The mixer and filters hold state for two channels: refuse anything wider.
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    // Mono, stereo and a disabled bus (size 0) all pass. Input and output are tested separately,
    // so mono in with stereo out is accepted.
    const auto narrow = [] (const juce::AudioChannelSet& set) { return set.size() <= 2; };
    return narrow (in) && narrow (out);
}

//==============================================================================
double KavolineAudioProcessor::getTailLengthSeconds() const { return 0.0; }
// No MIDI goes in or out; processBlock leaves its MidiBuffer unnamed and unread.
bool KavolineAudioProcessor::acceptsMidi() const { return false; }
bool KavolineAudioProcessor::producesMidi() const { return false; }
bool KavolineAudioProcessor::isMidiEffect() const { return false; }

// The editor starts its web view only once it is on screen: the LV2 manifest helper, which
// creates one at build time without a display only to ask whether it can be resized, gets an
// editor that does nothing.
juce::AudioProcessorEditor* KavolineAudioProcessor::createEditor() { return new KavolineAudioProcessorEditor (*this); }
bool KavolineAudioProcessor::hasEditor() const { return true; }

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Only LV2 needs the subclass that carries the transport on between reports; other formats get
    // the plain processor. The caller takes ownership of the new object.
    if (juce::PluginHostType::getPluginLoadedAs() == juce::AudioProcessor::wrapperType_LV2)
        return new KavolineLv2AudioProcessor();

    return new KavolineAudioProcessor();
}
