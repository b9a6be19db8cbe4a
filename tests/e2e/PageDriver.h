#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>

namespace e2e
{
    using namespace std::chrono_literals;

    /** Runs fn on the message thread and waits for it; the test's own thread calls this. */
    template <typename Fn>
    auto onMessageThread (Fn fn) -> decltype (fn())
    {
        using Result = decltype (fn());
        auto promise = std::make_shared<std::promise<Result>>();
        auto future = promise->get_future();

        juce::MessageManager::callAsync ([promise, fn = std::move (fn)]() mutable
        {
            if constexpr (std::is_void_v<Result>)
            {
                fn();
                promise->set_value();
            }
            else
            {
                promise->set_value (fn());
            }
        });

        if (future.wait_for (20s) != std::future_status::ready)
            throw std::runtime_error ("the message thread did not answer");

        return future.get();
    }

    /** The web view inside a component tree (the editor keeps it as a plain child). */
    juce::WebBrowserComponent* findWebView (juce::Component& root);

    /** Evaluates scripts in a web view from the test's thread.

        JUCE 8.0.6 on Linux hands evaluation results to callbacks in arrival order, whichever
        evaluation they belong to (the editor's own pushes and the relays' events evaluate scripts
        too). So every query answers with JSON tagged by its own id, any callback may receive it,
        and a shared dispatcher routes it; a query whose answer went astray is asked again. */
    class PageDriver
    {
    public:
        explicit PageDriver (juce::WebBrowserComponent& view);

        /** The value of a side-effect-free script's last expression (through JSON, so objects
            and arrays arrive whole), or a var holding an "error" property. */
        juce::var evaluate (const juce::String& script);

        /** Runs a script for its effect on the page, without waiting for an answer. */
        void run (const juce::String& script);

        /** Polls until the script's value is true, or gives up after the timeout. */
        bool waitUntil (const juce::String& script, std::chrono::milliseconds timeout = 10s);

    private:
        struct Answers;
        juce::var ask (const juce::String& script);

        juce::WebBrowserComponent& webView;
        std::shared_ptr<Answers> answers;
    };

    /** Retries a check made on the test's own thread until it holds or the time is up. */
    bool keepTrying (std::function<bool()> check, std::chrono::milliseconds timeout = 10s);

    /** Polls a native condition (checked on the message thread) until true or timed out. */
    bool waitUntil (std::function<bool()> condition, std::chrono::milliseconds timeout = 10s);
}
