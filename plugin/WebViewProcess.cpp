/*
 * Finds the child process behind a web view, follows the helpers it starts and deletes the folders
 * named after its program, with /proc as the source for the processes. Take childrenOfThisThread
 * before the view is opened and give that list to startedSince afterwards, on the same thread.
 * Call noteHelpers while the child runs, because hasEnded knows only the helpers recorded by then.
 * removeDataFolders does not ask hasEnded, so the caller chooses the moment.
 */
#include "WebViewProcess.h"

namespace kavoline::editor
{
    namespace
    {
        // Marks a web view child for both startedSince and isWebViewChildProcess; it is compared
        // with whole arguments, not parts of them.
        const char* const childFlag = "--juce-gtkwebkitfork-child";

        /** The whole of a file below /proc (which reports a size of 0, so JUCE's loaders stop early). */
        juce::MemoryBlock readProcFile (const juce::String& path)
        {
            juce::MemoryBlock bytes;
            // A file that cannot be opened, such as that of a process that has just gone, gives an
            // empty block, which the callers see as no text, no arguments or no pids.
            juce::FileInputStream in { juce::File (path) };
            if (in.openedOk())
                for (char buffer[1024];;)
                {
                    const auto n = in.read (buffer, (int) sizeof (buffer));
                    // Only a count of 0 or less ends the loop; a short read does not, since more
                    // may follow.
                    if (n <= 0)
                        break;
                    bytes.append (buffer, (size_t) n);
                }
            return bytes;
        }

        juce::String readProcText (const juce::String& path)
        {
            const auto bytes = readProcFile (path);
            return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
        }

        /** The arguments of a process, as it was started. */
        juce::StringArray commandLineOf (const juce::String& pid)
        {
            const auto bytes = readProcFile ("/proc/" + pid + "/cmdline");

            juce::StringArray args;
            const auto* text = static_cast<const char*> (bytes.getData());
            // Each argument ends with a zero byte. For "app", zero, "--x", zero, the byte at 3
            // closes "app" and moves start to 4, and the byte at 7 closes "--x". Arguments that
            // are empty keep their place.
            for (size_t start = 0, i = 0; i < bytes.getSize(); ++i)
                if (text[i] == 0)
                {
                    args.add (juce::String::fromUTF8 (text + start, (int) (i - start)));
                    start = i + 1;
                }
            return args;
        }

        std::vector<int> pidsIn (const juce::String& text)
        {
            std::vector<int> pids;
            // Splitting at white space can leave empty tokens; they convert to 0 and are dropped
            // here.
            for (const auto& token : juce::StringArray::fromTokens (text, false))
                if (token.getIntValue() > 0)
                    pids.push_back (token.getIntValue());
            return pids;
        }

        /** JUCE's helper is a TemporaryFile: "temp_" + hex digits + the suffix it asks for. */
        bool isOwnProgramName (const juce::String& name)
        {
            // For "temp_1a2b_juce_linux_subprocess" the middle is "1a2b". The search for the
            // prefix and suffix would also accept text around them, hence the separate startsWith
            // and endsWith. The test is strict because the name decides which folders are deleted.
            const auto middle = name.fromFirstOccurrenceOf ("temp_", false, false).upToLastOccurrenceOf ("_juce_linux_subprocess", false, false);
            return name.startsWith ("temp_") && name.endsWith ("_juce_linux_subprocess")
                && middle.isNotEmpty() && middle.containsOnly ("0123456789abcdefABCDEF");
        }

        /** $XDG_<kind>_HOME when it is an absolute path, else the given folder below HOME (as GLib does). */
        juce::File userFolder (const char* variable, const char* fallbackBelowHome)
        {
            const auto set = juce::SystemStats::getEnvironmentVariable (variable, {});
            if (juce::File::isAbsolutePath (set))
                return juce::File (set);

            const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
            // Without an absolute HOME the result is an empty File, which dataFolders leaves out.
            return juce::File::isAbsolutePath (home) ? juce::File (home).getChildFile (fallbackBelowHome) : juce::File();
        }
    }

    //==============================================================================
    WebViewProcess::Process WebViewProcess::Process::of (int pid)
    {
        // /proc/<pid>/stat: "pid (name) state ppid ...", start time is the 22nd field; the name
        // may hold spaces and brackets, so fields are counted after its closing bracket.
        const auto stat = readProcText ("/proc/" + juce::String (pid) + "/stat");
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), false);
        if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X")
            return {};

        return { pid, fields[19].getLargeIntValue() };
    }

    bool WebViewProcess::Process::isRunning() const
    {
        // No single process has such a pid, so /proc is not read for it.
        if (pid <= 0)
            return false;

        const auto now = of (pid);
        return now.pid == pid && now.startTime == startTime;
    }

    std::vector<int> WebViewProcess::childrenOfThisThread()
    {
       #if JUCE_LINUX || JUCE_BSD
        // The kernel lists children by the thread that created them, so a call from another thread
        // would not show a view opened on this one.
        return pidsIn (readProcText ("/proc/thread-self/children"));
       #else
        return {};
       #endif
    }

    WebViewProcess WebViewProcess::startedSince (const std::vector<int>& before)
    {
        WebViewProcess found;
        for (const auto pid : childrenOfThisThread())
        {
            // Children that were there before belong to something else: with 410 in the list and
            // 410 and 512 running now, only 512 is looked at.
            if (std::find (before.begin(), before.end(), pid) != before.end())
                continue;

            const auto args = commandLineOf (juce::String (pid));
            // Other new children are passed over, as is one whose arguments could not be read.
            // Past this test args holds at least one entry, so args[0] exists.
            if (! args.contains (childFlag))
                continue;

            found.child = Process::of (pid);
            // The name without its folder is what isOwnProgramName checks and what the data
            // folders are called.
            found.programName = args[0].fromLastOccurrenceOf ("/", false, false);
            break;
        }
        return found;
    }

    void WebViewProcess::noteHelpers()
    {
        // The helpers are found through the child's own /proc entry, so they must be recorded
        // before it goes.
        if (! child.isRunning())
            return;

        // Children are listed per thread, so every thread of the child is read. Repeated calls may
        // record a helper twice, which does not change the answer of hasEnded.
        for (const auto& task : juce::File ("/proc/" + juce::String (child.pid) + "/task").findChildFiles (juce::File::findDirectories, false))
            for (const auto pid : pidsIn (readProcText (task.getChildFile ("children").getFullPathName())))
                if (auto helper = Process::of (pid); helper.pid != 0)
                    helpers.push_back (helper);
    }

    bool WebViewProcess::hasEnded() const
    {
        if (child.isRunning())
            return false;

        // Helpers can outlive the child that started them. If none were recorded, none_of is true
        // and the child alone decides.
        return std::none_of (helpers.begin(), helpers.end(), [] (const Process& p) { return p.isRunning(); });
    }

    juce::Array<juce::File> WebViewProcess::dataFolders() const
    {
        // This guards the recursive delete: an empty name, as when startedSince found nothing,
        // would make getChildFile yield the parent folder itself.
        if (! isOwnProgramName (programName))
            return {};

        juce::Array<juce::File> folders;
        for (const auto& parent : { userFolder ("XDG_DATA_HOME", ".local/share"), userFolder ("XDG_CACHE_HOME", ".cache") })
            if (parent != juce::File())
                folders.add (parent.getChildFile (programName));
        return folders;
    }

    void WebViewProcess::removeDataFolders() const
    {
        // A symbolic link of that name is left alone, and passing false keeps the deletion from
        // following links inside the folder.
        for (const auto& folder : dataFolders())
            if (folder.isDirectory() && ! folder.isSymbolicLink())
                folder.deleteRecursively (false);
    }

    //==============================================================================
    bool isWebViewChildProcess()
    {
        // The arguments are read on the first call and the answer is kept, as they tell how this
        // process was started. If /proc cannot be read, the list is empty and the answer is false.
        static const bool isChild = commandLineOf ("self").contains (childFlag);
        return isChild;
    }
}
