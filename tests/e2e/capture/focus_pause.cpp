// How long capture pauses after a focus move with a responsive program: the
// live confirmation of the focus (two pings to the program, then its focused
// object's state and role over the accessibility bus), asked as a refresh
// does after each click or Tab, `count` times. Prints the median, the 99th
// percentile and how many answers came after the refresh's 8 ms budget
// (their keys are held and released by the late answer).
//   focus_pause <count>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "capture/KeystrokeCapture.hpp"
#include "platform/linux/AtspiAccessibilityMonitor.hpp"
#include "platform/linux/X11ClientPing.hpp"
#include "shared/MonotonicClock.hpp"

using namespace tarnwick;

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 300;
    X11ClientPing ping;
    AtspiAccessibilityMonitor accessibility(
        [&ping](int timeoutMs) { return ping.pingActiveWindow(timeoutMs) != X11ClientPing::Result::timedOut; });
    FocusedElement focus;
    for (int i = 0; i < 100 && focus.state != FocusedElement::State::resolved; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        focus = accessibility.focusedElement();
    }
    if (focus.state != FocusedElement::State::resolved) {
        std::puts("no focused object");
        return 1;
    }
    std::vector<double> pauses;
    int late = 0, unanswered = 0;
    for (int i = 0; i < count; ++i) {
        const double asked = MonotonicClock::nowSeconds();
        FocusedElement answer = accessibility.confirmFocus(focus.processId, asked, KeystrokeCapture::kFocusConfirmationBudgetMs);
        if (answer.state == FocusedElement::State::resolving) {
            ++late;
            answer = accessibility.confirmFocus(focus.processId, asked, 1000);
        }
        const double took = (MonotonicClock::nowSeconds() - asked) * 1000.0;
        if (answer.state != FocusedElement::State::resolved) ++unanswered;
        else pauses.push_back(took);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::sort(pauses.begin(), pauses.end());
    if (pauses.empty()) {
        std::puts("no answers");
        return 1;
    }
    const auto at = [&](double q) { return pauses[std::min(pauses.size() - 1, static_cast<std::size_t>(q * pauses.size()))]; };
    std::printf("focus confirmations: %zu answered, %d unanswered; pause median %.2f ms, p99 %.2f ms, max %.2f ms; "
                "%d later than the %.0f ms budget\n",
                pauses.size(), unanswered, at(0.5), at(0.99), pauses.back(), late,
                KeystrokeCapture::kFocusConfirmationBudgetMs);
    return 0;
}
