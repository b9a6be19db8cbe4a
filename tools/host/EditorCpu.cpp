// What an open editor costs while audio plays: CPU of this host's message thread and of the
// plug-in's web-view processes, with the editor shown and hidden, the transport stopped and
// rolling. A figure for people, not a test: it prints and always succeeds once it could measure.
#include "HostCommands.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <iostream>
#include <unistd.h>

namespace host
{
namespace
{
    void pump (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** A file below /proc (sized 0, so read to its end), NUL separators turned into spaces. */
    juce::String readProcText (const juce::String& path)
    {
        std::string text;
        juce::FileInputStream in { juce::File (path) };
        if (in.openedOk())
            for (char buffer[1024];;)
            {
                const auto n = in.read (buffer, (int) sizeof (buffer));
                if (n <= 0)
                    break;
                text.append (buffer, (size_t) n);
            }
        std::replace (text.begin(), text.end(), '\0', ' ');
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    }

    /** User plus system CPU time of a process or thread, in clock ticks (0 when it is gone). */
    juce::int64 cpuTicks (const juce::String& statPath)
    {
        const auto fields = juce::StringArray::fromTokens (readProcText (statPath).fromLastOccurrenceOf (")", false, false), false);
        return fields.size() > 12 ? fields[11].getLargeIntValue() + fields[12].getLargeIntValue() : 0;
    }

    juce::Array<int> childrenOf (int pid)
    {
        juce::Array<int> children;
        for (const auto& task : juce::File ("/proc/" + juce::String (pid) + "/task").findChildFiles (juce::File::findDirectories, false))
            for (const auto& token : juce::StringArray::fromTokens (readProcText (task.getFullPathName() + "/children"), false))
                if (token.getIntValue() > 0)
                    children.add (token.getIntValue());
        return children;
    }

    /** The web-view processes of the plug-in: its child process and everything that started. */
    juce::Array<int> webViewProcesses()
    {
        juce::Array<int> found;
        for (const auto pid : childrenOf ((int) getpid()))
            if (readProcText ("/proc/" + juce::String (pid) + "/cmdline").contains ("--juce-gtkwebkitfork-child"))
                found.add (pid);

        for (int i = 0; i < found.size(); ++i)
            for (const auto child : childrenOf (found[i]))
                found.addIfNotAlreadyThere (child);
        return found;
    }

    /** Plays blocks at the pace of a real audio device. */
    class PacedAudio : public juce::Thread
    {
    public:
        PacedAudio (juce::AudioPluginInstance& p, SimulatedTransport& t) : juce::Thread ("editor-cpu audio"), plugin (p), transport (t) {}

        void run() override
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            double phase = 0.0;
            auto next = juce::Time::getMillisecondCounterHiRes();

            while (! threadShouldExit())
            {
                for (int i = 0; i < blockSize; ++i, phase += 0.03)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, 0.4f * (float) std::sin (phase));

                plugin.processBlock (buffer, midi);
                transport.advance (blockSize);

                next += 1000.0 * blockSize / transport.sampleRate;
                const auto wait = next - juce::Time::getMillisecondCounterHiRes();
                if (wait > 0)
                    juce::Thread::sleep ((int) wait);
            }
        }

        static constexpr int blockSize = 512;

    private:
        juce::AudioPluginInstance& plugin;
        SimulatedTransport& transport;
    };
}

int runEditorCpu (const juce::StringArray& args)
{
    const auto bundle = args.size() > 0 && ! args[0].startsWith ("--") ? args[0] : defaultPluginPath();
    const auto seconds = juce::jmax (1, option (args, "--seconds", "20").getIntValue());

    juce::String error;
    auto plugin = loadPlugin (bundle, 48000.0, PacedAudio::blockSize, error);
    if (plugin == nullptr)
    {
        std::cerr << "editor-cpu: " << error << "\n";
        return 1;
    }

    SimulatedTransport transport;
    transport.playing = false;
    plugin->setPlayHead (&transport);
    plugin->prepareToPlay (48000.0, PacedAudio::blockSize);
    PacedAudio audio (*plugin, transport);
    audio.startThread (juce::Thread::Priority::high);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    juce::DocumentWindow window (plugin->getName(), juce::Colours::black, 0);
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (editor.get(), true);
    window.setVisible (true);
    pump (8000); // the page loads

    const auto ticksPerSecond = (double) sysconf (_SC_CLK_TCK);
    const auto messageThread = "/proc/self/task/" + juce::String ((int) getpid()) + "/stat";
    std::cout << "editor-cpu: " << bundle << ", " << seconds << " s per phase; CPU in % of one core" << std::endl;
    std::cout << "  phase                 message thread   web-view processes" << std::endl;

    for (const auto shown : { true, false })
        for (const auto rolling : { false, true })
        {
            window.setVisible (shown);
            // JUCE queues the map request without flushing it to the display; a round trip (the
            // pointer query) sends it, so the window really is hidden or shown for the phase.
            [[maybe_unused]] const auto pointer = juce::Desktop::getMousePosition();
            transport.playing = rolling;
            pump (1000);

            const auto processes = webViewProcesses();
            const auto webViewTicks = [&processes]
            {
                juce::int64 sum = 0;
                for (const auto pid : processes)
                    sum += cpuTicks ("/proc/" + juce::String (pid) + "/stat");
                return sum;
            };

            const auto messageBefore = cpuTicks (messageThread);
            const auto webViewBefore = webViewTicks();
            pump (seconds * 1000);
            const auto percent = [&] (juce::int64 ticks) { return juce::String (100.0 * (double) ticks / ticksPerSecond / seconds, 1); };

            std::cout << "  " << juce::String (shown ? "shown, " : "hidden, ").paddedRight (' ', 8)
                      << juce::String (rolling ? "rolling" : "stopped").paddedRight (' ', 14)
                      << percent (cpuTicks (messageThread) - messageBefore).paddedLeft (' ', 14) << " %"
                      << percent (webViewTicks() - webViewBefore).paddedLeft (' ', 18) << " %  (" << processes.size() << " processes)"
                      << std::endl;
        }

    audio.stopThread (2000);
    window.clearContentComponent();
    editor.reset();
    pump (2000); // the plug-in takes its page down from the message loop
    plugin->releaseResources();
    plugin.reset();
    return 0;
}
}
