// What an open editor costs while audio plays: CPU and memory of this host's message thread and
// of the plug-in's web-view processes, with the editor shown and hidden, the transport stopped and
// rolling; and how long the editor takes to draw its page once the host asks for it. Figures for
// people, not tests: they print and always succeed once they could measure.
#include "HostCommands.h"
#include "editor/linux/ProcFiles.h"
#include "PagePicture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include <xcb/xcb.h>

namespace juce::detail
{
    // JUCE's own step of its message loop (juce_events): with false, it sleeps until something
    // arrives, as the loop of a real host does.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace host
{
namespace
{
    using kavoline::proc::childrenOf;

    /** Runs the message loop for a while as a host's loop runs: asleep until an event comes.
        (runDispatchLoopUntil looks for events every millisecond, which costs this thread about
        1 % of a core by itself: measured, that would be counted against the editor.) */
    void idle (int milliseconds)
    {
        struct Alarm : juce::Timer
        {
            bool rang = false;
            void timerCallback() override { rang = true; stopTimer(); }
        } alarm;

        alarm.startTimer (milliseconds);
        while (! alarm.rang)
            juce::detail::dispatchNextMessageOnSystemQueue (false);
    }

    /** User plus system CPU time of a process or thread, in clock ticks (0 when it is gone). */
    juce::int64 cpuTicks (const juce::String& statPath)
    {
        const auto fields = juce::StringArray::fromTokens (kavoline::proc::readText (statPath).fromLastOccurrenceOf (")", false, false), false);
        return fields.size() > 12 ? fields[11].getLargeIntValue() + fields[12].getLargeIntValue() : 0;
    }

    /** The web-view processes of the plug-in: its child process and everything that started. */
    juce::Array<int> webViewProcesses()
    {
        juce::Array<int> found;
        for (const auto pid : childrenOf ((int) getpid()))
            if (kavoline::proc::commandLineOf (juce::String (pid)).contains ("--juce-gtkwebkitfork-child"))
                found.add (pid);

        for (int i = 0; i < found.size(); ++i)
            for (const auto child : childrenOf (found[i]))
                found.addIfNotAlreadyThere (child);
        return found;
    }

    /** A field of /proc/PID/status or smaps_rollup given in kB, in MB (0 when the process is gone). */
    double megabytes (int pid, const char* file, const char* field)
    {
        for (const auto& line : juce::StringArray::fromLines (kavoline::proc::readText ("/proc/" + juce::String (pid) + "/" + file)))
            if (line.startsWith (field))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() / 1024.0;
        return 0.0;
    }

    juce::String mb (double megabytes) { return juce::String (juce::roundToInt (megabytes)); }

    /** Resident memory of the processes, each and in total: RSS counts the libraries they share
        in full in each, PSS shares them out. */
    juce::String memoryOf (const juce::Array<int>& processes)
    {
        double rss = 0.0, pss = 0.0;
        juce::StringArray each;
        for (const auto pid : processes)
        {
            const auto r = megabytes (pid, "status", "VmRSS:"), p = megabytes (pid, "smaps_rollup", "Pss:");
            rss += r;
            pss += p;
            const auto name = kavoline::proc::readText ("/proc/" + juce::String (pid) + "/comm").trim();
            each.add (name + " " + mb (r) + "/" + mb (p));
        }
        return "RSS " + mb (rss) + " MB, PSS " + mb (pss) + " MB (" + juce::String (processes.size())
               + " processes" + (each.isEmpty() ? juce::String() : ": " + each.joinIntoString (", ")) + ")";
    }

    juce::String hostMemory()
    {
        const auto self = (int) getpid();
        return "host RSS " + mb (megabytes (self, "status", "VmRSS:")) + " MB, PSS " + mb (megabytes (self, "smaps_rollup", "Pss:")) + " MB";
    }

    /** Plays blocks at the pace of a real audio device. */
    class PacedAudio : public juce::Thread
    {
    public:
        PacedAudio (juce::AudioPluginInstance& p, SimulatedTransport& t) : juce::Thread ("editor-cpu audio"), plugin (p), transport (t) {}

        void run() override
        {
            threadId = (int) gettid();
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            double phase = 0.0;
            auto next = juce::Time::getMillisecondCounterHiRes();

            while (! threadShouldExit())
            {
                // A track's playback: a tone while the transport rolls, silence while it is
                // stopped. (Audio coming in with the transport stopped runs the plug-in's own
                // clock, and the page shows its steps moving.)
                const auto level = transport.playing ? 0.4f : 0.0f;
                for (int i = 0; i < blockSize; ++i, phase += 0.03)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, level * (float) std::sin (phase));

                plugin.processBlock (buffer, midi);
                transport.advance (blockSize);

                next += 1000.0 * blockSize / transport.sampleRate;
                const auto wait = next - juce::Time::getMillisecondCounterHiRes();
                if (wait > 0)
                    juce::Thread::sleep ((int) wait);
            }
        }

        static constexpr int blockSize = 512;
        std::atomic<int> threadId { 0 };

    private:
        juce::AudioPluginInstance& plugin;
        SimulatedTransport& transport;
    };

    /** The plug-in's editor in a window of its own, as hosts show it. */
    struct EditorWindow
    {
        explicit EditorWindow (juce::AudioPluginInstance& plugin)
            : editor (plugin.createEditorIfNeeded()), window (plugin.getName(), juce::Colours::black, 0)
        {
            window.setUsingNativeTitleBar (true);
            window.setContentNonOwned (editor.get(), true);
            window.setTopLeftPosition (0, 0);
            show (true);
        }

        ~EditorWindow()
        {
            window.clearContentComponent();
            editor.reset();
        }

        void show (bool shown)
        {
            window.setVisible (shown);
            // JUCE queues the map request without flushing it to the display; a round trip (the
            // pointer query) sends it, so the window really is hidden or shown from here on.
            [[maybe_unused]] const auto pointer = juce::Desktop::getMousePosition();
        }

        std::unique_ptr<juce::AudioProcessorEditor> editor;
        juce::DocumentWindow window;
    };

    /** Reads a window's pixels straight from the display (including the web view's window inside
        it), fast enough to poll. */
    class WindowReader
    {
    public:
        WindowReader() : connection (xcb_connect (nullptr, nullptr)) {}
        ~WindowReader() { xcb_disconnect (connection); }

        juce::Image read (juce::Component& window)
        {
            auto* peer = window.getPeer();
            if (peer == nullptr || xcb_connection_has_error (connection) != 0)
                return {};

            const auto id = (xcb_window_t) (juce::pointer_sized_uint) peer->getNativeHandle();
            const auto size = window.getLocalBounds() * peer->getPlatformScaleFactor();
            auto* reply = xcb_get_image_reply (connection,
                                               xcb_get_image (connection, XCB_IMAGE_FORMAT_Z_PIXMAP, id, 0, 0,
                                                              (uint16_t) size.getWidth(), (uint16_t) size.getHeight(), ~0u),
                                               nullptr);
            if (reply == nullptr)
                return {};

            juce::Image image;
            const auto bytes = xcb_get_image_data_length (reply);
            if (reply->depth >= 24 && bytes >= size.getWidth() * size.getHeight() * 4)
            {
                image = juce::Image (juce::Image::RGB, size.getWidth(), size.getHeight(), false);
                const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
                const auto* data = xcb_get_image_data (reply);
                for (int y = 0; y < size.getHeight(); ++y)
                    for (int x = 0; x < size.getWidth(); ++x)
                    {
                        const auto* p = data + 4 * (y * size.getWidth() + x); // B, G, R, unused
                        pixels.setPixelColour (x, y, juce::Colour (p[2], p[1], p[0]));
                    }
            }
            std::free (reply);
            return image;
        }

    private:
        xcb_connection_t* connection;
    };

    /** Pumps the message loop until the window shows the page's step grid: milliseconds since
        `start`, or a negative figure when it did not within the limit. */
    double waitUntilDrawn (juce::Component& window, double start, double limitMs = 30000.0)
    {
        WindowReader reader;
        while (juce::Time::getMillisecondCounterHiRes() - start < limitMs)
        {
            idle (10);
            if (pagepicture::showsStepGrid (reader.read (window)))
                return juce::Time::getMillisecondCounterHiRes() - start;
        }
        return -1.0;
    }

    std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& bundle, SimulatedTransport& transport, const char* command)
    {
        juce::String error;
        auto plugin = loadPlugin (bundle, 48000.0, PacedAudio::blockSize, error);
        if (plugin == nullptr)
        {
            std::cerr << command << ": " << error << "\n";
            return {};
        }

        transport.playing = false;
        transport.bpm = 120.0;
        plugin->setPlayHead (&transport);
        plugin->prepareToPlay (48000.0, PacedAudio::blockSize);
        return plugin;
    }

    juce::String ms (double value) { return value < 0.0 ? juce::String ("not drawn") : juce::String (juce::roundToInt (value)) + " ms"; }
}

int runEditorCpu (const juce::StringArray& args)
{
    const auto bundle = args.size() > 0 && ! args[0].startsWith ("--") ? args[0] : defaultPluginPath();
    const auto seconds = juce::jmax (1, option (args, "--seconds", "20").getIntValue());

    SimulatedTransport transport;
    auto plugin = load (bundle, transport, "editor-cpu");
    if (plugin == nullptr)
        return 1;

    // The page's level display, on unless --waveforms off: switched in the plug-in's own state,
    // as a saved session would have it.
    const auto waveforms = option (args, "--waveforms", "on") != "off";
    if (! waveforms)
    {
        const auto blob = savePluginState (*plugin);
        auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        juce::MemoryBlock changed;
        if (xml != nullptr)
        {
            xml->setAttribute ("waveformsShown", "0");
            juce::AudioProcessor::copyXmlToBinary (*xml, changed);
        }
        if (xml == nullptr || ! restorePluginState (*plugin, changed))
        {
            std::cerr << "editor-cpu: cannot switch the level display off in the plug-in's state\n";
            return 1;
        }
    }

    PacedAudio audio (*plugin, transport);
    audio.startThread (juce::Thread::Priority::high);
    idle (500);

    const auto ticksPerSecond = (double) sysconf (_SC_CLK_TCK);
    const auto messageThread = "/proc/self/task/" + juce::String ((int) getpid()) + "/stat";
    const auto audioThread = "/proc/self/task/" + juce::String (audio.threadId.load()) + "/stat";
    std::cout << "editor-cpu: " << bundle << ", " << seconds << " s per phase, 120 BPM, 1/16 steps, level display "
              << (waveforms ? "on" : "off") << "; CPU in % of one core" << std::endl;
    std::cout << "  phase                 message thread   web-view processes   other host threads" << std::endl;
    juce::StringArray memory;

    /** One phase: the CPU each part takes over `seconds`, and the memory at its end. */
    const auto measure = [&] (const juce::String& phase)
    {
        const auto processes = webViewProcesses();
        const auto webViewTicks = [&processes]
        {
            std::vector<juce::int64> ticks;
            for (const auto pid : processes)
                ticks.push_back (cpuTicks ("/proc/" + juce::String (pid) + "/stat"));
            return ticks;
        };
        // A process that ended meanwhile (a page given back) reads 0: it counts for nothing.
        const auto webViewSince = [] (const std::vector<juce::int64>& before, const std::vector<juce::int64>& after)
        {
            juce::int64 sum = 0;
            for (size_t i = 0; i < before.size(); ++i)
                sum += juce::jmax ((juce::int64) 0, after[i] - before[i]);
            return sum;
        };

        // The rest of this process, but for the audio: JUCE's reader of the web view's pipe,
        // its timer thread, WebKit's threads in the host.
        const auto otherTicks = [&] { return cpuTicks ("/proc/self/stat") - cpuTicks (messageThread) - cpuTicks (audioThread); };

        const auto messageBefore = cpuTicks (messageThread);
        const auto webViewBefore = webViewTicks();
        const auto otherBefore = otherTicks();
        idle (seconds * 1000);
        const auto percent = [&] (juce::int64 ticks) { return juce::String (100.0 * (double) ticks / ticksPerSecond / seconds, 1); };

        std::cout << "  " << phase.paddedRight (' ', 22)
                  << percent (cpuTicks (messageThread) - messageBefore).paddedLeft (' ', 14) << " %"
                  << percent (webViewSince (webViewBefore, webViewTicks())).paddedLeft (' ', 18) << " %"
                  << percent (otherTicks() - otherBefore).paddedLeft (' ', 19) << " %  (" << processes.size() << " web-view processes)"
                  << std::endl;
        memory.add (phase + ": web view " + memoryOf (webViewProcesses()) + "; " + hostMemory());
    };

    // What the host and the plug-in cost without an editor, and the host's own window around
    // an empty component (every JUCE window has a timer of its own), for comparison.
    transport.playing = true;
    measure ("no editor, rolling");
    {
        juce::Component empty;
        empty.setSize (850, 550);
        juce::DocumentWindow window ("empty", juce::Colours::black, 0);
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (&empty, true);
        for (const auto shown : { true, false })
        {
            window.setVisible (shown);
            [[maybe_unused]] const auto pointer = juce::Desktop::getMousePosition(); // flushes the map request
            idle (1000);
            measure (shown ? "empty window, shown" : "empty window, hidden");
        }
        window.clearContentComponent();
    }
    transport.playing = false;

    auto shown = std::make_unique<EditorWindow> (*plugin);
    idle (20000); // the page loads; WebKit goes on compiling and collecting for about 10 s after

    for (const auto onScreen : { true, false })
        for (const auto rolling : { false, true })
        {
            shown->show (onScreen);
            transport.playing = rolling;
            idle (1000);
            measure (juce::String (onScreen ? "shown, " : "hidden, ") + (rolling ? "rolling" : "stopped"));
        }

    audio.stopThread (2000);
    shown.reset();
    idle (3000); // the plug-in takes its page down from the message loop
    memory.add ("editor closed 3 s: web view " + memoryOf (webViewProcesses()) + "; " + hostMemory());

    std::cout << "memory (MB):" << std::endl;
    for (const auto& line : memory)
        std::cout << "  " << line << std::endl;

    plugin->releaseResources();
    plugin.reset();
    return 0;
}

int runEditorOpenTime (const juce::StringArray& args)
{
    const auto bundle = args.size() > 0 && ! args[0].startsWith ("--") ? args[0] : defaultPluginPath();
    const auto opens = juce::jmax (1, option (args, "--opens", "4").getIntValue());
    const auto hiddenSeconds = juce::jmax (0, option (args, "--hidden", "0").getIntValue());

    SimulatedTransport transport;
    auto plugin = load (bundle, transport, "editor-open-time");
    if (plugin == nullptr)
        return 1;

    std::cout << "editor-open-time: " << bundle << "; from the host's request for the editor to its page's step grid on screen" << std::endl;
    int failures = 0;

    for (int i = 0; i < opens; ++i)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        EditorWindow shown (*plugin);
        const auto created = juce::Time::getMillisecondCounterHiRes() - start;
        const auto drawn = waitUntilDrawn (shown.window, start);
        failures += drawn < 0.0 ? 1 : 0;
        std::cout << "  " << (i == 0 ? "first open in this process" : "open again              ") << "  " << ms (drawn)
                  << "  (editor created in " << ms (created) << ")" << std::endl;

        if (hiddenSeconds > 0 && drawn >= 0.0)
        {
            // As hosts that only hide a closed plug-in window: shown again after a while.
            shown.show (false);
            idle (hiddenSeconds * 1000);
            const auto again = juce::Time::getMillisecondCounterHiRes();
            shown.show (true);
            const auto redrawn = waitUntilDrawn (shown.window, again);
            failures += redrawn < 0.0 ? 1 : 0;
            std::cout << "  shown again after " << hiddenSeconds << " s hidden  " << ms (redrawn) << std::endl;
        }

        idle (500);
    }

    idle (3000); // the plug-in takes its pages down from the message loop
    plugin->releaseResources();
    plugin.reset();
    return failures == 0 ? 0 : 1;
}
}
