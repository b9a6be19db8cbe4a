#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>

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

    /** Evaluates scripts in a web view from the test's thread. Each script must end in an
        expression; its value comes back through JSON, so objects and arrays arrive whole. */
    class PageDriver
    {
    public:
        explicit PageDriver (juce::WebBrowserComponent& view) : webView (view) {}

        /** The value of the script's last expression, or a var holding an "error" property. */
        juce::var evaluate (const juce::String& script);

        /** Polls until the script's value is true, or gives up after the timeout. */
        bool waitUntil (const juce::String& script, std::chrono::milliseconds timeout = 10s);

    private:
        juce::WebBrowserComponent& webView;
    };

    /** Polls a native condition (checked on the message thread) until true or timed out. */
    bool waitUntil (std::function<bool()> condition, std::chrono::milliseconds timeout = 10s);
}
