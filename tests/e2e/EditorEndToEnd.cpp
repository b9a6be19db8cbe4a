// The editor end to end: the processor and its editor in this process, the real web view on the
// current display, and the page driven by scripts evaluated in it.

#include "PageDriver.h"
#include "TestPlayHead.h"
#include "WindowPicture.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <array>
#include <set>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <tuple>

#include <xcb/xcb.h>

namespace e2e
{
    using kavoline::test::WindowPicture;

    //==============================================================================
    class Report
    {
    public:
        // Prints one line per check and flushes it, so the lines before a crash or a hang are
        // still seen. The detail appears only on failure. A failed check is counted and not
        // thrown, so the scenario goes on to the next one.
        void check (bool ok, const juce::String& what, const juce::String& detail = {})
        {
            std::cout << (ok ? "PASS " : "FAIL ") << what;
            if (! ok && detail.isNotEmpty())
                std::cout << "  [" << detail << "]";
            std::cout << std::endl;
            failures += ok ? 0 : 1;
        }

        // Returned by Scenario::run(), and from there it decides the exit code.
        int failures = 0;
    };

    // The JSON text on a single line, so a value fits into the detail of a report line.
    static juce::String str (const juce::var& v) { return juce::JSON::toString (v, true); }

    //==============================================================================
    /** A transport that plays, standing still at one position, so the step each band plays is
        stable while the test compares page and processor. */
    class StandingTransport : public juce::AudioPlayHead
    {
    public:
        // Called from the audio thread inside processBlock, while the scenario's thread may call
        // roll(); the atomic start time is all they share. Standing, the position stays at 1.3
        // quarter notes. In steps of 1/16 that is 5.2, so inside step 5, away from its edges and
        // from step 0.
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (true);
            info.setBpm (120.0);
            info.setTimeSignature (TimeSignature { 4, 4 });

            // Rolling: on from where it stands at 120 BPM, with the wall clock.
            auto ppq = 1.3;
            // Zero means standing. At 120 BPM a quarter note lasts 500 ms, so one second after the
            // start the position is 1.3 + 1000 / 500 = 3.3.
            if (const auto since = rollingSince.load(); since > 0.0)
                ppq += (juce::Time::getMillisecondCounterHiRes() - since) / 500.0;
            info.setPpqPosition (ppq);
            // At 48 kHz and 120 BPM a quarter note is 24000 samples, so 1.3 becomes 31200. The
            // factor has to change together with the tempo above or the sample rate of
            // AudioThread.
            info.setTimeInSamples ((juce::int64) (ppq * 24000.0));
            return info;
        }

        // Stopping does not hold the position reached: the transport goes back to 1.3, and the
        // next start rolls on from there again.
        void roll (bool shouldRoll) { rollingSince = shouldRoll ? juce::Time::getMillisecondCounterHiRes() : 0.0; }

    private:
        std::atomic<double> rollingSince { 0.0 };
    };

    /** Stands in for the host's audio thread: blocks of a sine at a settable level. */
    class AudioThread
    {
    public:
        // The scenario passes this size and the rate below to prepareToPlay, so the blocks sent
        // here match what the processor was prepared for.
        static constexpr int blockSize = 512;
        static constexpr double sampleRate = 48000.0;

        AudioThread (KavolineAudioProcessor& p) : processor (p) {}
        // A std::thread destroyed while still joinable ends the program, hence the join here. It
        // also means that no block is being processed once the object is gone, so it must go
        // before the processor does.
        ~AudioThread() { stop(); }

        void start()
        {
            // Set before the thread exists; otherwise run() could find it false and return at
            // once. Call start() only on an object whose thread is not running, as assigning to a
            // joinable std::thread ends the program.
            running = true;
            thread = std::thread ([this] { run(); });
        }

        // Waits for the block in progress to finish. A second call, or one without a start(),
        // finds no joinable thread and does nothing, so the destructor may follow an explicit
        // stop().
        void stop()
        {
            running = false;
            if (thread.joinable())
                thread.join();
        }

        // Amplitude of the sine. The scenario sets it to zero to make the signal go away while the
        // blocks keep coming.
        std::atomic<float> level { 0.5f };

    private:
        void run()
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            double phase = 0.0;

            while (running)
            {
                // The phase carries on from block to block, so the 220 Hz sine has no jump at
                // block edges. The level is read for each sample, so a change can take effect
                // within a block.
                for (int i = 0; i < blockSize; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / sampleRate)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, level.load() * (float) std::sin (phase));

                processor.processBlock (buffer, midi);
                // A block holds 512 / 48000 s = 10.7 ms of sound, so this pause keeps the loop
                // near real time instead of taking up a whole core.
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        }

        KavolineAudioProcessor& processor;
        std::atomic<bool> running { false };
        std::thread thread;
    };

    /** The host's plug-in window. Everything here runs on the message thread. */
    class PluginWindow
    {
    public:
        explicit PluginWindow (KavolineAudioProcessor& p) : processor (p) {}

        // Needs a closed window: while an editor is alive, createEditorIfNeeded returns that one,
        // which the unique_ptr already owns. The window becomes visible last, with the editor
        // inside it, and that puts the editor on screen so it can make its web view.
        void open()
        {
            editor.reset (processor.createEditorIfNeeded());
            window = std::make_unique<juce::DocumentWindow> ("Kavoline", juce::Colours::black, 0);
            window->setUsingNativeTitleBar (true);
            // The window shows the editor but does not own it, because close() destroys the two
            // separately. The second argument lets the window take the editor's size.
            window->setContentNonOwned (editor.get(), true);
            window->setTopLeftPosition (0, 0);
            window->setVisible (true);
        }

        /** The editor's web view: it exists once the editor has been on screen. */
        juce::WebBrowserComponent* webView() const { return editor != nullptr ? findWebView (*editor) : nullptr; }

        // The window lets go of the editor before the editor is destroyed, so it is never left
        // pointing at a dead component. A second call, or one before open(), does nothing, which
        // the clean-up in Scenario::run() counts on.
        void close()
        {
            if (window != nullptr)
                window->clearContentComponent();
            editor.reset();
            window.reset();
        }

        /** Hides or shows the window as JUCE does it (the editor's own flags change). */
        void setShown (bool shown) { window->setVisible (shown); }

        /** Unmaps or maps the window behind JUCE's back, as a host that hides its own window
            around the plug-in's: JUCE's flags still say showing. */
        void setMappedByHost (bool mapped)
        {
            // A connection of its own: the request reaches the display without passing through
            // JUCE, as it would from a host process.
            auto* connection = xcb_connect (nullptr, nullptr);
            // JUCE gives the native handle as a pointer. On X11 it carries the window's number, so
            // it goes through an integer of pointer size before it is narrowed.
            const auto id = (xcb_window_t) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle();
            // Checked, so the display has done it before this returns.
            const auto cookie = mapped ? xcb_map_window_checked (connection, id) : xcb_unmap_window_checked (connection, id);
            // Waits for the display's answer, an error block that the caller must free, or null on
            // success, which free accepts.
            std::free (xcb_request_check (connection, cookie));
            xcb_disconnect (connection);
        }

        /** The window's map state as the display sees it (0 unmapped, 1 unviewable, 2 viewable). */
        int mapState() const
        {
            auto* connection = xcb_connect (nullptr, nullptr);
            const auto id = (xcb_window_t) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle();
            auto* reply = xcb_get_window_attributes_reply (connection, xcb_get_window_attributes (connection, id), nullptr);
            // The display sends no attributes for a window it does not know; -1 keeps that apart
            // from the three real states.
            const auto state = reply != nullptr ? (int) reply->map_state : -1;
            std::free (reply);
            xcb_disconnect (connection);
            return state;
        }

        // Null when no editor is open, or when the editor is of another type.
        KavolineAudioProcessorEditor* kavolineEditor() const { return dynamic_cast<KavolineAudioProcessorEditor*> (editor.get()); }

        juce::Rectangle<int> editorBounds() const { return editor->getBounds(); }
        juce::String windowId() const { return WindowPicture::windowIdOf (*editor); }

    private:
        KavolineAudioProcessor& processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        std::unique_ptr<juce::DocumentWindow> window;
    };

    //==============================================================================
    namespace js
    {
        // Gives a JavaScript expression for the cell and not a whole statement, so the functions
        // below can build it into larger scripts.
        juce::String cell (int band, int step)
        {
            return "document.querySelector('.step-cell[data-band=\"" + juce::String (band) + "\"][data-step=\"" + juce::String (step) + "\"]')";
        }

        // The document alone can be complete before the scripts have built the grid. So this also
        // asks for a function the page's scripts define and for all 4 * 32 = 128 step cells.
        const juce::String pageReady =
            "document.readyState === 'complete' && typeof window.updatePlayhead === 'function'"
            " && document.querySelectorAll('.step-cell').length === 128";

        // The press goes to the cell, two pixels inside its top left corner, and the release to
        // the document. Both bubble, so listeners on outer elements see them as well. The script
        // ends in true to give the evaluation a plain value.
        juce::String click (int band, int step)
        {
            return "(() => { const c = " + cell (band, step) + "; const r = c.getBoundingClientRect();"
                   " const o = { bubbles: true, cancelable: true, button: 0, clientX: r.left + 2, clientY: r.top + 2 };"
                   " c.dispatchEvent(new MouseEvent('mousedown', o)); document.dispatchEvent(new MouseEvent('mouseup', o));"
                   " return true; })()";
        }

        // Compares the text of the custom property and not a number: 50 matches '50%' but not
        // '50.0%'. It therefore suits levels that are whole percentages.
        juce::String cellShows (int band, int step, int percent)
        {
            return "(() => { const c = " + cell (band, step) + "; return c.classList.contains('active')"
                   " && c.style.getPropertyValue('--vel').trim() === '" + juce::String (percent) + "%'; })()";
        }

        // Four lists of step numbers, one per band, such as [[5],[5],[5],[5]]. They are lists so
        // that a band with no highlight or with two can be told from a correct one.
        const juce::String playingCells =
            "[0, 1, 2, 3].map(b => [...document.querySelectorAll('.step-cell.playing[data-band=\"' + b + '\"]')]"
            ".map(c => Number(c.dataset.step)))";

        // What the native side announced to the page when it was loaded: the names of its relays
        // and of the functions that the page may call.
        const juce::String announcedBindings =
            "(() => { const d = window.__JUCE__.initialisationData;"
            " return { sliders: d.__juce__sliders, toggles: d.__juce__toggles, comboBoxes: d.__juce__comboBoxes,"
            " functions: d.__juce__functions }; })()";

        // The call is asynchronous, so the script returns at once and the answer lands in
        // window.__e2eCall later. Clearing that first keeps an earlier call's answer from being
        // taken for this one. Writing the argument as JSON puts quotes around strings and leaves
        // numbers bare: "Mine", 1.5.
        juce::String callNative (const juce::String& function, const juce::var& argument)
        {
            return "window.__e2eCall = undefined; import('/js/juce/index.js')"
                   ".then(J => J.getNativeFunction('" + function + "')(" + juce::JSON::toString (argument) + "))"
                   ".then(r => { window.__e2eCall = { result: r }; }, e => { window.__e2eCall = { error: String(e) }; }); true";
        }

        // All 128 cells in one answer, as [band][step], so a comparison needs only one trip to the
        // page. A cell without a level reads as 0.
        const juce::String cellLevels =
            "[0, 1, 2, 3].map(b => [...Array(32).keys()].map(s => { const c = document.querySelector("
            "'.step-cell[data-band=\"' + b + '\"][data-step=\"' + s + '\"]');"
            " return { active: c.classList.contains('active'), percent: parseFloat(c.style.getPropertyValue('--vel')) || 0 }; }))";

        // Both the switch and the container must show it, so a button that lights up without
        // turning the tooltips on does not pass.
        const juce::String tooltipsShownOn =
            "document.getElementById('tooltip-toggle').classList.contains('active')"
            " && document.getElementById('plugin-container').classList.contains('tooltips-enabled')";

        // "Euclidean Groove" spreads 4, 7, 9 and 11 pulses over 16 steps in its four bands.
        const juce::String euclideanGrooveShown =
            "JSON.stringify([0, 1, 2, 3].map(b => [...document.querySelectorAll('.step-cell.euclidean-active[data-band=\"' + b + '\"]')]"
            ".filter(c => Number(c.dataset.step) < 16).length)) === '[4,7,9,11]'"
            " && document.querySelectorAll('.step-cell.playing').length > 0";

        const juce::String bandPanelOpen =
            "document.getElementById('euclidean-panel').classList.contains('visible')"
            " && document.getElementById('euc-band-title').textContent === 'LOW Band Controls'";

        // The LOW band has index 1. The three other rows must be muted and its own must not, so a
        // page that mutes every row fails.
        const juce::String lowBandSoloed =
            "document.getElementById('solo-1').classList.contains('active')"
            " && [0, 2, 3].every(b => document.querySelector('.band-row[data-band=\"' + b + '\"]').classList.contains('muted'))"
            " && ! document.querySelector('.band-row[data-band=\"1\"]').classList.contains('muted')";

        const juce::String presetListOpen =
            "document.getElementById('presetDropdown').classList.contains('show')"
            " && document.querySelectorAll('#presetDropdown .preset-dropdown-item').length >= 12";

        // Counts what the editor sends the page: playhead pushes and backend events (relay
        // values, preset names), and keeps the preset names announced.
        const juce::String countWhatArrives =
            "window.__e2eSent = { playhead: 0, events: 0, presetNames: [] };"
            " { const up = window.updatePlayhead; window.updatePlayhead = (...a) => { window.__e2eSent.playhead++; return up(...a); }; }"
            " { const b = window.__JUCE__.backend; const emit = b.emitByBackend.bind(b);"
            "   b.emitByBackend = (id, payload) => { window.__e2eSent.events++; return emit(id, payload); }; }"
            " window.__JUCE__.backend.addEventListener('presetChanged', e => window.__e2eSent.presetNames.push(e.name)); true";

        /** The name was the last one announced, and the preset bar shows it. */
        juce::String lastPresetNameIs (const juce::String& name)
        {
            // As JSON the name becomes a quoted and escaped string literal, ready to stand in the
            // script.
            const auto quoted = juce::JSON::toString (name);
            return "window.__e2eSent.presetNames.length > 0 && window.__e2eSent.presetNames[window.__e2eSent.presetNames.length - 1] === "
                   + quoted + " && document.getElementById('presetName').textContent === " + quoted;
        }

        /** Presses a key with Ctrl (and Shift) on the page, as the keyboard would. */
        juce::String ctrlKey (const char* key, bool shift = false)
        {
            // With Shift held a keyboard reports the capital letter, so callers pass "Z" together
            // with shift and "z" without it.
            return juce::String ("document.dispatchEvent(new KeyboardEvent('keydown', { key: '") + key
                   + "', ctrlKey: true, shiftKey: " + (shift ? "true" : "false") + ", bubbles: true, cancelable: true })); true";
        }

        // The buttons carry the opposite sense: an edit that can be undone means a button whose
        // disabled is false. For (true, false) the script asks for undo enabled and redo disabled.
        juce::String historyButtonsAre (bool canUndo, bool canRedo)
        {
            return juce::String ("document.getElementById('undoEdit').disabled === ") + (canUndo ? "false" : "true")
                   + " && document.getElementById('redoEdit').disabled === " + (canRedo ? "false" : "true");
        }

        /** The page fills a view of the editor's size, drawn at the scale for that size. */
        juce::String pageDrawnAt (juce::Rectangle<int> size, const char* scale)
        {
            // Browsers report an unscaled element as 'none' and a scaled one as 'matrix(1.5, 0, 0,
            // 1.5, ...'. The scale is therefore given as text in the browser's own spelling, "2"
            // and not "2.0". Half a pixel of difference in the element's size is allowed for
            // rounding.
            const auto w = juce::String (size.getWidth()), h = juce::String (size.getHeight());
            const auto transform = juce::String (scale) == "1" ? juce::String ("t === 'none'") : "t.startsWith('matrix(" + juce::String (scale) + ", 0, 0, " + scale + ",')";
            return "(() => { const c = document.getElementById('plugin-container'); const r = c.getBoundingClientRect();"
                   " const t = getComputedStyle(c).transform;"
                   " return innerWidth === " + w + " && innerHeight === " + h
                   + " && Math.abs(r.width - " + w + ") < 0.5 && Math.abs(r.height - " + h + ") < 0.5 && " + transform + "; })()";
        }

        // The figures that pageDrawnAt judges, for the detail of a failed check.
        const juce::String pageSize =
            "(() => { const c = document.getElementById('plugin-container'); const r = c.getBoundingClientRect();"
            " return { view: [innerWidth, innerHeight], page: [r.width, r.height], transform: getComputedStyle(c).transform }; })()";

        // Wraps the page's own function and still calls it, so counting changes nothing that the
        // page does. Pushes made before this script runs are not counted.
        const juce::String countTooltipPushes =
            "window.__e2eTooltipPushes = 0; { const original = window.restoreTooltipState;"
            " window.restoreTooltipState = (e) => { window.__e2eTooltipPushes++; return original(e); }; } true";
    }

    //==============================================================================
    class Scenario
    {
    public:
        /** Where the pictures of the editor go; none are taken when this is not set. */
        juce::File picturesFolder;

        // Runs on a thread of its own and waits freely there, while the message thread keeps
        // serving the editor and the web view. Work on JUCE objects is handed over with
        // onMessageThread. The stages build on each other: the preset loaded in the first editor,
        // the tooltip switch and the undo history are all looked at again in later ones. Returns
        // the number of failed checks.
        int run()
        {
            try
            {
                // The transport is attached and the processor prepared before any audio thread or
                // editor exists, so the first block already finds both in place.
                onMessageThread ([this]
                {
                    processor = std::make_unique<KavolineAudioProcessor>();
                    processor->setPlayHead (&transport);
                    processor->prepareToPlay (AudioThread::sampleRate, AudioThread::blockSize);
                    window = std::make_unique<PluginWindow> (*processor);
                });

                // Two separate runs of the program, chosen on the command line: the stages below
                // need a web view, and webEngineMissing() needs one that cannot be loaded.
                if (withoutWebEngine)
                {
                    webEngineMissing();
                }
                else
                {
                    firstEditor();
                    // One reopened editor serves four stages. presetNameFollows() installs the
                    // counters that nothingSentWhileHidden() reads, and pageReloaded() comes last
                    // because a reload wipes them.
                    auto page = reopenedEditor();
                    presetNameFollows (*page);
                    nothingSentWhileHidden (*page);
                    pageReloaded (*page);
                    page.reset();
                    onMessageThread ([this] { window->close(); });
                    editorScales();
                    editorNeverShown();
                    processSlowToQuit();
                }
            }
            catch (const std::exception& e)
            {
                // openEditor() throws when there is no page to go on with. That becomes one failed
                // check, and the clean-up below still runs.
                report.check (false, "scenario ran to the end", e.what());
            }

            // Joins the audio thread first, so no block is being processed when the processor is
            // released and destroyed below. After an exception it may still be running.
            audio.reset();
            onMessageThread ([this]
            {
                // The editor goes before the processor it refers to. Both are destroyed on the
                // message thread, where they were made.
                if (window != nullptr)
                    window->close();
                window.reset();
                if (processor != nullptr)
                    processor->releaseResources();
                processor.reset();
            });

            std::cout << (report.failures == 0 ? "all editor checks passed" : juce::String (report.failures) + " editor check(s) failed") << std::endl;
            return report.failures;
        }

        // Read once by run(), so it has to be set before the thread starts.
        bool withoutWebEngine = false;

    private:
        /** Run where WebKitGTK cannot be loaded: the editor says so instead of staying blank,
            and the plug-in processes audio all the same. */
        void webEngineMissing()
        {
            audio = std::make_unique<AudioThread> (*processor);
            audio->start();
            onMessageThread ([this] { window->open(); });

            // The problem is shown some time after the window opens, so this polls for it.
            const auto shown = waitUntil ([this] { return window->kavolineEditor()->getProblemShown() != nullptr; }, 20s);
            const auto problem = onMessageThread ([this]
            {
                const auto* panel = window->kavolineEditor()->getProblemShown();
                // If the wait ran out there is no panel; an empty problem then makes the check
                // fail with a readable detail instead of dereferencing null.
                return panel != nullptr ? panel->getProblem() : kavoline::editor::ViewProblem {};
            });
            report.check (shown && problem.text.contains ("libwebkit2gtk-4.1-0"),
                          "the editor shows what is missing and how to fix it", problem.title + " / " + problem.text);
            report.check (onMessageThread ([this] { return window->kavolineEditor()->getPage() == nullptr; }), "no page is kept");

            // The question is about the calling thread's children, so it has to be asked on the
            // message thread, which is where an editor starts its web view.
            const auto children = onMessageThread ([] { return kavoline::editor::WebViewProcess::childrenOfThisThread(); });
            report.check (children.empty(), "no web-view process was started", juce::String ((int) children.size()) + " children");

            // Painted natively: the message's text is on the editor, not a flat area.
            const auto colours = onMessageThread ([this]
            {
                // Has JUCE paint the editor into an image, so the result does not depend on the
                // display or on any other window.
                const auto image = window->kavolineEditor()->createComponentSnapshot (window->kavolineEditor()->getLocalBounds());
                std::set<juce::uint32> seen;
                // Every second pixel in both directions, a quarter of them all, is enough here:
                // the smoothed edges of text give many shades, while a blank panel has only a few.
                for (int y = 0; y < image.getHeight(); y += 2)
                    for (int x = 0; x < image.getWidth(); x += 2)
                        seen.insert (image.getPixelAt (x, y).getARGB());
                return seen.size();
            });
            report.check (colours > 8, "the message is painted", juce::String ((int) colours) + " colours");
            picture ("without-webkit");

            // The audio thread runs the processor: it sees the signal come and go.
            audio->level = 0.5f;
            // On, off, then on again: a flag stuck at either value fails one of the three waits.
            const auto sees = waitUntil ([this] { return processor->hasSignal.load(); });
            audio->level = 0.0f;
            const auto silence = waitUntil ([this] { return ! processor->hasSignal.load(); });
            audio->level = 0.5f;
            const auto again = waitUntil ([this] { return processor->hasSignal.load(); });
            report.check (sees && silence && again, "the plug-in keeps processing audio");

            audio->stop();
            onMessageThread ([this] { window->close(); });
        }

        // The ID must exist, as the pointer is dereferenced unchecked. Call it on the message
        // thread, as setFromHost() does.
        juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor->apvts.getParameter (id); }
        // The parameter's plain value, in its own units, such as 32 for a step count.
        float value (const juce::String& id) { return onMessageThread ([this, id] { return processor->apvts.getRawParameterValue (id)->load(); }); }

        void setFromHost (const juce::String& id, float plainValue)
        {
            onMessageThread ([this, id, plainValue]
            {
                auto& p = parameter (id);
                // The host's way in takes values from 0 to 1, so the plain value is converted
                // first. The call also notifies the parameter's listeners.
                p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
            });
        }

        /** Opens the editor and waits for the page; returns the driver, or throws. */
        std::unique_ptr<PageDriver> openEditor (const char* which)
        {
            // Taken before the editor is created, so the time printed covers the window, the web
            // view and the loading of the page.
            const auto start = std::chrono::steady_clock::now();
            onMessageThread ([this] { window->open(); });
            juce::WebBrowserComponent* view = nullptr;
            // The view is made only after the editor is on screen, so it may not exist when open()
            // returns. The pointer found by the last try is kept for the driver.
            if (! waitUntil ([&] { return (view = window->webView()) != nullptr; }))
                throw std::runtime_error ("the editor on screen holds no web view");

            auto page = std::make_unique<PageDriver> (*view);
            const auto ready = page->waitUntil (js::pageReady, 30s);
            const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
            // A page that is not ready counts as a failed check and then also stops the scenario,
            // since whatever follows would talk to that page.
            report.check (ready, juce::String ("page of the ") + which + " editor becomes ready");
            if (! ready)
                throw std::runtime_error ("page never became ready: " + str (page->evaluate ("document.readyState")).toStdString());

            std::cout << "MEASURE page ready after " << juce::String (ms, 0) << " ms (" << which << " editor, from editor creation)" << std::endl;
            return page;
        }

        //==============================================================================
        void firstEditor()
        {
            auto page = openEditor ("first");

            const auto bounds = onMessageThread ([this] { return window->editorBounds(); });
            // The size at 100 %, from which the sizes in editorScales() are worked out.
            report.check (bounds.getWidth() == 850 && bounds.getHeight() == 550, "the editor is 850 x 550", bounds.toString());
            report.check (page->waitUntil ("document.getElementById('version-label').textContent === 'v" KAVOLINE_VERSION "'"),
                          "the page shows the version from getPluginVersion");
            picture ("default");

            // The order counts. checkUndoRedo() takes back the click made by
            // checkClickSetsParameter(), so nothing may be edited between the two. The preset is
            // loaded last, because reopenedEditor() starts from its values.
            checkBindingsAnnounced (*page);
            checkClickSetsParameter (*page);
            checkUndoRedo (*page);
            checkHostChangeReachesPage (*page);
            checkPlayhead (*page);
            checkLoadPresetFromPage (*page);

            // Leaves the tooltips on, which reopenedEditor() and pageReloaded() look for.
            page->run ("document.getElementById('tooltip-toggle').click();");
            report.check (waitUntil ([this] { return processor->tooltipsEnabled; }),
                          "the page's tooltip switch reaches the processor");

            onMessageThread ([this] { window->close(); });
        }

        std::unique_ptr<PageDriver> reopenedEditor()
        {
            // Changes made while no editor is open, in a band that the loaded preset left in
            // manual display (Euclidean bands show their pattern, not the step levels).
            const auto band = onMessageThread ([this]
            {
                for (int b = 0; b < 4; ++b)
                    if (processor->apvts.getRawParameterValue ("band" + juce::String (b) + "_euc_on")->load() < 0.5f)
                        return b;
                return -1;
            });
            report.check (band >= 0, "the loaded preset leaves a band in manual display");
            const auto stepId = "step_b" + juce::String (band) + "_s7";
            // Picks a value that surely differs from the present one: 1 becomes 0.25, and 0
            // becomes 0.75. Neither is zero, so the cell must be lit at a level the first page
            // never showed.
            setFromHost (stepId, value (stepId) > 0.5f ? 0.25f : 0.75f);
            setFromHost ("mix", 0.2f);

            auto page = openEditor ("reopened");

            juce::String mismatch;
            // The page receives its values bit by bit after it is ready, so this tries for ten
            // seconds. The last difference found stays in mismatch for the report.
            report.check (keepTrying ([&] { return (mismatch = manualCellsMismatch (*page)).isEmpty(); }, 10s),
                          "a reopened page shows every step level of the manual bands", mismatch);
            report.check (page->waitUntil ("document.getElementById('mix').value === '20'"), "a reopened page shows the current mix");
            report.check (page->waitUntil (js::tooltipsShownOn), "the reopened editor pushes the saved tooltip switch");
            report.check (page->waitUntil (js::historyButtonsAre (true, false)),
                          "the undo history outlives the editor: the reopened page can undo what the first one did");

            // Installed only after the page has shown the switch, so the one expected push is over
            // and the right count from here on is zero.
            page->run (js::countTooltipPushes);
            // Twenty periods of 33 ms, 660 ms in all: a push repeated on each tick of such a timer
            // would be counted many times.
            std::this_thread::sleep_for (std::chrono::milliseconds (20 * 33));
            const auto pushes = page->evaluate ("window.__e2eTooltipPushes");
            report.check (pushes.equals (0), "the tooltip switch is pushed once per editor", str (pushes));

            pictureTour (*page);
            return page;
        }

        //==============================================================================
        void presetNameFollows (PageDriver& page)
        {
            // These counters stay in the page for nothingSentWhileHidden(), which resets and reads
            // them.
            page.run (js::countWhatArrives);

            juce::MemoryBlock state;
            onMessageThread ([&]
            {
                // The state is saved while Init is loaded, and then another preset takes its
                // place. Restoring that state further down must therefore change the name, and a
                // page still showing the old one is caught.
                processor->presetManager.loadPreset ("Init");
                processor->getStateInformation (state);
                processor->presetManager.loadPreset ("Dubstep Pulse");
            });
            report.check (page.waitUntil (js::lastPresetNameIs ("Dubstep Pulse")), "a preset loaded natively tells the page its name",
                          str (page.evaluate ("window.__e2eSent.presetNames")));
            onMessageThread ([&] { processor->setStateInformation (state.getData(), (int) state.getSize()); });
            report.check (page.waitUntil (js::lastPresetNameIs ("Init")), "a restored state tells the page its preset name");

            // The name comes back as an event from the native side, not from the page's own idea
            // of what it asked for.
            page.run (js::callNative ("loadPreset", "Ambient Shimmer"));
            report.check (page.waitUntil (js::lastPresetNameIs ("Ambient Shimmer")), "a preset loaded from the page is announced too");
            page.run (js::callNative ("savePreset", "Mine"));
            report.check (page.waitUntil (js::lastPresetNameIs ("Mine")), "a preset saved from the page is announced too");
        }

        /** The window hidden both ways hosts do it: nothing reaches the page, and once shown
            again the page catches up at once. */
        void nothingSentWhileHidden (PageDriver& page)
        {
            // With a signal and a playing transport there is something to push, so silence on the
            // page really is due to the hidden window.
            audio = std::make_unique<AudioThread> (*processor);
            audio->start();

            struct Way
            {
                const char* how;
                std::function<void (bool)> show;
                const char* preset;
                float mix;
            };

            // The preset and the mix differ from one way to the next, so what the page showed
            // after the first cannot pass for an update in the second.
            const Way ways[] {
                { "unmapped by the host", [this] (bool shown) { window->setMappedByHost (shown); }, "Euclidean Groove", 0.21f },
                { "hidden by JUCE", [this] (bool shown) { window->setShown (shown); }, "Trance Gate 16th", 0.31f },
            };

            for (const auto& [how, show, preset, mix] : ways)
            {
                onMessageThread ([&] { show (false); });
                std::this_thread::sleep_for (300ms); // what was under way before
                // Reset only after the pause, so messages sent just before the window was hidden
                // are not counted against it.
                page.run ("window.__e2eSent.playhead = 0; window.__e2eSent.events = 0; true");

                onMessageThread ([this, name = juce::String (preset)] { processor->presetManager.loadPreset (name); });
                // Together with the preset above, a change that a visible page would be told at
                // once.
                setFromHost ("mix", mix);
                std::this_thread::sleep_for (1500ms);

                // Read while the window is still hidden. The page itself goes on running and
                // answers scripts, so its counters can be asked for.
                const auto sent = page.evaluate ("window.__e2eSent");
                report.check (sent["playhead"].equals (0) && sent["events"].equals (0),
                              juce::String ("nothing reaches the page of an editor ") + how, str (sent));

                const auto started = std::chrono::steady_clock::now();
                onMessageThread ([&] { show (true); });
                // The page writes the mix as a whole percentage: 0.21 becomes '21'. Rounding keeps
                // a float just below 21 from becoming 20.
                const auto mixShown = "document.getElementById('mix').value === '" + juce::String (juce::roundToInt (mix * 100.0f)) + "'";
                // Three things must have caught up: a parameter, the preset's name and the
                // playhead. The counters were reset before hiding, so a playhead count above zero
                // comes from the time since then.
                const auto caughtUp = page.waitUntil (mixShown + " && " + js::lastPresetNameIs (preset)
                                                      + " && window.__e2eSent.playhead > 0", 5s);
                const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count();
                report.check (caughtUp, juce::String ("shown again after being ") + how + ", the page shows what changed meanwhile",
                              str (page.evaluate ("window.__e2eSent")) + ", map state "
                                  + juce::String (onMessageThread ([this] { return window->mapState(); })));
                std::cout << "MEASURE page up to date " << juce::String (ms, 0) << " ms after the window was shown again (" << how << ")" << std::endl;
                std::this_thread::sleep_for (500ms); // the window settles before the next way
            }

            // On screen, audio coming in, the transport standing and nobody editing: nothing on
            // the page changes, so nothing is sent to it.
            std::this_thread::sleep_for (300ms);
            // Clears what the catching up has just added.
            page.run ("window.__e2eSent.playhead = 0; window.__e2eSent.events = 0; true");
            // Long enough for a push repeated on a timer to show up, although nothing has changed.
            std::this_thread::sleep_for (1500ms);
            const auto sent = page.evaluate ("window.__e2eSent");
            report.check (sent["playhead"].equals (0) && sent["events"].equals (0),
                          "nothing reaches the page of an editor on screen while nothing changes", str (sent));

            audio->stop();
        }

        /** The page loads anew in the same view (as after its web process was replaced): the
            editor tells it again what only the editor tells it. */
        void pageReloaded (PageDriver& page)
        {
            audio = std::make_unique<AudioThread> (*processor);
            audio->start();
            // Read together before the reload, as the page must come back to exactly these values.
            const auto [tooltips, canUndo, canRedo] = onMessageThread ([this]
            {
                return std::make_tuple (processor->tooltipsEnabled, processor->editHistory.canUndo(), processor->editHistory.canRedo());
            });
            // If the switch were off or there were nothing to undo, a page that was told nothing
            // could pass the checks after the reload.
            report.check (tooltips && canUndo, "before the reload the tooltips are on and there is something to undo");

            // A property of the window object disappears with its document. Its absence later
            // proves that the new page answered, and not the old one, which was ready all along.
            page.run ("window.__e2eBeforeReload = true; true");
            onMessageThread ([this] { window->webView()->refresh(); });
            report.check (page.waitUntil ("window.__e2eBeforeReload === undefined && " + js::pageReady, 30s), "the page loads again");

            report.check (page.waitUntil (js::tooltipsShownOn), "a reloaded page is given the tooltip switch again");
            report.check (page.waitUntil (js::historyButtonsAre (canUndo, canRedo)),
                          "a reloaded page is told what can be undone and redone again");
            // The standing transport keeps each band on its step, so an editor that sends only
            // changes would leave the new page without a highlight. One cell for each of the four
            // bands is expected.
            report.check (page.waitUntil ("document.querySelectorAll('.step-cell.playing').length === 4"),
                          "a reloaded page is told the playing steps again, though they have not moved");
            audio->stop();
        }

        /** The page asks for a size, the host resizes, the editor reopens at the size it had. */
        void editorScales()
        {
            // Pictures without a tooltip in the way: the editor opens with the switch off.
            onMessageThread ([this] { processor->tooltipsEnabled = false; });
            auto page = openEditor ("scaled");
            // The position is dropped, so rectangles compare by size alone, whatever offset the
            // editor has within its window.
            const auto editorSize = [this] { return onMessageThread ([this] { return window->editorBounds().withZeroOrigin(); }); };
            const auto savedScale = [this] { return onMessageThread ([this] { return processor->editorScale.load(); }); };

            // 1.5 times 850 x 550 is 1275 x 825. The request travels from the page to the native
            // side and comes back as a new size of the view, so each result below is waited for.
            page->run (js::callNative ("setEditorScale", 1.5));
            report.check (keepTrying ([&] { return editorSize() == juce::Rectangle<int> (1275, 825); }),
                          "the page's grip asks for 150 %: the editor is 1275 x 825", editorSize().toString());
            report.check (page->waitUntil (js::pageDrawnAt ({ 1275, 825 }, "1.5")), "the page fills the larger view at 150 %",
                          str (page->evaluate (js::pageSize)));
            report.check (juce::approximatelyEqual (savedScale(), 1.5), "the processor keeps 150 %", juce::String (savedScale()));

            // The other direction: the size comes first and the scale follows from it, 1700 / 850
            // = 2.
            onMessageThread ([this] { window->kavolineEditor()->setSize (1700, 1100); });
            report.check (page->waitUntil (js::pageDrawnAt ({ 1700, 1100 }, "2")), "resized by its host to 1700 x 1100, the page is drawn at 200 %",
                          str (page->evaluate (js::pageSize)));
            report.check (juce::approximatelyEqual (savedScale(), 2.0), "the processor keeps 200 %", juce::String (savedScale()));
            picture ("scaled-200");

            page.reset();
            onMessageThread ([this] { window->close(); });
            page = openEditor ("reopened scaled");
            // No size is given to the new editor; the 200 % it opens at can only come from what
            // the processor kept.
            report.check (editorSize() == juce::Rectangle<int> (1700, 1100) && page->waitUntil (js::pageDrawnAt ({ 1700, 1100 }, "2")),
                          "a reopened editor opens at 200 %", editorSize().toString() + " " + str (page->evaluate (js::pageSize)));

            // Also leaves 100 % behind for the editors opened after this stage.
            onMessageThread ([this] { window->kavolineEditor()->setSize (850, 550); });
            report.check (page->waitUntil (js::pageDrawnAt ({ 850, 550 }, "1")), "back at 850 x 550 the page is drawn unscaled",
                          str (page->evaluate (js::pageSize)));
            report.check (juce::approximatelyEqual (savedScale(), 1.0), "the processor keeps 100 %", juce::String (savedScale()));
            picture ("scaled-100");

            page.reset();
            onMessageThread ([this] { window->close(); });
        }

        void editorNeverShown()
        {
            // Taken before the editor is made. Processes of editors closed earlier may still be
            // ending, so the check below allows the number to fall but not to rise.
            const auto childrenBefore = onMessageThread ([] { return kavoline::editor::WebViewProcess::childrenOfThisThread(); });
            const auto hasPage = onMessageThread ([this]
            {
                // Never added to a window, so it is never on screen. It is destroyed at the end of
                // this function, still on the message thread.
                std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
                // This function occupies the message thread, so timers would not fire unless the
                // loop is run from here.
                juce::MessageManager::getInstance()->runDispatchLoopUntil (500); // ticks of its timer
                return dynamic_cast<KavolineAudioProcessorEditor&> (*editor).getPage() != nullptr;
            });
            const auto childrenAfter = onMessageThread ([] { return kavoline::editor::WebViewProcess::childrenOfThisThread(); });
            report.check (! hasPage && childrenAfter.size() <= childrenBefore.size(),
                          "an editor that is never shown starts no web view and no process");
        }

        /** A closing web view's process that does not quit is ended with SIGTERM, then SIGKILL;
            one that died of a signal made JUCE 8.0.6 loop forever. Here it is stopped: only
            SIGKILL ends it. */
        void processSlowToQuit()
        {
            // Comes last in the scenario, since it leaves behind a web view that takes seconds to
            // go.
            auto page = openEditor ("slow-to-quit");
            const auto pid = onMessageThread ([this] { return window->kavolineEditor()->getPage()->getProcess().getProcessId(); });
            report.check (pid > 0, "the editor knows its web view's process");
            // kill with zero or a negative number signals whole groups of processes, this one
            // included, so it must not be reached without a real process ID.
            if (pid <= 0)
                return;

            page.reset();
            kill (pid, SIGSTOP); // cannot quit when asked; SIGTERM stays pending until it runs again
            onMessageThread ([this] { window->close(); });
            // Time for the shutdown to move on from SIGTERM, which a stopped process does not act
            // on, to SIGKILL, which also ends a stopped one.
            std::this_thread::sleep_for (2500ms);
            // Should the process still exist, it runs again and takes the pending SIGTERM, so it
            // is not left stopped. If it is gone, the call fails and nothing happens.
            kill (pid, SIGCONT);

            // Waits until no page is left in disposal, which shows that the take-down ended and
            // did not loop.
            report.check (waitUntil ([] { return EditorPage::numPagesBeingDisposed() == 0; }, 20s),
                          "a web view whose process is slow to quit is taken down all the same");
        }

        //==============================================================================
        std::array<bool, 4> enabledBands()
        {
            std::array<bool, 4> enabled {};
            // On/off parameters are stored as floats 0 and 1, so the middle divides them.
            for (size_t b = 0; b < enabled.size(); ++b)
                enabled[b] = processor->apvts.getRawParameterValue ("band" + juce::String ((int) b) + "_enable")->load() > 0.5f;
            return enabled;
        }

        /** Saves a picture of the editor's window as <picturesFolder>/<name>.png. */
        void picture (const juce::String& name)
        {
            if (picturesFolder == juce::File())
                return;

            const auto target = picturesFolder.getChildFile (name + ".png");
            // The window's ID comes from the message thread, but the picture is taken on this one,
            // so the editor can go on painting meanwhile.
            const auto error = WindowPicture::saveSettled (onMessageThread ([this] { return window->windowId(); }), target);
            report.check (error.isEmpty(), "picture of the editor: " + name, error);
            if (error.isEmpty())
                std::cout << "PICTURE " << target.getFullPathName() << std::endl;
        }

        /** The states a new user meets first, each checked on the page before its picture. */
        void pictureTour (PageDriver& page)
        {
            // Loaded through the preset manager and not from the page, so what the page shows has
            // come from the parameters.
            const auto loaded = onMessageThread ([this] { return processor->presetManager.loadPreset ("Euclidean Groove"); });
            // The highlight on the playing cells needs a signal, so audio has to run before the
            // page is checked. It keeps running through all the pictures.
            audio = std::make_unique<AudioThread> (*processor);
            audio->start();
            report.check (loaded && page.waitUntil (js::euclideanGrooveShown),
                          "a factory preset loaded natively shows its Euclidean bands and the playhead");
            picture ("euclidean-groove");
            checkWaveforms (page);

            page.run ("document.getElementById('expand-1').click();");
            report.check (page.waitUntil (js::bandPanelOpen), "the expand button opens the LOW band's panel");
            picture ("band-panel");
            page.run ("document.getElementById('euc-close').click();");
            report.check (page.waitUntil ("! document.getElementById('euclidean-panel').classList.contains('visible')"),
                          "the panel's close button closes it");

            page.run ("document.getElementById('solo-1').click();");
            report.check (page.waitUntil (js::lowBandSoloed), "the LOW band's solo button mutes the other rows");
            // The page mutes the other rows by itself; this asks whether the processor has
            // switched those three bands off as well.
            report.check (waitUntil ([this] { return enabledBands() == std::array<bool, 4> { false, true, false, false }; }),
                          "solo reaches the band enable parameters");
            picture ("solo-low");

            page.run ("document.getElementById('presetName').click();");
            report.check (page.waitUntil (js::presetListOpen), "a click on the preset name opens the list of presets");
            picture ("preset-list");

            audio->stop();
        }

        /** Audio rolling: each band's levels drawn in its row; the page's switch stops the gathering. */
        void checkWaveforms (PageDriver& page)
        {
            // Drawn columns (any pixel not transparent) per row, from the canvases themselves.
            const juce::String drawnColumns =
                "[0, 1, 2, 3].map(b => { const c = document.querySelector('.waveform-canvas[data-band=\"' + b + '\"]');"
                " if (! c || c.width === 0) return 0; const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
                " let n = 0; for (let x = 0; x < c.width; x++) { for (let y = 0; y < c.height; y++) if (d[(y * c.width + x) * 4 + 3] > 0) { n++; break; } } return n; })";

            // A standing transport would stay in one place of the pattern, so it has to roll for
            // the levels to spread across a row.
            transport.roll (true);
            // A whole pass of the pattern (two seconds at 16 steps of 1/16) fills most of a row.
            const auto drawn = page.waitUntil (drawnColumns + ".filter(n => n > 250).length >= 2", 20s);
            // Waits for at least two rows with more than 250 drawn columns each, and also asks the
            // processor, so old content on the canvases is not enough.
            report.check (drawn && onMessageThread ([this] { return processor->engine.scope.isEnabled(); }),
                          "with audio rolling each band's levels are drawn in its row", str (page.evaluate (drawnColumns)));

            // A picture needs a window that holds still: the transport stands (audio goes on) and
            // the rows keep what the rolling pass drew.
            transport.roll (false);
            std::this_thread::sleep_for (500ms);
            picture ("waveforms-rolling");
            transport.roll (true);

            // The switch turned off has to arrive at two places: the setting that is saved with
            // the state, and the scope that the audio thread fills.
            page.run ("document.getElementById('waveform-toggle').click();");
            report.check (waitUntil ([this] { return ! processor->waveformsShown.load() && ! processor->engine.scope.isEnabled(); }),
                          "the page's waveform switch reaches the processor, and the audio thread stops gathering");
            report.check (page.waitUntil ("getComputedStyle(document.querySelector('.waveform-canvas')).display === 'none'"),
                          "switched off, the rows show no levels");
            page.run ("document.getElementById('waveform-toggle').click();");
            report.check (waitUntil ([this] { return processor->waveformsShown.load() && processor->engine.scope.isEnabled(); }),
                          "switched on again, the gathering resumes");
            // Fewer columns than in the first wait, 100 instead of 250, as only the return of the
            // levels matters here.
            report.check (page.waitUntil (drawnColumns + ".filter(n => n > 100).length >= 2", 15s),
                          "and the page is told the levels again", str (page.evaluate (drawnColumns)));
            // Later stages need a playhead that stands still, above all the check that nothing is
            // sent while nothing changes.
            transport.roll (false);
        }

        /** Compares every cell of the bands in manual display with its parameter; empty if all agree. */
        juce::String manualCellsMismatch (PageDriver& page)
        {
            // Fetched once for all cells, and the parameters are read afterwards. A value still on
            // its way therefore counts as a mismatch, which is why the caller tries again.
            const auto cells = page.evaluate (js::cellLevels);
            juce::String mismatch;

            for (int b = 0; b < 4; ++b)
            {
                // Bands in Euclidean display do not show their step levels, so there is nothing to
                // compare.
                if (processor->apvts.getRawParameterValue ("band" + juce::String (b) + "_euc_on")->load() >= 0.5f)
                    continue;

                for (int s = 0; s < 32; ++s)
                {
                    const auto level = processor->apvts.getRawParameterValue ("step_b" + juce::String (b) + "_s" + juce::String (s))->load();
                    const auto shown = cells[b][s];
                    const auto active = level > 0.001f;
                    // A cell that is off has to be off on both sides, and its percentage is then
                    // ignored. One that is on must agree within 0.01 points: a level of 0.25 has
                    // to show as 25.
                    const auto agrees = (bool) shown["active"] == active
                                     && (! active || std::abs ((double) shown["percent"] - level * 100.0) < 0.01);
                    if (! agrees)
                        mismatch << "b" << b << " s" << s << ": parameter " << level << ", page " << str (shown) << "; ";
                }
            }
            return mismatch;
        }

        //==============================================================================
        void checkBindingsAnnounced (PageDriver& page)
        {
            // The expected names come from the processor's own parameters, sorted by type. A new
            // parameter is thus demanded of the page without a change here, apart from the total
            // at the end.
            juce::StringArray sliders, toggles, comboBoxes;
            onMessageThread ([&]
            {
                for (auto* p : processor->getParameters())
                {
                    const auto id = dynamic_cast<juce::HostedAudioProcessorParameter*> (p)->getParameterID();
                    // Switches and choices are picked out first; whatever is left, whole numbers
                    // included, must have a slider relay.
                    if (dynamic_cast<juce::AudioParameterBool*> (p) != nullptr)
                        toggles.add (id);
                    else if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr)
                        comboBoxes.add (id);
                    else
                        sliders.add (id);
                }
            });

            const auto announced = page.evaluate (js::announcedBindings);
            const auto namesOf = [&] (const char* key)
            {
                juce::StringArray names;
                // A missing key gives no array and so an empty list, which then fails the
                // comparison.
                if (auto* array = announced[key].getArray())
                    for (const auto& v : *array)
                        names.add (v.toString());
                names.sort (false);
                return names;
            };

            const auto sameNames = [&] (const char* key, juce::StringArray expected)
            {
                // Both lists are sorted, so order does not matter, but a name missing, added or
                // announced twice does.
                expected.sort (false);
                report.check (namesOf (key) == expected, juce::String ("the page knows the ") + key + " relays, one per parameter of that kind",
                              str (announced[key]));
            };

            sameNames ("sliders", sliders);
            sameNames ("toggles", toggles);
            sameNames ("comboBoxes", comboBoxes);
            // Kept by hand: a native function added to the editor or removed from it has to be
            // changed here too.
            sameNames ("functions", { "setTooltipsEnabled", "setWaveformsShown", "savePreset", "loadPreset", "getPresetList", "getCurrentPreset",
                                      "selectNextPreset", "selectPreviousPreset", "deletePreset", "isFactoryPreset",
                                      "savePresetWithDialog", "loadPresetFromFile", "getPluginVersion",
                                      "beginEditGroup", "endEditGroup", "undoEdit", "redoEdit", "setEditorScale" });
            report.check (sliders.size() + toggles.size() + comboBoxes.size() == 175, "there are 175 parameters to relay");
        }

        void checkClickSetsParameter (PageDriver& page)
        {
            // The step has to start at zero, or the click that follows would prove nothing.
            report.check (juce::exactlyEqual (value ("step_b2_s5"), 0.0f), "step b2 s5 starts off");
            page.run (js::click (2, 5));
            report.check (waitUntil ([this] { return juce::exactlyEqual (processor->apvts.getRawParameterValue ("step_b2_s5")->load(), 1.0f); }),
                          "a click on a step cell sets that step's parameter", juce::String (value ("step_b2_s5")));
            // Looks at the step before it in the same band and at the same step in the band above,
            // where a mistake in the band or step number would land.
            report.check (juce::exactlyEqual (value ("step_b2_s4"), 0.0f) && juce::exactlyEqual (value ("step_b1_s5"), 0.0f), "the click sets no other step");
            report.check (page.waitUntil (js::cellShows (2, 5, 100)), "the clicked cell shows the echoed level");
        }

        /** The click of checkClickSetsParameter taken back and made again with the keys. */
        void checkUndoRedo (PageDriver& page)
        {
            // The key press is handled asynchronously, so the parameter is polled until it has
            // exactly this level.
            const auto stepIs = [this] (float level)
            {
                return waitUntil ([this, level] { return juce::exactlyEqual (processor->apvts.getRawParameterValue ("step_b2_s5")->load(), level); });
            };

            report.check (page.waitUntil (js::historyButtonsAre (true, false)), "after an edit the page can undo and not redo");
            page.run (js::ctrlKey ("z"));
            report.check (stepIs (0.0f), "Ctrl+Z on the page takes the click back", juce::String (value ("step_b2_s5")));
            // The exclamation mark applies to the whole function expression that cellShows gives.
            // With the only edit taken back there is nothing left to undo, so the two buttons have
            // changed places.
            report.check (page.waitUntil ("! " + js::cellShows (2, 5, 100) + " && " + js::historyButtonsAre (false, true)),
                          "the cell shows the level taken back, and the page can redo");
            page.run (js::ctrlKey ("Z", true));
            report.check (stepIs (1.0f) && page.waitUntil (js::cellShows (2, 5, 100)), "Ctrl+Shift+Z makes the click again");
        }

        void checkHostChangeReachesPage (PageDriver& page)
        {
            // Half of full level has to arrive as '50%' in the cell.
            setFromHost ("step_b0_s3", 0.5f);
            report.check (page.waitUntil (js::cellShows (0, 3, 50)), "a step level set by the host reaches its cell");

            setFromHost ("mix", 0.35f);
            report.check (page.waitUntil ("document.getElementById('mix').value === '35'"
                                          " && document.getElementById('mix-value').textContent === '35%'"),
                          "a mix set by the host reaches the footer slider");
        }

        void checkPlayhead (PageDriver& page)
        {
            audio = std::make_unique<AudioThread> (*processor);
            audio->start();

            juce::var lastSeen;
            std::array<int, 4> steps {};
            const auto matches = [&]
            {
                // Steps and signal flag are read together in one visit to the message thread, and
                // the page is asked right after. The comparison holds only because the standing
                // transport keeps the steps from moving in between.
                const auto published = onMessageThread ([this]
                {
                    std::array<int, 4> s {};
                    for (size_t b = 0; b < 4; ++b)
                        s[b] = processor->currentStep[b].load();
                    return std::make_pair (s, processor->hasSignal.load());
                });
                steps = published.first;
                lastSeen = page.evaluate (js::playingCells);

                // Without a signal no highlight is expected, and an answer of another shape means
                // that the page is not ready to be compared.
                if (! published.second || ! lastSeen.isArray() || lastSeen.size() != 4)
                    return false;

                // Exactly one cell per band, at the processor's step: a highlight left behind on
                // an earlier cell fails as well.
                for (int b = 0; b < 4; ++b)
                    if (lastSeen[b].size() != 1 || (int) lastSeen[b][0] != steps[(size_t) b])
                        return false;
                return true;
            };

            const auto deadline = std::chrono::steady_clock::now() + 10s;
            bool highlighted = false;
            // A failed try leaves its last page answer and steps in the variables above, for the
            // detail of the report.
            while (! (highlighted = matches()) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for (50ms);

            report.check (highlighted, "with audio and a playing transport the page highlights each band's playing cell",
                          "page " + str (lastSeen) + ", processor " + juce::String (steps[0]) + "," + juce::String (steps[1])
                              + "," + juce::String (steps[2]) + "," + juce::String (steps[3]));
            // Zeros are also what untouched step counters hold, so agreement on step 0 in every
            // band would say little.
            report.check (steps != std::array<int, 4> {}, "the standing transport is away from step 0");

            // The transport still plays, so the highlight has to follow the signal and not the
            // transport alone.
            audio->level = 0.0f;
            report.check (page.waitUntil ("document.querySelectorAll('.step-cell.playing').length === 0"),
                          "without signal the highlight goes away");
            audio->stop();
        }

        void checkLoadPresetFromPage (PageDriver& page)
        {
            page.run (js::callNative ("loadPreset", "Ambient Shimmer"));
            // Waits for the promise to settle either way. A rejection leaves an error field and no
            // result, so the check fails with its text in the detail.
            const auto answered = page.waitUntil ("window.__e2eCall !== undefined", 20s);
            const auto answer = page.evaluate ("window.__e2eCall === undefined ? 'no answer' : window.__e2eCall");
            report.check (answered && answer["result"].equals (true), "loadPreset called from the page resolves with true", str (answer));

            const auto name = onMessageThread ([this] { return processor->presetManager.currentPresetName; });
            report.check (name == "Ambient Shimmer", "the preset becomes the current preset", name);
            // Three values that belong to this preset, from different parts of the parameter set.
            // The mix gets a small tolerance, as 0.7 has no exact float form and passes through
            // the 0 to 1 range; the other two are whole numbers and must match exactly.
            report.check (std::abs (value ("mix") - 0.7f) < 1.0e-4f && juce::exactlyEqual (value ("steps"), 32.0f) && juce::exactlyEqual (value ("crossover_1"), 100.0f),
                          "the preset's values reach the parameters",
                          juce::String (value ("mix")) + " " + juce::String (value ("steps")) + " " + juce::String (value ("crossover_1")));
            report.check (page.waitUntil ("document.getElementById('mix').value === '70'"
                                          " && document.getElementById('steps-value').textContent === '32'"),
                          "the page's controls follow the loaded preset");
        }

        Report report;
        // Plays, standing still at one position, so the step each band plays is stable while the
        // test compares page and processor.
        StandingTransport transport;
        // Members are destroyed in reverse order: the audio thread is joined first, then the
        // window with the editor goes, then the processor, and last the transport that the
        // processor points to. Keep this order when adding members.
        std::unique_ptr<KavolineAudioProcessor> processor;
        std::unique_ptr<PluginWindow> window;
        std::unique_ptr<AudioThread> audio;
    };

    //==============================================================================
    class EndToEndApplication : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override { return "kavoline-editor-e2e"; }
        const juce::String getApplicationVersion() override { return KAVOLINE_VERSION; }
        bool moreThanOneInstanceAllowed() override { return true; }

        void initialise (const juce::String&) override
        {
            const auto args = getCommandLineParameterArray();
            scenario.withoutWebEngine = args.contains ("--without-web-engine");
            // The folder is taken only if an argument follows the option. A relative path is
            // resolved against the directory the program was started in.
            if (const auto at = args.indexOf ("--pictures"); at >= 0 && at + 1 < args.size())
                scenario.picturesFolder = juce::File::getCurrentWorkingDirectory().getChildFile (args[at + 1]);

            // initialise() must return for the message loop to start, and the scenario waits on
            // that loop, so it gets a thread of its own. The options above are set before it
            // starts.
            runner = std::thread ([this]
            {
                const auto failures = scenario.run();
                juce::MessageManager::callAsync ([this, failures]
                {
                    // Exit codes keep only eight bits, so 256 failures would read as success; any
                    // number of them becomes 1. Quitting happens on the message thread, after the
                    // scenario has cleaned up.
                    setApplicationReturnValue (failures == 0 ? 0 : 1);
                    quit();
                });
            });
        }

        void shutdown() override
        {
            // By now the scenario has posted its last call, so the join is short. A thread still
            // joinable when its object is destroyed would end the program.
            if (runner.joinable())
                runner.join();
        }

        void anotherInstanceStarted (const juce::String&) override {}
        // Ignored, because quitting early would stop the message loop that the running scenario
        // waits on. The run ends by itself.
        void systemRequestedQuit() override {}

    private:
        Scenario scenario;
        std::thread runner;
    };
}

//==============================================================================
// The shared code is built as a plug-in, where START_JUCE_APPLICATION is refused, so the entry
// point is spelled out. JUCE re-runs this executable as its web-view child process.
static juce::JUCEApplicationBase* createApplication() { return new e2e::EndToEndApplication(); }

int main (int argc, char* argv[])
{
    // The child process gets its marker as the first argument. It must neither make a temporary
    // home nor delete one, so it goes straight on to JUCE's main with the environment inherited
    // from its parent.
    const auto isWebViewChild = argc > 1 && juce::String (argv[1]) == "--juce-gtkwebkitfork-child";
    juce::File home;

    // The processor writes its factory presets below HOME: never into the real one.
    if (! isWebViewChild)
    {
        const auto* tmp = std::getenv ("TMPDIR");
        auto pattern = std::string (tmp != nullptr ? tmp : "/tmp") + "/kavoline-e2e-home-XXXXXX";
        // mkdtemp writes the name it chose over the six X characters, so it needs the string's own
        // buffer. The directory is new for each run, and runs side by side do not share presets.
        const auto* dir = mkdtemp (pattern.data());
        // Stops before any processor exists if HOME could not be redirected. The code 2 tells this
        // apart from failed checks, which give 1.
        if (dir == nullptr || setenv ("HOME", dir, 1) != 0)
            return 2;
        home = juce::File (dir);
    }

    // JUCE's main creates the application through this pointer, so it has to be set first.
    juce::JUCEApplicationBase::createInstance = &createApplication;
    const auto result = juce::JUCEApplicationBase::main (argc, (const char**) argv);

    // Done once main has returned and the processor is gone, so nothing writes there any more. In
    // the child home was never set, and nothing is deleted.
    if (home != juce::File())
        home.deleteRecursively();
    return result;
}
