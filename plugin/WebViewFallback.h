#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

namespace kavoline::editor
{
    using ViewStatus = juce::WebBrowserComponent::NativeViewStatus;

    /** What the editor shows when its web view cannot start or keeps dying: what is missing and
        how to fix it, painted natively. The plug-in itself works on without it. */
    struct ViewProblem
    {
        juce::String title, text;
        bool canRetry = false; // opening the web view again may help
    };

    /** The problem to show for a view that did not start or ended `failuresInARow` times. */
    ViewProblem describeViewProblem (ViewStatus, int failuresInARow);

    /** A native panel with the problem and, where it may help, a button to try again. */
    class ViewProblemPanel : public juce::Component
    {
    public:
        ViewProblemPanel();

        void show (const ViewProblem&);
        const ViewProblem& getProblem() const noexcept { return problem; }

        std::function<void()> onRetry;

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        ViewProblem problem;
        juce::TextButton retryButton { "Try again" };
    };

    /** When a view that died is made anew, and when the editor gives up and shows the problem.
        Failures in a row are views that ended before their page had worked for a while (a view
        that cannot start, or one that dies as soon as it draws): the count starts again once a
        page has worked for longer than `settledMs`. */
    class ViewRecovery
    {
    public:
        static constexpr int maxFailuresInARow = 3;
        static constexpr juce::uint32 settledMs = 1000;

        /** A view ended (or could not start) at `now` (ms); true when a new one should be made. */
        bool shouldRetryAfterFailure (ViewStatus status, juce::uint32 now)
        {
            if (pageWorking && now - pageWorksSince > settledMs)
                failuresInARow = 0;

            pageWorking = false;
            ++failuresInARow;

            // Without the engine a new view cannot do better until the host is restarted.
            return status != ViewStatus::engineUnavailable && failuresInARow < maxFailuresInARow;
        }

        /** The page of the current view has answered at `now` (ms). */
        void pageWorks (juce::uint32 now) noexcept
        {
            pageWorking = true;
            pageWorksSince = now;
        }

        /** The user asks for another try. */
        void reset() noexcept { failuresInARow = 0; pageWorking = false; }

        int getFailuresInARow() const noexcept { return failuresInARow; }

    private:
        int failuresInARow = 0;
        bool pageWorking = false;
        juce::uint32 pageWorksSince = 0;
    };
}
