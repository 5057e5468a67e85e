#pragma once

#include <functional>
#include <string>

#include "platform/KeyReleaseMonitor.hpp"

namespace tarnwick {

// Key releases that the test sends with `release`.
class FakeKeyReleaseMonitor final : public KeyReleaseMonitor {
public:
    void install(std::function<void(const std::string&)> onRelease) override {
        handler_ = std::move(onRelease);
        ++installCount_;
    }
    void remove() override { handler_ = nullptr; }

    bool isInstalled() const { return static_cast<bool>(handler_); }
    int installCount() const { return installCount_; }
    void release(const std::string& text) {
        if (handler_ && !text.empty()) handler_(text);
    }

private:
    std::function<void(const std::string&)> handler_;
    int installCount_ = 0;
};

}  // namespace tarnwick
