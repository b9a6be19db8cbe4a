/*
 * Lets a test's own thread question the page in a web view. Each query is wrapped in a script that
 * returns JSON tagged with an id, is sent off on the message thread, and is awaited through a
 * promise stored under that id; whichever callback receives the JSON finds the promise and fulfils
 * it. The polling helpers share one retry loop for page and native conditions.
 */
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

    // Held by shared_ptr because a callback may still arrive after its query timed out or the
    // driver is gone.
    struct PageDriver::Answers
    {
        std::mutex lock;
        int nextId = 1;
        std::map<int, std::shared_ptr<std::promise<juce::var>>> waiting;

        void deliver (const juce::var* result)
        {
            if (result == nullptr || ! result->isString())
                return;

            const auto answer = juce::JSON::parse (result->toString());
            const std::lock_guard guard (lock);
            // A missing id reads as 0, which is not in use because ids start at 1.
            const auto found = waiting.find ((int) answer["e2eId"]);
            if (! answer.hasProperty ("e2eId") || found == waiting.end())
                return;

            found->second->set_value (answer);
            waiting.erase (found);
        }
    };

    PageDriver::PageDriver (juce::WebBrowserComponent& view)
        : webView (view), answers (std::make_shared<Answers>())
    {
    }

    // Asks up to ten times, two seconds each, so a script may run more than once. An error thrown
    // by the script is an answer too and is returned at once.
    juce::var PageDriver::evaluate (const juce::String& script)
    {
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            const auto answer = ask (script);
            if (! answer.isVoid())
                return answer.hasProperty ("error") ? answer : answer["value"];
        }
        return errorValue ("no answer from the page");
    }

    juce::var PageDriver::ask (const juce::String& script)
    {
        auto promise = std::make_shared<std::promise<juce::var>>();
        auto future = promise->get_future();
        int id = 0;
        {
            const std::lock_guard guard (answers->lock);
            id = answers->nextId++;
            // Registered before the script is sent, or a quick answer would find no promise
            // waiting.
            answers->waiting[id] = promise;
        }

        // Writing the script as a JSON string keeps its quotes and line breaks intact inside the
        // eval call.
        const auto wrapped = "(() => { const id = " + juce::String (id) + "; try { return JSON.stringify({ e2eId: id, value: eval("
                           + juce::JSON::toString (script) + ") }); } catch (e) { return JSON.stringify({ e2eId: id, error: String(e) }); } })()";

        onMessageThread ([this, wrapped, shared = answers]
        {
            webView.evaluateJavascript (wrapped, [shared] (juce::WebBrowserComponent::EvaluationResult result)
            {
                shared->deliver (result.getResult());
            });
        });

        if (future.wait_for (2s) == std::future_status::ready)
            return future.get();

        const std::lock_guard guard (answers->lock);
        // An answer that comes later finds no entry and is dropped; the void result makes evaluate
        // ask again.
        answers->waiting.erase (id);
        return {};
    }

    void PageDriver::run (const juce::String& script)
    {
        onMessageThread ([this, script] { webView.evaluateJavascript (script); });
    }

    bool PageDriver::waitUntil (const juce::String& script, std::chrono::milliseconds timeout)
    {
        return keepTrying ([&] { return evaluate (script).equals (true); }, timeout);
    }

    bool keepTrying (std::function<bool()> check, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;)
        {
            if (check())
                return true;
            // Tested after the check, so even a zero timeout gives the condition one try.
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (25ms);
        }
    }

    bool waitUntil (std::function<bool()> condition, std::chrono::milliseconds timeout)
    {
        return keepTrying ([&] { return onMessageThread (condition); }, timeout);
    }
}
