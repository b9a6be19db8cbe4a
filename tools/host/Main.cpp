/*
 * Starts a JUCE application that runs one sub-command and ends with its exit code. main gives JUCE
 * the factory function, JUCE creates the application and calls initialise, and the callback posted
 * there dispatches the arguments through the command table. The result goes two ways: to JUCE as
 * the return value of a normal quit, and to a detached thread that ends the process itself when
 * quitting takes longer than ten seconds.
 */
#include "HostCommands.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <thread>

namespace
{
    struct Command
    {
        const char* name;
        const char* usage;
        int (*run) (const juce::StringArray&);
    };

    // Both the dispatcher and the usage text walk this table, so an entry added here can be run
    // and is listed at once.
    const Command commands[] {
        { "describe", "describe [BUNDLE|URI]   print the plug-in's identity, buses, parameters and programs as JSON", host::runDescribe },
        { "render", "render [options] OUT.wav   render audio through a plug-in (render --help)", host::runRender },
        { "screenshot", "screenshot [--scale S] [BUNDLE|URI] OUT.png   open the plug-in's editor in a window (resized to S x 850 x 550) and save a picture", host::runScreenshot },
        { "torture", "torture [options]   stress a plug-in the way hosts do (torture --help)", host::runTorture },
        { "state", "state [--plugin BUNDLE|URI] [--load IN.bin] [--values OUT.json] --save OUT.bin   the plug-in's own state through the host", host::runState },
        { "editor-cpu", "editor-cpu [BUNDLE] [--seconds 20] [--waveforms on|off]   CPU and memory of an open editor, shown and hidden, transport stopped and rolling", host::runEditorCpu },
        { "shows-page", "shows-page PICTURE.png   exit 0 when a picture of the editor shows the page's step grid", host::runShowsPage },
        { "gating", "gating WET.wav DRY.wav   exit 0 when a render is gated: not silent, its gain over the same input rendered dry moving by 3 dB or more", host::runGating },
        { "webview-kill", "webview-kill [BUNDLE|URI] [--standalone PATH]   kill an open editor's web-view processes; the editor recovers, the host lives on", host::runWebViewKill },
        { "editor-open-time", "editor-open-time [BUNDLE] [--opens 4] [--hidden S]   time from the request for the editor to its page drawn, first and later opens (and shown again after S s hidden)", host::runEditorOpenTime },
    };

    void printUsage()
    {
        std::cerr << "usage: kavoline-host COMMAND [ARGS]\n";
        for (const auto& c : commands)
            std::cerr << "  " << c.usage << "\n";
    }
}

class KavolineHostApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "kavoline-host"; }
    const juce::String getApplicationVersion() override { return KAVOLINE_VERSION; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        // The lambda below keeps its own copy of the arguments, since initialise has returned by
        // the time it runs.
        auto args = getCommandLineParameterArray();
        // Run the command from the message loop, so that commands may wait for events.
        juce::MessageManager::callAsync ([this, args]() mutable
        {
            const auto result = dispatch (args);
            setApplicationReturnValue (result);
            quit();

            // After plug-ins have pumped the message loop, JUCE 8.0.6 on Linux can miss the quit
            // message and sleep in poll for good; the command is done, so make sure we end.
            std::thread ([result]
            {
                // After a normal quit the process is gone before this sleep ends, and the thread
                // with it. Otherwise _Exit ends it without running destructors or exit handlers,
                // so std::cout has to be flushed by hand first.
                std::this_thread::sleep_for (std::chrono::seconds (10));
                std::cout.flush();
                std::_Exit (result);
            }).detach();
        });
    }

    void shutdown() override {}
    void anotherInstanceStarted (const juce::String&) override {}

private:
    // Takes the list by value because it strips the command's name before passing the rest on.
    // Names must match exactly, including case; a missing or unknown one prints the usage and
    // gives 2.
    static int dispatch (juce::StringArray args)
    {
        if (args.isEmpty())
        {
            printUsage();
            return 2;
        }

        const auto name = args[0];
        args.remove (0);

        for (const auto& c : commands)
            if (name == c.name)
                return c.run (args);

        printUsage();
        return 2;
    }
};

// The shared code is the plug-in's, which reserves START_JUCE_APPLICATION for its Standalone.
static juce::JUCEApplicationBase* createApplication() { return new KavolineHostApplication(); }

int main (int argc, char* argv[])
{
    // Has to be set before JUCE's main runs, which calls it to create the application object.
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
