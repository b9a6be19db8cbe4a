/*
 * Reads process files as raw bytes and turns them into text, arguments or process ids, each
 * function building on the simpler ones. A file that cannot be opened gives an empty result, so
 * callers cannot tell a vanished process from one with nothing to report.
 */
#include "ProcFiles.h"

namespace kavoline::proc
{
    juce::MemoryBlock readFile (const juce::String& path)
    {
        juce::MemoryBlock bytes;
        juce::FileInputStream in { juce::File (path) };
        if (in.openedOk())
            for (char buffer[1024];;)
            {
                // Reads until nothing more comes, so no file size is needed.
                const auto n = in.read (buffer, (int) sizeof (buffer));
                if (n <= 0)
                    break;
                bytes.append (buffer, (size_t) n);
            }
        return bytes;
    }

    juce::String readText (const juce::String& path)
    {
        const auto bytes = readFile (path);
        return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
    }

    juce::StringArray commandLineOf (const juce::String& pid)
    {
        const auto bytes = readFile ("/proc/" + pid + "/cmdline");

        juce::StringArray args;
        const auto* text = static_cast<const char*> (bytes.getData());
        // Each argument ends with a zero byte: "a\0-b\0" gives "a" and "-b". Empty arguments are
        // kept; bytes after the last zero are dropped.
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
        for (const auto& token : juce::StringArray::fromTokens (text, false))
            if (token.getIntValue() > 0)
                pids.push_back (token.getIntValue());
        return pids;
    }

    std::vector<int> childrenOf (int pid)
    {
        std::vector<int> children;
        // The kernel lists children per thread, so every task folder is read.
        for (const auto& task : juce::File ("/proc/" + juce::String (pid) + "/task").findChildFiles (juce::File::findDirectories, false))
            for (const auto child : pidsIn (readText (task.getChildFile ("children").getFullPathName())))
                children.push_back (child);
        return children;
    }
}
