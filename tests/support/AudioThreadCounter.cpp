/*
 * Replaces the process's allocation and lock functions with wrappers that note the call, then
 * forward it to the C library. A note does nothing unless a ScopedCount has switched counting on
 * for the calling thread; otherwise the return address, and where needed a backtrace, decides
 * which process-wide total goes up. The code ranges behind that decision come from watchPlugin,
 * which has to run after the plug-in is loaded and before counting starts. Totals are not reset,
 * so the cost of one stretch of work is the difference between two readings.
 */
#include "AudioThreadCounter.h"

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <pthread.h>
#include <unistd.h>

// Sanitizer runtimes bring their own malloc family and lock functions; there the counts stay zero.
#if ! KAVOLINE_SANITIZED
extern "C"
{
    // The C library's own entry points behind malloc and its kin. Forwarding to them needs no
    // dlsym, which may itself allocate and would then re-enter the wrapper that is looking up its
    // target.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
}
#endif

namespace
{
    // Half-open range: begin is inside, end is not. The default 0 to 0 contains no address, so a
    // function or object that was not found matches nothing and needs no separate check.
    struct CodeRange
    {
        std::uintptr_t begin = 0, end = 0;
        bool contains (std::uintptr_t address) const noexcept { return address >= begin && address < end; }
        bool contains (void* address) const noexcept { return contains (reinterpret_cast<std::uintptr_t> (address)); }
    };

    // Written by watchPlugin on the message thread before any audio thread starts counting.
    CodeRange hostCode, pluginCode, loaderCode;
    CodeRange automationDeliveryCode[3];                       // the VST3 and the LV2 wrapper's
    CodeRange notifyingSetterCode;                             // setValueNotifyingHost, when not inlined
    CodeRange parameterNotificationCode, treeNotificationCode; // the framework's two listener-list locks
    CodeRange callbackLockCode[4];                             // the wrapper's lock around processBlock

    template <size_t n>
    bool anyContains (const CodeRange (&ranges)[n], std::uintptr_t address) noexcept
    {
        for (const auto& range : ranges)
            if (range.contains (address))
                return true;
        return false;
    }

    bool isNotification (std::uintptr_t address) noexcept
    {
        return parameterNotificationCode.contains (address) || treeNotificationCode.contains (address);
    }

    // One flag per thread, so threads without a ScopedCount go unnoted. It is
    // constant-initialised, as are the counters below, because malloc and the lock functions run
    // before static initialisers do.
    thread_local bool counting = false;
    std::atomic<std::int64_t> allocationsCounted { 0 }, threadStorageAllocations { 0 }, hostAllocations { 0 };
    std::atomic<std::int64_t> pluginLocks { 0 }, frameworkLocks { 0 }, hostLocks { 0 };
    // -1 means the environment has not been read yet. printStack treats it like 0 and prints
    // nothing; the ScopedCount constructor replaces it.
    std::atomic<int> allocationStacksToPrint { -1 }, lockStacksToPrint { -1 };
    // Shared by the whole process, not renewed per scope. Each notification lock checked uses up
    // one, so a change that locks both listener lists uses two.
    std::atomic<int> notificationCallersToCheck { 64 };

    /** Runs fn with counting off on this thread: backtraces themselves allocate and lock. */
    template <typename Fn>
    void uncounted (Fn&& fn) noexcept
    {
        // Without this, a malloc inside backtrace would come back to noteAllocation and recurse.
        // The flag is set to true afterwards rather than restored, so call this only on a thread
        // that is already counting; noteAllocation and noteLock ensure that by returning early.
        counting = false;
        fn();
        counting = true;
    }

    void printStack (std::atomic<int>& budget, const char* what) noexcept
    {
        // The load keeps a spent budget from being decremented on every later call; fetch_sub
        // settles races for the last stack. From 2, the calls see 2 and 1 and print, and the third
        // finds 0 and returns.
        if (budget.load (std::memory_order_relaxed) <= 0 || budget.fetch_sub (1) <= 0)
            return;

        uncounted ([what]
        {
            void* frames[48];
            const auto depth = backtrace (frames, 48);
            [[maybe_unused]] auto written = write (STDERR_FILENO, what, __builtin_strlen (what));
            // Writes straight to the descriptor, where backtrace_symbols would return a malloc'd
            // array.
            backtrace_symbols_fd (frames, depth, STDERR_FILENO);
        });
    }

    /** Is any of the plug-in's code on the calling thread's stack? */
    bool isFromPlugin() noexcept
    {
        bool fromPlugin = false;
        uncounted ([&fromPlugin]
        {
            // Only the innermost 32 frames are searched; plug-in code further out goes unnoticed.
            // With no plug-in watched the range is empty and the answer is false.
            void* frames[32];
            const auto depth = backtrace (frames, 32);
            for (int i = 0; i < depth && ! fromPlugin; ++i)
                fromPlugin = pluginCode.contains (frames[i]);
        });
        return fromPlugin;
    }

    // The loader is tested before the stack, since its thread-local growth usually has plug-in
    // frames beneath it and would otherwise be put down to the plug-in. When no plug-in is
    // watched, everything but the loader's share counts as direct.
    [[maybe_unused]] void noteAllocation (void* callerAddress) noexcept
    {
        if (! counting)
            return;

        // The dynamic loader growing this thread's table of thread-local storage: after a library
        // was loaded while audio ran, the first thread-local read of a plug-in module does this.
        if (loaderCode.contains (callerAddress))
        {
            threadStorageAllocations.fetch_add (1, std::memory_order_relaxed);
            return;
        }

        // With a plug-in binary watched, an allocation none of its code asked for is the host's
        // own (JUCE's LV2 hosting copies what the plug-in writes to its notification port, say).
        if (pluginCode.end != 0 && ! isFromPlugin())
        {
            hostAllocations.fetch_add (1, std::memory_order_relaxed);
            return;
        }

        allocationsCounted.fetch_add (1, std::memory_order_relaxed);
        printStack (allocationStacksToPrint, "--- allocation on the audio thread:\n");
    }


    void notePluginLock() noexcept
    {
        pluginLocks.fetch_add (1, std::memory_order_relaxed);
        printStack (lockStacksToPrint, "--- lock taken by the plug-in on the audio thread:\n");
    }

    /** For the first few notification locks: is the notification the VST3 wrapper's delivery of
        host automation, or something else in the plug-in calling setValueNotifyingHost? */
    bool isAutomationDelivery() noexcept
    {
        // Walks outwards from the lock. For the tree's lock the frames might run: this file's own,
        // parameterValueChanged, sendValueChangedMessageToListeners, setValueNotifyingHost,
        // setValueAndNotifyIfChanged. The first three loops step over all but the last, which lies
        // in automationDeliveryCode, so the result is true.
        bool delivered = false;
        uncounted ([&delivered]
        {
            void* frames[16];
            const auto depth = backtrace (frames, 16);
            int i = 0;
            while (i < depth && ! isNotification (reinterpret_cast<std::uintptr_t> (frames[i])))
                ++i;
            while (i < depth && isNotification (reinterpret_cast<std::uintptr_t> (frames[i])))
                ++i;
            // Passes over no frame when the setter was inlined; the frame reached is then already
            // the setter's caller.
            while (i < depth && notifyingSetterCode.contains (frames[i]))
                ++i;
            // Running out of frames gives false, and the lock then counts as the plug-in's.
            delivered = i < depth && anyContains (automationDeliveryCode, reinterpret_cast<std::uintptr_t> (frames[i]));
        });
        return delivered;
    }

    // The order of tests matters: the notification and callback ranges lie inside the plug-in's
    // code, so testing pluginCode first would blame the plug-in for the framework's locks. The
    // cheap address tests come before the backtrace, which is left for callers in other libraries.
    [[maybe_unused]] void noteLock (void* callerAddress) noexcept
    {
        if (! counting)
            return;

        const auto caller = reinterpret_cast<std::uintptr_t> (callerAddress);
        // Only the framework's own listener-list locks: a lock taken by a listener it calls (an
        // attachment posting a message, say) has that listener as its caller and counts.
        if (isNotification (caller))
        {
            // A backtrace per lock is costly, so only the first 64 are examined. From the 65th on,
            // the load finds 0 and the lock goes to the framework without a look at the stack.
            if (notificationCallersToCheck.load (std::memory_order_relaxed) > 0
                && notificationCallersToCheck.fetch_sub (1) > 0 && ! isAutomationDelivery())
                notePluginLock();
            else
                frameworkLocks.fetch_add (1, std::memory_order_relaxed);
            return;
        }

        if (anyContains (callbackLockCode, caller))
        {
            frameworkLocks.fetch_add (1, std::memory_order_relaxed);
            return;
        }

        if (pluginCode.contains (caller))
            return notePluginLock();

        // The immediate caller decides here, even if plug-in code is further out on the stack.
        if (hostCode.contains (caller))
        {
            hostLocks.fetch_add (1, std::memory_order_relaxed);
            return;
        }

        // Called through a library (libstdc++'s guards, say): whose code called that?
        if (isFromPlugin())
            notePluginLock();
        else
            hostLocks.fetch_add (1, std::memory_order_relaxed);
    }

    // The real lock functions, looked up on first use: locks are taken before static initialisers run.
    template <typename Function>
    [[maybe_unused]] Function next (Function& cached, const char* name) noexcept
    {
        // RTLD_NEXT searches the objects after this one. A default lookup would find the wrapper
        // itself and recurse without end. The cached pointers start out null before any
        // initialiser runs.
        if (cached == nullptr)
            cached = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        return cached;
    }

    using MutexFunction = int (*) (pthread_mutex_t*);
    using RwLockFunction = int (*) (pthread_rwlock_t*);
    MutexFunction realMutexLock, realMutexTryLock;
    RwLockFunction realReadLock, realWriteLock;

    //==============================================================================
    struct LoadedObject
    {
        juce::String path;  // empty for the executable
        CodeRange code;
        std::uintptr_t bias = 0;
    };

    juce::Array<LoadedObject> loadedObjects()
    {
        juce::Array<LoadedObject> objects;
        dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data)
        {
            LoadedObject object { juce::String::fromUTF8 (info->dlpi_name), {}, info->dlpi_addr };
            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const auto& segment = info->dlpi_phdr[i];
                // Only executable segments matter, since the addresses compared are return
                // addresses.
                if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0)
                    continue;

                const auto begin = info->dlpi_addr + segment.p_vaddr;
                // Several executable segments merge into one span, gaps included: 0x1000 to 0x3000
                // and 0x5000 to 0x6000 give 0x1000 to 0x6000. A begin of 0 means none seen yet.
                object.code.begin = object.code.begin == 0 ? begin : juce::jmin (object.code.begin, begin);
                object.code.end = juce::jmax (object.code.end, begin + segment.p_memsz);
            }
            static_cast<juce::Array<LoadedObject>*> (data)->add (object);
            // Zero continues the iteration; any other value would end it at this object.
            return 0;
        }, &objects);
        return objects;
    }

    juce::String canonical (const juce::String& path)
    {
        char resolved[PATH_MAX];
        // The loader may know a library by a path through symbolic links, so watchPlugin resolves
        // both sides before comparing. A path that cannot be resolved is used as it stands.
        return realpath (path.toRawUTF8(), resolved) != nullptr ? juce::String::fromUTF8 (resolved) : path;
    }

    /** The address range of a function of the shared object, from its symbol table. */
    CodeRange functionRange (const juce::StringArray& symbols, const juce::String& name, std::uintptr_t bias)
    {
        // nm -S -C lines: "<address> <size> <type> <name>"
        for (const auto& line : symbols)
        {
            const auto fields = juce::StringArray::fromTokens (line, " ", {});
            // Demangled names contain spaces and so spread over several tokens; the rest of the
            // line after the type letter is compared instead. For "00001200 00000080 T f(int,
            // float)" that is "f(int, float)", giving bias + 0x1200 up to bias + 0x1280.
            if (fields.size() >= 4 && line.fromFirstOccurrenceOf (fields[2] + " ", false, false) == name)
            {
                const auto begin = bias + (std::uintptr_t) fields[0].getHexValue64();
                return { begin, begin + (std::uintptr_t) fields[1].getHexValue64() };
            }
        }
        // An empty range, so locks from a function without a symbol fall through to the later
        // tests in noteLock.
        return {};
    }
}

namespace kavoline::test::audiothread
{
    ScopedCount::ScopedCount()
    {
        if (allocationStacksToPrint.load() < 0)
        {
            void* warmUp[1];
            backtrace (warmUp, 1); // loads the unwinder before anything is counted
            const auto budget = [] (const char* variable) { const auto* n = std::getenv (variable); return n != nullptr ? std::atoi (n) : 0; };
            // Set before the allocation budget, whose sign is what marks both as read.
            lockStacksToPrint = budget ("KAVOLINE_TRACE_LOCKS");
            allocationStacksToPrint = budget ("KAVOLINE_TRACE_ALLOCATIONS");
        }
        // Last, so the set-up above is not counted.
        counting = true;
    }

    // A plain flag, not a depth: the end of an inner scope also stops counting for an outer one on
    // the same thread.
    ScopedCount::~ScopedCount() { counting = false; }

    // Each total is loaded on its own, so the figures can be from slightly different moments while
    // other threads count.
    Allocations allocations() { return { allocationsCounted.load(), threadStorageAllocations.load(), hostAllocations.load() }; }
    Locks locks() { return { pluginLocks.load(), frameworkLocks.load(), hostLocks.load() }; }

    void watchPlugin (const juce::File& sharedObject)
    {
        const auto wanted = canonical (sharedObject.getFullPathName());
        for (const auto& object : loadedObjects())
        {
            // The executable is listed without a path. Once set, its range is kept on later calls.
            if (object.path.isEmpty() && hostCode.end == 0)
                hostCode = object.code;
            else if (object.path.contains ("/ld-linux"))
                loaderCode = object.code;
            else if (object.path.isNotEmpty() && canonical (object.path) == wanted)
            {
                pluginCode = object.code;

                juce::ChildProcess nm;
                // Without nm the function ranges stay empty, and locks taken by the framework's
                // code inside the plug-in count as the plug-in's.
                if (! nm.start (juce::StringArray { "nm", "-S", "-C", "--defined-only", sharedObject.getFullPathName() }))
                    return;

                const auto symbols = juce::StringArray::fromLines (nm.readAllProcessOutput());
                // nm prints addresses as linked; the bias moves them to where the object was
                // loaded.
                parameterNotificationCode = functionRange (symbols, "juce::AudioProcessorParameter::sendValueChangedMessageToListeners(float)", object.bias);
                treeNotificationCode = functionRange (symbols, "juce::AudioProcessorValueTreeState::ParameterAdapter::parameterValueChanged(int, float)", object.bias);
                callbackLockCode[0] = functionRange (symbols, "void juce::JuceVST3Component::processAudio<float>(Steinberg::Vst::ProcessData&)", object.bias);
                callbackLockCode[1] = functionRange (symbols, "void juce::JuceVST3Component::processAudio<double>(Steinberg::Vst::ProcessData&)", object.bias);
                callbackLockCode[2] = functionRange (symbols, "juce::lv2_client::LV2PluginInstance::run(unsigned int)", object.bias);
                callbackLockCode[3] = functionRange (symbols, "juce::lv2_client::LV2PluginInstance::processPart(int, int)", object.bias);
                automationDeliveryCode[0] = functionRange (symbols, "juce::setValueAndNotifyIfChanged(juce::AudioProcessorParameter&, float)", object.bias);
                // The LV2 wrapper's setValueFromHost, or what it is inlined into.
                automationDeliveryCode[1] = functionRange (symbols, "juce::lv2_client::ParameterStorage::setValueFromHost(unsigned int, float)", object.bias);
                automationDeliveryCode[2] = functionRange (symbols, "void juce::lv2_shared::PatchSetHelper::processPatchSet<juce::lv2_client::LV2PluginInstance::HostParameterSetter>"
                                                                    "(LV2_Atom_Object const*, juce::lv2_client::LV2PluginInstance::HostParameterSetter&&)", object.bias);
                notifyingSetterCode = functionRange (symbols, "juce::AudioProcessorParameter::setValueNotifyingHost(float)", object.bias);
            }
        }
    }

    juce::File sharedObjectOf (const juce::File& bundle)
    {
        // A VST3 bundle keeps it below Contents/<architecture>, an LV2 bundle at its top.
        const auto binaries = bundle.getChildFile ("Contents").isDirectory()
                                  ? bundle.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so")
                                  : bundle.findChildFiles (juce::File::findFiles, false, "*.so");
        // A bundle without any .so gives a File that names nothing.
        return binaries.isEmpty() ? juce::File() : binaries.getFirst();
    }
}

#if ! KAVOLINE_SANITIZED
extern "C"
{
    // The return address must be taken in the wrapper itself; inside noteAllocation it would point
    // back here. free needs no wrapper, as the blocks come from the C library's own heap.
    void* malloc (size_t size) { noteAllocation (__builtin_return_address (0)); return __libc_malloc (size); }
    void* calloc (size_t count, size_t size) { noteAllocation (__builtin_return_address (0)); return __libc_calloc (count, size); }
    // Each call counts as one allocation, even when the block shrinks or stays in place.
    void* realloc (void* p, size_t size) { noteAllocation (__builtin_return_address (0)); return __libc_realloc (p, size); }
    void* memalign (size_t alignment, size_t size) { noteAllocation (__builtin_return_address (0)); return __libc_memalign (alignment, size); }
    void* aligned_alloc (size_t alignment, size_t size) { noteAllocation (__builtin_return_address (0)); return __libc_memalign (alignment, size); }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation (__builtin_return_address (0));
        *result = __libc_memalign (alignment, size);
        // posix_memalign reports failure by its return value, not through errno.
        return *result != nullptr ? 0 : 12; // ENOMEM
    }

    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        noteLock (__builtin_return_address (0));
        return next (realMutexLock, "pthread_mutex_lock") (m);
    }

    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        // Noted before the attempt, so a try that fails to get the mutex counts too.
        noteLock (__builtin_return_address (0));
        return next (realMutexTryLock, "pthread_mutex_trylock") (m);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* l)
    {
        noteLock (__builtin_return_address (0));
        return next (realReadLock, "pthread_rwlock_rdlock") (l);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* l)
    {
        noteLock (__builtin_return_address (0));
        return next (realWriteLock, "pthread_rwlock_wrlock") (l);
    }
}
#endif
