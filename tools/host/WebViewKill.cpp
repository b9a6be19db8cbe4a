// kavoline-host webview-kill: with an editor open, kills its web view's processes (JUCE's helper
// and WebKit's web process, with SIGKILL, SIGSEGV and SIGTERM) and checks that the host lives on
// with its audio running, that the editor draws its page again, that it closes and reopens, and
// that nothing of it is left running or in the home folder. The plug-in (VST3 or LV2) runs in
// this process; a Standalone runs as a child of it. A watchdog ends the run on a hang. In this
// process the host's X error handler counts errors instead of ending the program as a GTK host's
// does: none may reach it.
#include "HostCommands.h"
#include "editor/linux/ProcFiles.h"
#include "PagePicture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <csignal>
#include <dlfcn.h>
#include <iostream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <X11/Xlib.h>

extern char** environ;

namespace host
{
namespace
{
    using Clock = juce::Time;
    using kavoline::proc::childrenOf;

    void pump (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    double now() { return Clock::getMillisecondCounterHiRes(); }

    bool isRunning (int pid)
    {
        // A zombie has ended: only its parent has not collected it yet.
        const auto stat = kavoline::proc::readText ("/proc/" + juce::String (pid) + "/stat");
        const auto state = stat.fromLastOccurrenceOf (")", false, false).trim().substring (0, 1);
        return stat.isNotEmpty() && state != "Z" && state != "X";
    }

    juce::Array<int> descendantsOf (int pid)
    {
        juce::Array<int> found;
        for (const auto child : childrenOf (pid))
            found.add (child);
        for (int i = 0; i < found.size(); ++i)
            for (const auto child : childrenOf (found[i]))
                found.addIfNotAlreadyThere (child);
        return found;
    }

    bool commandLineHas (int pid, const char* text)
    {
        return kavoline::proc::commandLineOf (juce::String (pid)).joinIntoString (" ").contains (text);
    }

    /** JUCE's web-view child of a process (a running one), or 0. */
    int webViewChildOf (int hostPid)
    {
        for (const auto pid : childrenOf (hostPid))
            if (commandLineHas (pid, "--juce-gtkwebkitfork-child") && isRunning (pid))
                return pid;
        return 0;
    }

    /** WebKit's web process below a web-view child, or 0. */
    int webProcessOf (int childPid)
    {
        for (const auto pid : descendantsOf (childPid))
            if (commandLineHas (pid, "WebKitWebProcess") && isRunning (pid))
                return pid;
        return 0;
    }

    juce::int64 cpuTicks (int pid)
    {
        const auto fields = juce::StringArray::fromTokens (kavoline::proc::readText ("/proc/" + juce::String (pid) + "/stat")
                                                               .fromLastOccurrenceOf (")", false, false), false);
        return fields.size() > 12 ? fields[11].getLargeIntValue() + fields[12].getLargeIntValue() : 0;
    }

    /** Folders WebKit made for a web view of ours in the home folder. */
    juce::StringArray webViewFoldersInHome()
    {
        juce::StringArray found;
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        for (const auto& parent : { home.getChildFile (".local/share"), home.getChildFile (".cache") })
            for (const auto& folder : parent.findChildFiles (juce::File::findDirectories, false, "temp_*_juce_linux_subprocess"))
                found.add (folder.getFullPathName());
        return found;
    }

    //==============================================================================
    /** Where the editor lives: this process (a plug-in) or a Standalone started by it. */
    struct Subject
    {
        virtual ~Subject() = default;
        virtual int processId() const = 0;
        virtual juce::String windowId() const = 0;
        /** Empty while the process runs as it should; else what became of it. */
        virtual juce::String died() = 0;
        /** Audio blocks processed so far (-1: not known here). */
        virtual long audioBlocks() const { return -1; }
    };

    class Audio : public juce::Thread
    {
    public:
        explicit Audio (juce::AudioPluginInstance& p) : juce::Thread ("webview-kill audio"), plugin (p) {}

        void run() override
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            double phase = 0.0;
            while (! threadShouldExit())
            {
                for (int i = 0; i < blockSize; ++i, phase += 0.03)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, 0.4f * (float) std::sin (phase));
                plugin.processBlock (buffer, midi);
                transport.advance (blockSize);
                ++blocks;
                juce::Thread::sleep (10);
            }
        }

        static constexpr int blockSize = 512;
        SimulatedTransport transport;
        std::atomic<long> blocks { 0 };

    private:
        juce::AudioPluginInstance& plugin;
    };

    class PluginSubject : public Subject
    {
    public:
        explicit PluginSubject (std::unique_ptr<juce::AudioPluginInstance> p) : plugin (std::move (p))
        {
            plugin->setPlayHead (&audio.transport);
            plugin->prepareToPlay (48000.0, Audio::blockSize);
            audio.startThread();
        }

        ~PluginSubject() override
        {
            close();
            audio.stopThread (2000);
            plugin->releaseResources();
        }

        void open()
        {
            editor.reset (plugin->createEditorIfNeeded());
            window = std::make_unique<juce::DocumentWindow> (plugin->getName(), juce::Colours::black, 0);
            window->setUsingNativeTitleBar (true);
            window->setContentNonOwned (editor.get(), true);
            window->setTopLeftPosition (0, 0);
            window->setVisible (true);
        }

        /** Closes the editor as a host does; returns how long the plug-in took. */
        double close()
        {
            if (editor == nullptr)
                return 0.0;
            const auto start = now();
            window->clearContentComponent();
            editor.reset();
            const auto took = now() - start;
            window.reset();
            return took;
        }

        int processId() const override { return (int) getpid(); }
        juce::String windowId() const override
        {
            return "0x" + juce::String::toHexString ((juce::pointer_sized_int) window->getPeer()->getNativeHandle());
        }
        juce::String died() override { return {}; } // this process: it would not be asking
        long audioBlocks() const override { return audio.blocks; }

        std::unique_ptr<juce::AudioPluginInstance> plugin;

    private:
        Audio audio { *plugin };
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::unique_ptr<juce::DocumentWindow> window;
    };

    class StandaloneSubject : public Subject
    {
    public:
        explicit StandaloneSubject (const juce::String& path)
        {
            createWindowManagerAtoms();
            const std::string program = path.toStdString();
            char* argv[] = { const_cast<char*> (program.c_str()), nullptr };
            if (posix_spawn (&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
                pid = 0;
        }

        ~StandaloneSubject() override
        {
            if (pid > 0 && died().isEmpty())
            {
                kill (pid, SIGKILL);
                waitpid (pid, nullptr, 0);
            }
        }

        int processId() const override { return pid; }
        juce::String windowId() const override { return "root"; }

        juce::String died() override
        {
            if (pid <= 0)
                return "could not be started";
            if (ended.isEmpty())
            {
                int status = 0;
                if (waitpid (pid, &status, WNOHANG) == pid)
                    ended = WIFSIGNALED (status) ? "killed by signal " + juce::String (WTERMSIG (status))
                                                 : "exited with status " + juce::String (WEXITSTATUS (status));
            }
            return ended;
        }

        /** Asks the Standalone's windows to close, as a window manager does; true when it then
            exits with status 0 within the time given. */
        bool quit (int withinMs, double& took)
        {
            askWindowsToClose (pid);

            const auto start = now();
            while (died().isEmpty() && now() - start < withinMs)
                pump (20);
            took = now() - start;
            return ended == "exited with status 0";
        }

    private:
        pid_t pid = 0;
        juce::String ended;
    };

    //==============================================================================
    class Run
    {
    public:
        Run (Subject& s, const juce::String& name) : subject (s), label (name) {}

        void check (bool ok, const juce::String& what)
        {
            std::cout << (ok ? "  PASS " : "  FAIL ") << label << ": " << what << std::endl;
            failures += ok ? 0 : 1;
        }

        /** Waits for the page drawn by a web-view child other than `notChild`; the new child's
            id, or 0 when none drew within the time allowed (or the subject died). */
        int waitForPage (int notChild, double& took, int withinMs = 20000)
        {
            const auto start = now();
            const auto shot = juce::File::createTempFile (".png");
            int child = 0;
            while (now() - start < withinMs && subject.died().isEmpty())
            {
                pump (100);
                child = webViewChildOf (subject.processId());
                if (child == 0 || child == notChild)
                    continue;
                if (pagepicture::capture (subject.windowId(), shot) && pagepicture::showsStepGrid (juce::ImageFileFormat::loadFrom (shot)))
                {
                    took = now() - start;
                    shot.deleteFile();
                    return child;
                }
            }
            shot.deleteFile();
            return 0;
        }

        /** The subject's CPU over a second, in % of a core: a reader spinning on a dead pipe shows. */
        double cpuOverASecond()
        {
            const auto before = cpuTicks (subject.processId());
            pump (1000);
            return 100.0 * (double) (cpuTicks (subject.processId()) - before) / (double) sysconf (_SC_CLK_TCK);
        }

        /** The kill matrix: each process, each signal, one after the other in this subject. */
        void killMatrix (int child)
        {
            const std::initializer_list<std::pair<int, const char*>> signals { { SIGKILL, "SIGKILL" }, { SIGSEGV, "SIGSEGV" }, { SIGTERM, "SIGTERM" } };
            for (const auto* target : { "helper", "web process" })
                for (const auto& [sig, signalName] : signals)
                {
                    const juce::String what = juce::String (target) + " " + signalName;
                    const auto victim = juce::String (target) == "helper" ? child : webProcessOf (child);
                    if (victim <= 0)
                    {
                        check (false, what + ": no such process to kill");
                        return;
                    }

                    const auto blocksBefore = subject.audioBlocks();
                    auto killedAt = now();
                    kill (victim, sig);

                    // The web-view processes handle SIGSEGV themselves (WebKit's script engine
                    // installs a handler that, for a fault not of its own memory, puts the
                    // default action back and returns): a real fault happens again and ends the
                    // process, a sent signal has to be sent again.
                    if (sig == SIGSEGV)
                    {
                        const auto sent = now();
                        while (isRunning (victim) && now() - sent < 500)
                            pump (20);
                        if (isRunning (victim))
                        {
                            killedAt = now();
                            kill (victim, sig);
                        }
                    }

                    double waited = 0.0;
                    const auto next = waitForPage (child, waited);
                    const auto recovered = now() - killedAt;
                    const auto afterDeath = subject.died();
                    check (afterDeath.isEmpty(), what + ": the host lives on" + (afterDeath.isEmpty() ? "" : " -- it " + afterDeath));
                    if (afterDeath.isNotEmpty())
                        return;

                    check (! isRunning (victim), what + ": the killed process is gone");
                    check (next > 0, what + ": the editor drew its page again with a new web view ("
                                         + (next > 0 ? juce::String (recovered, 0) + " ms after the kill" : "none within 20 s") + ")");
                    if (next <= 0)
                        return;

                    recoveries.add (recovered);
                    if (blocksBefore >= 0)
                        check (subject.audioBlocks() > blocksBefore, what + ": audio ran on (" + juce::String (subject.audioBlocks() - blocksBefore) + " blocks)");

                    // A second more before the next kill: the editor takes a page that died
                    // right after it drew as one that does not work.
                    pump (1000);
                    const auto cpu = cpuOverASecond();
                    check (cpu < 60.0, what + ": no thread spins afterwards (" + juce::String (cpu, 1) + " % of a core)");
                    child = next;
                }
        }

        juce::String recoverySummary() const
        {
            if (recoveries.isEmpty())
                return "none";
            auto sorted = recoveries;
            std::sort (sorted.begin(), sorted.end());
            double sum = 0;
            for (auto r : sorted)
                sum += r;
            return juce::String (sorted.size()) + " recoveries, page drawn again " + juce::String (sorted.getFirst(), 0) + " to "
                 + juce::String (sorted.getLast(), 0) + " ms after the kill (mean " + juce::String (sum / sorted.size(), 0) + " ms)";
        }

        Subject& subject;
        juce::String label;
        int failures = 0;
        juce::Array<double> recoveries;
    };

    /** The host's X error handler while it lives, standing in for a GTK host's, which ends the
        program at the first error: a plug-in must keep to itself the errors about windows it
        does not own (its web view's, which vanish with their process). Xlib's handler is one
        for the whole process, whichever connection the error came on. */
    class HostXErrorHandler
    {
    public:
        HostXErrorHandler()
        {
            // JUCE has opened Xlib by now; the host does not link it.
            if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD))
            {
                setHandler = reinterpret_cast<decltype (&XSetErrorHandler)> (dlsym (x11, "XSetErrorHandler"));
                dlclose (x11);
            }
            if (setHandler != nullptr)
                previous = setHandler (count);
        }

        ~HostXErrorHandler()
        {
            if (setHandler != nullptr)
                setHandler (previous);
        }

        bool installed() const { return setHandler != nullptr; }

        static juce::String seen()
        {
            return juce::String (errors.load()) + (errors > 0 ? " (last: error " + juce::String (lastError.load()) + " on request "
                                                                    + juce::String (lastRequest.load()) + ")" : juce::String());
        }

        static inline std::atomic<int> errors { 0 }, lastError { 0 }, lastRequest { 0 };

    private:
        static int count (Display*, XErrorEvent* e)
        {
            // Only errors about windows that are gone: on a bare virtual display (no window
            // manager, so no window-state atoms) JUCE's own windows raise others that no host on
            // a desktop would see.
            if (e->error_code != BadWindow && e->error_code != BadDrawable)
                return 0;

            lastError = e->error_code;
            lastRequest = e->request_code;
            // KAVOLINE_TRACE_X_ERRORS=N prints where the first N came from (a request that waits
            // for its reply reports its error in the call that made it).
            if (++errors <= juce::SystemStats::getEnvironmentVariable ("KAVOLINE_TRACE_X_ERRORS", "0").getIntValue())
                std::cout << "X error " << (int) e->error_code << " on request " << (int) e->request_code << " at:\n"
                          << juce::SystemStats::getStackBacktrace() << std::endl;
            return 0;
        }

        decltype (&XSetErrorHandler) setHandler = nullptr;
        XErrorHandler previous = nullptr;
    };

    /** Ends the whole process when the run hangs (the message thread stuck, say). */
    class Watchdog
    {
    public:
        explicit Watchdog (int seconds)
            : thread ([this, seconds]
                      {
                          std::unique_lock<std::mutex> lock (mutex);
                          if (! done.wait_for (lock, std::chrono::seconds (seconds), [this] { return finished; }))
                          {
                              std::cout << "  FAIL watchdog: the run hangs (no end within " << seconds << " s) at: " << step.load() << std::endl;
                              std::_Exit (3);
                          }
                      })
        {}

        ~Watchdog()
        {
            {
                std::lock_guard<std::mutex> lock (mutex);
                finished = true;
            }
            done.notify_all();
            thread.join();
        }

        std::atomic<const char*> step { "start" };

    private:
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::thread thread;
    };

    int runPlugin (const juce::String& bundle, Watchdog& watchdog)
    {
        juce::String error;
        auto instance = loadPlugin (bundle, 48000.0, Audio::blockSize, error);
        if (instance == nullptr)
        {
            std::cerr << "webview-kill: " << error << "\n";
            return 1;
        }

        const auto format = instance->getPluginDescription().pluginFormatName;
        auto subject = std::make_unique<PluginSubject> (std::move (instance));
        Run run (*subject, format);

        watchdog.step = "opening the editor";
        subject->open();
        double took = 0.0;
        auto child = run.waitForPage (0, took);
        run.check (child > 0, "the editor draws its page (" + juce::String (took, 0) + " ms)");
        if (child <= 0)
            return 1;

        watchdog.step = "killing web-view processes";
        const HostXErrorHandler hostHandler;
        run.check (hostHandler.installed(), "the host's X error handler stands in for a GTK host's");
        run.killMatrix (child);

        watchdog.step = "closing the editor";
        const auto closeMs = subject->close();
        run.check (closeMs < 1000.0, "the editor closes (" + juce::String (closeMs, 0) + " ms)");

        watchdog.step = "reopening the editor";
        subject->open();
        child = run.waitForPage (0, took);
        run.check (child > 0, "a reopened editor draws its page (" + juce::String (took, 0) + " ms)");
        const auto closeAgainMs = subject->close();
        run.check (HostXErrorHandler::errors == 0, "no X error about a window reached the host's handler: " + HostXErrorHandler::seen());

        const auto processesOpen = descendantsOf ((int) getpid());
        watchdog.step = "unloading the plug-in";
        const auto unloadStart = now();
        subject.reset();
        const auto unloadMs = now() - unloadStart;

        // The plug-in takes closed pages down from the message loop: give it that.
        const auto start = now();
        while ((! descendantsOf ((int) getpid()).isEmpty() || ! webViewFoldersInHome().isEmpty()) && now() - start < 10000)
            pump (50);

        const auto left = descendantsOf ((int) getpid());
        run.check (left.isEmpty(), "nothing left running once unloaded (" + juce::String (processesOpen.size()) + " web-view processes before closing, "
                                       + juce::String (left.size()) + " after)");
        const auto folders = webViewFoldersInHome();
        run.check (folders.isEmpty(), "no web-view folders left in the home folder" + (folders.isEmpty() ? "" : ": " + folders.joinIntoString (", ")));

        std::cout << "webview-kill " << format << ": " << run.recoverySummary() << "; closing took " << juce::String (closeMs, 0) << " and "
                  << juce::String (closeAgainMs, 0) << " ms, unloading " << juce::String (unloadMs, 0) << " ms; "
                  << (run.failures == 0 ? "passed" : juce::String (run.failures) + " FAILED") << std::endl;
        return run.failures == 0 ? 0 : 1;
    }

    int runStandalone (const juce::String& path, Watchdog& watchdog)
    {
        StandaloneSubject subject (path);
        Run run (subject, "Standalone");

        watchdog.step = "starting the Standalone";
        double took = 0.0;
        const auto child = run.waitForPage (0, took, 60000);
        run.check (child > 0, "the Standalone draws its page (" + juce::String (took, 0) + " ms)");
        if (child <= 0)
            return 1;

        watchdog.step = "killing web-view processes";
        const HostXErrorHandler hostHandler;
        run.check (hostHandler.installed(), "the host's X error handler stands in for a GTK host's");
        run.killMatrix (child);

        watchdog.step = "quitting the Standalone";
        double quitMs = 0.0;
        const auto processes = descendantsOf (subject.processId());
        const auto quit = subject.died().isEmpty() && subject.quit (10000, quitMs);
        run.check (quit, "the Standalone quits normally when its window is closed (" + subject.died() + ", " + juce::String (quitMs, 0) + " ms)");

        const auto start = now();
        while (std::any_of (processes.begin(), processes.end(), isRunning) && now() - start < 5000)
            pump (50);
        run.check (std::none_of (processes.begin(), processes.end(), isRunning), "its web-view processes are gone");

        std::cout << "webview-kill Standalone: " << run.recoverySummary() << "; quitting took " << juce::String (quitMs, 0) << " ms; "
                  << (run.failures == 0 ? "passed" : juce::String (run.failures) + " FAILED") << std::endl;
        return run.failures == 0 ? 0 : 1;
    }
}

int runWebViewKill (const juce::StringArray& args)
{
    const auto standalone = option (args, "--standalone");
    const auto bundle = args.size() > 0 && ! args[0].startsWith ("--") ? args[0] : defaultPluginPath();
    const auto seconds = option (args, "--watchdog", "170").getIntValue();

    Watchdog watchdog (seconds);
    return standalone.isNotEmpty() ? runStandalone (standalone, watchdog) : runPlugin (bundle, watchdog);
}
}
