#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** Counts heap allocations and lock calls (pthread mutexes and read-write locks) made on the
    calling thread while a ScopedCount is alive. The executable that links this (our host, the
    real-time safety tests) has its malloc family and lock functions interpose the C library's, so
    the counts include calls made inside loaded plug-ins.

    Each lock is put down to whoever took it, from the code that called the lock function:
    - the plug-in, when its call stack reaches the plug-in's code;
    - the framework's parameter notification: JUCE's VST3 and LV2 wrappers hand each host automation
      change to the parameter with setValueNotifyingHost, which locks the parameter's listener
      list (AudioProcessorParameter::sendValueChangedMessageToListeners) and, for a parameter of
      an AudioProcessorValueTreeState, the tree's listener list (its ParameterAdapter's
      parameterValueChanged); both found by their symbols in the plug-in. Every JUCE plug-in with
      such parameters takes these two, whatever it does itself. Only locks taken by these two
      functions themselves count here: a lock taken by a listener they call counts as the plug-in's.
      Likewise the wrapper's callback lock around every processBlock (JuceVST3Component::processAudio,
      the LV2 wrapper's run and the parts of a block it processes);
    - this host, otherwise (JUCE's VST3 hosting takes locks around the plug-in's call).

    KAVOLINE_TRACE_ALLOCATIONS=N and KAVOLINE_TRACE_LOCKS=N print the call stacks of the first N
    allocations and plug-in locks counted. */
namespace kavoline::test::audiothread
{
    class ScopedCount
    {
    public:
        ScopedCount();
        ~ScopedCount();
    };

    /** Whether this build counts at all (sanitizer builds bring their own malloc and locks). */
    constexpr bool available = ! KAVOLINE_SANITIZED;

    /** Notes where the plug-in's code lies, once it is loaded; call before anything is counted.
        Without it every lock counts as the host's (a test that links the plug-in's code). */
    void watchPlugin (const juce::File& sharedObject);

    struct Locks
    {
        std::int64_t plugin = 0, frameworkNotification = 0, host = 0;
    };

    struct Allocations
    {
        std::int64_t direct = 0;
        // By the dynamic loader, growing the thread's table of thread-local storage: after a
        // library has been loaded while audio runs, the first read of a plug-in module's
        // thread-local variable on each thread does this (JUCE's VST3 wrapper reads one when it
        // delivers a parameter change). Opening the first editor loads the web engine's libraries.
        std::int64_t threadStorage = 0;
        // By the host's own code, with none of the watched plug-in's on the stack.
        std::int64_t host = 0;
    };

    /** Calls counted so far, on every thread. */
    Allocations allocations();
    Locks locks();

    /** The plug-in's shared object inside a VST3 or LV2 bundle on this platform. */
    juce::File sharedObjectOf (const juce::File& bundle);
}
