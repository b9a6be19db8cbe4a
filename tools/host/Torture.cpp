// Drives plug-in instances the way demanding hosts do: random rates and block sizes, prepare and
// release cycles, automation of every parameter, bypass, transport jumps, state saved and restored
// while audio runs, program changes and editors opened and closed mid-stream.
#include "AudioThreadCounter.h"
#include "HostCommands.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cmath>
#include <iostream>
#include <thread>

namespace host
{
namespace audiothread = kavoline::test::audiothread;

namespace
{
    struct Options
    {
        juce::String plugin;
        int instances = 3;
        int rounds = 24;
        int roundMs = 600;
        juce::int64 seed = 1;
        bool editors = false;
    };

    struct Findings
    {
        std::atomic<juce::int64> blocks { 0 }, samples { 0 }, badSamples { 0 }, loudSamples { 0 };
        juce::String firstLoudSample;
        int stateMismatches = 0, statesRestored = 0, programsSwitched = 0;
    };

    struct Instance
    {
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        SimulatedTransport transport;
    };

    // A closed web view's process gets 1.5 s to quit before JUCE ends it, and its helper
    // processes a moment more: what the plug-in waits for before removing the folders.
    constexpr juce::uint32 folderRemovalLimitMs = 15000;

    bool isBad (float x) { return ! std::isfinite (x) || std::fpclassify (x) == FP_SUBNORMAL; }

    /** One host audio callback: processes every instance with its own random block, in turn. */
    class AudioThread : public juce::Thread
    {
    public:
        AudioThread (std::vector<Instance>& i, int maxBlockToUse, juce::int64 seed, Findings& f)
            : juce::Thread ("torture audio"), instances (i), maxBlock (maxBlockToUse), random (seed), findings (f)
        {
            buffer.setSize (2, maxBlock);
        }

        void run() override
        {
            // glibc allocates a dlopen'ed module's thread-local storage on a thread's first touch
            // (JUCE's VST3 wrapper has a thread_local): once per thread, so a warm-up block goes
            // uncounted, as it would in a host whose audio thread lives on. Every later block counts
            // the allocations and locks made on this thread (AudioThreadCounter).
            for (auto& instance : instances)
            {
                // The wrapper's thread-local is touched when it delivers a parameter change.
                instance.plugin->getParameters()[0]->setValue (random.nextFloat());
                processOne (instance, false);
            }

            while (! threadShouldExit())
                for (auto& instance : instances)
                    processOne (instance, true);
        }

    private:
        void processOne (Instance& instance, bool counted)
        {
            auto& plugin = *instance.plugin;
            const auto n = 1 + random.nextInt (maxBlock);
            fillInput (n);
            automate (plugin);
            moveTransport (instance.transport);

            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
            if (counted)
            {
                audiothread::ScopedCount count;
                plugin.processBlock (block, midi);
            }
            else
            {
                plugin.processBlock (block, midi);
            }

            instance.transport.advance (n);
            inspect (block, instance);
        }

        static juce::String describeLoudSample (float x, int n, const Instance& instance)
        {
            juce::String text;
            text << x << " in a block of " << n << " at " << instance.transport.sampleRate << " Hz; ";
            for (auto* p : instance.plugin->getParameters())
                if (p->getParameterIndex() < 11)
                    text << p->getName (32) << "=" << p->getCurrentValueAsText() << " ";
            return text;
        }

        void fillInput (int n)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    phase += 0.031;
                    buffer.setSample (ch, i, 0.4f * (float) std::sin (phase) + 0.2f * (random.nextFloat() * 2.0f - 1.0f));
                }
            if (random.nextInt (50) == 0) // now and then a silent block
                buffer.clear (0, n);
        }

        void automate (juce::AudioPluginInstance& plugin)
        {
            const auto& params = plugin.getParameters();
            for (int k = random.nextInt (8); --k >= 0;)
                params[random.nextInt (params.size())]->setValue (random.nextFloat());

            if (random.nextInt (200) == 0)
                if (auto* bypass = plugin.getBypassParameter())
                    bypass->setValue (bypass->getValue() < 0.5f ? 1.0f : 0.0f);
        }

        void moveTransport (SimulatedTransport& t)
        {
            switch (random.nextInt (400))
            {
                case 0: t.ppq = random.nextDouble() * 2000.0 - 8.0; break; // jump, pre-roll included
                case 1: t.playing = ! t.playing; break;
                case 2: t.bpm = 40.0 + random.nextDouble() * 200.0; break;
                default: break;
            }
        }

        void inspect (const juce::AudioBuffer<float>& block, const Instance& instance)
        {
            findings.blocks++;
            findings.samples += block.getNumSamples();
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                for (auto x : juce::Span (block.getReadPointer (ch), (size_t) block.getNumSamples()))
                {
                    if (isBad (x))
                        findings.badSamples++;
                    else if (std::abs (x) > 32.0f && findings.loudSamples++ == 0)
                        findings.firstLoudSample = describeLoudSample (x, block.getNumSamples(), instance);
                }
        }

        std::vector<Instance>& instances;
        const int maxBlock;
        juce::Random random;
        Findings& findings;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
        double phase = 0.0;
    };

    void pump (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** Restores a blob and reads the state back: it must come back byte for byte. */
    bool restoresExactly (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& blob)
    {
        plugin.setStateInformation (blob.getData(), (int) blob.getSize());
        juce::MemoryBlock readBack;
        plugin.getStateInformation (readBack);
        return readBack == blob;
    }

    /** The user's data and cache folders, where WebKit keeps a web view's data. */
    juce::Array<juce::File> webViewDataParents()
    {
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        return { home.getChildFile (".local/share"), home.getChildFile (".cache") };
    }

    /** The name another process's web view would give its folders: the plug-in must leave them. */
    constexpr const char* otherProcessProgram = "temp_0123456789abcdef_juce_linux_subprocess";

    /** Folders that JUCE's Linux web view has WebKit create per web view (named after its
        temporary helper program) in the user's data and cache folders, other than the ones of
        another process that this run put there. */
    juce::StringArray webViewLeftovers()
    {
        juce::StringArray found;
        for (const auto& parent : webViewDataParents())
            for (const auto& folder : parent.findChildFiles (juce::File::findDirectories, false, "temp_*_juce_linux_subprocess"))
                if (folder.getFileName() != otherProcessProgram)
                    found.add (folder.getFullPathName());
        return found;
    }

    /** Gives another process's web view a data folder with a file in it, in both places. */
    bool createOtherProcessFolders()
    {
        for (const auto& parent : webViewDataParents())
        {
            const auto folder = parent.getChildFile (otherProcessProgram);
            if (! folder.createDirectory() || ! folder.getChildFile ("storage").replaceWithText ("another process"))
                return false;
        }
        return true;
    }

    bool otherProcessFoldersKept()
    {
        for (const auto& parent : webViewDataParents())
            if (! parent.getChildFile (otherProcessProgram).getChildFile ("storage").existsAsFile())
                return false;
        return true;
    }

    /** Opens and closes a plug-in's editor in one of the ways hosts do. */
    class EditorLifetimes
    {
    public:
        void runOne (juce::AudioPluginInstance& plugin, juce::Random& random)
        {
            switch (random.nextInt (4))
            {
                case 0: createNeverShown (plugin); break;
                case 1: openAndClose (plugin, closeDelaysMs[(size_t) random.nextInt ((int) closeDelaysMs.size())], Last::nothing); break;
                case 2: openAndClose (plugin, random.nextInt (1500), Last::move); break;
                default: openAndClose (plugin, random.nextInt (1500), Last::hideAndShow); break;
            }
        }

        juce::String summary() const
        {
            juce::String text;
            text << opened << " editors opened (closed after 0 ms: " << closedAfter[0] << ", 1 ms: " << closedAfter[1]
                 << ", 10 ms: " << closedAfter[2] << ", 100 ms: " << closedAfter[3] << ", right after a move: " << closedAfterMove
                 << ", after hiding and showing: " << hiddenAndShown << "), " << neverShown << " never shown; "
                 << opened + neverShown << " created and destroyed in all; closing took at most "
                 << juce::String (longestCloseMs, 1) << " ms";
            return text;
        }

        int opened = 0;

    private:
        enum class Last { nothing, move, hideAndShow };
        static constexpr std::array<int, 4> closeDelaysMs { 0, 1, 10, 100 };

        void createNeverShown (juce::AudioPluginInstance& plugin)
        {
            // As some hosts do on session load (once per instance) and for menus: create, ask, destroy.
            for (int i = 0; i < 20; ++i, ++neverShown)
            {
                std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
                if (editor != nullptr)
                    [[maybe_unused]] const auto resizable = editor->isResizable();
            }
        }

        void openAndClose (juce::AudioPluginInstance& plugin, int milliseconds, Last last)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
            if (editor == nullptr)
                return;

            editor->setOpaque (true);
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
            ++opened;

            if (milliseconds > 0)
                pump (milliseconds);

            switch (last)
            {
                case Last::nothing:
                    for (size_t i = 0; i < closeDelaysMs.size(); ++i)
                        if (closeDelaysMs[i] == milliseconds)
                            ++closedAfter[i];
                    break;
                case Last::move:
                    editor->setTopLeftPosition (editor->getX() + 41, editor->getY() + 17);
                    ++closedAfterMove;
                    break;
                case Last::hideAndShow:
                    // As a host that only hides its window when the user closes the plug-in.
                    editor->setVisible (false);
                    pump (300);
                    editor->setVisible (true);
                    pump (300);
                    ++hiddenAndShown;
                    break;
            }

            const auto started = juce::Time::getMillisecondCounterHiRes();
            editor.reset(); // at once: whatever the window system has queued for it is still queued
            longestCloseMs = juce::jmax (longestCloseMs, juce::Time::getMillisecondCounterHiRes() - started);
        }

        int neverShown = 0, closedAfterMove = 0, hiddenAndShown = 0;
        std::array<int, 4> closedAfter {};
        double longestCloseMs = 0.0;
    };

    /** The message thread's part of one round, while audio runs. */
    void messageThreadWork (std::vector<Instance>& instances, const Options& options, juce::Random& random,
                            Findings& findings, EditorLifetimes& editors)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) options.roundMs;
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            auto& plugin = *instances[(size_t) random.nextInt ((int) instances.size())].plugin;
            switch (random.nextInt (4))
            {
                case 0:
                {
                    juce::MemoryBlock blob;
                    plugin.getStateInformation (blob);
                    plugin.setStateInformation (blob.getData(), (int) blob.getSize());
                    findings.statesRestored++;
                    break;
                }
                case 1:
                    if (plugin.getNumPrograms() > 0)
                    {
                        plugin.setCurrentProgram (random.nextInt (plugin.getNumPrograms()));
                        findings.programsSwitched++;
                    }
                    break;
                case 2:
                    if (options.editors)
                        editors.runOne (plugin, random);
                    break;
                default:
                    break;
            }
            pump (20);
        }
    }

    /** With audio stopped: every instance's state, and another instance's, restore exactly. */
    void checkStates (std::vector<Instance>& instances, Findings& findings)
    {
        std::vector<juce::MemoryBlock> blobs;
        for (auto& i : instances)
            i.plugin->getStateInformation (blobs.emplace_back());

        for (size_t k = 0; k < instances.size(); ++k)
        {
            auto& plugin = *instances[k].plugin;
            if (! restoresExactly (plugin, blobs[(k + 1) % blobs.size()]))
                findings.stateMismatches++;
        }
    }

    Options parse (const juce::StringArray& args)
    {
        Options o;
        o.plugin = option (args, "--plugin", defaultPluginPath());
        o.instances = juce::jmax (1, option (args, "--instances", "3").getIntValue());
        o.rounds = juce::jmax (1, option (args, "--rounds", "24").getIntValue());
        o.roundMs = juce::jmax (50, option (args, "--round-ms", "600").getIntValue());
        o.seed = option (args, "--seed", juce::String (juce::Time::currentTimeMillis())).getLargeIntValue();
        o.editors = args.contains ("--editors");
        return o;
    }

    void printUsage()
    {
        std::cout << "torture [--plugin BUNDLE] [--instances 3] [--rounds 24] [--round-ms 600] [--seed N] [--editors]\n"
                     "  --editors opens and closes editors while audio runs (needs a display)\n";
    }
}

int runTorture (const juce::StringArray& args)
{
    if (args.contains ("--help"))
    {
        printUsage();
        return 0;
    }

    const auto options = parse (args);
    std::cout << "torture: " << options.instances << " instances of " << options.plugin << ", "
              << options.rounds << " rounds, seed " << options.seed << std::endl;

    std::vector<Instance> instances ((size_t) options.instances);
    for (auto& i : instances)
    {
        juce::String error;
        i.plugin = loadPlugin (options.plugin, 48000.0, 512, error);
        if (i.plugin == nullptr)
        {
            std::cerr << "torture: " << error << "\n";
            return 1;
        }
        i.plugin->setPlayHead (&i.transport);
    }

    if (options.editors && ! createOtherProcessFolders())
    {
        std::cerr << "torture: cannot write below the home folder\n";
        return 1;
    }

    audiothread::watchPlugin (audiothread::sharedObjectOf (juce::File::getCurrentWorkingDirectory().getChildFile (options.plugin)));

    const double rates[] { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    const int blocks[] { 1, 17, 64, 256, 512, 1024, 4096, 8192 };
    juce::Random random (options.seed);
    Findings findings;
    EditorLifetimes editors;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    for (int round = 0; round < options.rounds; ++round)
    {
        const auto rate = rates[random.nextInt ((int) std::size (rates))];
        const auto maxBlock = blocks[random.nextInt ((int) std::size (blocks))];

        for (auto& i : instances)
        {
            i.transport.sampleRate = rate;
            i.plugin->prepareToPlay (rate, maxBlock);
            if (random.nextBool()) // a cycle without processing in between
            {
                i.plugin->releaseResources();
                i.plugin->prepareToPlay (rate, maxBlock);
            }
        }

        {
            AudioThread audio (instances, maxBlock, random.nextInt64(), findings);
            audio.startThread (juce::Thread::Priority::high);
            messageThreadWork (instances, options, random, findings, editors);
            audio.stopThread (10000);
        }

        checkStates (instances, findings);
        for (auto& i : instances)
            i.plugin->releaseResources();

        std::cout << "round " << round + 1 << ": " << rate << " Hz, blocks up to " << maxBlock << std::endl;
    }

    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    const auto allocations = audiothread::allocations();
    const auto locks = audiothread::locks();
    const auto* counted = audiothread::available ? "" : " (not counted in sanitizer builds)";

    // The plug-in takes closed editors' web views down from the message loop and removes their
    // folders once their processes have ended, while it stays loaded; whatever is still under way
    // when its last instance goes is finished then. Neither may leave anything in the home folder.
    const auto roundsEnded = juce::Time::getMillisecondCounter();
    auto leftWhileLoaded = webViewLeftovers();
    while (! leftWhileLoaded.isEmpty() && juce::Time::getMillisecondCounter() - roundsEnded < folderRemovalLimitMs)
    {
        pump (100);
        leftWhileLoaded = webViewLeftovers();
    }
    const auto removedAfterMs = juce::Time::getMillisecondCounter() - roundsEnded;
    instances.clear();
    const auto leftovers = webViewLeftovers();
    const auto othersKept = ! options.editors || otherProcessFoldersKept();

    std::cout << "torture: " << findings.blocks << " blocks, " << findings.samples << " samples in " << seconds << " s; "
              << findings.statesRestored << " mid-stream restores, " << findings.programsSwitched << " program changes\n"
              << "  " << editors.summary() << "\n"
              << "  bad samples (NaN/Inf/subnormal): " << findings.badSamples << "\n"
              << "  samples beyond +-32: " << findings.loudSamples << " " << findings.firstLoudSample << "\n"
              << "  allocations in the audio callback: " << allocations.direct << counted << "\n"
              << "    not failing: " << allocations.threadStorage << " by the dynamic loader growing the thread's thread-local storage table"
                 " (a library was loaded while audio ran; JUCE's VST3 wrapper reads a thread_local), "
              << allocations.host << " by this host's own plug-in hosting\n"
              << "  locks taken by the plug-in in the audio callback: " << locks.plugin << counted << "\n"
              << "    not failing: " << locks.frameworkNotification << " by JUCE's plug-in wrapper (its callback lock around processBlock, and the"
                 " listener lists of AudioProcessorParameter and AudioProcessorValueTreeState as it hands host automation to them), "
              << locks.host << " by this host's own plug-in hosting\n"
              << "  state read back differently after a restore: " << findings.stateMismatches << "\n"
              << "  web-view folders left in the home folder: " << leftWhileLoaded.size() << " with the plug-in loaded ("
              << removedAfterMs << " ms after the last round), " << leftovers.size() << " once it is unloaded "
              << (leftovers.isEmpty() ? leftWhileLoaded : leftovers).joinIntoString (", ") << "\n"
              << "  another process's web-view folders kept: " << (othersKept ? "yes" : "NO") << std::endl;

    const auto clean = findings.badSamples == 0 && findings.loudSamples == 0 && allocations.direct == 0
                    && locks.plugin == 0 && findings.stateMismatches == 0 && leftWhileLoaded.isEmpty() && leftovers.isEmpty()
                    && othersKept;
    std::cout << (clean ? "torture: clean" : "torture: FAILED") << std::endl;
    return clean ? 0 : 1;
}
}
