/*
 * Gives tests a home folder they can empty between processors and a way to read back what was
 * written to standard error. Both folders are looked up in the environment on each call, so HOME
 * and TMPDIR must be set beforehand. The capture points the descriptor itself at a temporary file,
 * so it also catches output that bypasses the C and C++ streams.
 */
#include "TestSupport.h"

#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace kavoline::test
{
    juce::File temporaryHome()
    {
        return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    }

    void clearTemporaryHome()
    {
        // TMPDIR lives inside the temporary home too (the web view's helper goes there): keep it.
        const juce::File tmp (juce::SystemStats::getEnvironmentVariable ("TMPDIR", {}));

        for (const auto& child : temporaryHome().findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                                 juce::File::FollowSymlinks::no))
            if (child != tmp)
                child.deleteRecursively();
    }

    static void flushStderr()
    {
        std::cerr.flush();
        std::fflush (stderr);
    }

    StderrCapture::StderrCapture()
        : file (juce::File::createTempFile (".stderr"))
    {
        // Text still buffered here belongs to the time before the capture, so it must reach the
        // old descriptor before the switch.
        flushStderr();
        savedDescriptor = dup (STDERR_FILENO);
        const auto fd = open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2 (fd, STDERR_FILENO);
        close (fd);
    }

    StderrCapture::~StderrCapture()
    {
        flushStderr();
        dup2 (savedDescriptor, STDERR_FILENO);
        close (savedDescriptor);
        file.deleteFile();
    }

    juce::StringArray StderrCapture::lines() const
    {
        flushStderr();
        juce::StringArray result;
        result.addLines (file.loadFileAsString());
        result.removeEmptyStrings();
        return result;
    }
}
