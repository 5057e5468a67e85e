#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "view_components/FloatingPanelWindow.hpp"

namespace tarnwick::test {

// A floating window that records what the managers do to it.
class FakeFloatingPanel final : public FloatingPanelWindow {
public:
    FloatingRect frame;
    bool visible = false;
    int orderFrontCount = 0;
    std::vector<FloatingScreen> desktop;
    std::function<void(bool)> clickMonitor;

    FloatingSize currentSize() const override { return {frame.width, frame.height}; }
    bool isShown() const override { return visible; }
    void setFrame(const FloatingRect& f) override { frame = f; }
    void setOrigin(FloatingPoint origin) override { frame.x = origin.x, frame.y = origin.y; }
    void orderFront() override { visible = true, ++orderFrontCount; }
    void orderOut() override { visible = false; }
    std::vector<FloatingScreen> screens() const override { return desktop; }
    void installClickMonitor(std::function<void(bool)> handler) override { clickMonitor = std::move(handler); }
    void removeClickMonitor() override { clickMonitor = nullptr; }

    // A left press in the application, on the panel or elsewhere.
    void click(bool onPanel) {
        if (auto monitor = clickMonitor) monitor(onPanel);
    }
};

// A one-shot timer on a clock the test advances.
class FakeOneShotTimer final : public OneShotTimer {
public:
    double now = 0;

    void schedule(double seconds, std::function<void()> work) override {
        deadline_ = now + seconds;
        work_ = std::move(work);
    }
    void cancel() override { work_ = nullptr; }
    bool isPending() const override { return static_cast<bool>(work_); }
    void advance(double seconds) {
        now += seconds;
        if (work_ && now + 1e-9 >= deadline_) std::exchange(work_, nullptr)();
    }

private:
    double deadline_ = 0;
    std::function<void()> work_;
};

}  // namespace tarnwick::test
