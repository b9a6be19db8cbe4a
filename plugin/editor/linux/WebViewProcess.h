#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace kavoline::editor
{
    /** The child process in which JUCE 8.0.6 runs a web view on Linux, and what it leaves behind.

        JUCE starts one child per web view: this plug-in's own code, run again through a helper
        that JUCE writes to a temporary file named "temp_<hex>_juce_linux_subprocess". WebKit in
        that child keeps data in two folders named after the program, below the user's data and
        cache folders, and nobody removes them: a pair per web view. The program name is the
        child's own, so the folders belong to this view alone.

        An application that is its own web-view child (a standalone build, our test programs) runs
        under its own name, shared by every view and every run: there is nothing of one view's to
        remove there. */
    class WebViewProcess
    {
    public:
        WebViewProcess() = default;

        /** The processes started by the calling thread that are still its children. */
        static std::vector<int> childrenOfThisThread();

        /** The web-view child among the calling thread's children that `before` does not list;
            an empty record when there is none. */
        static WebViewProcess startedSince (const std::vector<int>& before);

        /** Notes the processes that WebKit started from the child; call while the child runs. */
        void noteHelpers();

        /** True once the child and every helper noted have ended. */
        bool hasEnded() const;

        /** The two folders of this child's own, or none (see the class comment). */
        juce::Array<juce::File> dataFolders() const;

        /** Removes dataFolders(); call once everything has ended. */
        void removeDataFolders() const;

        int getProcessId() const noexcept { return child.pid; }
        const juce::String& getProgramName() const noexcept { return programName; }

    private:
        struct Process
        {
            int pid = 0;
            juce::int64 startTime = 0; // tells a process from a later one given the same id

            static Process of (int pid);
            bool isRunning() const;
        };

        Process child;
        std::vector<Process> helpers;
        juce::String programName;
    };

    /** True when this process is a web-view child that JUCE started. */
    bool isWebViewChildProcess();
}
