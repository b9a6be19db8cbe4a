#include "PageDriver.h"

#include <thread>

namespace e2e
{
    juce::WebBrowserComponent* findWebView (juce::Component& root)
    {
        if (auto* view = dynamic_cast<juce::WebBrowserComponent*> (&root))
            return view;

        for (auto* child : root.getChildren())
            if (auto* view = findWebView (*child))
                return view;

        return nullptr;
    }

    static juce::var errorValue (const juce::String& message)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("error", message);
        return object;
    }

    juce::var PageDriver::evaluate (const juce::String& script)
    {
        // Wrapped so that the page hands back JSON text, which every platform returns intact.
        const auto wrapped = "(() => { try { return JSON.stringify({ value: eval(" + juce::JSON::toString (script)
                           + ") }); } catch (e) { return JSON.stringify({ error: String(e) }); } })()";

        auto promise = std::make_shared<std::promise<juce::var>>();
        auto future = promise->get_future();

        onMessageThread ([this, wrapped, promise]
        {
            webView.evaluateJavascript (wrapped, [promise] (juce::WebBrowserComponent::EvaluationResult result)
            {
                if (const auto* value = result.getResult())
                    promise->set_value (juce::JSON::parse (value->toString()));
                else
                    promise->set_value (errorValue (result.getError()->message));
            });
        });

        if (future.wait_for (10s) != std::future_status::ready)
            return errorValue ("no answer from the page");

        const auto answer = future.get();
        return answer.hasProperty ("error") ? answer : answer["value"];
    }

    bool PageDriver::waitUntil (const juce::String& script, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;)
        {
            if (evaluate (script).equals (true))
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (25ms);
        }
    }

    bool waitUntil (std::function<bool()> condition, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;)
        {
            if (onMessageThread (condition))
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (25ms);
        }
    }
}
