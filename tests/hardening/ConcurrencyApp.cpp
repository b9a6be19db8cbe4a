// Three threads at once, as a host drives the plug-in: the audio thread runs processBlock without
// pause, another thread automates parameters, and the message thread loads and saves presets,
// saves and restores state and opens and closes editors the way hosts do (at any moment, right
// after a move or resize, hidden and shown again, never shown at all, or with its web view's
// process killed under it), while the embedded web views' windows are resized from outside all
// the time. Built under ThreadSanitizer too.
#include "ConfigureStorm.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <array>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace
{
    class Transport : public juce::AudioPlayHead
    {
    public:
        std::atomic<double> ppq { 0.0 };
        std::atomic<bool> playing { true };

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (128.0);
            info.setPpqPosition (ppq.load());
            info.setIsPlaying (playing.load());
            return info;
        }
    };

    /** Opens and closes editors on the message thread the way hosts do. */
    class EditorChurn : private juce::Timer
    {
    public:
        explicit EditorChurn (KavolineAudioProcessor& p) : processor (p) {}
        ~EditorChurn() override { close(); }

        /** Starts the next editor lifetime unless one is still running. */
        void next (juce::Random& random)
        {
            if (editor != nullptr)
                return;

            // The first lifetime kills its web view, so every run does it at least once; later
            // ones now and then (they take seconds, which the other lifetimes need more).
            switch (opened + neverShown == 0 || random.nextInt (12) == 0 ? 4 : random.nextInt (4))
            {
                case 4: openFor (1000 + random.nextInt (1000), Last::killView); break;
                case 0: createNeverShown(); break;
                case 1: openFor (closeDelaysMs[(size_t) random.nextInt ((int) closeDelaysMs.size())], Last::nothing); break;
                case 2: openFor (random.nextInt (1500), random.nextBool() ? Last::move : Last::resize); break;
                default: openFor (random.nextInt (1500), Last::hideAndShow); break;
            }
        }

        void close()
        {
            stopTimer();
            editor.reset();
            killedProcess = 0;
        }

        juce::String summary() const
        {
            juce::String text;
            text << opened << " editors opened (closed after 0 ms: " << closedAfter[0] << ", 1 ms: " << closedAfter[1]
                 << ", 10 ms: " << closedAfter[2] << ", 100 ms: " << closedAfter[3] << ", right after a move: " << closedAfterMove
                 << ", after a resize: " << closedAfterResize << ", after hiding and showing: " << hiddenAndShown
                 << ", after its web view was killed: " << viewsKilled << " (" << viewsRecovered << " drew a new one)"
                 << "), " << neverShown << " never shown; " << opened + neverShown << " created and destroyed in all";
            return text;
        }

        long opened = 0, neverShown = 0, viewsKilled = 0, viewsRecovered = 0;

    private:
        enum class Last { nothing, move, resize, hideAndShow, killView };
        static constexpr std::array<int, 4> closeDelaysMs { 0, 1, 10, 100 };

        void createNeverShown()
        {
            // As some hosts do on session load and for menus: create, ask, destroy.
            for (int i = 0; i < 10; ++i, ++neverShown)
            {
                std::unique_ptr<juce::AudioProcessorEditor> e (processor.createEditorIfNeeded());
                [[maybe_unused]] const auto resizable = e->isResizable();
            }
        }

        void openFor (int milliseconds, Last lastAction)
        {
            editor.reset (processor.createEditorIfNeeded());
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
            ++opened;
            last = lastAction;
            delayMs = milliseconds;

            if (milliseconds == 0 && last == Last::nothing)
            {
                editor.reset();
                ++closedAfter[0];
                return;
            }

            startTimer (juce::jmax (1, milliseconds));
        }

        void timerCallback() override
        {
            stopTimer();
            switch (last)
            {
                case Last::nothing:
                    for (size_t i = 0; i < closeDelaysMs.size(); ++i)
                        if (closeDelaysMs[i] == delayMs)
                            ++closedAfter[i];
                    break;
                case Last::move:
                    editor->setTopLeftPosition (editor->getX() + 37, editor->getY() + 23);
                    ++closedAfterMove;
                    break;
                case Last::resize:
                    editor->setSize (editor->getWidth() - 50, editor->getHeight() + 30);
                    ++closedAfterResize;
                    break;
                case Last::killView:
                    if (killedProcess == 0)
                    {
                        // Signals in turn; the editor must make a new view by itself.
                        if (const auto pid = viewProcess(); pid > 0)
                        {
                            static constexpr std::array<int, 3> signals { SIGKILL, SIGSEGV, SIGTERM };
                            kill (pid, signals[(size_t) (viewsKilled % (long) signals.size())]);
                            killedProcess = pid;
                            ++viewsKilled;
                            startTimer (2500);
                            return;
                        }
                        break;
                    }
                    if (const auto pid = viewProcess(); pid > 0 && pid != killedProcess)
                        ++viewsRecovered;
                    killedProcess = 0;
                    break;
                case Last::hideAndShow:
                    if (editor->isVisible())
                    {
                        editor->setVisible (false); // hidden for a while, then shown and closed later
                        startTimer (300);
                        return;
                    }
                    editor->setVisible (true);
                    last = Last::nothing;
                    delayMs = -1;
                    ++hiddenAndShown;
                    startTimer (400);
                    return;
            }
            editor.reset(); // at once, with any configure event of the move or resize still queued
        }

        /** The process of the open editor's web view, 0 while it has none. */
        int viewProcess() const
        {
            auto* e = dynamic_cast<KavolineAudioProcessorEditor*> (editor.get());
            auto* page = e != nullptr ? e->getPage() : nullptr;
            return page != nullptr ? page->getProcess().getProcessId() : 0;
        }

        KavolineAudioProcessor& processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        int killedProcess = 0;
        Last last = Last::nothing;
        int delayMs = 0;
        std::array<long, 4> closedAfter {};
        long closedAfterMove = 0, closedAfterResize = 0, hiddenAndShown = 0;
    };

    class Run : private juce::Timer
    {
    public:
        explicit Run (int seconds) : deadline (juce::Time::getMillisecondCounter() + (juce::uint32) seconds * 1000)
        {
            processor.setPlayHead (&transport);
            processor.prepareToPlay (48000.0, 1024);
            audio = std::thread ([this] { runAudio(); });
            automation = std::thread ([this] { runAutomation(); });
            startTimer (15);
        }

        ~Run() override { finish(); }

        std::function<void (int)> onFinished;

    private:
        void runAudio()
        {
            juce::AudioBuffer<float> buffer (2, 1024);
            juce::MidiBuffer midi;
            juce::Random sizes (1);
            double phase = 0.0;

            while (! stopping)
            {
                const auto n = 1 + sizes.nextInt (1024);
                for (int i = 0; i < n; ++i, phase += 0.05)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, 0.5f * (float) std::sin (phase));

                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
                processor.processBlock (block, midi);
                transport.ppq = transport.ppq.load() + n * 128.0 / (48000.0 * 60.0);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        if (! std::isfinite (block.getSample (ch, i)))
                            ++badSamples;
                ++blocks;
            }
        }

        void runAutomation()
        {
            juce::Random values (2);
            const auto& params = processor.getParameters();
            while (! stopping)
            {
                params[values.nextInt (params.size())]->setValueNotifyingHost (values.nextFloat());
                if (values.nextInt (500) == 0)
                    transport.playing = ! transport.playing.load();
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        }

        void timerCallback() override
        {
            if (stopping)
            {
                waitForDisposals();
                return;
            }

            if (juce::Time::getMillisecondCounter() > deadline)
            {
                finish();
                return;
            }

            switch (random.nextInt (5))
            {
                case 0: processor.presetManager.loadPreset (processor.getProgramName (random.nextInt (12))); break;
                case 1: processor.presetManager.savePreset ("Concurrency " + juce::String (random.nextInt (3))); break;
                case 2:
                {
                    juce::MemoryBlock state;
                    processor.getStateInformation (state);
                    processor.setStateInformation (state.getData(), (int) state.getSize());
                    break;
                }
                case 3: editors.next (random); break;
                default: processor.setCurrentProgram (random.nextInt (12)); break;
            }
            ++actions;
        }

        /** Ends the run the way a host ends a session: whatever editor is open closes now. */
        void finish()
        {
            if (stopping.exchange (true))
                return;

            audio.join();
            automation.join();
            editors.close();
            processor.releaseResources();

            std::cout << "concurrency: " << blocks.load() << " blocks, " << actions << " message-thread actions, "
                      << badSamples.load() << " bad samples, " << storm.resizes() << " web-view windows resized from outside\n  "
                      << editors.summary() << std::endl;
            finishedAt = juce::Time::getMillisecondCounter();
        }

        /** Closed pages are taken down from the message loop: the run ends once that is done. */
        void waitForDisposals()
        {
            const auto pending = EditorPage::numPagesBeingDisposed();
            const auto waited = juce::Time::getMillisecondCounter() - finishedAt;
            if (pending > 0 && waited < 30000)
                return;

            stopTimer();
            std::cout << "concurrency: closed pages taken down " << waited << " ms after the last editor closed"
                      << (pending > 0 ? " -- NOT ALL (" + juce::String (pending) + " left)" : juce::String()) << std::endl;

            const auto ok = badSamples == 0 && blocks > 0 && editors.opened > 0 && storm.resizes() > 0 && pending == 0
                         && editors.viewsKilled > 0;
            juce::MessageManager::callAsync ([this, ok] { if (onFinished) onFinished (ok ? 0 : 1); });
        }

        KavolineAudioProcessor processor;
        Transport transport;
        EditorChurn editors { processor };
        ConfigureStorm storm;
        std::thread audio, automation;
        std::atomic<bool> stopping { false };
        std::atomic<long> blocks { 0 }, badSamples { 0 };
        long actions = 0;
        juce::uint32 finishedAt = 0;
        juce::Random random { 3 };
        const juce::uint32 deadline;
    };

    class ConcurrencyApplication : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override { return "kavoline-concurrency"; }
        const juce::String getApplicationVersion() override { return KAVOLINE_VERSION; }
        bool moreThanOneInstanceAllowed() override { return true; }

        void initialise (const juce::String& commandLine) override
        {
            const auto seconds = juce::jmax (1, commandLine.getIntValue() > 0 ? commandLine.getIntValue() : 20);
            run = std::make_unique<Run> (seconds);
            run->onFinished = [this] (int result)
            {
                setApplicationReturnValue (result);
                quit();
            };
        }

        void shutdown() override { run.reset(); }
        void anotherInstanceStarted (const juce::String&) override {}
        void systemRequestedQuit() override {}

    private:
        std::unique_ptr<Run> run;
    };

    juce::JUCEApplicationBase* createApplication() { return new ConcurrencyApplication(); }
}

// The shared code is built as a plug-in, where START_JUCE_APPLICATION is refused, so the entry
// point is spelled out. JUCE re-runs this executable as its web-view child process.
int main (int argc, char* argv[])
{
    const auto isWebViewChild = argc > 1 && juce::String (argv[1]) == "--juce-gtkwebkitfork-child";
    if (! isWebViewChild)
    {
        // The processor writes its factory presets below HOME: never into the real one.
        char pattern[] = "/tmp/kavoline-concurrency-home-XXXXXX";
        if (mkdtemp (pattern) == nullptr || setenv ("HOME", pattern, 1) != 0)
            return 2;
    }

    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
