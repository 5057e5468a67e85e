#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "platform/CapturePermission.hpp"

namespace tarnwick {

class FakeCapturePermission final : public CapturePermission {
public:
    explicit FakeCapturePermission(bool trusted = true) : trusted_(trusted) {}

    bool isTrusted(bool prompt) override {
        if (prompt) ++prompts_;
        return trusted_.load();
    }
    std::string unavailableReason() const override {
        return trusted_.load() ? std::string() : std::string("Accessibility is switched off");
    }

    void setTrusted(bool trusted) { trusted_.store(trusted); }
    int promptCount() const { return prompts_.load(); }

private:
    std::atomic<bool> trusted_;
    std::atomic<int> prompts_{0};
};

}  // namespace tarnwick
