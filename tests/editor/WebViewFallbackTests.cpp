// What the editor does when its web view cannot start or dies: when it makes a new view, when it
// gives up, and what it tells the user then.
#include "WebViewFallback.h"

#include <gtest/gtest.h>

using kavoline::editor::ViewRecovery;
using kavoline::editor::ViewStatus;

TEST (WebViewRecovery, RetriesUntilTooManyFailuresInARow)
{
    // Each step: a failure (with its status) or a page that answered, at a time in ms, and
    // whether a failure leads to a new view.
    struct Step { bool failure; ViewStatus status; juce::uint32 at; bool retry; };
    const std::vector<std::pair<const char*, std::vector<Step>>> cases {
        { "a view that keeps dying before its page answers: two retries, then the problem",
          { { true, ViewStatus::ended, 0, true }, { true, ViewStatus::ended, 100, true }, { true, ViewStatus::ended, 200, false } } },
        { "a view that cannot start is retried the same way",
          { { true, ViewStatus::couldNotStart, 0, true }, { true, ViewStatus::couldNotStart, 10, true }, { true, ViewStatus::couldNotStart, 20, false } } },
        { "without the engine there is nothing to retry",
          { { true, ViewStatus::engineUnavailable, 0, false } } },
        { "a page that worked for a while starts the count again",
          { { true, ViewStatus::ended, 0, true }, { true, ViewStatus::ended, 100, true },
            { false, ViewStatus::running, 1000, false }, { true, ViewStatus::ended, 1000 + ViewRecovery::settledMs + 1, true },
            { true, ViewStatus::ended, 7000, true }, { true, ViewStatus::ended, 7100, false } } },
        { "a page that dies right after it answered still counts",
          { { true, ViewStatus::ended, 0, true }, { false, ViewStatus::running, 500, false },
            { true, ViewStatus::ended, 900, true }, { false, ViewStatus::running, 1500, false }, { true, ViewStatus::ended, 1600, false } } },
    };

    for (const auto& [name, steps] : cases)
    {
        SCOPED_TRACE (name);
        ViewRecovery recovery;
        for (const auto& step : steps)
        {
            if (! step.failure)
            {
                recovery.pageWorks (step.at);
                continue;
            }
            EXPECT_EQ (recovery.shouldRetryAfterFailure (step.status, step.at), step.retry) << "at " << step.at;
        }
    }
}

TEST (WebViewRecovery, TryingAgainStartsAfresh)
{
    ViewRecovery recovery;
    for (juce::uint32 t = 0; t < 3; ++t)
        recovery.shouldRetryAfterFailure (ViewStatus::ended, t);
    EXPECT_EQ (recovery.getFailuresInARow(), 3);

    recovery.reset();
    EXPECT_TRUE (recovery.shouldRetryAfterFailure (ViewStatus::ended, 10));
}

TEST (WebViewProblem, SaysWhatIsMissingAndHowToFixIt)
{
    const auto noEngine = kavoline::editor::describeViewProblem (ViewStatus::engineUnavailable, 1);
    EXPECT_TRUE (noEngine.text.contains ("libwebkit2gtk-4.1-0"));
    EXPECT_TRUE (noEngine.text.contains ("keeps processing audio"));
    EXPECT_FALSE (noEngine.canRetry); // the host has to be restarted once it is installed

    const auto noStart = kavoline::editor::describeViewProblem (ViewStatus::couldNotStart, 3);
    EXPECT_TRUE (noStart.canRetry);
    EXPECT_TRUE (noStart.text.contains ("helper program"));

    const auto dying = kavoline::editor::describeViewProblem (ViewStatus::ended, 3);
    EXPECT_TRUE (dying.canRetry);
    EXPECT_TRUE (dying.text.contains ("3 times"));

    for (const auto& p : { noEngine, noStart, dying })
        EXPECT_TRUE (p.title.isNotEmpty());
}
