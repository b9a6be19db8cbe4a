// Three threads at once, as a host drives the plug-in: the audio thread runs processBlock without
// pause, another thread automates parameters, and the message thread loads and saves presets,
// saves and restores state and opens and closes the editor. Built under ThreadSanitizer too.
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <atomic>
#include <cmath>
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
            juce::Random random (1);
            double phase = 0.0;

            while (! stopping)
            {
                const auto n = 1 + random.nextInt (1024);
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
            juce::Random random (2);
            const auto& params = processor.getParameters();
            while (! stopping)
            {
                params[random.nextInt (params.size())]->setValueNotifyingHost (random.nextFloat());
                if (random.nextInt (500) == 0)
                    transport.playing = ! transport.playing.load();
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        }

        void timerCallback() override
        {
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
                case 3: toggleEditor(); break;
                default: processor.setCurrentProgram (random.nextInt (12)); break;
            }
            ++actions;
        }

        void toggleEditor()
        {
            if (editor != nullptr)
            {
                // Closed at a person's pace: JUCE 8.0.6's XEmbedComponent posts a callback holding a
                // raw pointer on a configure event, and closing within that message-loop turn
                // crashes inside JUCE.
                if (juce::Time::getMillisecondCounter() - editorOpenedAt > 600)
                    editor.reset();
                return;
            }

            editor.reset (processor.createEditorIfNeeded());
            editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            editor->setVisible (true);
            editorOpenedAt = juce::Time::getMillisecondCounter();
            ++editorsOpened;
        }

        void finish()
        {
            if (stopping.exchange (true))
                return;

            stopTimer();
            audio.join();
            automation.join();
            editor.reset();
            processor.releaseResources();

            std::cout << "concurrency: " << blocks.load() << " blocks, " << actions << " message-thread actions, "
                      << editorsOpened << " editors opened, " << badSamples.load() << " bad samples" << std::endl;

            const auto ok = badSamples == 0 && blocks > 0 && editorsOpened > 0;
            juce::MessageManager::callAsync ([this, ok] { if (onFinished) onFinished (ok ? 0 : 1); });
        }

        KavolineAudioProcessor processor;
        Transport transport;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::thread audio, automation;
        std::atomic<bool> stopping { false };
        std::atomic<long> blocks { 0 }, badSamples { 0 };
        long actions = 0, editorsOpened = 0;
        juce::uint32 editorOpenedAt = 0;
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
