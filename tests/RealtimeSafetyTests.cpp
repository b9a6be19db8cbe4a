// The audio callback must not allocate or lock. This binary interposes the C allocator and the
// pthread lock functions and counts the calls made on the calling thread while it is inside
// processBlock.

#include "TestSupport.h"
#include "ParameterIds.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <random>

// glibc's own entry points. The replacements below forward to these, because calling malloc from
// the replaced malloc would recurse, and looking it up with dlsym could itself allocate.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
}

namespace
{
    // One flag per thread: what other threads allocate or lock during a measured call stays out of
    // the counts. It starts as a constant, so the hooks can read it from the first allocation of
    // the process on.
    thread_local bool counting = false;
    std::atomic<long> allocations { 0 }, locks { 0 };

    void noteAllocation() { if (counting) ++allocations; }
    void noteLock() { if (counting) ++locks; }

    // The real functions, looked up on first use: locks are taken before any static initialiser runs.
    template <typename Function>
    Function next (Function& cached, const char* name)
    {
        // RTLD_NEXT finds the definition that follows this binary in the search order, which is
        // the library's own and not the replacement of the same name below.
        if (cached == nullptr)
            cached = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
        return cached;
    }

    using MutexFunction = int (*) (pthread_mutex_t*);
    using RwLockFunction = int (*) (pthread_rwlock_t*);
    // Zero-initialised before any code runs, which next() relies on to tell that a pointer has not
    // been looked up yet.
    MutexFunction realMutexLock, realMutexTryLock;
    RwLockFunction realReadLock, realWriteLock;

    /** A playing or stopped transport that moves on by each block. */
    struct TestPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (playing);
            info.setPpqPosition (ppq);
            info.setBpm (bpm);
            return info;
        }

        void advance (int numSamples, double sampleRate)
        {
            // At 120 BPM and 48 kHz a block of 12000 samples moves the position by half a quarter
            // note.
            if (playing)
                ppq += numSamples * bpm / (60.0 * sampleRate);
        }

        bool playing = false;
        double ppq = 0.0, bpm = 120.0;
    };

    void setPlain (KavolineAudioProcessor& processor, const juce::String& id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    /** Counts what the calling thread allocates and locks while alive. */
    struct Counting
    {
        // The counters are cleared before counting starts and keep their values after the scope
        // ends, until the next scope clears them. Scopes must not be nested: the inner one would
        // reset the counts and end the outer one's counting.
        Counting() { allocations = 0; locks = 0; counting = true; }
        ~Counting() { counting = false; }
    };
}

extern "C"
{
    // The standard operator new ends up here, so new expressions, containers and strings are
    // counted along with direct calls. Freeing is not counted.
    void* malloc (size_t size) { noteAllocation(); return __libc_malloc (size); }
    void* calloc (size_t count, size_t size) { noteAllocation(); return __libc_calloc (count, size); }
    void* realloc (void* pointer, size_t size) { noteAllocation(); return __libc_realloc (pointer, size); }
    void* memalign (size_t alignment, size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }
    void* aligned_alloc (size_t alignment, size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }

    // This one reports failure through its return value and not through errno, so the null pointer
    // from the allocator is turned into an error code.
    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : 12; // ENOMEM
    }

    // std::mutex and juce::CriticalSection both reach these on a pthread platform. A try-lock
    // counts as a lock even when it fails.
    int pthread_mutex_lock (pthread_mutex_t* mutex) { noteLock(); return next (realMutexLock, "pthread_mutex_lock") (mutex); }
    int pthread_mutex_trylock (pthread_mutex_t* mutex) { noteLock(); return next (realMutexTryLock, "pthread_mutex_trylock") (mutex); }
    int pthread_rwlock_rdlock (pthread_rwlock_t* lock) { noteLock(); return next (realReadLock, "pthread_rwlock_rdlock") (lock); }
    int pthread_rwlock_wrlock (pthread_rwlock_t* lock) { noteLock(); return next (realWriteLock, "pthread_rwlock_wrlock") (lock); }
}

//==============================================================================
TEST (RealtimeSafetyHooks, SeeAllocationsAndLocks)
{
    // Without this the zero counts below would prove nothing.
    std::mutex mutex;
    juce::CriticalSection section;
    {
        Counting scope;
        auto* value = new int (3);
        delete value;
        std::vector<float> grown (100);
        { std::lock_guard<std::mutex> lock (mutex); }
        { const juce::ScopedLock lock (section); }
        juce::String text ("allocates a little");
        text << 42;
        // Lower bounds, as how often a juce::String allocates is the library's affair. The two
        // locks are the std::mutex and the CriticalSection.
        EXPECT_GE (allocations.load(), 3);
        EXPECT_GE (locks.load(), 2);
    }
}

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocksAndWritesOnlyNormalNumbers)
{
    // A fixed seed, so a block number in a failure message leads to the same settings on the next
    // run.
    std::mt19937 random (99);
    auto uniform = [&random] { return std::uniform_real_distribution<float> (0.0f, 1.0f) (random); };
    auto integer = [&random] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); };

    KavolineAudioProcessor processor;
    TestPlayHead head;
    processor.setPlayHead (&head);
    const auto parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 175);

    // As long as the largest block that maxBlock can be, so each view below fits without another
    // allocation.
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    long blocksProcessed = 0, badSamples = 0;

    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0, 22050.0 })
    {
        const auto maxBlock = integer (16, 4096);
        processor.prepareToPlay (sampleRate, maxBlock);
        // Begins before zero, so negative positions are processed as well.
        head.ppq = -1.0;

        for (int block = 0; block < 600; ++block)
        {
            // Message-thread work between blocks: sweep all 175 parameters, move the transport.
            for (auto* parameter : parameters)
                parameter->setValueNotifyingHost (uniform());

            // Blocks 0 to 24 of each 50. The product of two uniform numbers keeps the crossover
            // within 20 Hz to 20 kHz but leans it towards the low end: 0.5 * 0.5 gives 5015 Hz.
            if (block % 50 < 25)
            {
                // Half of the time, step counts, Euclidean settings and crossovers move on every block.
                setPlain (processor, kavoline::ids::crossovers[(size_t) integer (1, 3) - 1], 20.0f + 19980.0f * uniform() * uniform());
                setPlain (processor, kavoline::ids::bandParameter (integer (0, 3), kavoline::ids::band::steps), (float) integer (0, 32));
            }

            // The editor's level display: on for three quarters of the blocks, switched at times.
            processor.engine.scope.setEnabled (block % 200 < 150);

            // Three draws in ten disturb the transport: a jump to between -10 and 990 quarter
            // notes, a start or stop, or a tempo from 20 to 420 BPM.
            switch (integer (0, 9))
            {
                case 0: head.ppq = uniform() * 1000.0 - 10.0; break;
                case 1: head.playing = ! head.playing; break;
                case 2: head.bpm = 20.0 + uniform() * 400.0; break;
                default: break;
            }

            // Empty, tiny, odd and full blocks. The limit below matters for a small maxBlock: with
            // 16, the entries 17 to 511 all become 16, as a block must not exceed what
            // prepareToPlay was told.
            const int lengths[] { 0, 1, 3, 17, 31, 127, 511, maxBlock, maxBlock - 1, integer (1, maxBlock) };
            const auto length = juce::jlimit (0, maxBlock, lengths[integer (0, 9)]);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, length);

            const auto silent = block % 13 == 0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    view.setSample (ch, i, silent ? 0.0f : uniform() * 2.0f - 1.0f);

            {
                // The scope opens after the view and its samples are ready, so the test's own work
                // stays out of the counts.
                Counting scope;
                processor.processBlock (view, midi);
                ASSERT_EQ (allocations.load(), 0) << "block " << block << " at " << sampleRate << " Hz";
                ASSERT_EQ (locks.load(), 0) << "block " << block << " at " << sampleRate << " Hz";
            }

            // Moved on after the block, so processBlock sees the position of the block's first
            // sample.
            head.advance (length, sampleRate);
            ++blocksProcessed;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                {
                    const auto x = view.getSample (ch, i);
                    // Zero passes. Subnormal numbers count as bad because arithmetic on them can
                    // be many times slower on common processors.
                    if (! std::isfinite (x) || (std::fpclassify (x) == FP_SUBNORMAL))
                        ++badSamples;
                }
        }

        // Stop and start the way hosts do.
        processor.releaseResources();
    }

    EXPECT_EQ (badSamples, 0) << "NaN, Inf or subnormal samples in the output";
    // Four sample rates of 600 blocks each; a loop cut short would show here.
    EXPECT_EQ (blocksProcessed, 2400);
}
